# SPDX-License-Identifier: MIT
# What `cmake --install` puts beside the program, and the packages cpack
# makes of it: on Linux a .deb that follows Debian's policy (lintian has
# nothing to say about it), for Windows a .zip to unpack anywhere.
set(TOLB_PACKAGE_CONTACT "The Tolb authors <tolb@example.org>" CACHE STRING
  "Maintainer of the .deb, as \"Name <address>\"")
if(NOT TOLB_PACKAGE_CONTACT MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(WARNING "TOLB_PACKAGE_CONTACT should read \"Name <address>\", "
    "not \"${TOLB_PACKAGE_CONTACT}\": lintian finds such a Maintainer field malformed")
endif()

include(GNUInstallDirs)
set(tolb_doc_script ${PROJECT_SOURCE_DIR}/cmake/doc_file.cmake)
set(tolb_doc_dir ${PROJECT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${tolb_doc_dir})
add_custom_target(tolb_docs ALL)

# tolb_doc_file(<mode> <source> <file made> [<tool>]): one file made from a
# source by doc_file.cmake whenever the source changes.
function(tolb_doc_file mode source made)
  add_custom_command(OUTPUT ${tolb_doc_dir}/${made}
    COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DSOURCE=${source}
            -DOUTPUT=${tolb_doc_dir}/${made}
            -DTOOL=${ARGN} -P ${tolb_doc_script}
    DEPENDS ${source} ${tolb_doc_script} VERBATIM)
  set_property(TARGET tolb_docs APPEND PROPERTY SOURCES ${tolb_doc_dir}/${made})
endfunction()

if(WIN32)
  # No man on Windows: the manual as text, the texts with Windows line ends.
  tolb_doc_file(crlf ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt README.txt)
  tolb_doc_file(crlf ${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
  install(FILES ${tolb_doc_dir}/README.txt ${tolb_doc_dir}/LICENSE.txt DESTINATION .)
  find_program(TOLB_GROFF groff)
  if(TOLB_GROFF)
    tolb_doc_file(man-text ${PROJECT_SOURCE_DIR}/doc/tolb.1 MANUAL.txt ${TOLB_GROFF})
    install(FILES ${tolb_doc_dir}/MANUAL.txt DESTINATION .)
  else()
    message(WARNING "groff not found: the Windows package goes without MANUAL.txt")
  endif()
  # The export is kept byte for byte, as the finance program writes it.
  install(FILES ${PROJECT_SOURCE_DIR}/examples/household.qif DESTINATION examples)
else()
  find_program(TOLB_GZIP gzip REQUIRED)
  tolb_doc_file(gzip ${PROJECT_SOURCE_DIR}/doc/tolb.1 tolb.1.gz ${TOLB_GZIP})
  tolb_doc_file(gzip ${PROJECT_SOURCE_DIR}/packaging/changelog changelog.gz ${TOLB_GZIP})
  install(FILES ${tolb_doc_dir}/tolb.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The copyright file carries the licence, so LICENSE itself is not
  # installed twice.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${tolb_doc_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME tolb)
set(CPACK_PACKAGE_VENDOR "The Tolb authors")
set(CPACK_PACKAGE_CONTACT "${TOLB_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Report on the electronic bill payments of a QIF bank account export")
# Lines of at most 80 characters, as apt shows them.
set(CPACK_PACKAGE_DESCRIPTION "\
Tolb reads the register of a bank account that a personal-finance program
exported as a QIF file, picks out the electronic bill payments and writes a
paginated plain-text report: one line per payment with its transmission
data and lead time, a subtotal per month with an estimated service fee, a
listing of the payees, and usage statistics. The export is only read.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tolb-${PROJECT_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
