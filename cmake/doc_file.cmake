# SPDX-License-Identifier: MIT
# Makes one file of the packages from a source file, at build time:
#   cmake -DMODE=<mode> -DSOURCE=<source> -DOUTPUT=<file> [-DTOOL=<program>] -P doc_file.cmake
# MODE gzip:     compressed by TOOL (gzip) as Debian wants it: at the highest
#                level, without the name and time of the source (-9n), so that
#                every build gives the same bytes.
# MODE crlf:     the text with CR LF line ends, for Windows.
# MODE man-text: the manual page rendered as plain text by TOOL (groff),
#                with CR LF line ends, for a system without man.
foreach(var MODE SOURCE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "doc_file.cmake: ${var} is not set")
  endif()
endforeach()

if(MODE STREQUAL "gzip")
  execute_process(COMMAND ${TOOL} -9n -c ${SOURCE} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} failed on ${SOURCE}: ${status}")
  endif()
elseif(MODE STREQUAL "crlf")
  file(READ ${SOURCE} text)
elseif(MODE STREQUAL "man-text")
  # -Tascii with -P-cbou: no escape sequences and no overstriking, nothing
  # but the characters a text editor shows; -rHY=0: no words broken.
  execute_process(COMMAND ${TOOL} -man -Tascii -P-cbou -rHY=0 ${SOURCE}
    OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} failed on ${SOURCE}: ${status}")
  endif()
else()
  message(FATAL_ERROR "doc_file.cmake: unknown MODE ${MODE}")
endif()

if(MODE MATCHES "crlf|man-text")
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${OUTPUT} "${text}")
endif()
