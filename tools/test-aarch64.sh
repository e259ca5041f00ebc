#!/usr/bin/env bash
# The Linux program's own target, aarch64, checked on this x86_64 machine:
# installs Debian's cross compiler, qemu-user and the arm64 libraries
# (tools/install-deps.sh aarch64; root only when something is missing),
# cross-builds every program, test and benchmark with warnings as errors,
# runs the in-process tests listed below under qemu-user, and runs the byte
# comparisons of tests/aarch64/: game scripts whose every output must be the
# same bytes from the aarch64 program as from the x86_64 one.
#
#   tools/test-aarch64.sh                     everything, against build/release
#   tools/test-aarch64.sh cross               install, cross build, tests under qemu
#   tools/test-aarch64.sh compare [BUILD]     the byte comparisons against the
#                                             x86_64 program of BUILD (build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cross_dir=build/aarch64

# What runs under qemu-user: the in-process GoogleTest suites that start no
# thread and no child process, named by suite (the part of a test's name
# before the "."), whatever test program holds them.
#
# Why no more: on some of this project's machines (not on all) a process
# running under qemu-user could not start threads (even a bare std::thread
# hung), and a fork() followed by exec from inside it spun (the program's own
# popen probes worked). And where binfmt_misc is not set up, as on these
# machines, an emulated process cannot exec another aarch64 program at all.
# So the multi-threaded paths and the tests that start the program from a
# test process are left to the x86_64 runs; the byte comparisons of
# tests/aarch64/ run the program itself, single-threaded.
qemu_suites=(
  # CorvelScript
  CompilerCode CompilerErrors CorpusDifferenceTable CorpusOnBothPaths CorpusOnEngine NumberRules
  RegexBudget RunDriver ScriptBuiltins ScriptClock ScriptEngineState ScriptErrors ScriptLexer
  ScriptRandom ScriptValues StackMachine TokenRules JoinedForms VariableValue
  # Gossam graphics: those that leave the renderers on one thread
  PixelBlend ProjectionQuad ProjectionRender RaycastFrames RaycastTexelWrap SceneGrid ShadowRay
  # text generator: its synchronous path
  AiGeneration AiModelFile AiOrderedMap AiRequest AiTraining
  # Linux backend: the arithmetic, no window or sound
  BackendMath
)
# Tests of those suites that start a thread all the same: gsub matches on a
# thread of its own.
qemu_excluded='/gsub( |$)|^RegexBudget\.SubjectsAtTheLimitMatchSafely$'

log_time() { echo "aarch64: $1 took $2 s"; }

cross() {
  local start=$SECONDS t
  bash tools/install-deps.sh aarch64
  log_time "installing the cross compiler and arm64 packages" $((SECONDS - start))

  t=$SECONDS
  cmake -S . -B "$cross_dir" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON > /dev/null
  cmake --build "$cross_dir" -j "$jobs"
  log_time "the cross build" $((SECONDS - t))

  t=$SECONDS
  local suites pattern
  suites=$(IFS='|'; echo "${qemu_suites[*]}")
  pattern="^([A-Za-z0-9_]+/)?($suites)\\."
  # A suite renamed or moved away would otherwise drop out unnoticed.
  local listed missing=()
  listed=$(ctest --test-dir "$cross_dir" -N -R "$pattern" -E "$qemu_excluded" | sed -n 's/^ *Test *#[0-9]*: //p')
  for suite in "${qemu_suites[@]}"; do
    grep -Eq "^([A-Za-z0-9_]+/)?$suite\\." <<< "$listed" || missing+=("$suite")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "aarch64: no test of the suites ${missing[*]} (renamed? update qemu_suites in $0)" >&2
    return 1
  fi
  ctest --test-dir "$cross_dir" -R "$pattern" -E "$qemu_excluded" -j "$jobs" --output-on-failure --timeout 300
  log_time "the tests under qemu-user" $((SECONDS - t))
  log_time "the cross step in all" $((SECONDS - start))
}

compare() {
  local reference=${1:-build/release} t=$SECONDS
  [ -f "$reference/CMakeCache.txt" ] ||
    cmake -S . -B "$reference" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build "$reference" -j "$jobs" --target corveldusk-linux corpus_games > /dev/null
  cmake --build "$cross_dir" -j "$jobs" --target corveldusk-linux > /dev/null
  local qemu
  qemu=$(sed -n 's/^CORVEL_QEMU_AARCH64:FILEPATH=//p' "$cross_dir/CMakeCache.txt")
  bash tests/aarch64/compare_outputs.sh "$cross_dir/compare" "$(cat "$reference/byte-comparison/program")" \
    "$(cat "$cross_dir/byte-comparison/program")" "$qemu" \
    tests/aarch64/games/*.lua "$reference"/byte-comparison/corpus-*.lua
  log_time "the byte comparisons" $((SECONDS - t))
}

case "${1:-all}" in
  cross) cross ;;
  compare) compare "${2:-}" ;;
  all) cross; compare ;;
  *) echo "usage: $0 [cross | compare [BUILD]]" >&2; exit 2 ;;
esac
