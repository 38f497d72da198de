# SPDX-License-Identifier: MIT
# One interface target carries the warning and sanitizer options for every
# target of the project.
add_library(tolb_settings INTERFACE)
target_compile_options(tolb_settings INTERFACE -Wall -Wextra -Wpedantic)
if(TOLB_WARNINGS_AS_ERRORS)
  target_compile_options(tolb_settings INTERFACE -Werror)
endif()
if(TOLB_SANITIZE)
  target_compile_options(tolb_settings INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(tolb_settings INTERFACE -fsanitize=address,undefined)
endif()
