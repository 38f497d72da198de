// SPDX-License-Identifier: MIT
// A whole run with the fakes over an export given as text lines, with the
// report and the console kept for a look.
#pragma once

#include <string>
#include <vector>

#include "support/fake_platform.h"

namespace tolb::testing {

struct report_run {
  fake_platform fake;
  int status = -1;

  // Runs "tolb a.qif r.rpt" (plus extra arguments) over the export bytes.
  explicit report_run(const std::string& export_bytes, std::vector<std::string> extra = {}) {
    fake.files.files["a.qif"] = export_bytes;
    std::vector<std::string> arguments{"a.qif", "r.rpt"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    status = fake.run(arguments);
  }
  std::string report() const { return fake.report("r.rpt"); }
  std::string console() const { return fake.console.text(); }
  // True when the report holds the text, its line feeds stored as CR LF.
  bool report_holds(const std::string& text) const;
};

}  // namespace tolb::testing
