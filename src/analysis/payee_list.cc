// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#if TOLB_HAS_THREADS
#include <system_error>
#include <thread>
#endif

#include "tolb/analysis.h"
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

// Runs work(0) to work(count - 1): from 1 on each in a thread of its own
// when `in_threads` and threads can be had (on_thread_start first in each),
// 0 and whatever no thread took in this one.
template <typename Work>
void share_out(std::size_t count, bool in_threads, void (*on_thread_start)(), const Work& work) {
  std::size_t taken = 1;
#if TOLB_HAS_THREADS
  std::vector<std::thread> threads;
  if (in_threads) {
    try {
      for (std::size_t i = 1; i < count; ++i) {
        threads.emplace_back([&work, i, on_thread_start] {
          if (on_thread_start) {
            on_thread_start();
          }
          work(i);
        });
      }
    } catch (const std::system_error&) {
      // The shares no thread took are done here.
    }
  }
  taken += threads.size();
#else
  static_cast<void>(in_threads);
  static_cast<void>(on_thread_start);
#endif
  for (std::size_t i = taken; i < count; ++i) {
    work(i);
  }
  if (count > 0) {
    work(0);
  }
#if TOLB_HAS_THREADS
  for (std::thread& thread : threads) {
    thread.join();
  }
#endif
}

// The slots cut into a few parts, each sorted by a thread of its own when
// there are enough of them to pay for the threads; the parts are then merged
// as the lines are written.
struct sorted_part {
  const listing_slot* next = nullptr;
  const listing_slot* end = nullptr;
};

constexpr std::size_t k_slots_per_sorting_thread = 16384;
// Each line written looks at the next slot of every part.
constexpr std::size_t k_most_parts = 4;

bool slot_before(const listing_slot& a, const listing_slot& b) {
  return line_before(a, b);
}

std::vector<sorted_part> sort_in_parts(run_state& run, std::vector<listing_slot>& slots) {
  std::size_t parts = 1;
#if TOLB_HAS_THREADS
  parts = std::min<std::size_t>(
      {run.sys.scan_workers + 1, k_most_parts, slots.size() / k_slots_per_sorting_thread});
  parts = std::max<std::size_t>(parts, 1);
#endif
  std::vector<sorted_part> sorted;
  sorted.reserve(parts);
  std::size_t per_part = (slots.size() + parts - 1) / std::max<std::size_t>(parts, 1);
  for (std::size_t start = 0; start < slots.size() || sorted.empty(); start += per_part) {
    std::size_t end = std::min(slots.size(), start + per_part);
    sorted.push_back({slots.data() + start, slots.data() + end});
    if (end == slots.size()) {
      break;
    }
  }
  share_out(sorted.size(), true, run.sys.on_worker_start, [&sorted](std::size_t i) {
    std::sort(const_cast<listing_slot*>(sorted[i].next), const_cast<listing_slot*>(sorted[i].end),
              slot_before);
  });
  return sorted;
}

// The next slot in the order of the lines: the first of the parts' next
// ones. The parts are few, so each is looked at.
const listing_slot* take_first(std::vector<sorted_part>& parts) {
  sorted_part* first = nullptr;
  for (sorted_part& part : parts) {
    if (part.next != part.end && (first == nullptr || slot_before(*part.next, *first->next))) {
      first = &part;
    }
  }
  return first == nullptr ? nullptr : first->next++;
}

// The listing's lines in chunks: the slots of a chunk taken in order from
// the sorted parts, its lines made by a few threads at once (each into a
// text of its own), then written by the run line by line as before.
constexpr std::size_t k_chunk_lines = 32768;

class listing_chunks {
 public:
  listing_chunks(run_state& run, std::size_t lines, std::size_t makers)
      : m_on_thread_start(run.sys.on_worker_start),
        m_makers(std::max<std::size_t>(makers, 1)),
        m_lines(lines) {
    try {
      m_order.reserve(lines);
      m_texts.resize(m_makers);
      for (made_text& text : m_texts) {
        std::size_t share = lines / m_makers + 1;
        text.bytes.resize(share * k_listing_room);
        text.ends.reserve(share);
      }
    } catch (const std::bad_alloc&) {
      stop_no_memory(run);
    }
  }

  // Takes the next chunk's slots and makes their lines.
  void make_next(std::vector<sorted_part>& parts) {
    m_order.clear();
    while (m_order.size() < m_lines) {
      const listing_slot* slot = take_first(parts);
      if (slot == nullptr) {
        break;
      }
      m_order.push_back(slot->node);
    }
    std::size_t share = (m_order.size() + m_makers - 1) / m_makers;
    auto make_share = [this, share](std::size_t maker) {
      made_text& text = m_texts[maker];
      text.ends.clear();
      std::size_t first = std::min(m_order.size(), maker * share);
      std::size_t end = std::min(m_order.size(), first + share);
      char* start = text.bytes.data();
      char* to = start;
      // The nodes lie in the order of first appearance, scattered against
      // that of the names, so each is asked for some lines ahead.
      constexpr std::size_t k_ahead = 16;
      for (std::size_t i = first; i < end; ++i) {
#if defined(__GNUC__)
        if (i + k_ahead < end) {
          __builtin_prefetch(m_order[i + k_ahead]);
        }
#endif
        to = put_listing_line(to, *m_order[i]);
        text.ends.push_back(static_cast<std::uint32_t>(to - start));
      }
    };
    share_out(m_makers, m_order.size() >= k_slots_per_sorting_thread, m_on_thread_start,
              make_share);
  }

  // Writes the lines made; returns how many.
  std::size_t write(run_state& run) {
    report_pages& pages = run.pages;
    for (const made_text& text : m_texts) {
      std::uint32_t start = 0;
      for (std::uint32_t end : text.ends) {
        if (char* to = pages.reserve(k_listing_room)) {
          std::memcpy(to, text.bytes.data() + start, end - start);
          pages.commit(to + (end - start));
        }
        count_lines(run, 1);
        start = end;
      }
    }
    return m_order.size();
  }

 private:
  struct made_text {
    std::vector<char> bytes;
    std::vector<std::uint32_t> ends;
  };

  void (*m_on_thread_start)();
  std::size_t m_makers;
  std::size_t m_lines;  // in a chunk
  std::vector<const payee_node*> m_order;
  std::vector<made_text> m_texts;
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

void print_payee_list(run_state& run, payee_node* head) {
  const std::size_t count = static_cast<std::size_t>(run.ledger.payee_count);
  std::vector<listing_slot> slots;
  if (!run.sys.memory.allow(allocation_kind::listing_lines, count * 60)) {
    stop_no_memory(run);
  }
  try {
    slots.reserve(count);
  } catch (const std::bad_alloc&) {
    stop_no_memory(run);
  }
  // The lines sort as finished text, so names that differ only in trailing
  // blanks fall in order of their figures; but each line is made only when
  // it is written, straight into the report, so that the listing is neither
  // held in memory as text nor copied from there in the scattered order of
  // the sort.
  for (payee_node* node = head; node != nullptr; node = node->next) {
    slots.push_back(slot_of(*node));
  }
  run.pages.print("\n\n%s\n%s", "   Electronic Payee              Pymts         Amount",
                  "--------------------------       -----       ---------");
  std::vector<sorted_part> parts = sort_in_parts(run, slots);
  listing_chunks chunks(run, std::min(slots.size(), k_chunk_lines), parts.size());
  for (std::size_t done = 0; done < slots.size();) {
    chunks.make_next(parts);
    done += chunks.write(run);
  }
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
