// SPDX-License-Identifier: MIT
#include "tolb/pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#include "tolb/analysis.h"
#include "tolb/large_block.h"
#include "tolb/record_book.h"
#include "tolb/region_scan.h"

namespace tolb {
namespace {

// The room for the record book of a block, enough for the densest exports
// (a record takes two lines at the least); a block with more ends its
// region early and the run takes the rest apart itself. Counts within a
// book are 16-bit.
constexpr std::size_t k_book_records = 8192;
constexpr std::size_t k_book_payments = 4096;
constexpr std::size_t k_book_lines = 8192;
constexpr std::size_t k_book_text = 384 * 1024;
constexpr std::size_t k_book_months = 256;
constexpr std::size_t k_book_month_text = k_book_months * k_month_block_room;
constexpr std::size_t k_amount_room = 8192;
static_assert(k_book_records < 65536 && k_book_payments < 65536 && k_book_lines < 65536);

constexpr std::uint64_t k_none = ~std::uint64_t{0};

// Slots beyond one per worker: for blocks taken apart ahead and waiting for
// the run, and for the blocks the run takes apart itself while it would
// otherwise wait. It does so only while a slot stays free for each worker,
// or the workers would stand idle until it is done. With up to three
// workers the run waits often, and the slots for that are few; with more,
// the workers wait on the run, and two spare slots keep them going.
constexpr std::size_t k_spare_slots = 2;
constexpr std::size_t k_most_workers_helped = 3;
std::size_t slots_for(unsigned workers) {
  if (workers == 0) {
    return 1;
  }
  return workers + (workers <= k_most_workers_helped ? workers + 1 : k_spare_slots);
}

// Where each room of a slot lies in the slot's one block of memory.
template <typename T>
constexpr std::size_t room_bytes(std::size_t count) {
  // Each room begins on a cache line.
  return (count * sizeof(T) + 63) / 64 * 64;
}
constexpr std::size_t k_data_at = 0;
constexpr std::size_t k_marks_at =
    k_data_at + room_bytes<char>(export_stream::block_size + export_stream::block_tail);
constexpr std::size_t k_payments_at = k_marks_at + room_bytes<record_mark>(k_book_records);
constexpr std::size_t k_line_ends_at = k_payments_at + room_bytes<payment_item>(k_book_payments);
constexpr std::size_t k_text_at = k_line_ends_at + room_bytes<std::uint32_t>(k_book_lines);
// Behind the text, a few words that a text's last copy step may read.
constexpr std::size_t k_months_at = k_text_at + room_bytes<char>(k_book_text + 16);
constexpr std::size_t k_month_text_at = k_months_at + room_bytes<month_run>(k_book_months);
constexpr std::size_t k_amounts_at = k_month_text_at + room_bytes<char>(k_book_month_text);
constexpr std::size_t k_csv_at = k_amounts_at + room_bytes<region_amount>(k_amount_room);
// A CSV row for each payment and stopped payment; reserved for the longest
// rows, used as long as the rows are (pages never reached are never
// touched).
constexpr std::size_t k_book_csv_text = (k_book_payments + k_book_payments / 4) * k_csv_row_room;
constexpr std::size_t k_slot_bytes = k_csv_at + room_bytes<char>(k_book_csv_text);

// One block and the book it was taken apart into, in one block of memory
// taken straight from the system: pages that a book never reaches are never
// touched, so the rooms can be ample for the densest block while the memory
// used stays that of the blocks as they come, and all of it goes straight
// back when the slot is let go. Every room is written before it is read.
struct slot {
  large_block memory;
  std::size_t size = 0;
  bool failed = false;
  std::uint64_t offset = 0;  // in the file
  export_region region;
  bool has_region = false;
  // The record unfinished at the block's end, when the region reached it.
  record_carry tail;
  // The number of the block it holds once that was taken apart (under the
  // pipeline's mutex).
  std::uint64_t ready = k_none;

  template <typename T>
  T* room(std::size_t at) const {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    return reinterpret_cast<T*>(static_cast<char*>(memory.data()) + at);
  }
  char* data() const { return room<char>(k_data_at); }

  // False when memory ran out.
  bool make() {
    memory = large_block(k_slot_bytes, block_use::mapped);
    return static_cast<bool>(memory);
  }
};

class pipeline final : public block_pipeline {
 public:
  pipeline(input_file& file, std::uint64_t offset, memory_port& memory, const book_settings& book)
      : m_file(file),
        m_memory(memory),
        m_extra_rate(book.extra_rate),
        m_payee_key(book.payee_key),
        m_marks(book.marks),
        m_csv(book.csv),
        m_page_rows(book.page_rows),
        m_start_offset(offset),
        m_next_offset(offset) {}
  ~pipeline() override { stop_workers(); }

  // Makes the slots: one per worker and spares, at least one; false when
  // not even one could be had.
  bool make_slots(unsigned workers);
  // Starts up to `workers` threads; the source works with as many as
  // started, or with none.
  void start_workers(thread_port& threads, unsigned workers);
  export_block next_block() override;
  bool give_back() override;

