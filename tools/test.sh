#!/usr/bin/env bash
# Installs the dependencies, compile-checks the macOS backend's
# Objective-C++ (tools/check-objc.sh) and checks that the C++ of the macOS
# programs needs nothing of the C++ library newer than macOS 10.13
# (tools/check-macos-10.13.sh), builds the engine twice (a plain build and
# one with AddressSanitizer and UndefinedBehaviorSanitizer) and runs every
# test in both; meanwhile
# cross-builds it for aarch64 and runs what can run under qemu-user
# (tools/test-aarch64.sh), then compares the aarch64 program's outputs with
# the plain build's; then runs the fuzzing targets for 30 s each
# (tools/test-fuzz.sh) and the tests that start threads under
# ThreadSanitizer (tools/test-tsan.sh). Run from anywhere, as root on a
# fresh machine. On a Mac it builds and tests the macOS programs instead
# (tools/test-macos.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(uname -s)" = Darwin ]; then
  exec bash tools/test-macos.sh
fi
bash tools/install-deps.sh
echo "== the macOS backend's Objective-C++ against GNUstep and the Mac-only declarations =="
bash tools/check-objc.sh
echo "== the C++ of the macOS programs against the C++ library of macOS 10.13 =="
bash tools/check-macos-10.13.sh
jobs=$(nproc)

run_build() {  # name, cmake options...
  local dir=build/$1; shift
  cmake -S . -B "$dir" "$@" > /dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 900
}

# The aarch64 step runs beside the x86_64 builds, in a process group of its
# own so that it ends with this script; its log is shown once it is done.
mkdir -p build
setsid bash tools/test-aarch64.sh cross > build/aarch64.log 2>&1 &
aarch64_pid=$!
trap 'kill -- -"$aarch64_pid" 2> /dev/null || true' EXIT

echo "== plain build =="
run_build release -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_build sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVEL_SANITIZE=ON
echo "== aarch64 cross build and tests under qemu-user =="
aarch64_status=0
wait "$aarch64_pid" || aarch64_status=$?
trap - EXIT
cat build/aarch64.log
[ "$aarch64_status" -eq 0 ]
echo "== aarch64 byte comparisons with the plain build =="
bash tools/test-aarch64.sh compare build/release
echo "== libFuzzer targets under AddressSanitizer + UndefinedBehaviorSanitizer, 30 s each =="
bash tools/test-fuzz.sh 30
echo "== ThreadSanitizer build: the tests that start threads =="
bash tools/test-tsan.sh
