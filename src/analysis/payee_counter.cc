// SPDX-License-Identifier: MIT
#include "tolb/payee_counter.h"

#include <chrono>
#include <new>

#if TOLB_HAS_THREADS
#include <atomic>
#include <system_error>
#include <thread>
#endif

#include "tolb/analysis.h"
#include "tolb/spin_pause.h"

namespace tolb {
namespace {

// How far ahead payees are asked for from memory: the index and the nodes
// of many payees are far larger than the cache.
constexpr std::uint32_t k_slot_lookahead = 8;
constexpr std::uint32_t k_node_lookahead = 4;

#if TOLB_HAS_THREADS
// The counter's work comes every few microseconds while there is any, and
// the run waits for it at once, so both sides spin; the counter pauses only
// when nothing came for a while (waking a sleeping thread would cost the
// run more than the work).
constexpr int k_idle_spins = 20000;
constexpr auto k_idle_pause = std::chrono::microseconds(20);

#endif

}  // namespace

// count_payees, with after(index) once each payment is counted.
template <typename After>
std::uint32_t count_payees_then(run_state& run, const record_book& book, std::uint32_t first,
                                std::uint32_t end, const After& after) {
  const payee_ledger& ledger = run.ledger;
  std::uint32_t payments = book.marks[book.records - 1].payments_end;
  for (std::uint32_t index = first; index < end; ++index) {
    // The index slot of a payee some payments ahead is asked for, and the
    // node of one half as far, whose slot has come in by then.
    if (index + k_slot_lookahead < payments) {
      ledger.prefetch(book.payments[index + k_slot_lookahead].payee_hash);
    }
    if (index + k_node_lookahead < payments) {
      ledger.prefetch_node(book.payments[index + k_node_lookahead].payee_hash);
    }
    const payment_item& payment = book.payments[index];
    if (!try_add_payee(run, payment.payee_name(), payment.payee_hash, payment.amount)) {
      return index;
    }
    after(index);
  }
  return payee_counter::k_none;
}

std::uint32_t count_payees(run_state& run, const record_book& book, std::uint32_t first,
                           std::uint32_t end) {
  return count_payees_then(run, book, first, end, [](std::uint32_t) {});
}

#if TOLB_HAS_THREADS

class payee_counter::counting_thread {
 public:
  explicit counting_thread(run_state& run) : m_run(run), m_thread([this] { work(); }) {}
  ~counting_thread() {
    m_stopping.store(true, std::memory_order_release);
    m_thread.join();
  }

  void hand(const record_book& book) {
    m_book = &book;
    m_done.store(0, std::memory_order_relaxed);
    m_failed.store(k_none, std::memory_order_relaxed);
    m_handed.fetch_add(1, std::memory_order_release);
  }

  std::uint32_t await_through(std::uint32_t end) {
    for (;;) {
      std::uint32_t failed = m_failed.load(std::memory_order_acquire);
      if (failed != k_none) {
        return failed < end ? failed : k_none;
      }
      if (m_done.load(std::memory_order_acquire) >= end) {
        return k_none;
      }
      spin_pause();
    }
  }

  void settle() {
    std::uint64_t handed = m_handed.load(std::memory_order_relaxed);
    while (m_finished.load(std::memory_order_acquire) != handed) {
      spin_pause();
    }
  }

 private:
  void work() {
    if (m_run.sys.on_worker_start) {
      m_run.sys.on_worker_start();
    }
    std::uint64_t finished = 0;
    int idle = 0;
    for (;;) {
      if (m_handed.load(std::memory_order_acquire) != finished) {
        const record_book& book = *m_book;
        std::uint32_t payments = book.records == 0 ? 0 : book.marks[book.records - 1].payments_end;
        std::uint32_t failed = count_payees_then(
            m_run, book, 0, payments,
            [this](std::uint32_t index) { m_done.store(index + 1, std::memory_order_release); });
        if (failed != k_none) {
          m_done.store(failed, std::memory_order_release);
          m_failed.store(failed, std::memory_order_release);
        } else {
          m_done.store(payments, std::memory_order_release);
        }
        m_finished.store(++finished, std::memory_order_release);
        idle = 0;
      } else if (m_stopping.load(std::memory_order_acquire)) {
        return;
      } else if (++idle < k_idle_spins) {
        spin_pause();
      } else {
        std::this_thread::sleep_for(k_idle_pause);
      }
    }
  }

  run_state& m_run;
  // The book handed: written by the run before m_handed moves on, read by
  // the counter after it saw that.
  const record_book* m_book = nullptr;
  // The counter's word to the run: payments counted so far, and the one
  // that found no memory. On a cache line of their own, away from the
  // run's word, which the counter watches.
  alignas(64) std::atomic<std::uint32_t> m_done{0};
  std::atomic<std::uint32_t> m_failed{k_none};
  std::atomic<std::uint64_t> m_finished{0};
  alignas(64) std::atomic<std::uint64_t> m_handed{0};
  std::atomic<bool> m_stopping{false};
  std::thread m_thread;  // last: starts once the rest is made
};

bool payee_counter::worth_handing() {
  if (m_thread) {
    return true;
  }
  if (m_start_failed || m_run.sys.scan_workers == 0) {
    return false;
  }
  try {
    m_thread = std::make_unique<counting_thread>(m_run);
  } catch (const std::system_error&) {
    m_start_failed = true;
    return false;
  } catch (const std::bad_alloc&) {
    m_start_failed = true;
    return false;
  }
  return true;
}

void payee_counter::hand(const record_book& book) {
  m_thread->hand(book);
}

std::uint32_t payee_counter::await_through(std::uint32_t end) {
  return m_thread->await_through(end);
}

void payee_counter::settle() {
  m_thread->settle();
}

#else

class payee_counter::counting_thread {};

bool payee_counter::worth_handing() {
  static_cast<void>(m_start_failed);
  return false;
}
void payee_counter::hand(const record_book&) {}
std::uint32_t payee_counter::await_through(std::uint32_t) {
  return k_none;
}
void payee_counter::settle() {}

#endif

payee_counter::payee_counter(run_state& run) : m_run(run) {}
payee_counter::~payee_counter() = default;

}  // namespace tolb
