// SPDX-License-Identifier: MIT
// Stop requests from the console, as the run sees them. A request stays for
// the life of the process, so one test holds the whole sequence.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/win32/win32_parts.h"

namespace tolb::win32 {
namespace {

TEST(console_events, logoff_and_shutdown_are_no_stop) {
  // They reach services only; an interactive run goes on.
  EXPECT_FALSE(note_console_event(CTRL_LOGOFF_EVENT));
  EXPECT_FALSE(note_console_event(CTRL_SHUTDOWN_EVENT));
}

TEST(console_events, ctrl_break_stops_as_sigint_and_ends_the_wait_for_a_key) {
  install_stop_handler();
  ASSERT_NE(stop_event(), nullptr);
  ASSERT_EQ(pending_stop_signal(), 0);
  EXPECT_EQ(WaitForSingleObject(stop_event(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

  EXPECT_TRUE(note_console_event(CTRL_BREAK_EVENT));
  EXPECT_EQ(pending_stop_signal(), SIGINT);
  EXPECT_EQ(WaitForSingleObject(stop_event(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
  // The first request is the one the run ends by.
  EXPECT_TRUE(note_console_event(CTRL_CLOSE_EVENT));
  EXPECT_EQ(pending_stop_signal(), SIGINT);

  // Whatever standard input is, nobody waits for a key once a stop is due.
  win32_keyboard keyboard;
  EXPECT_TRUE(keyboard.key_pressed());
  EXPECT_EQ(keyboard.wait_key(), std::nullopt);
  EXPECT_EQ(keyboard.stop_signal(), SIGINT);
}

}  // namespace
}  // namespace tolb::win32
