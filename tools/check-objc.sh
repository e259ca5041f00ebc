#!/usr/bin/env bash
# Compile check of the macOS backend's Objective-C++ on Linux. Every .mm and
# .h of platform/macos/, and the Mac-only tests of tests/macos_app/, is
# compiled with clang, syntax only, under ARC, with warnings as errors
# (-Wall -Wextra -Wmissing-prototypes): against GNUstep's headers for AppKit
# and Foundation, and, for what GNUstep lacks (Metal, MetalKit, QuartzCore,
# AVFoundation, CoreGraphics, CoreText, ImageIO, CoreFoundation, Carbon's
# key state and codes, sysctl, dispatch, the newer AppKit), against
# tools/objc-check/declarations/, which declare exactly the calls the
# backend makes with Apple's selectors, types, constness, enum types and
# values and nullability. So a wrong selector, a wrong type or a dropped
# const fails the check. The backend's files are compiled over libc++ with
# the marks of tools/check-macos-10.13.hpp, so they too use nothing of the
# C++ library newer than macOS 10.13.
#
# Every file must be in one of the lists below (a unit is compiled, a
# header is compiled on its own), so no file escapes the check unnoticed.
# The check first makes sure of itself: a planted wrong selector, wrong type
# and dropped const must each fail it.
#
# ARC against GCC's Objective-C runtime headers (the ones GNUstep uses on
# Debian) needs one cast in objc/runtime.h: a patched copy of those headers
# is made in build/objc-check at each run.
set -euo pipefail
cd "$(dirname "$0")/.."

units=(
  platform/macos/AudioPlayer.mm
  platform/macos/MetalImageView.mm
  platform/macos/MetalWindow+Mac.mm
  platform/macos/MetalWindow.mm
  platform/macos/mac_app.mm
  platform/macos/mac_image_files.mm
  platform/macos/mac_system.mm
  platform/macos/mac_text.mm
)
headers=(
  platform/macos/MetalImageView.h
  platform/macos/MetalWindow.h
  platform/macos/mac_objc.h
  platform/macos/mac_quartz.h
)
# The Mac-only tests: C++ library as the test build's (they run on newer
# macOS than the programs' oldest).
test_units=(
  tests/macos_app/framework_events_test.mm
)

status=0
for f in platform/macos/*.mm platform/macos/*.h tests/macos_app/*.mm; do
  [ -e "$f" ] || continue
  listed=no
  for g in "${units[@]}" "${headers[@]}" "${test_units[@]}"; do
    [ "$f" = "$g" ] && listed=yes
  done
  if [ "$listed" = no ]; then
    echo "check-objc: $f is in none of the lists of $0" >&2
    status=1
  fi
done
for f in "${units[@]}" "${headers[@]}" "${test_units[@]}"; do
  [ -e "$f" ] || { echo "check-objc: $f is listed but missing" >&2; status=1; }
done

# GCC's runtime headers with the cast ARC needs: object_getClass reads the
# class of an object pointer through the runtime's structure.
runtime_copy=build/objc-check
rm -rf "$runtime_copy"
mkdir -p "$runtime_copy"
cp -r "$(gcc -print-file-name=include)/objc" "$runtime_copy/"
sed -i 's|return object->class_pointer;|return ((struct objc_object *)(__bridge void *)object)->class_pointer;|' \
  "$runtime_copy/objc/runtime.h"
if ! grep -q '__bridge void \*)object)->class_pointer' "$runtime_copy/objc/runtime.h"; then
  echo "check-objc: $(gcc -print-file-name=include)/objc/runtime.h has changed: the cast for ARC was not made" >&2
  exit 1
fi

# GNUstep's own flags, less the dependency files and its warnings; its
# header folders as system folders, after the declarations, so only our
# code is held to the warnings.
gnustep_flags=()
for flag in $(gnustep-config --objc-flags); do
  case "$flag" in
    -MMD|-MP|-Wall|-Wno-import|-g|-O2) ;;
    -I/*) gnustep_flags+=(-isystem "${flag#-I}") ;;
    -I*) ;;
    *) gnustep_flags+=("$flag") ;;
  esac
done
flags=(
  -x objective-c++ -std=c++20 -fblocks
  -fobjc-runtime=gnustep-2.0 -fobjc-arc -fsyntax-only
  -Wall -Wextra -Wmissing-prototypes -Werror
  # AppKit brings AssertMacros.h on a Mac (see platform/macos/CMakeLists.txt).
  -D__ASSERT_MACROS_DEFINE_VERSIONS_WITHOUT_UNDERSCORES=0
  -Itools/objc-check
  -isystem tools/objc-check/declarations
  -isystem "$runtime_copy"
  "${gnustep_flags[@]}"
  -I. $(pkg-config --cflags lua5.4-c++)
)
backend_flags=("${flags[@]}" -stdlib=libc++ -include tools/check-macos-10.13.hpp)

# The check of the check: each planted fault must be refused, for the
# reason given.
plant() {  # what, expected diagnostic, source
  local out
  if out=$(printf '%s\n' "$3" | clang++ "${backend_flags[@]}" - 2>&1); then
    echo "check-objc: a planted $1 compiles: the check would not catch it" >&2
    status=1
  elif ! grep -q -- "$2" <<< "$out"; then
    echo "check-objc: a planted $1 fails for another reason than \"$2\":" >&2
    echo "$out" >&2
    status=1
  fi
}
plant "wrong selector" "instance method 'replaceRegion:mipmapLevel:withBytes:bytesPerRows:' not found" '
#import <Metal/Metal.h>
static void upload(id<MTLTexture> texture, const void* rgba) {
    [texture replaceRegion:MTLRegionMake2D(0, 0, 1, 1) mipmapLevel:0 withBytes:rgba bytesPerRows:4];
}'
plant "wrong type" "cannot initialize a parameter of type 'MTLLoadAction'" '
#import <Metal/Metal.h>
static void clear(MTLRenderPassColorAttachmentDescriptor* colour) { [colour setLoadAction:MTLPixelFormatBGRA8Unorm]; }'
plant "dropped const" "casts away qualifiers" '
#import <CoreGraphics/CoreGraphics.h>
struct Handle;
static CGImageRef image_of(Handle* handle) { return static_cast<CGImageRef>(static_cast<const void*>(handle)); }'

check() {  # file, then the flags: a unit is compiled, a header on its own
  local file=$1
  shift
  local target=("$file")
  [[ $file == *.h ]] && target=(-include "$file" /dev/null)
  if clang++ "$@" "${target[@]}"; then
    echo "check-objc: $file compiles"
  else
    echo "check-objc: $file does not compile" >&2
    status=1
  fi
}
for f in "${units[@]}" "${headers[@]}"; do
  [ -e "$f" ] && check "$f" "${backend_flags[@]}"
done
for f in "${test_units[@]}"; do
  [ -e "$f" ] && check "$f" "${flags[@]}"
done
exit "$status"
