#!/usr/bin/env bash
# tools/test.sh on a Mac (it comes here when `uname -s` is Darwin): builds
# the two macOS programs, each in a build folder of its own with warnings as
# errors, corveldusk-macos-arm64 for macOS 11.0 and later and
# corveldusk-macos-x86_64 for macOS 10.13 and later; builds the tests for
# this Mac's own architecture and runs them: every suite that needs no Linux
# program (the script, graphics and text-generator tests, the macOS
# backend's tests on the stand-in of the frameworks where lodepng is
# installed) and the Mac-only checks (tests/macos_app): game scripts run by
# the real program (a window renders a frame read back with getWindow, a
# sound opens and pauses, a PNG file is written and read, text renders, a
# resized font stays itself) and the framework side fed with posted events
# (a Touch Bar panel button held across event pumps, the panel never key,
# keys read from the key monitor); then runs the game scripts again against
# each of the two programs this Mac can run. Needs the Xcode command line
# tools (with the macOS 14 SDK or later), Homebrew and a logged-in session
# (the checks open windows).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(sysctl -n hw.ncpu)
common=(
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DCORVEL_LUA_SOURCE_DIR="$PWD/build/lua-source"
  -DCMAKE_PREFIX_PATH="$(brew --prefix)"
)

program_build() {  # architecture, oldest macOS
  local dir=build/macos-$1
  echo "== corveldusk-macos-$1 (macOS $2 and later) =="
  cmake -S . -B "$dir" "${common[@]}" -DCMAKE_OSX_ARCHITECTURES="$1" -DCMAKE_OSX_DEPLOYMENT_TARGET="$2" \
    -DBUILD_TESTING=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON > /dev/null
  cmake --build "$dir" -j "$jobs" --target "corveldusk-macos-$1"
}
program_build arm64 11.0
program_build x86_64 10.13

# The tests, for this Mac's architecture; their harness uses std::filesystem,
# which x86_64 has from macOS 10.15 on.
native=$(uname -m)
case "$native" in
  arm64) test_target=11.0 ;;
  x86_64) test_target=10.15 ;;
  *) echo "test-macos.sh: unknown architecture $native" >&2; exit 1 ;;
esac
test_dir=build/macos-test
echo "== tests on $native =="
cmake -S . -B "$test_dir" "${common[@]}" -DCMAKE_OSX_ARCHITECTURES="$native" \
  -DCMAKE_OSX_DEPLOYMENT_TARGET="$test_target" > /dev/null
cmake --build "$test_dir" -j "$jobs"
ctest --test-dir "$test_dir" -j "$jobs" --output-on-failure --timeout 900
if [ ! -e "$test_dir/host/corveldusk-macos-standin" ]; then
  echo "test-macos.sh: lodepng is not installed, so the tests on the stand-in of the frameworks did not run" >&2
fi

# The Mac-only checks against each shipped program this Mac can run: its
# own architecture, and x86_64 on an arm64 Mac with Rosetta.
for arch in arm64 x86_64; do
  program=$PWD/build/macos-$arch/host/corveldusk-macos-$arch
  if [ "$arch" = "$native" ] || { [ "$arch" = x86_64 ] && arch -x86_64 /usr/bin/true 2> /dev/null; }; then
    echo "== Mac-only checks of corveldusk-macos-$arch =="
    CORVEL_MACOS_PROGRAM=$program ctest --test-dir "$test_dir" -R '^MacProgram\.' --output-on-failure --timeout 300
  else
    echo "== corveldusk-macos-$arch is built; this Mac cannot run it =="
  fi
done
