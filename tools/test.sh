#!/usr/bin/env bash
# Installs the dependencies, builds the engine twice (a plain build and one
# with AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test in
# both, then runs the fuzzing targets for 30 s each (tools/test-fuzz.sh) and
# the tests that start threads under ThreadSanitizer (tools/test-tsan.sh).
# Run from anywhere, as root on a fresh machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)

run_build() {  # name, cmake options...
  local dir=build/$1; shift
  cmake -S . -B "$dir" "$@" > /dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 900
}

echo "== plain build =="
run_build release -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_build sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVEL_SANITIZE=ON
echo "== libFuzzer targets under AddressSanitizer + UndefinedBehaviorSanitizer, 30 s each =="
bash tools/test-fuzz.sh 30
echo "== ThreadSanitizer build: the tests that start threads =="
bash tools/test-tsan.sh
