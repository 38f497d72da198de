// SPDX-License-Identifier: MIT
#include "run/region_scan.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "tolb/analysis.h"
#include "tolb/plain_line.h"
#include "tolb/record_book.h"
#include "tolb/record_lines.h"

namespace tolb {
namespace {

// The record being read, its fields pointing into the block: a piece is
// gathered where it lies, and no later piece is written over it.
struct region_record : record_of<field_view, amount_view> {
  std::int64_t address_lines = 0;

  region_record() { reset(); }
  void reset() {
    start_fields(*this);
    address_lines = 0;
  }
  record_fields fields() const { return fields_of(*this); }
};

// The region's side of the line actions: amounts and dates are kept for the
// run to add up in order, finished records go into the book.
struct region_sink {
  region_sink(region_amount* room, std::size_t room_size, record_book_writer& writer)
      : amounts(room), amount_room(room_size), book(writer) {}

  region_amount* amounts;
  std::size_t amount_room;
  record_book_writer& book;
  std::size_t amount_count = 0;
  // The room of the amounts or of the book ran out: the record at hand is
  // refused at its end, and the rest of the block is left to the run.
  bool full = false;
  bool has_date = false;
  std::string_view first_date;
  std::string_view last_date;

  void date_line(std::string_view date) {
    if (!has_date) {
      first_date = date;
      has_date = true;
    }
    last_date = date;
  }
  void amount_line(bool debit, float amount) {
    if (amount_count == amount_room) {
      full = true;
      return;
    }
    amounts[amount_count++] = {amount, debit ? 1u : 0u};
  }
  bool record_end(const region_record& record, std::uint32_t lines, std::uint32_t chars) {
    if (full || !book.add(record.fields(), lines, chars)) {
      full = true;
    }
    return !full;
  }
  void fresh_record(region_record& record) { record.reset(); }
};

// The first byte behind a plain "^" line that begins a line, or null.
const char* first_record_end(const char* data, const char* end) {
  const void* feed = std::memchr(data, '\n', static_cast<std::size_t>(end - data));
  if (feed == nullptr) {
    return nullptr;
  }
  const char* at = static_cast<const char*>(feed) + 1;
  while (at < end) {
    plain_line line;
    if (next_plain_line(at, end, line)) {
      at = line.next;
      if (line.text[0] == '^') {
        return at;
      }
      continue;
    }
    feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (feed == nullptr) {
      return nullptr;
    }
    at = static_cast<const char*>(feed) + 1;
  }
  return nullptr;
}

// The record unfinished at the region's end, copied out of the block.
void carry_over(const region_record& record, record_carry& tail) {
  for_each_field([](std::string_view, auto& to, const auto& from) { to.assign(from.view()); },
                 tail.record, record);
  tail.record.amount = record.amount;
  tail.record.address_lines = record.address_lines;
}

void take_dates(const region_sink& sink, export_region& region) {
  region.amount_count = sink.amount_count;
  region.has_date = sink.has_date;
  region.first_date = sink.first_date;
  region.last_date = sink.last_date;
}

}  // namespace

// The loops in here are the hottest of the run and of the workers, and
// where they fall across cache lines weighs: code before them grown or
// shrunk by 16 bytes once made whole runs 15 % slower. Starting on a line
// of its own, the function keeps their placement from build to build.
__attribute__((aligned(64))) bool scan_region(char* data, std::size_t size,
                                              const region_buffers& room, export_region& region,
                                              record_carry& tail) {
  region = export_region{};
  region.amounts = room.amounts;
  const char* start = first_record_end(data, data + size);
  if (start == nullptr) {
    return false;
  }
  region.start = static_cast<std::size_t>(start - data);
  region.end = region.start;

  // The record stands as the run's own does right after a "^" line.
  region_record record;
  record_book_writer book(room.book);
  region_sink sink(room.amounts, room.amounts_size, book);
  record_builder<region_record> builder(record);
  line_cutter cutter;
  cutter.enter(data, size, region.start);
  line_cutter::cut cut = cutter.each_piece([&](std::string_view piece) {
    record_step step = builder.take(sink, piece);
    if (step == record_step::record) {
      region.end = cutter.offset();
      take_dates(sink, region);
      return true;
    }
    return step == record_step::line;
  });
  if (!sink.full) {
    region.complete = true;
    region.data_ended = cut != line_cutter::cut::more;
  }
  if (region.complete) {
    take_dates(sink, region);
    carry_over(record, tail);
    tail.counts = builder.counts();
    tail.cutter = cutter;
    region.tail = &tail;
  }
  region.book = book.book();
  return true;
}

// The slots.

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

// Where each room lies in the slot's mapping; each begins on a cache line.
template <typename T>
constexpr std::size_t room_bytes(std::size_t count) {
  return (count * sizeof(T) + 63) / 64 * 64;
}
constexpr std::size_t k_data_at = 0;
constexpr std::size_t k_positions_at =
    k_data_at + room_bytes<char>(export_stream::block_size + export_stream::block_tail);
constexpr std::size_t k_payments_at = k_positions_at + room_bytes<book_position>(k_book_records);
constexpr std::size_t k_line_ends_at = k_payments_at + room_bytes<payment_item>(k_book_payments);
constexpr std::size_t k_text_at = k_line_ends_at + room_bytes<std::uint32_t>(k_book_lines);
// Behind the text, a few words that a text's last copy step may read.
constexpr std::size_t k_months_at = k_text_at + room_bytes<char>(k_book_text + 16);
constexpr std::size_t k_month_text_at = k_months_at + room_bytes<month_run>(k_book_months);
constexpr std::size_t k_amounts_at = k_month_text_at + room_bytes<char>(k_book_month_text);
constexpr std::size_t k_csv_at = k_amounts_at + room_bytes<region_amount>(k_amount_room);
// A CSV row for each payment and stopped payment; reserved for the longest
// rows, used as long as the rows are (pages never reached are never
// touched). While the page wants detail rows, their room is taken from its
// end: a book of the longest rows then ends sooner, the same either way.
constexpr std::size_t k_book_rows = k_book_payments + k_book_payments / 4;
constexpr std::size_t k_book_csv_text = k_book_rows * k_csv_row_room;
constexpr std::size_t k_slot_bytes = k_csv_at + room_bytes<char>(k_book_csv_text);
constexpr std::size_t k_rows_bytes = room_bytes<kept_row>(k_book_rows);
constexpr std::size_t k_rows_at = k_slot_bytes - k_rows_bytes;
static_assert(k_rows_bytes < k_book_csv_text / 2 && k_rows_at % 64 == 0);

template <typename T>
T* room_of(const large_block& memory, std::size_t at) {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  return reinterpret_cast<T*>(static_cast<char*>(memory.data()) + at);
}

}  // namespace

