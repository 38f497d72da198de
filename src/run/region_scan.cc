// SPDX-License-Identifier: MIT
#include "run/region_scan.h"

#include <algorithm>
#include <cstring>

#include "tolb/plain_line.h"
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

}  // namespace tolb
