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

// A slot of the listing: the line's place in the text and its first sixteen
// bytes after the line feed as two numbers, so that most comparisons need no
// memory beyond the slot, even among names that begin alike.
struct listing_slot {
  std::uint64_t prefix = 0;
  std::uint64_t prefix_more = 0;
  std::size_t offset = 0;
  std::uint32_t size = 0;
};

// Bytes [first, first + 8) of the line as a big-endian number, zero beyond
// its end, so that numbers compare as the bytes do.
std::uint64_t big_endian_word(const char* text, std::size_t size, std::size_t first) {
  std::uint64_t word = 0;
  for (std::size_t i = first; i < first + 8; ++i) {
    word = (word << 8) | (i < size ? static_cast<unsigned char>(text[i]) : 0u);
  }
  return word;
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

void add_payee(run_state& run, std::string_view payee, std::uint64_t hash, float amount) {
  // A name whose hash is 0 is hashed again: slower, never wrong.
  if (hash == 0) {
    hash = payee_ledger::hash_name(payee);
  }
  payee_node* node = run.ledger.find(payee, hash);
  if (node == nullptr) {
    node = new_payee_node(run, payee, hash);
  }
  ++node->pymts;
  node->amount += amount;
}

void print_payee_list(run_state& run, payee_node* head) {
  const std::size_t count = static_cast<std::size_t>(run.ledger.payee_count);
  std::vector<char> text;
  std::vector<listing_slot> slots;
  if (!run.sys.memory.allow(allocation_kind::listing_lines, count * 60)) {
    stop_no_memory(run);
  }
  try {
    text.reserve(count * 56);
    slots.reserve(count);
  } catch (const std::bad_alloc&) {
    stop_no_memory(run);
  }
  // Lines are formatted first and sorted as finished text, so names that
  // differ only in trailing blanks fall in order of their figures. The text
  // is kept in its stored form, CR LF, and sorted from the byte after the
  // line end, which orders the lines as the bare line feed would.
  for (payee_node* node = head; node != nullptr; node = node->next) {
    char line[128];
    std::size_t used = static_cast<std::size_t>(put_listing_line(line, *node) - line);
    listing_slot slot;
    slot.offset = text.size() + 1;  // sorted and written from the line feed
    slot.size = static_cast<std::uint32_t>(used - 1);
    slot.prefix = big_endian_word(line + 1, used - 1, 1);
    slot.prefix_more = big_endian_word(line + 1, used - 1, 9);
    try {
      text.insert(text.end(), line, line + used);
      slots.push_back(slot);
    } catch (const std::bad_alloc&) {
      stop_no_memory(run);
    }
  }
  run.pages.print("\n\n%s\n%s", "   Electronic Payee              Pymts         Amount",
                  "--------------------------       -----       ---------");
  const char* base = text.data();
  std::sort(slots.begin(), slots.end(), [base](const listing_slot& a, const listing_slot& b) {
    if (a.prefix != b.prefix) {
      return a.prefix < b.prefix;
    }
    if (a.prefix_more != b.prefix_more) {
      return a.prefix_more < b.prefix_more;
    }
    std::size_t common = std::min(a.size, b.size);
    int order = std::memcmp(base + a.offset, base + b.offset, common);
    return order != 0 ? order < 0 : a.size < b.size;
  });
  report_pages& pages = run.pages;
  for (const listing_slot& slot : slots) {
    // Each line goes out with its carriage return, which sits just before
    // the line feed that the slot starts at.
    if (char* to = pages.reserve(slot.size + 1)) {
      pages.commit(put_text(to, {base + slot.offset - 1, slot.size + 1u}));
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
