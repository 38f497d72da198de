# SPDX-License-Identifier: MIT
# The build guided by a profile of the program's own runs (GCC's
# -fprofile-generate and -fprofile-use), which scripts/build_profiled makes
# in two steps: a build that records which way its branches go while it
# runs on training exports, then the same build directory compiled again
# from what they recorded. The hot loops branch by the data, and laid out
# as the runs go they take about 5 % less time (BENCHMARKS.md).
set(TOLB_PROFILE_GENERATE "" CACHE PATH "Build the program to record a profile into this folder")
set(TOLB_PROFILE_USE "" CACHE PATH "Build the program from the profile recorded in this folder")
if(TOLB_PROFILE_GENERATE STREQUAL "" AND TOLB_PROFILE_USE STREQUAL "")
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "TOLB_PROFILE_GENERATE and TOLB_PROFILE_USE are for GCC")
endif()
if(NOT TOLB_PROFILE_GENERATE STREQUAL "" AND NOT TOLB_PROFILE_USE STREQUAL "")
  message(FATAL_ERROR "TOLB_PROFILE_GENERATE and TOLB_PROFILE_USE are the two steps: set one")
endif()

if(NOT TOLB_PROFILE_GENERATE STREQUAL "")
  # The workers count into the same profile side by side.
  set(tolb_profile_flags -fprofile-generate -fprofile-update=atomic
                         -fprofile-dir=${TOLB_PROFILE_GENERATE})
  set(tolb_profile_link -fprofile-generate)
else()
  # Code the training never ran (the failure paths, the questions) stays
  # optimised as without a profile.
  set(tolb_profile_flags -fprofile-use -fprofile-partial-training -Wno-missing-profile
                         -fprofile-dir=${TOLB_PROFILE_USE})
  set(tolb_profile_link)
endif()
target_compile_options(tolb_core PRIVATE ${tolb_profile_flags})
target_compile_options(tolb PRIVATE ${tolb_profile_flags})
target_link_options(tolb PRIVATE ${tolb_profile_link})
