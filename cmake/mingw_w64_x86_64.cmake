# SPDX-License-Identifier: MIT
# Cross build for 64-bit Windows with MinGW-w64. The -posix compiler variants
# are used because GoogleTest needs std::thread and friends, which the
# win32-threads variants lack. Programs are linked statically so that they
# run on a bare Windows (and under Wine) without the MinGW runtime DLLs.
# When Wine is found, it runs the test programs on the build machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tolb_mingw_prefix x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${tolb_mingw_prefix}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${tolb_mingw_prefix}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${tolb_mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${tolb_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(TOLB_WINE NAMES wine wine64)
if(TOLB_WINE)
  # Wine's own diagnostics go to standard error and would only be noise.
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all ${TOLB_WINE})
endif()
