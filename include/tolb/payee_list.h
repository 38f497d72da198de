// SPDX-License-Identifier: MIT
// The sorted master payee listing, had in steps so that the run can give
// back what its helpers hold between two tries for its memory.
#pragma once

#include <memory>

#include "tolb/analysis.h"
#include "tolb/large_block.h"

namespace tolb {

class payee_list {
 public:
  payee_list();
  ~payee_list();
  payee_list(const payee_list&) = delete;
  payee_list& operator=(const payee_list&) = delete;

  // The memory of the listing's lines asked for, and the ledger's index
  // (whose work is done) taken over for the listing's slots; false when the
  // memory is refused.
  bool memory_allowed(payee_ledger& ledger, memory_port& memory);
  // The rooms of the listing: its slots sorted, its lines made in parts or
  // room to make them a batch at a time. False when memory ran out; it may
  // be tried once more, the slots had kept.
  bool take_rooms(const payee_ledger& ledger, platform& sys);
  // Writes the listing and its totals line, once its rooms are had.
  void write(const payee_ledger& ledger, const run_totals& totals, report_outputs& report);

 private:
  struct rooms;
  std::unique_ptr<rooms> m_rooms;
  large_block m_index;
};

}  // namespace tolb
