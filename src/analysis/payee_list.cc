// SPDX-License-Identifier: MIT
#include "tolb/payee_list.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "tolb/analysis.h"
#include "tolb/fork_join.h"
#include "tolb/large_block.h"
#include "tolb/report_pages.h"
#include "tolb/report_printer.h"
#include "tolb/thread_policy.h"

namespace tolb {
namespace {

// A slot of the listing: the node and the first sixteen bytes of its padded
// name (the line's first bytes after the line feed) as two numbers, so that
// most comparisons need no memory beyond the slot, even among names that
// begin alike.
struct listing_slot {
  std::uint64_t prefix = 0;
  std::uint64_t prefix_more = 0;
  const payee_node* node = nullptr;
};

// Eight bytes as a big-endian number, so that numbers compare as the bytes
// do.
std::uint64_t big_endian_word(const unsigned char* bytes) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    word = (word << 8) | bytes[i];
  }
  return word;
}

// The slot of a node: its name's first sixteen bytes, padded with blanks.
listing_slot slot_of(const payee_node& node) {
  unsigned char padded[16];
  std::memset(padded, ' ', sizeof padded);
  std::memcpy(padded, node.name, std::min<std::size_t>(node.name_size, sizeof padded));
  return {big_endian_word(padded), big_endian_word(padded + 8), &node};
}

char* put_listing_line(char* to, const payee_node& node) {
  return put_listing_line(to, listing_line{{node.name, node.name_size}, node.pymts, node.amount});
}

// The order of two lines whose names are alike in their first sixteen
// padded bytes: their whole texts compared. Rare, so kept out of the sort's
// inner loop.
bool whole_line_before(const listing_slot& a, const listing_slot& b) {
  char line_a[k_listing_room];
  char line_b[k_listing_room];
  auto size_a = static_cast<std::size_t>(put_listing_line(line_a, *a.node) - line_a);
  auto size_b = static_cast<std::size_t>(put_listing_line(line_b, *b.node) - line_b);
  int order = std::memcmp(line_a, line_b, std::min(size_a, size_b));
  return order != 0 ? order < 0 : size_a < size_b;
}

// The order of the finished lines as texts of unsigned bytes.
inline bool line_before(const listing_slot& a, const listing_slot& b) {
  if (a.prefix != b.prefix) {
    return a.prefix < b.prefix;
  }
  if (a.prefix_more != b.prefix_more) {
    return a.prefix_more < b.prefix_more;
  }
  return whole_line_before(a, b);
}

bool slot_before(const listing_slot& a, const listing_slot& b) {
  return line_before(a, b);
}

// The lines are made this many at a time into one buffer and written from
// there in as few pieces as the page headers allow.
constexpr std::size_t k_batch_lines = 2048;

unsigned listing_parts(const platform& sys, std::size_t count) {
  return thread_policy::listing_parts(sys.threads != nullptr, sys.listing_workers, count);
}

// Part i of `parts` nearly equal parts of `count` is [bounds[i], bounds[i + 1]).
using part_bounds = std::array<std::size_t, k_most_parts + 1>;
part_bounds bounds_of_parts(std::size_t count, unsigned parts) {
  part_bounds bounds{};
  for (unsigned i = 0; i <= parts; ++i) {
    bounds[i] = count * i / parts;
  }
  return bounds;
}

// The slots of all nodes, sorted in the order of their lines; in the
// ledger's index (whose work is done) when it is large enough.
class payee_listing {
 public:
  // False when memory ran out; `index` is taken when it is large enough. The
  // slots had by a call before are kept.
  bool take_slots(std::size_t count, large_block& index) {
    m_count = count;
    if (count == 0) {
      return true;
    }
    if (!m_slot_block) {
      m_slot_block = index.size() >= count * sizeof(listing_slot)
                         ? std::move(index)
                         : large_block(count * sizeof(listing_slot));
    }
    m_slots = static_cast<listing_slot*>(m_slot_block.data());
    return static_cast<bool>(m_slot_block);
  }

