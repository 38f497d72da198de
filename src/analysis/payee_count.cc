// SPDX-License-Identifier: MIT
// Each payment counted for its payee in the ledger, and the ledger let go.
#include "tolb/analysis.h"
#include "tolb/messages.h"

namespace tolb {

bool try_add_payee(run_state& run, std::string_view payee, std::uint64_t hash, float amount) {
  payee_ledger& ledger = run.ledger;
  payee_node* node = ledger.find(payee, hash);
  if (node == nullptr) {
    if (run.sys.memory.allow(allocation_kind::payee_node, sizeof(payee_node))) {
      node = ledger.append(payee, hash);
      // What the helpers hold is not to stop the run where the run alone
      // would go on.
      if (node == nullptr && give_back_helpers(run)) {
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

void add_payee(run_state& run, std::string_view payee, float amount) {
  if (!try_add_payee(run, payee, run.ledger.hash(payee), amount)) {
    stop_no_memory(run);
  }
}

void free_payees(run_state& run, payee_node* /*head*/) {
  run.ledger.release();
}

}  // namespace tolb
