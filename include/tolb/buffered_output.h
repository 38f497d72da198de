// SPDX-License-Identifier: MIT
// An output file written through a large buffer, every write checked, and
// the set of the run's outputs, which latches the first failed write-out
// and writes nothing behind it.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "tolb/platform.h"

namespace tolb {

class output_set;

class buffered_output {
 public:
  buffered_output() = default;
  ~buffered_output() { abandon(); }
  buffered_output(const buffered_output&) = delete;
  buffered_output& operator=(const buffered_output&) = delete;

  // Takes the opened file.
  void attach(std::unique_ptr<output_file> file);
  // Has the buffer ahead of attach, so that no file is emptied for a run
  // that then finds no memory for it.
  void reserve();
  bool is_open() const { return m_file != nullptr; }
  // A write of this output or another of its set failed: nothing more goes
  // in until the run stops.
  bool held() const { return m_held; }
  // A write-out has failed, or the output was discarded.
  bool failed() const { return m_failed; }
  // Appends the text as it stands; nothing when it takes no text.
  void write_text(std::string_view text);
  // Writes out what the buffer holds now.
  void write_out_now() { make_room(); }
  // Waits until what was written out has reached the file; false when that
  // failed just now (latched as failed).
  bool settle();
  // The file written on the run's thread from now on, what a helper held
  // for it given back; false when there was none.
  bool write_alone() { return m_file && m_file->write_alone(); }
  // Drops what the buffer holds and writes nothing more: once a write of
  // the run has failed, no output is written behind it.
  void discard();
  // Writes out the buffer and closes the file; false when either failed.
  // The run settles its outputs first.
  bool close();
  // Closes without a word about failures, for a run that is already stopping.
  void abandon();
  // Writes out what the buffer holds, even behind another output's failed
  // write, and closes the file; a failure here is latched by no one.
  void write_out_last();

 protected:
  // Written out in large blocks.
  static constexpr std::size_t k_buffer_size = 256 << 10;

  // Writes out the buffer, its set settled first and the output its set
  // writes out first before that; a failure is latched. Nothing is written
  // out once the output takes no more text.
  void make_room();
  // Appends text that fits in the buffer's room, even to an output that
  // takes no more (a notice of a stop under way).
  void put_in_room(std::string_view text);

  std::unique_ptr<output_file> m_file;
  std::unique_ptr<char[]> m_buffer;
  std::size_t m_used = 0;
  bool m_taking = false;

 private:
  friend class output_set;
  // Writes the buffer to the file, unless a write failed before, and
  // empties it; false when a write failed.
  bool write_buffer();

  output_set* m_set = nullptr;
  bool m_held = false;
  bool m_failed = false;
};

// The outputs of a run, in the order of opening. Their writes fail in the
// order they were made: before any of them writes out a buffer, each waits
// for what it wrote out before. The first failure is latched and holds them
// all: nothing more goes into any of them, nor out to its file, until the
// run, which looks at the latch before each console line, stops.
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
