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
if(MINGW)
  # The C99 printf family of MinGW-w64 rather than the system's older one,
  # so that long double, 64-bit and size conversions print as on POSIX.
  target_compile_definitions(tolb_settings INTERFACE __USE_MINGW_ANSI_STDIO=1)
  # GCC checks format(printf) functions against the system's printf here,
  # which knows no %Lf, although the C99 printf above is the one that runs.
  # The POSIX builds check every format string.
  target_compile_options(tolb_settings INTERFACE -Wno-format)
  # Windows has no SIGHUP; the run still knows a hang-up by the POSIX number
  # (the Windows layer reports a closed console window as one), and tests
  # name it.
  target_compile_definitions(tolb_settings INTERFACE SIGHUP=1)
endif()
# Hardening, as distributions build their packages: checked buffer
# functions in optimised builds (glibc needs optimisation for them; a
# compiler that defines the macro already is overridden, not warned about),
# and relocations made read-only once the program is loaded. The sanitizer
# builds go without: their own checks of the same calls are the finer ones.
if(NOT WIN32 AND NOT TOLB_SANITIZE AND NOT TOLB_FUZZ)
  set(tolb_optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
  target_compile_options(tolb_settings INTERFACE
    "$<${tolb_optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-Wl,-z,relro,-z,now" TOLB_LINKER_HAS_RELRO)
  if(TOLB_LINKER_HAS_RELRO)
    target_link_options(tolb_settings INTERFACE -Wl,-z,relro,-z,now)
  endif()
endif()
