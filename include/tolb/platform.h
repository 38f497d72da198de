// SPDX-License-Identifier: MIT
// The services Tolb takes from the system, one interface each: console,
// keyboard and stop signals, clock, files, the word on each allocation that
// grows with the export, and helper threads; and the bundle of them handed
// to a run, with its number of scan workers and the least export that gets
// them. The program reaches the system only through these, so tests hand in
// fakes and the POSIX and Win32 implementations live apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tolb {

// Console output. Every write is flushed at once; write errors are ignored,
// since a console that has gone away must never stop the run.
class console_port {
 public:
  virtual ~console_port() = default;
  // Writes the bytes as they stand.
  virtual void write(std::string_view text) = 0;
  // Switches to high intensity (true) or back to the attribute in effect at
  // start (false). Writes nothing when the console is not a terminal.
  virtual void set_high_intensity(bool on) = 0;
  // Writes the text that leads the progress figure ("\r\nProcessing NAME ",
  // with its own line end first) and remembers the cursor position behind
  // it. On a terminal, once the process has come back to the foreground
  // (continued after a stop, or brought there from the background), the
  // shell's lines have moved the screen: the next figure or end text first
  // writes the text anew and remembers the position there.
  virtual void begin_progress_line(std::string_view lead) = 0;
  // Rewrites the progress figure at the saved position, only when it differs
  // from the figure shown there. Writes nothing when the console is not a
  // terminal.
  virtual void show_progress_figure(std::string_view figure) = 0;
  // Writes the end text at the saved position, clearing what stood right of
  // it; off a terminal it is written straight at the cursor.
  virtual void show_end_text(std::string_view text) = 0;
};

// The key ESC as read_key and wait_key give it: the key that stops the run.
inline constexpr int k_escape = 27;

// Keys and the signals that end a run.
class keyboard_port {
 public:
  virtual ~keyboard_port() = default;
  // Cheap test, made once per export line: true when a key is waiting.
  virtual bool key_pressed() = 0;
  // Asked right after key_pressed() gave false: how many further lines may
  // be read before the next test is due, because no test among them could
  // give true (no byte is waiting, and the device would not be looked at
  // anyway). 0 whenever the very next test might find a key, as at every
  // line while keys are taken from a file. A stop signal that arrives
  // meanwhile is noticed at the next test, so the number stays small enough
  // for that to come soon.
  virtual std::uint32_t quiet_lines() = 0;
  // Takes the waiting key (call only after key_pressed() gave true).
  virtual int read_key() = 0;
  // Waits for one key; nothing when no key can ever come (end of input, a
  // read error, a background process) or when a stop signal arrived.
  virtual std::optional<int> wait_key() = 0;
  // The number of a signal that asks the run to end (SIGINT, SIGTERM,
  // SIGHUP), or 0.
  virtual int stop_signal() = 0;
};

struct civil_date {
  int year = 0;   // in full, e.g. 1993
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
};

class clock_port {
 public:
  virtual ~clock_port() = default;
  // Today's local date.
  virtual civil_date today() = 0;
};

// An export opened for reading in binary.
class input_file {
 public:
  virtual ~input_file() = default;
  // Reads up to size bytes; returns the count, 0 at the end, -1 on a read
  // error.
  virtual std::ptrdiff_t read(char* buffer, std::size_t size) = 0;
  // Positions the next read at the byte offset; false on failure.
  virtual bool seek(std::uint64_t offset) = 0;
  // The file's size in bytes as the file system reports it.
  virtual std::uint64_t size() = 0;
};

