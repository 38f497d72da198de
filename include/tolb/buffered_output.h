// SPDX-License-Identifier: MIT
// An output file written through a large buffer, every write checked: the
// first failed write-out tells on_failure once, and nothing is written
// behind it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "tolb/platform.h"

namespace tolb {

class buffered_output {
 public:
  buffered_output() = default;
  ~buffered_output() { abandon(); }
  buffered_output(const buffered_output&) = delete;
  buffered_output& operator=(const buffered_output&) = delete;

  // Takes the opened file; on_failure runs when buffered text cannot be
  // written out (it is expected to stop the run).
  void attach(std::unique_ptr<output_file> file, std::function<void()> on_failure);
  // Has the buffer ahead of attach, so that no file is emptied for a run
  // that then finds no memory for it.
  void reserve();
  bool is_open() const { return m_file != nullptr; }
  // A write-out has failed, or the output was discarded.
  bool failed() const { return m_failed; }
  // Appends the text as it stands; nothing when no file is open.
  void write_text(std::string_view text);
  // Runs before each write-out of the buffer, the close's included (the
  // run settles all of its outputs there, so that their writes fail in the
  // order they were made).
  void before_each_write_out(std::function<void()> settle) { m_settle = std::move(settle); }
  // Runs once, before the first write-out of a full buffer (the run writes
  // the page's head out there, so that a later failed write, after which
  // nothing more is written, leaves the page that much).
  void before_first_full_buffer(std::function<void()> first) { m_first_full = std::move(first); }
  // Writes out what the buffer holds now.
  void write_out_now() { make_room(); }
  // Waits until what was written out has reached the file, and tells
  // on_failure once when that failed.
  void settle();
  // The file written on the run's thread from now on, what a helper held
  // for it given back; false when there was none.
  bool write_alone() { return m_file && m_file->write_alone(); }
  // Drops what the buffer holds and writes nothing more: once a write of
  // the run has failed, no output is written behind it.
  void discard();
  // Writes out the buffer and closes the file; false when either failed.
  bool close();
  // Closes without a word about failures, for a run that is already stopping.
  void abandon();
  // Writes out what the buffer holds, even behind another output's failed
  // write, and closes the file; a failure here is told to no one.
  void write_out_last();

 protected:
  // Written out in large blocks.
  static constexpr std::size_t k_buffer_size = 256 << 10;

  // Writes out the buffer, and tells on_failure once when that failed.
  void make_room();

  std::unique_ptr<output_file> m_file;
  std::unique_ptr<char[]> m_buffer;
  std::size_t m_used = 0;

 private:
  bool write_out();
  void tell_failure();

  std::function<void()> m_on_failure;
  std::function<void()> m_settle;
  std::function<void()> m_first_full;
  bool m_failed = false;
};

}  // namespace tolb
