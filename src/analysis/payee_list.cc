// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ordered_making.h"
#include "share_out.h"
#include "tolb/analysis.h"
#include "tolb/large_block.h"
#include "tolb/messages.h"
#include "tolb/page_control.h"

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

// The longest listing line: the name in full (beyond its 27 columns when
// longer), a count of up to 19 digits and its sign, an amount of up to 39
// digits with sign, point and decimals, the blanks and the line end.
constexpr std::size_t k_listing_room = 128;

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

// "\n%-27s     %5ld        %9.2f" with the name, the count and the amount,
// stored with CR LF.
char* put_listing_line(char* to, const payee_node& node) {
  to = put_line_feed(to);
  to = put_left(to, {node.name, node.name_size}, 27);
  to = put_text(to, "     ");
  to = put_int(to, node.pymts, 5);
  to = put_text(to, "        ");
  return put_fixed2(to, static_cast<double>(node.amount), 9);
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

// The listing is made by a few threads at once when there are enough payees
// to pay for them: each sorts the slots of one part of the ledger; then the
// order of all lines is cut into short ranges, each merged from all the
// sorted parts and made into lines by one thread, and the run writes them in
// order as they come.
constexpr std::size_t k_slots_per_thread = 16384;
constexpr std::size_t k_most_parts = 12;
// About this many lines to a range: the few buffers they are made in stay
// in the processors' caches.
constexpr std::size_t k_range_lines = 2048;
// Slots sampled from the sorted parts for each range, to find where the
// ranges meet.
constexpr std::size_t k_samples_per_range = 8;

bool slot_before(const listing_slot& a, const listing_slot& b) {
  return line_before(a, b);
}

// The parts the slots are sorted in, each by a thread of its own. By the
// listing the workers are done, and sorting and merging wait on memory much
// of the time, so half as many threads again as workers measured faster
// than one each.
std::size_t sorting_parts(const run_state& run, std::size_t count) {
#if TOLB_HAS_THREADS
  std::size_t threads = run.sys.scan_workers + run.sys.scan_workers / 2;
  return std::clamp<std::size_t>(std::min<std::size_t>(threads, count / k_slots_per_thread), 1,
                                 k_most_parts);
#else
  static_cast<void>(run);
  static_cast<void>(count);
  return 1;
#endif
}

// A range's lines as made: the text and where each line ends in it.
struct made_lines {
  std::unique_ptr<char[]> text;
  std::unique_ptr<std::uint32_t[]> ends;
  std::size_t lines = 0;
};

class payee_listing {
 public:
  // Takes the memory of the slots, in the ledger's index (whose work is
  // done) when it is large enough; false when memory ran out.
  bool take_slots(std::size_t count, large_block index) {
    m_count = count;
    if (count == 0) {
      return true;
    }
    m_slot_block = index.size() >= count * sizeof(listing_slot)
                       ? std::move(index)
                       : large_block(count * sizeof(listing_slot));
    m_slots = static_cast<listing_slot*>(m_slot_block.data());
    return static_cast<bool>(m_slot_block);
  }

  // Part i of the ledger's nodes, in the order of the list, into its slots,
  // sorted.
  void sort_part(const std::vector<std::span<const payee_node>>& runs, std::size_t part,
                 std::size_t parts) {
    std::size_t first = part_start(part, parts);
    std::size_t end = part_start(part + 1, parts);
    std::size_t at = 0;
    for (std::span<const payee_node> run : runs) {
      std::size_t from = std::max(first, at);
      std::size_t to = std::min(end, at + run.size());
      for (std::size_t i = from; i < to; ++i) {
        new (&m_slots[i]) listing_slot(slot_of(run[i - at]));
      }
      at += run.size();
    }
    std::sort(m_slots + first, m_slots + end, slot_before);
  }

  // Cuts the order of all lines into ranges at slots sampled evenly from
  // every sorted part, so that the ranges come out about alike in size
  // whatever order the names first appeared in.
  void cut_ranges(std::size_t parts) {
    m_parts = parts;
    m_ranges = std::max<std::size_t>(1, (m_count + k_range_lines - 1) / k_range_lines);
    std::vector<listing_slot> samples;
    std::size_t per_part = m_ranges * k_samples_per_range / parts + 1;
    samples.reserve(per_part * parts);
    for (std::size_t part = 0; part < parts; ++part) {
      std::size_t first = part_start(part, parts);
      std::size_t size = part_start(part + 1, parts) - first;
      for (std::size_t k = 0; k < per_part && k < size; ++k) {
        samples.push_back(m_slots[first + k * size / std::min(per_part, size)]);
      }
    }
    std::sort(samples.begin(), samples.end(), slot_before);
    // bounds[r * parts + part]: where range r begins in that part.
    m_bounds.assign((m_ranges + 1) * parts, 0);
    for (std::size_t part = 0; part < parts; ++part) {
      const listing_slot* first = m_slots + part_start(part, parts);
      const listing_slot* end = m_slots + part_start(part + 1, parts);
      const listing_slot* from = first;
      m_bounds[part] = part_start(part, parts);
      for (std::size_t range = 1; range < m_ranges; ++range) {
        const listing_slot& cut = samples[range * samples.size() / m_ranges];
        from = std::lower_bound(from, end, cut, slot_before);
        m_bounds[range * parts + part] = static_cast<std::size_t>(from - m_slots);
      }
      m_bounds[m_ranges * parts + part] = part_start(part + 1, parts);
    }
    m_longest_range = 0;
    for (std::size_t range = 0; range < m_ranges; ++range) {
      m_longest_range = std::max(m_longest_range, range_lines(range));
    }
  }

  std::size_t ranges() const { return m_ranges; }

  // Buffers for `count` ranges at a time; empty when memory ran out.
  std::vector<made_lines> take_buffers(std::size_t count) const {
    std::vector<made_lines> buffers(count);
    for (made_lines& buffer : buffers) {
      buffer.text.reset(new (std::nothrow) char[m_longest_range * k_listing_room]);
      buffer.ends.reset(new (std::nothrow) std::uint32_t[m_longest_range]);
      if (!buffer.text || !buffer.ends) {
        return {};
      }
    }
    return buffers;
  }

  // The lines of one range, merged from the parts.
  void make_range(std::size_t range, made_lines& made) const {
    std::array<sorted_part, k_most_parts> parts{};
    for (std::size_t part = 0; part < m_parts; ++part) {
      parts[part] = {m_slots + m_bounds[range * m_parts + part],
                     m_slots + m_bounds[(range + 1) * m_parts + part]};
    }
    char* origin = made.text.get();
    char* to = origin;
    made.lines = 0;
    // The nodes lie in the order of first appearance, scattered against that
    // of the names, so a batch of them is asked for before its lines are
    // made.
    constexpr std::size_t k_batch = 128;
    const payee_node* batch[k_batch];
    for (;;) {
      std::size_t taken = 0;
      while (taken < k_batch) {
        const listing_slot* slot = take_first(parts);
        if (slot == nullptr) {
          break;
        }
#if defined(__GNUC__)
        __builtin_prefetch(slot->node);
#endif
        batch[taken++] = slot->node;
      }
      if (taken == 0) {
        return;
      }
      for (std::size_t i = 0; i < taken; ++i) {
        to = put_listing_line(to, *batch[i]);
        made.ends[made.lines++] = static_cast<std::uint32_t>(to - origin);
      }
    }
  }

 private:
  struct sorted_part {
    const listing_slot* next = nullptr;
    const listing_slot* end = nullptr;
  };

  // The next slot in the order of the lines: the first of the parts' next
  // ones. The parts are few, so each is looked at.
  const listing_slot* take_first(std::array<sorted_part, k_most_parts>& parts) const {
    sorted_part* first = nullptr;
    for (std::size_t i = 0; i < m_parts; ++i) {
      sorted_part& part = parts[i];
      if (part.next != part.end && (first == nullptr || slot_before(*part.next, *first->next))) {
        first = &part;
      }
    }
    return first == nullptr ? nullptr : first->next++;
  }

  std::size_t part_start(std::size_t part, std::size_t parts) const {
    return m_count / parts * part + std::min(part, m_count % parts);
  }
  std::size_t range_lines(std::size_t range) const {
    std::size_t lines = 0;
    for (std::size_t part = 0; part < m_parts; ++part) {
      lines += m_bounds[(range + 1) * m_parts + part] - m_bounds[range * m_parts + part];
    }
    return lines;
  }

  std::size_t m_count = 0;
  std::size_t m_parts = 1;
  std::size_t m_ranges = 0;
  std::size_t m_longest_range = 0;
  std::vector<std::size_t> m_bounds;
  large_block m_slot_block;
  listing_slot* m_slots = nullptr;
};

}  // namespace