  // Sorts in `parts` parts side by side, which are then merged two by two
  // into a second room and back; on the calling thread alone when that room
  // cannot be had. The order is the same either way: slots that sort alike
  // make the same line.
  void sort(const std::vector<std::span<const payee_node>>& runs, platform& sys, unsigned parts) {
    std::size_t at = 0;
    for (std::span<const payee_node> run_of_nodes : runs) {
      for (const payee_node& node : run_of_nodes) {
        new (&m_slots[at++]) listing_slot(slot_of(node));
      }
    }
    if (parts > 1 &&
        sys.memory.allow(allocation_kind::listing_lines, m_count * sizeof(listing_slot))) {
      m_merge_block = large_block(m_count * sizeof(listing_slot), block_use::mapped);
    }
    if (!m_merge_block) {
      std::sort(m_slots, m_slots + m_count, slot_before);
      return;
    }
    part_bounds bounds = bounds_of_parts(m_count, parts);
    listing_slot* from = m_slots;
    auto* to = static_cast<listing_slot*>(m_merge_block.data());
    fork_join(sys.threads, parts, [&](unsigned part) {
      std::sort(from + bounds[part], from + bounds[part + 1], slot_before);
    });
    for (unsigned sorted = parts; sorted > 1;) {
      unsigned merged = (sorted + 1) / 2;
      fork_join(sys.threads, merged, [&](unsigned pair) {
        std::size_t low = bounds[2 * pair];
        std::size_t middle = bounds[std::min(2 * pair + 1, sorted)];
        std::size_t high = bounds[std::min(2 * pair + 2, sorted)];
        std::merge(from + low, from + middle, from + middle, from + high, to + low, slot_before);
      });
      for (unsigned pair = 0; pair < merged; ++pair) {
        bounds[pair] = bounds[2 * pair];
      }
      bounds[merged] = m_count;
      sorted = merged;
      std::swap(from, to);
    }
    // The sorted slots go back to the first room and the second is given
    // back, so that the listing holds what the one made alone holds.
    if (from != m_slots) {
      std::copy(from, from + m_count, m_slots);
    }
    m_merge_block = large_block();
  }

  std::size_t count() const { return m_count; }
  const payee_node& node(std::size_t at) const { return *m_slots[at].node; }

  // The lines of slots `first` up to `end` into `text`, line i ending at
  // ends[i - first].
  void make_lines(std::size_t first, std::size_t end, char* text, std::uint32_t* ends) const {
    // The nodes lie in the order of first appearance, scattered against
    // that of the names, so the batch's nodes are asked for first.
    for (std::size_t i = first; i < end; ++i) {
      __builtin_prefetch(m_slots[i].node);
    }
    char* to = text;
    for (std::size_t i = first; i < end; ++i) {
      to = put_listing_line(to, *m_slots[i].node);
      ends[i - first] = static_cast<std::uint32_t>(to - text);
    }
  }

 private:
  std::size_t m_count = 0;
  large_block m_slot_block;
  large_block m_merge_block;
  listing_slot* m_slots = nullptr;
};

// All lines of a listing made in parts side by side, each part into rooms
// of its own, before any is written.
class listing_lines_in_parts {
 public:
  // False, with nothing made, when the rooms cannot be had.
  bool make(platform& sys, const payee_listing& listing, unsigned parts) {
    std::size_t count = listing.count();
    if (!sys.memory.allow(allocation_kind::listing_lines,
                          count * (k_listing_room + sizeof(std::uint32_t)))) {
      return false;
    }
    m_parts = parts;
    m_bounds = bounds_of_parts(count, parts);
    for (unsigned part = 0; part < parts; ++part) {
      std::size_t lines = m_bounds[part + 1] - m_bounds[part];
      m_text[part] = large_block(lines * k_listing_room, block_use::mapped);
      m_ends[part] = large_block(lines * sizeof(std::uint32_t), block_use::mapped);
      if (!m_text[part] || !m_ends[part]) {
        m_text = {};
        m_ends = {};
        return false;
      }
    }
    fork_join(sys.threads, parts, [&](unsigned part) {
      listing.make_lines(m_bounds[part], m_bounds[part + 1], text_of(part), ends_of(part));
    });
    return true;
  }

