// SPDX-License-Identifier: MIT
#include "support/fake_platform.h"

#include <algorithm>
#include <cstring>

#include "run/main.h"

namespace tolb::testing {
namespace {

// Reads from the bytes held in the owner's files by reference, so that entry must stay in place
// while the input is open, even when opening an output adds another entry.
class fake_input final : public input_file {
 public:
  fake_input(const std::string& bytes, fake_files& owner) : m_bytes(bytes), m_owner(owner) {}
  std::ptrdiff_t read(char* buffer, std::size_t size) override {
    fake_files::read_entry entry{m_at, -1, m_owner.reports_opened};
    // Counted before the comparison, so fail_read_at is 1 for the first read and 0 fails none. A
    // failed read leaves the position alone and is logged with -1.
    if (++m_owner.reads != m_owner.fail_read_at) {
      // seek takes any offset, so the position may lie behind the end; the inner min then gives 0
      // instead of a wrapped size. With 10 bytes and the position at 8, a read of 4 takes 2.
      std::size_t take = std::min(size, m_bytes.size() - std::min(m_at, m_bytes.size()));
      std::memcpy(buffer, m_bytes.data() + m_at, take);
      m_at += take;
      entry.got = static_cast<std::ptrdiff_t>(take);
    }
    m_owner.read_log.push_back(entry);
    return entry.got;
  }
  bool seek(std::uint64_t offset) override {
    if (++m_owner.seeks == m_owner.fail_seek_at) {
      return false;
    }
    m_at = static_cast<std::size_t>(offset);
    return true;
  }
  std::uint64_t size() override { return m_bytes.size(); }

 private:
  const std::string& m_bytes;
  std::size_t m_at = 0;
  fake_files& m_owner;
};

class fake_output final : public output_file {
 public:
  fake_output(std::string& bytes, fake_files& owner) : m_bytes(bytes), m_owner(owner) {}
  bool write(const char* data, std::size_t size) override {
    m_owner.write_sizes.push_back(size);
    // Notes whether the console already showed the end of the scan at this write. Like the size,
    // it is logged for a failing write too.
    m_owner.writes_after_scan.push_back(
        m_owner.console != nullptr && m_owner.console->text().find("-Done!") != std::string::npos);
    if (++m_owner.writes == m_owner.fail_write_at) {
      return false;
    }
    m_bytes.append(data, size);
    return true;
  }
  bool empty() override {
    ++m_owner.emptied;
    m_bytes.clear();
    return true;
  }
  bool close() override {
    ++m_owner.closes;
    return !m_owner.fail_close;
  }

 private:
  std::string& m_bytes;
  fake_files& m_owner;
};

}  // namespace

std::unique_ptr<input_file> fake_files::open_export(const std::string& path) {
  auto found = files.find(resolve(path));
  if (found == files.end()) {
    return nullptr;
  }
  // The resolved name is kept, so open_output can refuse the export under another spelling of its
  // path.
  m_export = found->first;
  return std::make_unique<fake_input>(found->second, *this);
}

report_open_result fake_files::open_report(const std::string& path) {
  return open_output(path, false);
}

report_open_result fake_files::open_further_output(const std::string& path) {
  return open_output(path, true);
}

report_open_result fake_files::open_output(const std::string& path, bool further) {
  report_open_result result;
  // Only opening the report raises the signal; further outputs skip this.
  if (!further && signal_while_opening_report != 0 && keyboard != nullptr) {
    keyboard->signal_now(signal_while_opening_report);
    return result;
  }
  std::string target = resolve(path);
  if (directories.count(target) != 0 || target.empty()) {
    return result;
  }
  if (target == m_export) {
    result.status = report_open_status::is_export;
    return result;
  }
  if (!further) {
    // A report starts a new list, so only a further output can meet an earlier one. Refused names
    // have returned above and leave the list and the count as they were.
    m_outputs.clear();
    ++reports_opened;
  }
  auto earlier = std::find(m_outputs.begin(), m_outputs.end(), target);
  if (earlier != m_outputs.end()) {
    result.status = report_open_status::is_earlier_output;
    // Index 0 is the report, 1 the first further output behind it.
    result.earlier = static_cast<std::size_t>(earlier - m_outputs.begin());
    return result;
  }
  m_outputs.push_back(target);
  result.status = report_open_status::opened;
  // An existing file keeps its old bytes here; they go when empty() is called.
  result.file = std::make_unique<fake_output>(files[target], *this);
  return result;
}

int fake_platform::run(const std::vector<std::string>& arguments) {
  std::vector<std::string_view> views{"tolb"};
  // The views point into the caller's strings, which outlive the call to main.
  views.insert(views.end(), arguments.begin(), arguments.end());
  return tolb::main(services, views);
}

std::string export_text(std::initializer_list<std::string_view> lines) {
  std::string text = "!Type:Bank\n";
  for (std::string_view line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace tolb::testing

#include "support/report_run.h"

namespace tolb::testing {

// The report is searched with CR LF line ends, so "A\nB" is looked for as "A\r\nB". Pass plain
// "\n": a text that already has "\r\n" would get a second CR and not be found.
bool report_run::report_holds(const std::string& text) const {
  std::string stored;
  for (char c : text) {
    if (c == '\n') {
      stored += '\r';
    }
    stored += c;
  }
  return report().find(stored) != std::string::npos;
}

}  // namespace tolb::testing