 private:
  // Each worker reads the next block into its slot (the reads one at a
  // time, in the file's order) and takes it apart, until the file ends.
  void work();
  // Block `number` read into its slot; false once the file has ended or
  // failed before. Called under m_read_mutex.
  bool read_block(std::uint64_t number, slot& target);
  void take_apart(slot& block) const;
  // The run, rather than wait for its block, reads and takes apart the next
  // block nobody has read yet, when a slot is free for it and no worker is
  // reading; false when it could not.
  bool take_apart_next();
  void stop_workers();
  slot& slot_of(std::uint64_t number) {
    return m_slots[m_only_slot != k_none ? m_only_slot : number % m_slots.size()];
  }
  // Free slots counted from block `number` on (its own included).
  std::uint64_t free_from(std::uint64_t number) const {
    return m_given_back + m_slots.size() - number;
  }

  input_file& m_file;
  memory_port& m_memory;
  bool m_extra_rate;
  hash_key m_payee_key;
  payment_marks m_marks;
  bool m_csv;
  const std::atomic<bool>* m_page_rows;
  std::vector<slot> m_slots;
  std::vector<std::unique_ptr<helper_thread>> m_threads;

  // One read at a time, in order: the worker holding it reads the next
  // block once its slot is free.
  std::mutex m_read_mutex;
  std::uint64_t m_next_read = 0;  // under m_read_mutex
  bool m_read_over = false;       // under m_read_mutex
  std::uint64_t m_start_offset;   // of block 0 in the file
  std::uint64_t m_next_offset;    // of the next block read, under m_read_mutex

