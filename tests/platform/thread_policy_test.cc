// SPDX-License-Identifier: MIT
#include "tolb/thread_policy.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace tolb::thread_policy {
namespace {

// A count of helpers from the setting (null when not set) and the
// processors, as a table of cases.
struct count_case {
  const char* name;
  // Null stands for a setting that is absent, "" for one that is present but empty. The scan table
  // expects both to fall back to the processors.
  const char* setting;
  unsigned processors;
  unsigned workers;
};

template <std::size_t N>
void expect_counts(unsigned (*count)(const char*, unsigned), const count_case (&cases)[N]) {
  for (const count_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(count(c.setting, c.processors), c.workers);
  }
}

TEST(thread_policy, scan_workers_from_setting_or_processors) {
  // Without a usable setting the count is processors less one, held between 0 and 4: 4 gives 3, 64
  // gives 4, and 0 stays 0 instead of wrapping below zero. A usable setting skips that limit and
  // meets only the cap of 64.
  const count_case cases[] = {
      {"one processor has none", nullptr, 1, 0},
      {"no processor counted has none", nullptr, 0, 0},
      {"one fewer than the processors", nullptr, 4, 3},
      {"at most four", nullptr, 64, 4},
      {"four of five processors", nullptr, 5, 4},
      {"four of six processors", nullptr, 6, 4},
      {"empty setting is not set", "", 4, 3},
      {"setting wins", "2", 16, 2},
      {"setting of none", "0", 16, 0},
      {"setting past four is kept", "12", 2, 12},
      {"setting past any machine is capped", "100000", 2, 64},
      {"not a number", "many", 4, 3},
      {"number with more behind it", "3x", 4, 3},
      {"negative", "-1", 4, 3},
  };
  expect_counts(scan_workers, cases);
}

// The listing is made after the scan, and takes more of the processors than
// the scan's workers do; a setting sets both.
TEST(thread_policy, listing_workers_from_setting_or_processors) {
  // The limit drawn from the processors is eight here, so "many" with 16 processors falls back to
  // 15 and is cut to 8.
  const count_case cases[] = {
      {"one processor has none", nullptr, 1, 0},
      {"one fewer than the processors", nullptr, 4, 3},
      {"past the scan's four", nullptr, 7, 6},
      {"at most eight", nullptr, 64, 8},
      {"setting wins", "2", 16, 2},
      {"setting of none", "0", 16, 0},
      {"setting past any machine is capped", "100000", 2, 64},
      {"not a number", "many", 16, 8},
  };
  expect_counts(listing_workers, cases);
}

TEST(thread_policy, short_export_and_small_listing_get_no_threads) {
  // The threshold is inclusive: one below it gives no workers, exactly on it gives all seven.
  EXPECT_EQ(workers_for_export(k_least_export_for_workers - 1, k_least_export_for_workers, 7), 0u);
  EXPECT_EQ(workers_for_export(k_least_export_for_workers, k_least_export_for_workers, 7), 7u);
  EXPECT_EQ(workers_for_export(0, 0, 3), 3u);

  EXPECT_EQ(listing_parts(true, 7, 65535), 1u);
  // Parts are one more than the workers, so 7 make 8 once the size reaches 65536.
  EXPECT_EQ(listing_parts(true, 7, 65536), 8u);
  EXPECT_EQ(listing_parts(false, 7, 1 << 20), 1u);
  EXPECT_EQ(listing_parts(true, 0, 1 << 20), 1u);
  // 64 workers would make 65 parts; the number of parts is capped at 16.
  EXPECT_EQ(listing_parts(true, 64, 1 << 20), 16u);
}

}  // namespace
}  // namespace tolb::thread_policy
