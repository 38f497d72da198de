// SPDX-License-Identifier: MIT
// Text conversions the Windows layer needs, kept free of the Windows API so
// that they are tested on every build machine.
#pragma once

#include <string>
#include <string_view>

namespace tolb::win32 {

// Wide text as Windows hands it out (the command line, file names) in UTF-8.
// A lone surrogate, which a Windows name may hold, is written in its
// three-byte form (as WTF-8 does), so that the name converts back unchanged.
std::string to_utf8(std::u16string_view wide);

// UTF-8 (lone surrogates in their three-byte form included) as wide text. A
// byte that begins no well-formed sequence becomes U+FFFD.
std::u16string to_utf16(std::string_view text);

// The usage screen's frame characters (the box-drawing characters that the
// code page 437 bytes D5 CD B8 B3 D4 BE stand for) turned back into those
// bytes; every other byte is left as it is.
std::string frame_to_cp437(std::string_view text);

}  // namespace tolb::win32
