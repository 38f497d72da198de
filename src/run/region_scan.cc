// SPDX-License-Identifier: MIT
#include <cstring>

#include "tolb/export_region.h"
#include "tolb/plain_line.h"
#include "tolb/record_lines.h"

namespace tolb {
namespace {

// The text of an amount, pointing into the block like the other fields
// until its commas are taken out, which makes it a copy of its own.
class amount_view {
 public:
  void assign(std::string_view text) {
    m_text = {text.data(), std::min<std::size_t>(text.size(), 14)};
  }
  void remove_all(char c) {
    bool found = false;
    for (char each : m_text) {
      found |= each == c;
    }
    if (!found) {
      return;
    }
    std::size_t kept = 0;
    for (char each : m_text) {
      if (each != c) {
        m_own[kept++] = each;
      }
    }
    m_text = {m_own, kept};
  }
  std::string_view view() const { return m_text; }

 private:
  std::string_view m_text;
  char m_own[14];
};

// The record being read, its fields pointing into the block: the block
// stays as it is while its region is taken apart.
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
// run to add up in order.
struct region_sink {
  region_amount* amounts;
  std::size_t amount_room;
  std::size_t amount_count = 0;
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
  void record_end() {}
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

}  // namespace

export_region scan_region(const char* data, std::size_t size, const region_buffers& room) {
  export_region region;
  region.amounts = room.amounts;
  const char* end = data + size;
  const char* at = first_record_end(data, end);
  if (at == nullptr) {
    return region;
  }
  region.start = static_cast<std::size_t>(at - data);
  region.end = region.start;

  // The record stands as the run's own does right after a "^" line.
  region_record record;
  region_sink sink;
  sink.amounts = room.amounts;
  sink.amount_room = room.amounts_size;
  record_book_writer book(room.book);
  std::uint32_t lines = 0;
  std::uint32_t chars = 0;
  plain_line line;
  while (at < end && next_plain_line(at, end, line)) {
    char kind = line.text[0];
    if (kind == '!') {
      break;
    }
    ++lines;
    chars += static_cast<std::uint32_t>(line.text.size());
    at = line.next;
    if (kind != '^') {
      record_lines::act_on_line(sink, record, line.text);
      if (sink.full) {
        break;
      }
      continue;
    }
    if (!book.add(record.fields(), lines, chars)) {
      break;
    }
    record.reset();
    lines = 0;
    chars = 0;
    region.end = static_cast<std::size_t>(at - data);
    region.amount_count = sink.amount_count;
    region.has_date = sink.has_date;
    region.first_date = sink.first_date;
    region.last_date = sink.last_date;
  }
  region.book = book.book();
  return region;
}

}  // namespace tolb
