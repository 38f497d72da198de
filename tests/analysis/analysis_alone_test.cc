// SPDX-License-Identifier: MIT
// The analysis works on its own state and comes back to the run for what
// only the run does: a run as the analysis sees it is enough for a whole
// report.
#include <gtest/gtest.h>

#include <string>

#include "run/messages.h"
#include "support/fake_platform.h"
#include "support/fake_run_loop.h"
#include "tolb/analysis.h"

namespace tolb {
namespace {

struct analysis_alone {
  testing::fake_platform fake;
  testing::fake_run_loop loop;
  analysis_state state{fake.services};

  analysis_alone() { state.report.pages.attach(fake.files.open_report("r").file); }

  // Ends one payment of $10 to `payee` on `date`, as the scan would after
  // its lines.
  void payment(const char* date, const char* payee) {
    state.record.date.assign(date);
    state.record.check_number.assign("E-PMT");
    state.record.payee.assign(payee);
    state.record.amount = 10.0f;
    state.record.amount_text.assign("-10.00");
    loop.end_record(state);
  }
};

TEST(analysis_alone, comes_back_for_the_progress_figure_and_the_end_mark) {
  analysis_alone run;
  for (int i = 0; i < 120; ++i) {
    run.payment(i < 60 ? " 1/ 5/93" : " 2/ 5/93", i % 2 == 0 ? "POWER CO" : "GAS CO");
  }
  EXPECT_EQ(run.loop.progress_shown, 2);
  EXPECT_TRUE(run.loop.end_marks.empty());
  run.loop.finish(run.state);
  run.state.report.pages.close();
  EXPECT_EQ(run.loop.end_marks, std::vector<std::string>{"-Done!"});
  std::string report = run.fake.report("r");
  EXPECT_NE(report.find(" 1/93   $   600.00    Pymts:  60"), std::string::npos);
  EXPECT_NE(report.find(" 2/93   $   600.00    Pymts:  60"), std::string::npos);
  EXPECT_NE(report.find("Payees:  2      Electronic Pymts: 120       $  1200.00"),
            std::string::npos);
  EXPECT_NE(report.find("GAS CO                             60           600.00"),
            std::string::npos);
  EXPECT_EQ(report.back(), '\f');
}

TEST(analysis_alone, a_payee_without_memory_is_the_run_s_stop) {
  analysis_alone run;
  run.fake.memory.fail_node_at = 1;
  try {
    run.payment(" 1/ 5/93", "POWER CO");
    FAIL() << "the payee was counted without memory";
  } catch (const run_stop& stop) {
    EXPECT_EQ(stop.status(), k_status_error);
  }
}

}  // namespace
}  // namespace tolb