// A report opened for writing.
class output_file {
 public:
  virtual ~output_file() = default;
  // Writes all bytes; false when that failed.
  virtual bool write(const char* data, std::size_t size) = 0;
  // Writes the first `size` bytes of `block` (of `capacity` bytes), and may
  // hand back another block of at least that capacity in its place, where
  // a file written by another thread keeps the block rather than a copy.
  virtual bool write_block(std::unique_ptr<char[]>& block, std::size_t size,
                           std::size_t /*capacity*/) {
    return write(block.get(), size);
  }
  // Writes all bytes on the calling thread, even behind another file's
  // failed write (the last words of an output a stop lets go); false when
  // that failed.
  virtual bool write_last(const char* data, std::size_t size) { return write(data, size); }
  // Waits until the blocks handed over have been written; false when one of
  // them failed. A file the run writes itself has nothing on its way.
  virtual bool written_out() { return true; }
  // Lets go of the thread that writes the file and of the memory it holds
  // for that, and writes on the calling thread from then on; false when
  // nothing was let go.
  virtual bool write_alone() { return false; }
  // Empties the file as it was opened (a regular file is cut to nothing);
  // false when that failed. Called once, before the first write.
  virtual bool empty() = 0;
  // From now on a write that fails leaves the file as it stood before that
  // write (a regular file is cut back), so that the file ends where a
  // whole block of the writer ended.
  virtual void keep_whole_writes() {}
  // Closes the file; false when that failed. Called at most once.
  virtual bool close() = 0;
};

// is_earlier_output: the very file of an output this run opened before.
enum class report_open_status { opened, failed, is_export, is_earlier_output };

struct report_open_result {
  report_open_status status = report_open_status::failed;
  std::unique_ptr<output_file> file;
  // For is_earlier_output: which one, in the order of opening (0: the report).
  std::size_t earlier = 0;
};

class file_port {
 public:
  virtual ~file_port() = default;
  // Opens a regular file (links followed) for reading; null when the path
  // cannot be opened or names no regular file.
  virtual std::unique_ptr<input_file> open_export(const std::string& path) = 0;
  // True when the path names an existing regular file (links followed).
  virtual bool regular_file_exists(const std::string& path) = 0;
  // True when the path names the very file that open_export opened last.
  virtual bool is_export(const std::string& path) = 0;
  // Opens the report for writing, created if absent and left as it is until
  // output_file::empty; is_export when it turns out to be the export. The
  // first of the run's outputs.
  virtual report_open_result open_report(const std::string& path) = 0;
  // True when both paths name one existing file (links followed).
  virtual bool same_file(const std::string& first, const std::string& second) = 0;
  // Opens a further output (the CSV file) as open_report does the report;
  // is_export or is_earlier_output when it turns out to be the export or
  // an output opened since the report.
  virtual report_open_result open_further_output(const std::string& path) = 0;
};

// What the run asks memory for; a test can refuse one to prove the failure
// path.
// scan_slot: a block of the export and its record book, had before the scan
// begins.
enum class allocation_kind { payee_node, listing_lines, scan_slot };

class memory_port {
 public:
  virtual ~memory_port() = default;
  // False when the allocation must be treated as failed.
  virtual bool allow(allocation_kind kind, std::size_t bytes) = 0;
};

// A helper thread; destroying it waits until its work has returned.
class helper_thread {
 public:
  virtual ~helper_thread() = default;
};

class thread_port {
 public:
  virtual ~thread_port() = default;
  // Runs `work` in a thread of its own, on a small stack of a fixed size,
  // with the run's stop signals kept away from it (they are for the run's
  // own thread, whose key test sees them). Null when no thread could be
  // had. `work` must not throw.
  virtual std::unique_ptr<helper_thread> start(std::function<void()> work) = 0;
};

// The bundle of services handed to a run.
struct platform {
  console_port& console;
  keyboard_port& keyboard;
  clock_port& clock;
  file_port& files;
  memory_port& memory;
  // Where helper threads come from; null where there are none.
  thread_port* threads = nullptr;
  // Threads that may take the export apart ahead of the run; 0: the run
  // reads and takes it apart alone.
  unsigned scan_workers = 0;
  // Threads that may make the payee listing beside the run; 0: the run
  // makes it alone.
  unsigned listing_workers = 0;
  // An export shorter than this is taken apart by the run alone: starting
  // the workers would cost more than they save over so few blocks. The
  // systems set the thread policy's bound; 0 gives any export its workers.
  std::uint64_t least_export_for_workers = 0;
};

}  // namespace tolb
