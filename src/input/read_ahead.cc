// SPDX-License-Identifier: MIT
#include "tolb/read_ahead.h"

#if TOLB_HAS_THREADS

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "tolb/analysis.h"
#include "tolb/export_region.h"
#include "tolb/record_book.h"
#include "tolb/spin_pause.h"

namespace tolb {
namespace {

// The room for the record book of a block, enough for the records of usual
// exports (about 800 to a block); a block with more ends its region early
// and the run reads the rest itself. Counts within a book are 16-bit.
constexpr std::size_t k_book_records = 2048;
constexpr std::size_t k_book_payments = 1024;
constexpr std::size_t k_book_lines = 2048;
constexpr std::size_t k_book_text = 96 * 1024;
constexpr std::size_t k_book_months = 64;
constexpr std::size_t k_book_month_text = k_book_months * k_month_block_room;
constexpr std::size_t k_amount_room = 2048;
static_assert(k_book_records < 65536 && k_book_payments < 65536 && k_book_lines < 65536);

// Each worker has slots of its own, so that a slot's memory stays in the
// cache of the processor that writes it: one being read and taken apart,
// one waiting for the run.
constexpr unsigned k_slots_per_worker = 2;
// Waking a sleeping thread costs the waker tens of microseconds on a virtual
// machine, more than a block's work, so no thread here ever wakes another:
// a worker that finds no free slot, and the run when its next block is not
// ready, look again after a pause. The run spins a while first, as its
// block is usually a few microseconds away.
constexpr auto k_worker_pause = std::chrono::microseconds(50);
constexpr auto k_run_pause = std::chrono::microseconds(20);
constexpr int k_run_spins = 2000;
constexpr std::uint64_t k_no_block = ~std::uint64_t{0};

struct slot {
  std::unique_ptr<char[]> data;
  std::unique_ptr<record_mark[]> marks;
  std::unique_ptr<payment_item[]> payments;
  std::unique_ptr<std::uint32_t[]> line_ends;
  std::unique_ptr<char[]> text;
  std::unique_ptr<month_run[]> months;
  std::unique_ptr<char[]> month_text;
  std::unique_ptr<region_amount[]> amounts;
  std::size_t size = 0;
  bool failed = false;
  export_region region;
  bool has_region = false;
  // The number of the block the slot holds, once it has been taken apart.
  std::atomic<std::uint64_t> ready{k_no_block};
  // The number of the block read into it last (its worker's own).
  std::uint64_t number = k_no_block;
};

class read_ahead final : public block_source {
 public:
  read_ahead(input_file& file, void (*on_thread_start)(), bool extra_rate) noexcept
      : m_file(file), m_on_thread_start(on_thread_start), m_extra_rate(extra_rate) {}
  ~read_ahead() override { stop(); }

  // False when the memory or the threads could not be had.
  bool start(unsigned workers);
  export_block next_block() override;

 private:
  // Each worker reads the next block into a free slot of its own (the
  // reads one at a time, in the file's order, as the stream would make
  // them) and takes it apart.
  void work(unsigned worker);
  // A slot of the worker's that the run is done with; null once the source
  // stops.
  slot* free_slot(unsigned worker);
  // Reads the next block into the slot; false once the file has ended or
  // failed before.
  bool read_next(slot& target);
  void take_apart(slot& block);
  void stop();
  // Where the run finds block `number`: the slot its worker read it into.
  std::atomic<slot*>& place_of(std::uint64_t number) { return m_places[number % m_slot_count]; }

  input_file& m_file;
  void (*m_on_thread_start)();
  bool m_extra_rate;
  std::unique_ptr<slot[]> m_slots;
  std::size_t m_slot_count = 0;
  // By block number, modulo the slots: no more blocks than slots are ever
  // read and not yet given back.
  std::unique_ptr<std::atomic<slot*>[]> m_places;
  std::vector<std::thread> m_threads;
  char m_empty_block[export_stream::block_tail] = {};
  std::atomic<bool> m_stopping{false};
  // Set once every worker has started: none reads before, so that a source
  // that could not start them all has read nothing of the file.
  std::atomic<bool> m_started{false};

