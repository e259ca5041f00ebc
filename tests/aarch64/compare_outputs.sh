#!/usr/bin/env bash
# Runs game scripts with two builds of the Linux program, a reference
# (x86_64) and the program under test (aarch64, started through qemu-user),
# and checks that both produce the same bytes: exit status, standard output,
# standard error and every file the game writes to its volatile folder (raw
# images, PNG files, model files).
#
#   compare_outputs.sh WORK_DIR REFERENCE PROGRAM QEMU GAME.lua...
#
# Each run gets an application directory of its own, laid out as the tests'
# harness lays it out (tests/harness/app_dir.hpp): the program in bin/, the
# two game libraries, the game as Resources/scripts/visual-novel.lua with the
# helpers of tests/aarch64/games/lib/ beside it, HOME in home/, and a clean
# environment whose PATH starts with the harness's fake probe commands, so
# the bootstrap's machine probes answer alike on both builds. A game must end
# by printing "done" on the reference build, so that a game that stopped
# early cannot pass by producing nothing on both. The program under test runs
# with qemu's system-call log, and a run that started a thread or forked
# fails: both may hang under qemu-user on other machines (tools/test-aarch64.sh),
# so a game must keep to one thread and the bootstrap's popen probes.
set -euo pipefail

if [ "$#" -lt 5 ]; then
  echo "usage: $0 WORK_DIR REFERENCE PROGRAM QEMU GAME.lua..." >&2
  exit 2
fi
work=$1 reference=$2 program=$3 qemu=$4
shift 4
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
fakebin=$source_dir/tests/harness/fakebin
qemu_path=$(command -v "$qemu") || { echo "no $qemu" >&2; exit 1; }

# make_app DIR GAME: an application directory with the game as its script.
make_app() {
  local app=$1 game=$2
  mkdir -p "$app"/{bin,Libraries,Resources/scripts,Resources/volatile,Resources/package/ui,Resources/package/audio,home,probes}
  printf -- '-- game library\n' > "$app/Libraries/anglish"
  printf -- '-- game library\n' > "$app/Libraries/gender"
  cp "$game" "$app/Resources/scripts/visual-novel.lua"
  cp -r "$source_dir/tests/aarch64/games/lib" "$app/Resources/scripts/lib"
  : > "$app/probes/calls.log"
  # What an aarch64 Linux machine answers; the other probes fail alike.
  printf 'Linux' > "$app/probes/answer-uname_-s"
  printf 'aarch64' > "$app/probes/answer-uname_-m"
}

# run_app DIR PROGRAM [LAUNCHER...]: runs the program by its absolute path
# inside DIR, its results in DIR/status, DIR/stdout, DIR/stderr.
run_app() {
  local app=$1 binary=$2
  shift 2
  cp "$binary" "$app/bin/corveldusk-linux"
  local status=0
  (cd "$app" && env -i PATH="$fakebin:/usr/local/bin:/usr/bin:/bin" HOME="$app/home" LANG=C.UTF-8 \
      CORVEL_FAKE_PROBES="$app/probes" timeout 900 "$@" "$app/bin/corveldusk-linux" \
      < /dev/null > "$app/stdout" 2> "$app/stderr") || status=$?
  echo "$status" > "$app/status"
}

# compare_game GAME: both runs and their comparison; prints one result line.
compare_game() {
  local game=$1 name
  name=$(basename "$game" .lua)
  local ref=$work/$name/reference target=$work/$name/aarch64
  rm -rf "${work:?}/$name"
  make_app "$ref" "$game"
  make_app "$target" "$game"
  run_app "$ref" "$reference"
  run_app "$target" "$program" "$qemu_path" -d strace -D "$target/syscalls"
  local problems=()
  if [ "$(cat "$ref/status")" != 0 ] || [ "$(tail -n 1 "$ref/stdout")" != done ]; then
    problems+=("the reference run did not finish (status $(cat "$ref/status")): $(tail -c 300 "$ref/stderr")")
  fi
  for part in status stdout stderr; do
    cmp -s "$ref/$part" "$target/$part" || problems+=("$part differs: $(cmp "$ref/$part" "$target/$part" 2>&1 | head -n 1; true)")
  done
  # glibc's fork() is a clone without CLONE_VM; popen's is a CLONE_VM|CLONE_VFORK one.
  grep -q 'clone(.*CLONE_THREAD' "$target/syscalls" && problems+=("the aarch64 run started a thread")
  grep 'clone(' "$target/syscalls" | grep -qv CLONE_VM && problems+=("the aarch64 run forked")
  local listing
  if ! listing=$(diff -r -q "$ref/Resources/volatile" "$target/Resources/volatile" 2>&1); then
    local lines
    mapfile -t lines <<< "$listing"
    problems+=("${#lines[@]} written files differ or are missing, first:" "${lines[@]:0:3}")
  fi
  local files
  files=$(find "$ref/Resources/volatile" -type f | wc -l)
  if [ "${#problems[@]}" -eq 0 ]; then
    echo "PASS $name ($files files, $(wc -c < "$ref/stdout") bytes of output)"
  else
    echo "FAIL $name"
    printf '  %s\n' "${problems[@]}"
  fi
}

mkdir -p "$work"
work=$(cd "$work" && pwd)
pids=()
for game in "$@"; do
  compare_game "$game" > "$work/$(basename "$game" .lua).result" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

passed=0 failed=0
for game in "$@"; do
  result=$work/$(basename "$game" .lua).result
  cat "$result"
  if grep -q '^PASS' "$result"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "aarch64 byte comparisons: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
