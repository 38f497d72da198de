#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tests that run the export taken apart by worker threads, and a listing
# sorted and made in parts, built with ThreadSanitizer: any data race fails
# the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/tsan
if ! echo 'int main(){}' | ${CXX:-c++} -x c++ -fsanitize=thread -o /dev/null - 2>/dev/null; then
  echo "35-threads: the compiler has no ThreadSanitizer; the stage is SKIPPED"
  exit 0
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" --target tolb_fuzz_replay_tests tolb_platform_tests \
  tolb_analysis_tests tolb_run_tests -j4 >/dev/null
export TSAN_OPTIONS="halt_on_error=1 abort_on_error=1"
"$build/tests/reliability/tolb_fuzz_replay_tests" --gtest_brief=1
"$build/tests/platform/tolb_platform_tests" --gtest_brief=1
"$build/tests/run/tolb_run_tests" --gtest_brief=1 --gtest_filter='pipeline*'
"$build/tests/analysis/tolb_analysis_tests" --gtest_brief=1 \
  --gtest_filter='print_payee_list.lists_alike_with_and_without_workers*'
echo "35-threads: no data race"