const std::size_t pipeline_slot::bytes = k_slot_bytes;

bool pipeline_slot::make() {
  memory = large_block(k_slot_bytes, block_use::mapped);
  return static_cast<bool>(memory);
}

char* pipeline_slot::data() const {
  return room_of<char>(memory, k_data_at);
}

void pipeline_slot::take_apart(const book_settings& book, book_maker maker) {
  has_region = false;
  if (size == 0) {
    return;
  }
  region_buffers room;
  room.book = {room_of<book_position>(memory, k_positions_at),
               k_book_records,
               room_of<payment_item>(memory, k_payments_at),
               k_book_payments,
               room_of<std::uint32_t>(memory, k_line_ends_at),
               k_book_lines,
               room_of<char>(memory, k_text_at),
               k_book_text,
               room_of<month_run>(memory, k_months_at),
               k_book_months};
  room.book.month_text = room_of<char>(memory, k_month_text_at);
  room.book.month_text_size = k_book_month_text;
  room.book.extra_rate = book.extra_rate;
  room.book.payee_key = book.payee_key;
  room.book.mark_words = book.marks.empty() ? nullptr : &book.marks;
  room.book.remote = maker == book_maker::worker;
  bool page_rows = book.page_rows != nullptr && book.page_rows->load(std::memory_order_relaxed);
  if (book.csv) {
    room.book.csv_text = room_of<char>(memory, k_csv_at);
    room.book.csv_text_size = page_rows ? k_rows_at - k_csv_at : k_book_csv_text;
  }
  if (page_rows) {
    room.book.rows = room_of<kept_row>(memory, k_rows_at);
    room.book.rows_size = k_book_rows;
  }
  room.amounts = room_of<region_amount>(memory, k_amounts_at);
  room.amounts_size = k_amount_room;
  has_region = scan_region(data(), size, room, region, tail);
}

}  // namespace tolb
