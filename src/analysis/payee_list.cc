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

// A slot of the listing: the line's place in the text and its first bytes
// after the line feed as a number, so most comparisons need no memory beyond
// the slot.
struct listing_slot {
  std::uint64_t prefix = 0;
  std::size_t offset = 0;
  std::uint32_t size = 0;
};

std::uint64_t big_endian_prefix(const char* text, std::size_t size) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 1; i <= 8; ++i) {
    prefix = (prefix << 8) | (i < size ? static_cast<unsigned char>(text[i]) : 0u);
  }
  return prefix;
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
  std::uint64_t hash = payee_ledger::hash_name(payee);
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
  // differ only in trailing blanks fall in order of their figures.
  for (payee_node* node = head; node != nullptr; node = node->next) {
    char line[128];
    int size = std::snprintf(line, sizeof line, "\n%-27s     %5" PRId64 "        %9.2f", node->name,
                             node->pymts, static_cast<double>(node->amount));
    std::size_t used = static_cast<std::size_t>(std::min<int>(size, sizeof line - 1));
    listing_slot slot;
    slot.offset = text.size();
    slot.size = static_cast<std::uint32_t>(used);
    slot.prefix = big_endian_prefix(line, used);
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
    std::size_t common = std::min(a.size, b.size);
    int order = std::memcmp(base + a.offset, base + b.offset, common);
    return order != 0 ? order < 0 : a.size < b.size;
  });
  for (const listing_slot& slot : slots) {
    run.pages.write({base + slot.offset, slot.size});
    count_lines(run, 1);
  }
  run.pages.print("\n%s\n%s%3" PRId64 "      %s%4" PRId64 "       $%9.2f\n",
                  "==========================       =====       =========", "Payees:",
                  run.ledger.payee_count, "Electronic Pymts:", run.totals.elec_count,
                  static_cast<double>(run.totals.elec_total));
  count_lines(run, 2);
}

void free_payees(run_state& run, payee_node* /*head*/) { run.ledger.release(); }

}  // namespace tolb
