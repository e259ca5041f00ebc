#!/usr/bin/env bash
# Builds the engine with ThreadSanitizer and runs the tests whose code
# starts threads: the band pool (in both of its forms) and the image
# operations, the ray caster (tests/graphics), the text generator's job
# pool (tests/ai), sound playback (the Audio and AudioServer tests of
# tests/platform_linux) and the regular-expression worker of gsub
# (tests/script). tools/test.sh runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
dir=build/tsan
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVEL_TSAN=ON > /dev/null
cmake --build "$dir" -j "$jobs" --target test_script test_graphics test_bands_portable test_ai test_platform_linux

# Left out, by name: tests whose regular expressions recurse about 140,000
# frames deep on gsub's large-stack worker (the subjects at the stack
# budget's limit, the corpus's gsub group, which holds a 131072-byte
# subject, and the run of the whole corpus with joined and stepwise stack
# machine code, which holds it too). ThreadSanitizer's own runtime crashes
# on a stack that deep (a limit of the tool, not a fault here); every other
# build runs them.
excluded='^RegexBudget\.SubjectsAtTheLimitMatchSafely$|^Groups/Corpus[A-Za-z]*\.[A-Za-z]*/gsub |^JoinedForms\.TheCorpusRunsTheSameJoinedAndStepwise$'
run_tests() {  # ctest selection options...
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 900 -E "$excluded" "$@"
}
run_tests -L '^test_(script|graphics|bands_portable|ai)$'
run_tests -L '^test_platform_linux$' -R '^Audio(Server)?\.'
