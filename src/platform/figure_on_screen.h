// SPDX-License-Identifier: MIT
// The progress figure a console shows. The run hands over a figure every
// 50th record, but its text changes only about a hundred times in a scan;
// writing only the changes keeps a terminal (a remote one, a Windows
// console) from being sent the same figure thousands of times.
#pragma once

#include <string>
#include <string_view>

namespace tolb {

class figure_on_screen {
 public:
  // True when the figure differs from the one shown, which it then becomes.
  bool change_to(std::string_view figure) {
    if (m_shown && figure == m_text) {
      return false;
    }
    m_text.assign(figure);
    m_shown = true;
    return true;
  }
  // No figure stands at the position any longer (a new position, the
  // line's end text).
  void forget() { m_shown = false; }

 private:
  std::string m_text;
  bool m_shown = false;
};

}  // namespace tolb
