#!/usr/bin/env bash
# Checks that the C++ linked into corveldusk-macos-x86_64 (macOS 10.13 and
# later) uses no part of the C++ library that macOS 10.13 lacks: every .cpp
# of the folders that program is built from is compiled, syntax only,
# against libc++ with the marks of tools/check-macos-10.13.hpp, which make
# each such part an error (std::visit, std::get of a variant,
# optional::value, any_cast; atomic wait and notify, latch, barrier,
# semaphores; std::filesystem; floating-point to_chars). The Objective-C++
# files are held to the same marks by tools/check-objc.sh. First the check
# makes sure of itself: a planted std::visit must fail it.
# CHECK_JOBS compiles that many files at once (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."

rule=tools/check-macos-10.13.hpp
# The folders of the program's own C++ (host/bootstrap holds Lua only).
folders=(script lua_common graphics ai platform platform/macos host)
flags=(-x c++ -std=c++20 -stdlib=libc++ -fsyntax-only -Wno-everything -include "$rule"
       -I. $(pkg-config --cflags lua5.4-c++))

planted=$(mktemp --suffix=.cpp)
trap 'rm -f "$planted"' EXIT
cat > "$planted" << 'EOF'
#include <variant>
int planted(std::variant<int, float> v) { return std::visit([](auto x) { return int(x); }, v); }
EOF
if clang++ "${flags[@]}" "$planted" 2> /dev/null; then
  echo "check-macos-10.13: a planted std::visit passes the check: the marks of $rule do not hold" >&2
  exit 1
fi

sources=()
for folder in "${folders[@]}"; do
  for f in "$folder"/*.cpp; do
    [ -e "$f" ] && sources+=("$f")
  done
done
if printf '%s\0' "${sources[@]}" | xargs -0 -n 1 -P "${CHECK_JOBS:-$(nproc)}" clang++ "${flags[@]}"; then
  echo "check-macos-10.13: ${#sources[@]} files use nothing of the C++ library newer than macOS 10.13"
else
  echo "check-macos-10.13: the code above uses a part of the C++ library that macOS 10.13 lacks" >&2
  exit 1
fi
