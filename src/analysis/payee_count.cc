// SPDX-License-Identifier: MIT
// Each payment counted for its payee in the ledger, and the ledger let go.
#include "tolb/analysis.h"

namespace tolb {
namespace {

void count_to(payee_node& node, float amount) {
  ++node.pymts;
  node.amount += amount;
}

}  // namespace

payee_outcome count_payee(payee_ledger& ledger, memory_port& memory, std::string_view payee,
                          std::uint64_t hash, float amount) {
  payee_node* node = ledger.find(payee, hash);
  if (node == nullptr) {
    // Asked only for a payee not found, and before append(), so a refusal leaves the ledger
    // unchanged.
    if (!memory.allow(allocation_kind::payee_node, sizeof(payee_node))) {
      return payee_outcome::refused;
    }
    node = ledger.append(payee, hash);
    if (node == nullptr) {
      // The index or a node chunk could not be had; this payment is still uncounted.
      return payee_outcome::wants_memory;
    }
  }
  count_to(*node, amount);
  return payee_outcome::counted;
}

// Appends without searching or asking the port, so the payee must not be in the ledger yet: a
// second node would split its figures.
bool count_payee_again(payee_ledger& ledger, std::string_view payee, std::uint64_t hash,
                       float amount) {
  payee_node* node = ledger.append(payee, hash);
  if (node == nullptr) {
    return false;
  }
  count_to(*node, amount);
  return true;
}

// Node pointers had earlier dangle after this; payee_count keeps its value.
void free_payees(payee_ledger& ledger) {
  ledger.release();
}

}  // namespace tolb
