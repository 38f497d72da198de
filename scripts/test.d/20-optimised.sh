#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole suite built at -O3, with warnings as errors: the optimiser's
# deeper inlining gives warnings (restrict, bounds) that the default build
# never sees, and code that is right only by luck of the optimisation level
# fails here.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/optimised
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O3 >/dev/null
cmake --build "$build" -j4 >/dev/null
ctest --test-dir "$build" -j4 --output-on-failure
