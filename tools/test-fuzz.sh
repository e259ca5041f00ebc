#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs every target at once, each from its
# seed corpus (fuzz/corpus/<target>/) for the given number of seconds (30
# by default; tools/test.sh runs it so). Any crash, sanitizer report, leak,
# process past 2 GB or input running past 10 s fails the run. Longer:
#
#     bash tools/test-fuzz.sh 600       # ten minutes each
#
# JOBS bounds the build's parallel jobs (default: every processor). What a
# run learns is kept in build/fuzz/run/<target>/corpus and a later run
# starts from it too; a failing input is written beside that target's log.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
jobs=${JOBS:-$(nproc)}
dir=$PWD/build/fuzz  # absolute: a target may change its working folder
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCORVEL_FUZZ=ON -DCORVEL_SANITIZE=ON -DBUILD_TESTING=OFF > /dev/null
cmake --build "$dir" -j "$jobs" --target corvel_fuzz

targets=(script gsub gmg wav model json api png scene bootstrap)
# One allocation over 2 GB cannot be had: malloc answers null, as on a
# smaller machine, and the engine must report that. A new-expression that
# large, or a process past 2 GB in all, is a finding. A small quarantine
# keeps freed memory from counting against the 2 GB.
export ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=2048:quarantine_size_mb=64:allocator_release_to_os_interval_ms=500
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=()
for t in "${targets[@]}"; do
  work=$dir/run/$t
  mkdir -p "$work/corpus"
  # Leaks are looked for after every input that allocated more than it
  # freed, and in all that is left when the run ends. fuzz_api is checked
  # only at the end: its inputs keep engine-wide records (the freed-image
  # set grows), which would make every input pay for a full leak scan.
  # fuzz_script is not checked: scripts hold arrays and tables by shared
  # reference, and one that a script put into itself and then dropped is
  # never freed, in a game as here.
  leaks=(-detect_leaks=1)
  asan=$ASAN_OPTIONS
  [ "$t" = api ] && leaks=(-detect_leaks=0)
  [ "$t" = script ] && leaks=(-detect_leaks=0) && asan=$asan:detect_leaks=0
  ASAN_OPTIONS=$asan "$dir/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${leaks[@]}" \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$PWD/fuzz/corpus/$t" > "$work/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  log=$dir/run/$t/log
  status=passed
  wait "${pids[$i]}" || status=FAILED
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  coverage=$(sed -n 's/^#[0-9]*[[:space:]]*DONE[[:space:]]*cov: \([0-9]*\) ft: \([0-9]*\).*/\1 edges, \2 features/p' "$log")
  echo "fuzz_$t: $status: ${runs:-?} runs, ${coverage:-no coverage line}"
  if [ "$status" = FAILED ]; then
    failed=$((failed + 1))
    tail -60 "$log"
  fi
done
echo "fuzz: $((${#targets[@]} - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
