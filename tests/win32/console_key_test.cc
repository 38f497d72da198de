// SPDX-License-Identifier: MIT
// Key events from the console as keys: each event as Windows or Wine's
// console on a terminal delivers it.
#include <gtest/gtest.h>

#include <optional>

#include "platform/win32/win32_parts.h"

namespace tolb::win32 {
namespace {

struct key_case {
  const char* name;
  BOOL down;
  WORD virtual_key;
  wchar_t character;
  DWORD modifiers;
  std::optional<int> key;
};

KEY_EVENT_RECORD event_of(const key_case& c) {
  KEY_EVENT_RECORD event{};
  event.bKeyDown = c.down;
  event.wRepeatCount = 1;
  event.wVirtualKeyCode = c.virtual_key;
  event.uChar.UnicodeChar = c.character;
  event.dwControlKeyState = c.modifiers;
  return event;
}

TEST(console_key, each_event_gives_its_key) {
  const key_case cases[] = {
      // Windows: the ESC key with its character.
      {"escape_windows", TRUE, VK_ESCAPE, 0x1b, 0, 27},
      // Wine's console on a terminal: the ESC key without a character.
      {"escape_wine_terminal", TRUE, VK_ESCAPE, 0, 0, 27},
      // Ctrl-[ types the ESC character, as on a terminal.
      {"ctrl_bracket", TRUE, VK_OEM_4, 0x1b, LEFT_CTRL_PRESSED, 27},
      {"escape_released", FALSE, VK_ESCAPE, 0, 0, std::nullopt},
      {"letter", TRUE, 'A', L'a', 0, 'a'},
      {"shifted_letter", TRUE, 'B', L'B', SHIFT_PRESSED, 'B'},
      {"alt_letter", TRUE, 'A', L'a', LEFT_ALT_PRESSED, 'a'},
      {"enter", TRUE, VK_RETURN, L'\r', 0, '\r'},
      {"letter_released", FALSE, 'A', L'a', 0, std::nullopt},
      {"up", TRUE, VK_UP, 0, 0, k_extended_key},
      {"ctrl_up", TRUE, VK_UP, 0, LEFT_CTRL_PRESSED, k_extended_key},
      {"up_enhanced", TRUE, VK_UP, 0, ENHANCED_KEY, k_extended_key},
      {"down", TRUE, VK_DOWN, 0, 0, k_extended_key},
      {"f1", TRUE, VK_F1, 0, 0, k_extended_key},
      {"f12", TRUE, VK_F12, 0, 0, k_extended_key},
      {"page_down", TRUE, VK_NEXT, 0, 0, k_extended_key},
      {"up_released", FALSE, VK_UP, 0, 0, std::nullopt},
      {"shift_alone", TRUE, VK_SHIFT, 0, SHIFT_PRESSED, std::nullopt},
      {"ctrl_alone", TRUE, VK_CONTROL, 0, LEFT_CTRL_PRESSED, std::nullopt},
      {"alt_alone", TRUE, VK_MENU, 0, LEFT_ALT_PRESSED, std::nullopt},
      {"caps_lock", TRUE, VK_CAPITAL, 0, 0, std::nullopt},
      {"no_key_no_character", TRUE, 0, 0, 0, std::nullopt},
  };
  for (const key_case& c : cases) {
    EXPECT_EQ(console_key(event_of(c)), c.key) << c.name;
  }
}

}  // namespace
}  // namespace tolb::win32