void add_payee(run_state& run, std::string_view payee, float amount) {
  add_payee(run, payee, 0, amount);
}

bool try_add_payee(run_state& run, std::string_view payee, std::uint64_t hash, float amount) {
  // A name whose hash is 0 is hashed again: slower, never wrong.
  if (hash == 0) {
    hash = payee_ledger::hash_name(payee);
  }
  payee_node* node = run.ledger.find(payee, hash);
  if (node == nullptr) {
    if (run.sys.memory.allow(allocation_kind::payee_node, sizeof(payee_node))) {
      node = run.ledger.append(payee, hash);
    }
    if (node == nullptr) {
      return false;
    }
  }
  ++node->pymts;
  node->amount += amount;
  return true;
}

void add_payee(run_state& run, std::string_view payee, std::uint64_t hash, float amount) {
  if (!try_add_payee(run, payee, hash, amount)) {
    stop_no_memory(run);
  }
}

void print_payee_list(run_state& run, payee_node* /*head*/) {
  const std::size_t count = static_cast<std::size_t>(run.ledger.payee_count);
  if (!run.sys.memory.allow(allocation_kind::listing_lines, count * 60)) {
    stop_no_memory(run);
  }
  payee_listing listing;
  std::size_t parts = sorting_parts(run, count);
  // Range makers besides the run, which writes.
  std::size_t makers = parts > 1 ? parts : 0;
  std::vector<made_lines> buffers;
  // The lines sort as finished text, so names that differ only in trailing
  // blanks fall in order of their figures. Nodes of equal lines are alike
  // in every byte written, so the order of the list is not needed. Nothing
  // is written before all the memory of the listing is had.
  try {
    if (!listing.take_slots(count, run.ledger.release_index())) {
      stop_no_memory(run);
    }
    std::vector<std::span<const payee_node>> runs = run.ledger.node_runs();
    share_out(parts, true, run.sys.on_worker_start,
              [&](std::size_t part) { listing.sort_part(runs, part, parts); });
    listing.cut_ranges(parts);
    // Each maker has a range waiting to be written while it makes the next.
    buffers = listing.take_buffers(std::max<std::size_t>(2 * makers, 1));
  } catch (const std::bad_alloc&) {
    stop_no_memory(run);
  }
  if (buffers.empty()) {
    stop_no_memory(run);
  }
  run.pages.print("\n\n%s\n%s", "   Electronic Payee              Pymts         Amount",
                  "--------------------------       -----       ---------");
  make_then_write_in_order(
      listing.ranges(), makers, run.sys.on_worker_start, buffers,
      [&listing](std::size_t range, made_lines& made) { listing.make_range(range, made); },
      [&run](std::size_t, const made_lines& made) {
        write_counted_lines(run, made.text.get(), made.ends.get(), 0, made.lines, k_listing_room);
      });
  run.pages.print(
      "\n%s\n%s%3" PRId64 "      %s%4" PRId64 "       $%9.2f\n",
      "==========================       =====       =========", "Payees:", run.ledger.payee_count,
      "Electronic Pymts:", run.totals.elec_count, static_cast<double>(run.totals.elec_total));
  count_lines(run, 2);
}

void free_payees(run_state& run, payee_node* /*head*/) {
  run.ledger.release();
}

}  // namespace tolb