  std::mutex m_read_mutex;          // one read at a time, in order
  std::uint64_t m_blocks_read = 0;  // under m_read_mutex
  bool m_read_over = false;         // under m_read_mutex
  // The number of the block that met the end of the file or a failure.
  std::atomic<std::uint64_t> m_last_block{k_no_block};
  // Blocks handed to the run; the run holds the last of them.
  std::atomic<std::uint64_t> m_blocks_handed{0};
};

bool read_ahead::start(unsigned workers) {
  m_slot_count = std::size_t{workers} * k_slots_per_worker;
  try {
    m_slots.reset(new slot[m_slot_count]);
    m_places.reset(new std::atomic<slot*>[m_slot_count]);
    for (std::size_t i = 0; i < m_slot_count; ++i) {
      m_places[i].store(nullptr);
    }
    for (std::size_t i = 0; i < m_slot_count; ++i) {
      slot& each = m_slots[i];
      each.data.reset(new char[export_stream::block_size + export_stream::block_tail]);
      each.marks.reset(new record_mark[k_book_records]);
      each.payments.reset(new payment_item[k_book_payments]);
      each.line_ends.reset(new std::uint32_t[k_book_lines]);
      // Behind the room, a few words that a text's last copy step may read.
      each.text.reset(new char[k_book_text + 16]);
      each.months.reset(new month_run[k_book_months]);
      each.month_text.reset(new char[k_book_month_text]);
      each.amounts.reset(new region_amount[k_amount_room]);
    }
    for (unsigned i = 0; i < workers; ++i) {
      m_threads.emplace_back([this, i] { work(i); });
    }
    m_started.store(true);
  } catch (const std::bad_alloc&) {
    stop();
    return false;
  } catch (const std::system_error&) {
    stop();
    return false;
  }
  return true;
}

void read_ahead::stop() {
  m_stopping.store(true);
  for (std::thread& thread : m_threads) {
    thread.join();
  }
  m_threads.clear();
}

slot* read_ahead::free_slot(unsigned worker) {
  // A slot is free once the run has been handed the block after the one it
  // holds: the run gives a block back by asking for the next.
  for (;;) {
    std::uint64_t handed = m_blocks_handed.load(std::memory_order_acquire);
    for (unsigned i = 0; i < k_slots_per_worker; ++i) {
      slot& own = m_slots[worker * k_slots_per_worker + i];
      if (own.number == k_no_block || own.number + 2 <= handed) {
        return &own;
      }
    }
    if (m_stopping.load()) {
      return nullptr;
    }
    std::this_thread::sleep_for(k_worker_pause);
  }
}

bool read_ahead::read_next(slot& target) {
  std::lock_guard lock(m_read_mutex);
  if (m_read_over) {
    return false;
  }
  std::uint64_t number = m_blocks_read++;
  std::ptrdiff_t got = m_file.read(target.data.get(), export_stream::block_size);
  target.number = number;
  target.failed = got < 0;
  target.size = got > 0 ? static_cast<std::size_t>(got) : 0;
  std::memset(target.data.get() + target.size, 0, export_stream::block_tail);
  if (got <= 0) {
    m_read_over = true;
    m_last_block.store(number);
  }
  return true;
}

void read_ahead::take_apart(slot& block) {
  block.has_region = false;
  if (block.size > 0) {
    region_buffers room;
    room.book = {block.marks.get(),     k_book_records, block.payments.get(), k_book_payments,
                 block.line_ends.get(), k_book_lines,   block.text.get(),     k_book_text,
                 block.months.get(),    k_book_months};
    room.book.month_text = block.month_text.get();
    room.book.month_text_size = k_book_month_text;
    room.book.extra_rate = m_extra_rate;
    room.amounts = block.amounts.get();
    room.amounts_size = k_amount_room;
    block.region = scan_region(block.data.get(), block.size, room);
    block.has_region = block.region.book.records > 0;
  }
}

void read_ahead::work(unsigned worker) {
  if (m_on_thread_start) {
    m_on_thread_start();
  }
  while (!m_started.load() && !m_stopping.load()) {
    std::this_thread::sleep_for(k_worker_pause);
  }
  while (!m_stopping.load(std::memory_order_relaxed)) {
    slot* block = free_slot(worker);
    if (block == nullptr || !read_next(*block)) {
      return;
    }
    take_apart(*block);
    place_of(block->number).store(block, std::memory_order_release);
    block->ready.store(block->number, std::memory_order_release);
  }
}

export_block read_ahead::next_block() {
  std::uint64_t number = m_blocks_handed.load(std::memory_order_relaxed);
  if (number > m_last_block.load()) {
    // Asked past the end: the stream asks once only, but stay safe.
    return {m_empty_block, 0, false, nullptr};
  }
  slot* block = nullptr;
  for (int spins = 0;; ++spins) {
    block = place_of(number).load(std::memory_order_acquire);
    if (block != nullptr && block->ready.load(std::memory_order_acquire) == number) {
      break;
    }
    if (spins < k_run_spins) {
      spin_pause();
    } else {
      std::this_thread::sleep_for(k_run_pause);
    }
  }
  m_blocks_handed.store(number + 1, std::memory_order_release);
  return {block->data.get(), block->size, block->failed,
          block->has_region ? &block->region : nullptr};
}

}  // namespace

std::unique_ptr<block_source> start_read_ahead(input_file& file, unsigned workers,
                                               void (*on_thread_start)(), bool extra_rate) {
  if (workers == 0) {
    return nullptr;
  }
  auto source =
      std::unique_ptr<read_ahead>(new (std::nothrow) read_ahead(file, on_thread_start, extra_rate));
  if (!source || !source->start(workers)) {
    return nullptr;
  }
  return source;
}

}  // namespace tolb

#else

namespace tolb {

// Built without threads: the stream reads on its own.
std::unique_ptr<block_source> start_read_ahead(input_file&, unsigned, void (*)(), bool) {
  return nullptr;
}

}  // namespace tolb

#endif
