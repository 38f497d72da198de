# SPDX-License-Identifier: MIT
# The trace build (-DTOLB_TRACE_CALLS=ON): the program's own code compiled
# with a call at the entry and exit of every function (the standard
# library's excepted), and the tracer of tests/house/trace linked in, which
# keeps them with the reads and writes.
# scripts/record_road.py reads what it keeps; the shipped program is never
# built so.
if(NOT TOLB_TRACE_CALLS)
  return()
endif()
if(WIN32)
  message(FATAL_ERROR "TOLB_TRACE_CALLS: the tracer is for POSIX builds")
endif()

set(tolb_trace_flags -finstrument-functions)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # The standard library's templates and inline functions stay untraced.
  list(APPEND tolb_trace_flags -finstrument-functions-exclude-file-list=/usr/include/,/usr/lib/)
  # Each address names its own function's file: functions of the same code
  # stay apart, and the line tables are of a form that addr2line reads right
  # for an inline function's copy kept from another file's object.
  list(APPEND tolb_trace_flags -fno-ipa-icf -gdwarf-4)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Clang traces after inlining: what the standard library inlines away is
  # not seen; scripts/record_road.py drops the rest by its file.
  set(tolb_trace_flags -finstrument-functions-after-inlining)
endif()
target_compile_options(tolb_core PRIVATE ${tolb_trace_flags})
target_compile_options(tolb PRIVATE ${tolb_trace_flags})

add_library(tolb_call_tracer STATIC ${PROJECT_SOURCE_DIR}/tests/house/trace/call_tracer.cc)
# The tracer defines read and write for the program: no checked wrappers
# of them.
target_compile_options(tolb_call_tracer PRIVATE -U_FORTIFY_SOURCE -fno-instrument-functions)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(tolb_call_tracer PRIVATE -Wno-unused-command-line-argument)
endif()
# Whole, so that its definitions take the place of the C library's.
target_link_libraries(tolb PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tolb_call_tracer>")
