// SPDX-License-Identifier: MIT
// The outputs of a run, in the order of opening. Their writes fail in the
// order they were made: before any of them writes out a buffer, each waits
// for what it wrote out before. The first failure is latched and holds them
// all: nothing more goes into any of them, nor out to its file, until the
// run, which looks at the latch before each console line, stops.
#pragma once

#include <cstddef>
#include <vector>

#include "tolb/buffered_output.h"

namespace tolb {

class output_set {
 public:
  output_set() = default;
  output_set(const output_set&) = delete;
  output_set& operator=(const output_set&) = delete;

  // Has the room for `count` outputs, so that adding them takes no memory.
  void reserve(std::size_t count) { m_outputs.reserve(count); }
  // Takes in an attached output, after those taken in before.
  void add(buffered_output& output);
  // The output whose buffer is written out once, before any other output
  // writes out its first full buffer (the page's head, so that a later
  // failed write leaves the page saying what it is).
  void write_out_first(buffered_output& output) { m_first = &output; }

  // Waits until what every output wrote out has reached its file; the
  // first that failed is latched.
  void settle();
  // A failure latched and not yet taken.
  bool failure_pending() const { return m_failed != nullptr && !m_taken; }
  // The output whose write failed first, the first time it is asked for;
  // null otherwise.
  buffered_output* take_failure();

  // Every output drops what its buffer holds and writes nothing more.
  void discard();
  // Every output written on the run's thread from now on; false when none
  // had a helper to give back.
  bool write_alone();

 private:
  friend class buffered_output;
  // Before `output` writes out a full buffer.
  void before_full_write_out(const buffered_output& output);
  // `output` failed: it and all others are held.
  void hold(buffered_output& output);

  std::vector<buffered_output*> m_outputs;
  buffered_output* m_first = nullptr;
  buffered_output* m_failed = nullptr;
  bool m_taken = false;
};

}  // namespace tolb
