// SPDX-License-Identifier: MIT
// Each payment counted for its payee in the ledger, and the ledger let go.
#include "tolb/analysis.h"

namespace tolb {

bool try_add_payee(analysis_state& run, std::string_view payee, std::uint64_t hash, float amount) {
  payee_ledger& ledger = run.ledger;
  payee_node* node = ledger.find(payee, hash);
  if (node == nullptr) {
    if (run.sys.memory.allow(allocation_kind::payee_node, sizeof(payee_node))) {
      node = ledger.append(payee, hash);
      // What the helpers hold is not to stop the run where the run alone
      // would go on.
      if (node == nullptr && run.calls.give_back_helpers()) {
        node = ledger.append(payee, hash);
      }
    }
    if (node == nullptr) {
      return false;
    }
  }
  ++node->pymts;
  node->amount += amount;
  return true;
}

void free_payees(analysis_state& run) {
  run.ledger.release();
}

}  // namespace tolb
