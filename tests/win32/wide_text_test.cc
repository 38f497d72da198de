// SPDX-License-Identifier: MIT
#include "platform/win32/wide_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tolb::win32 {
namespace {

struct conversion_case {
  std::u16string wide;
  std::string utf8;
};

TEST(wide_text, converts_both_ways) {
  const conversion_case cases[] = {
      {u"", ""},
      {u"export.qif", "export.qif"},
      {u"caf\u00e9.qif", "caf\xc3\xa9.qif"},
      {u"\u20ac", "\xe2\x82\xac"},
      {u"\U0001F600.rpt", "\xf0\x9f\x98\x80.rpt"},
      {u"C:\\Users\\\u00c5sa\\b.qif", "C:\\Users\\\xc3\x85sa\\b.qif"},
  };
  for (const conversion_case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(to_utf8(c.wide), c.utf8);
    EXPECT_EQ(to_utf16(c.utf8), c.wide);
  }
}

TEST(wide_text, lone_surrogates_come_back_unchanged) {
  // Windows names may hold them; a name read from the command line must
  // reach the file system as it was.
  const std::u16string names[] = {
      std::u16string(u"a") + char16_t(0xD800) + u"b",
      std::u16string(1, char16_t(0xDFFF)),
      std::u16string(1, char16_t(0xDC00)) + char16_t(0xD800),
      std::u16string(1, char16_t(0xDBFF)),
  };
  for (const std::u16string& name : names) {
    std::string utf8 = to_utf8(name);
    EXPECT_EQ(to_utf16(utf8), name);
  }
  EXPECT_EQ(to_utf8(std::u16string(1, char16_t(0xD800))), "\xed\xa0\x80");
}

TEST(wide_text, malformed_utf8_becomes_replacement_characters) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"\xe9", u"\uFFFD"},
      {"a\x80z", u"a\uFFFDz"},
      {"\xc0\xaf", u"\uFFFD\uFFFD"},                      // overlong '/': never a separator
      {"\xe2\x82", u"\uFFFD\uFFFD"},                      // cut short
      {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond Unicode
      {"\xe0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& [utf8, wide] : cases) {
    SCOPED_TRACE(utf8);
    EXPECT_EQ(to_utf16(utf8), wide);
  }
}

TEST(wide_text, frame_characters_become_code_page_437_bytes) {
  EXPECT_EQ(frame_to_cp437("\u2552\u2550\u2550\u2555\r\n"), "\xD5\xCD\xCD\xB8\r\n");
  EXPECT_EQ(frame_to_cp437("\u2502 USAGE \u2502"), "\xB3 USAGE \xB3");
  EXPECT_EQ(frame_to_cp437("\u2558\u2550\u255B"), "\xD4\xCD\xBE");
}

TEST(wide_text, other_text_is_left_as_it_is) {
  const std::string texts[] = {
      "",
      "\r\nProcessing EXPORT.QIF -Done!",
      "caf\xc3\xa9",
      "\xe2\x82\xac",  // another three-byte character
      "\xe2\x95",      // a frame character cut short
      "\xe2\x95\x91",  // a box character that the screen does not use
      std::string("a\0b", 3),
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(frame_to_cp437(text), text);
  }
}

}  // namespace
}  // namespace tolb::win32
