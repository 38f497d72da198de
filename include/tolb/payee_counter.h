// SPDX-License-Identifier: MIT
// The payees of a run of records counted by a thread of its own while the
// run does the rest of their work: even a ledger the caches hold costs the
// run some 20 ns a payment, and one of many payees spends most of its time
// waiting on memory, which the run's own thread need not do.
#pragma once

#include <cstdint>
#include <memory>

#include "tolb/record_book.h"
#include "tolb/run_state.h"

namespace tolb {

class payee_counter {
 public:
  static constexpr std::uint32_t k_none = ~std::uint32_t{0};

  explicit payee_counter(run_state& run);
  ~payee_counter();
  payee_counter(const payee_counter&) = delete;
  payee_counter& operator=(const payee_counter&) = delete;

  // Whether counting is handed over: the run has workers and a thread can
  // be had (it is started on the first call).
  bool worth_handing();
  // Hands every payment of the book to count, in order; the book must stay
  // as it is, and the ledger untouched, until settle() returns.
  void hand(const record_book& book);
  // Waits until the payments before `end` are counted, or one of them found
  // no memory for its payee: its index (those before it are counted, none
  // after), else k_none.
  std::uint32_t await_through(std::uint32_t end);
  // Waits until the counter is done with the book.
  void settle();

 private:
  class counting_thread;

  run_state& m_run;
  std::unique_ptr<counting_thread> m_thread;
  bool m_start_failed = false;
};

// Counts the payments `first` up to `end` for their payees, in order, each
// payee's slot and node asked for from memory some payments ahead; the index
// of the payment whose payee found no memory, or payee_counter::k_none.
std::uint32_t count_payees(run_state& run, const record_book& book, std::uint32_t first,
                           std::uint32_t end);

}  // namespace tolb
