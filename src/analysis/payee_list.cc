// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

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

}  // namespace

payee_node* new_payee_node(run_state& run, std::string_view payee, std::uint64_t hash) {
  payee_node* node = nullptr;
  if (run.sys.memory.allow(allocation_kind::payee_node, sizeof(payee_node))) {
    node = run.ledger.append(payee, hash);
  }
  if (node == nullptr) {
    stop_no_memory(run);
  }
  return node;
}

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
  std::sort(slots.begin(), slots.end(),
            [](const listing_slot& a, const listing_slot& b) { return line_before(a, b); });
  report_pages& pages = run.pages;
  // The nodes come in the order of the names, scattered over memory, so each
  // is asked for some lines ahead of its turn.
  constexpr std::size_t k_ahead = 16;
  for (std::size_t i = 0; i < slots.size(); ++i) {
#if defined(__GNUC__)
    if (i + k_ahead < slots.size()) {
      __builtin_prefetch(slots[i + k_ahead].node);
    }
#endif
    if (char* to = pages.reserve(k_listing_room)) {
      pages.commit(put_listing_line(to, *slots[i].node));
    }
    count_lines(run, 1);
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
