# SPDX-License-Identifier: MIT
# GoogleTest for a cross build. No prebuilt GoogleTest exists for the target,
# so it is built from the sources that the googletest package ships, with the
# cross compiler, inside this build. find_package(GTest) in the tests then
# finds these targets through a stand-in package file.
set(TOLB_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
  "GoogleTest sources to build for the target of a cross build")
if(NOT EXISTS ${TOLB_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${TOLB_GTEST_SOURCE_DIR}; "
    "install the googletest package or set TOLB_GTEST_SOURCE_DIR")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(${TOLB_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(target gtest gtest_main)
  if(NOT TARGET GTest::${target})
    add_library(GTest::${target} ALIAS ${target})
  endif()
endforeach()
set(tolb_gtest_config_dir ${CMAKE_BINARY_DIR}/gtest_config)
file(WRITE ${tolb_gtest_config_dir}/GTestConfig.cmake
  "# The targets were made by cross_gtest.cmake in this build.\n")
set(GTest_DIR ${tolb_gtest_config_dir} CACHE PATH "" FORCE)
