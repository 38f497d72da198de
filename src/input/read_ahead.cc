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

// Blocks beyond those the workers hold: one for the run and a few ready, so
// that no thread waits on another in the common case.
constexpr unsigned k_spare_slots = 3;
// Waking a sleeping thread costs the waker tens of microseconds on a virtual
// machine, more than a block's work, so no thread here ever wakes another:
// a worker that finds no free slot, and the run when its next block is not
// ready, look again after a pause. The run spins a while first, as its
// block is usually a few microseconds away.
constexpr auto k_worker_pause = std::chrono::microseconds(50);
constexpr auto k_run_pause = std::chrono::microseconds(20);
constexpr int k_run_spins = 2000;
constexpr std::uint64_t k_no_block = ~std::uint64_t{0};

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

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
  // Each worker reads the next block (the reads one at a time, in the
  // file's order, as the stream would make them) and takes it apart.
  void work();
  // Reads the next block into its slot; false once the file has ended or
  // failed, or the source stops.
  bool read_next(std::uint64_t& number);
  void take_apart(slot& block);
  void stop();
  slot& slot_of(std::uint64_t number) { return m_slots[number % m_slot_count]; }

  input_file& m_file;
  void (*m_on_thread_start)();
  bool m_extra_rate;
  std::unique_ptr<slot[]> m_slots;
  std::size_t m_slot_count = 0;
  std::vector<std::thread> m_threads;
  char m_empty_block[export_stream::block_tail] = {};
  std::atomic<bool> m_stopping{false};

  std::mutex m_read_mutex;          // one read at a time, in order
  std::uint64_t m_blocks_read = 0;  // under m_read_mutex
  bool m_read_over = false;         // under m_read_mutex
  // The number of the block that met the end of the file or a failure.
  std::atomic<std::uint64_t> m_last_block{k_no_block};
  // Blocks handed to the run; the run holds the last of them.
  std::atomic<std::uint64_t> m_blocks_handed{0};
};

bool read_ahead::start(unsigned workers) {
  m_slot_count = workers + k_spare_slots;
  try {
    m_slots.reset(new slot[m_slot_count]);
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
      m_threads.emplace_back([this] { work(); });
    }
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

bool read_ahead::read_next(std::uint64_t& number) {
  std::lock_guard lock(m_read_mutex);
  if (m_read_over) {
    return false;
  }
  number = m_blocks_read;
  // The slot is free once the run has been handed the block after the one
  // that last used it: the run gives a block back by asking for the next.
  while (number + 1 >= m_blocks_handed.load(std::memory_order_acquire) + m_slot_count) {
    if (m_stopping.load()) {
      return false;
    }
    std::this_thread::sleep_for(k_worker_pause);
  }
  slot& target = slot_of(number);
  std::ptrdiff_t got = m_file.read(target.data.get(), export_stream::block_size);
  target.failed = got < 0;
  target.size = got > 0 ? static_cast<std::size_t>(got) : 0;
  std::memset(target.data.get() + target.size, 0, export_stream::block_tail);
  ++m_blocks_read;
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

void read_ahead::work() {
  if (m_on_thread_start) {
    m_on_thread_start();
  }
  std::uint64_t number = 0;
  while (!m_stopping.load(std::memory_order_relaxed) && read_next(number)) {
    slot& block = slot_of(number);
    take_apart(block);
    block.ready.store(number, std::memory_order_release);
  }
}

export_block read_ahead::next_block() {
  std::uint64_t number = m_blocks_handed.load(std::memory_order_relaxed);
  if (number > m_last_block.load()) {
    // Asked past the end: the stream asks once only, but stay safe.
    return {m_empty_block, 0, false, nullptr};
  }
  slot& block = slot_of(number);
  for (int spins = 0; block.ready.load(std::memory_order_acquire) != number; ++spins) {
    if (spins < k_run_spins) {
      relax();
    } else {
      std::this_thread::sleep_for(k_run_pause);
    }
  }
  m_blocks_handed.store(number + 1, std::memory_order_release);
  return {block.data.get(), block.size, block.failed, block.has_region ? &block.region : nullptr};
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
