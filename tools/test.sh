#!/usr/bin/env bash
# Builds Sorvo with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=${SORVO_JOBS:-$(nproc)}  # fewer where other builds share the machine
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORVO_SANITIZE=ON >/dev/null
cmake --build build/test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/test --output-on-failure -j "$jobs"

# The page's own tests (Node's test runner).
cd e2e
npm ci --no-audit --no-fund --loglevel=error
node --test