  std::mutex m_mutex;
  // A worker waits here for its slot to come free; it is woken as soon as
  // it is (waiting for more to come free left workers idle while the run
  // went through what was ready).
  std::condition_variable m_slot_freed;
  std::uint64_t m_worker_waits_for = k_none;
  // The run waits here for its next block.
  std::condition_variable m_block_ready;
  bool m_run_waits = false;
  std::uint64_t m_given_back = 0;       // blocks the run is done with
  std::uint64_t m_last_block = k_none;  // met the end or a failure
  bool m_stopping = false;
  // Blocks handed to the run (its own).
  std::uint64_t m_handed = 0;
  // The file could not be set back after the workers were let go.
  bool m_lost = false;
  // The one slot kept once the rest were given back (it stays where it is:
  // the run may be in the middle of its book).
  std::size_t m_only_slot = k_none;
  char m_empty_block[export_stream::block_tail] = {};
};

bool pipeline::make_slots(unsigned workers) {
  std::size_t wanted = slots_for(workers);
  try {
    m_slots.reserve(wanted);
    while (m_slots.size() < wanted) {
      slot fresh;
      if (!m_memory.allow(allocation_kind::scan_slot, k_slot_bytes) || !fresh.make()) {
        break;
      }
      m_slots.push_back(std::move(fresh));
    }
  } catch (const std::bad_alloc&) {
  }
  return !m_slots.empty();
}

void pipeline::start_workers(thread_port& threads, unsigned workers) {
  // A worker needs a slot of its own, and a spare one is left for the run.
  unsigned room = m_slots.size() > 1 ? static_cast<unsigned>(m_slots.size() - 1) : 0;
  workers = std::min(workers, room);
  try {
    m_threads.reserve(workers);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (unsigned i = 0; i < workers; ++i) {
    std::unique_ptr<helper_thread> thread = threads.start([this] { work(); });
    if (!thread) {
      break;
    }
    m_threads.push_back(std::move(thread));
  }
}

void pipeline::stop_workers() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_slot_freed.notify_all();
  m_threads.clear();
  std::lock_guard lock(m_mutex);
  m_stopping = false;
}

bool pipeline::read_block(std::uint64_t number, slot& target) {
  if (m_read_over) {
    return false;
  }
  char* data = target.data();
  std::ptrdiff_t got = m_file.read(data, export_stream::block_size);
  target.failed = got < 0;
  target.size = got > 0 ? static_cast<std::size_t>(got) : 0;
  target.offset = m_next_offset;
  m_next_offset += target.size;
  std::memset(data + target.size, 0, export_stream::block_tail);
  if (got <= 0) {
    m_read_over = true;
    std::lock_guard lock(m_mutex);
    m_last_block = number;
  }
  return true;
}

void pipeline::take_apart(slot& block) const {
  block.has_region = false;
  if (block.size == 0) {
    return;
  }
  region_buffers room;
  room.book = {block.room<record_mark>(k_marks_at),
               k_book_records,
               block.room<payment_item>(k_payments_at),
               k_book_payments,
               block.room<std::uint32_t>(k_line_ends_at),
               k_book_lines,
               block.room<char>(k_text_at),
               k_book_text,
               block.room<month_run>(k_months_at),
               k_book_months};
  room.book.month_text = block.room<char>(k_month_text_at);
  room.book.month_text_size = k_book_month_text;
  room.book.extra_rate = m_extra_rate;
  room.book.payee_key = m_payee_key;
  room.book.mark_words = m_marks.empty() ? nullptr : &m_marks;
  if (m_csv || (m_page_rows != nullptr && m_page_rows->load(std::memory_order_relaxed))) {
    room.book.csv_text = block.room<char>(k_csv_at);
    room.book.csv_text_size = k_book_csv_text;
  }
  room.amounts = block.room<region_amount>(k_amounts_at);
  room.amounts_size = k_amount_room;
  block.has_region = scan_region(block.data(), block.size, room, block.region, block.tail);
}

bool pipeline::take_apart_next() {
  std::unique_lock read_lock(m_read_mutex, std::try_to_lock);
  if (!read_lock.owns_lock()) {
    return false;
  }
  std::uint64_t number = m_next_read;
  {
    std::lock_guard lock(m_mutex);
    if (m_stopping || free_from(number) <= m_threads.size()) {
      return false;
    }
  }
  slot& block = slot_of(number);
  if (!read_block(number, block)) {
    return false;
  }
  ++m_next_read;
  read_lock.unlock();
  take_apart(block);
  std::lock_guard lock(m_mutex);
  block.ready = number;
  return true;
}

void pipeline::work() {
  for (;;) {
    slot* block = nullptr;
    std::uint64_t number = 0;
    {
      std::unique_lock read_lock(m_read_mutex);
      number = m_next_read;
      {
        std::unique_lock lock(m_mutex);
        if (!m_stopping && free_from(number) == 0) {
          m_worker_waits_for = number;
          m_slot_freed.wait(lock, [&] { return m_stopping || free_from(number) > 0; });
          m_worker_waits_for = k_none;
        }
        if (m_stopping) {
          return;
        }
      }
      block = &slot_of(number);
      if (!read_block(number, *block)) {
        return;
      }
      ++m_next_read;
    }
    take_apart(*block);
    bool wake = false;
    {
      std::lock_guard lock(m_mutex);
      block->ready = number;
      wake = m_run_waits;
    }
    if (wake) {
      m_block_ready.notify_one();
    }
  }
}

export_block pipeline::next_block() {
  // Asking for the next block gives the one before back.
  std::uint64_t number = m_handed;
  bool wake = false;
  {
    std::lock_guard lock(m_mutex);
    if (number > m_last_block) {
      return {m_empty_block, 0, false, nullptr};
    }
    if (m_lost) {
      return {m_empty_block, 0, true, nullptr};
    }
    m_given_back = number;
    wake = m_worker_waits_for != k_none && free_from(m_worker_waits_for) > 0;
  }
  if (wake) {
    m_slot_freed.notify_one();
  }
  slot& block = slot_of(number);
  if (m_threads.empty()) {
    // Alone: the run reads and takes apart its own block.
    std::lock_guard read_lock(m_read_mutex);
    if (read_block(number, block)) {
      ++m_next_read;
      take_apart(block);
    }
  } else {
    std::unique_lock lock(m_mutex);
    while (block.ready != number) {
      lock.unlock();
      bool helped = take_apart_next();
      lock.lock();
      if (!helped && block.ready != number) {
        m_run_waits = true;
        m_block_ready.wait(lock, [&] { return block.ready == number; });
        m_run_waits = false;
      }
    }
  }
  m_handed = number + 1;
  return {block.data(), block.size, block.failed, block.has_region ? &block.region : nullptr};
}

bool pipeline::give_back() {
  if (m_threads.empty() && (m_slots.size() <= 1 || m_only_slot != k_none)) {
    return false;
  }
  // The run alone holds the slot of the block at hand and reads the next
  // when it asks: the workers go, the blocks they read ahead are read again.
  stop_workers();
  std::uint64_t next_offset = m_start_offset;
  std::size_t kept = 0;
  if (m_handed > 0) {
    kept = static_cast<std::size_t>((m_handed - 1) % m_slots.size());
    next_offset = m_slots[kept].offset + m_slots[kept].size;
  }
  for (std::size_t i = 0; i < m_slots.size(); ++i) {
    if (i != kept) {
      m_slots[i].memory = large_block();
    }
  }
  m_only_slot = kept;
  std::lock_guard read_lock(m_read_mutex);
  std::lock_guard lock(m_mutex);
  if (m_next_read > m_handed) {
    if (m_last_block == k_none || m_last_block >= m_handed) {
      m_last_block = k_none;
      m_read_over = false;
    }
    m_next_read = m_handed;
    m_next_offset = next_offset;
    if (!m_file.seek(next_offset)) {
      m_lost = true;
    }
  }
  m_given_back = m_handed;
  return true;
}

}  // namespace

std::unique_ptr<block_pipeline> start_pipeline(input_file& file, std::uint64_t offset,
                                               memory_port& memory, thread_port* threads,
                                               unsigned workers, const book_settings& book) {
  auto source = std::unique_ptr<pipeline>(new (std::nothrow) pipeline(file, offset, memory, book));
  if (!source || !source->make_slots(threads != nullptr ? workers : 0)) {
    return nullptr;
  }
  if (threads != nullptr && workers > 0) {
    source->start_workers(*threads, workers);
  }
  return source;
}

}  // namespace tolb