  void write(report_pages& pages) const {
    for (unsigned part = 0; part < m_parts; ++part) {
      write_counted_lines(pages, text_of(part), ends_of(part), 0,
                          m_bounds[part + 1] - m_bounds[part], k_listing_room);
    }
  }

 private:
  char* text_of(unsigned part) const { return static_cast<char*>(m_text[part].data()); }
  std::uint32_t* ends_of(unsigned part) const {
    return static_cast<std::uint32_t*>(m_ends[part].data());
  }

  unsigned m_parts = 0;
  part_bounds m_bounds{};
  std::array<large_block, k_most_parts> m_text;
  std::array<large_block, k_most_parts> m_ends;
};

}  // namespace

struct payee_list::rooms {
  payee_listing listing;
  listing_lines_in_parts lines_in_parts;
  bool made_in_parts = false;
  std::unique_ptr<char[]> text;
  std::unique_ptr<std::uint32_t[]> ends;
};

payee_list::payee_list() = default;
payee_list::~payee_list() = default;

bool payee_list::memory_allowed(payee_ledger& ledger, memory_port& memory) {
  const auto count = static_cast<std::size_t>(ledger.payee_count);
  if (!memory.allow(allocation_kind::listing_lines, count * 60)) {
    return false;
  }
  m_index = ledger.release_index();
  return true;
}

// The lines sort as finished text, so names that differ only in trailing
// blanks fall in order of their figures. Nodes of equal lines are alike in
// every byte written, so the order of the list is not needed. Nothing is
// written before all the memory of the listing is had.
bool payee_list::take_rooms(const payee_ledger& ledger, platform& sys) {
  const auto count = static_cast<std::size_t>(ledger.payee_count);
  if (!m_rooms) {
    m_rooms.reset(new (std::nothrow) rooms);
    if (!m_rooms) {
      return false;
    }
  }
  rooms& had = *m_rooms;
  try {
    if (!had.listing.take_slots(count, m_index)) {
      return false;
    }
    unsigned parts = listing_parts(sys, count);
    had.listing.sort(ledger.node_runs(), sys, parts);
    had.made_in_parts = parts > 1 && had.lines_in_parts.make(sys, had.listing, parts);
    if (!had.made_in_parts) {
      had.text.reset(new char[k_batch_lines * k_listing_room]);
      had.ends.reset(new std::uint32_t[k_batch_lines]);
    }
    return true;
  } catch (const std::bad_alloc&) {
    had.text.reset();
    return false;
  }
}

void payee_list::write(const payee_ledger& ledger, const run_totals& totals,
                       report_outputs& report) {
  const auto count = static_cast<std::size_t>(ledger.payee_count);
  rooms& had = *m_rooms;
  print_listing_heading(report.pages);
  if (had.made_in_parts) {
    had.lines_in_parts.write(report.pages);
  } else {
    for (std::size_t first = 0; first < count; first += k_batch_lines) {
      std::size_t end = std::min(count, first + k_batch_lines);
      had.listing.make_lines(first, end, had.text.get(), had.ends.get());
      write_counted_lines(report.pages, had.text.get(), had.ends.get(), 0, end - first,
                          k_listing_room);
    }
  }
  listing_totals line{ledger.payee_count, totals.elec_count, totals.elec_total};
  if (report.figures != nullptr) {
    for (std::size_t at = 0; at < count; ++at) {
      const payee_node& node = had.listing.node(at);
      report.figures->payee({{node.name, node.name_size}, node.pymts, node.amount});
    }
    report.figures->end_listing(line);
  }
  print_listing_totals(report.pages, line);
}

}  // namespace tolb
