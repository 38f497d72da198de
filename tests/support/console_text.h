// SPDX-License-Identifier: MIT
// The closing console lines that the tests look for at the end of a run.
#pragma once

#include <string>

namespace tolb::testing {

inline const std::string k_goodbye = "\r\n\r\nGoodbye from Tolb\r\n";
inline const std::string k_terminated = "\r\n\r\nProgram terminated!";
inline const std::string k_user_abort = "\r\n\r\nProgram terminated by user.";
inline const std::string k_no_memory = "\r\nError: Memory allocation failure!";

}  // namespace tolb::testing
