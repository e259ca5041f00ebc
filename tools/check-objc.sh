#!/usr/bin/env bash
# Compile check of the macOS backend's Objective-C++ on Linux: every file
# that uses only the AppKit and Foundation classes Debian's GNUstep also has
# is compiled with clang against GNUstep's headers (syntax and types only:
# nothing links, and ARC is not checked, since GNUstep on Debian has no
# runtime for it). The other files are Mac-only (Metal, MetalKit,
# AVFoundation, CoreText, ImageIO, CoreGraphics, Carbon, sysctl, event
# monitors, the Touch Bar, dispatch, layers and layout anchors) and compile
# only on a Mac. Every .mm and .h of platform/macos must be in one of the
# two lists, so a new file cannot escape the check unnoticed. Any error or
# warning in a checked file fails the check.
set -euo pipefail
cd "$(dirname "$0")/.."

checked=(
  platform/macos/mac_app.mm
  platform/macos/MetalWindow.mm
)
mac_only=(
  platform/macos/MetalWindow+Mac.mm
  platform/macos/MetalImageView.h
  platform/macos/MetalImageView.mm
  platform/macos/AudioPlayer.mm
  platform/macos/mac_text.mm
  platform/macos/mac_image_files.mm
  platform/macos/mac_system.mm
  platform/macos/mac_quartz.h
)
# Headers the checked files include, checked with them.
checked_headers=(
  platform/macos/mac_objc.h
  platform/macos/MetalWindow.h
)

status=0
for f in platform/macos/*.mm platform/macos/*.h; do
  listed=no
  for g in "${checked[@]}" "${mac_only[@]}" "${checked_headers[@]}"; do
    [ "$f" = "$g" ] && listed=yes
  done
  if [ "$listed" = no ]; then
    echo "check-objc: $f is in neither list of $0 (checked against GNUstep, or Mac-only)" >&2
    status=1
  fi
done
for f in "${mac_only[@]}"; do
  [ -e "$f" ] || { echo "check-objc: $f is listed but missing" >&2; status=1; }
done

# GNUstep's own flags, less the dependency files; its header folders as
# system folders, so only our code is held to the warnings.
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
  -fobjc-runtime=gnustep-2.0 -fobjc-weak -fsyntax-only
  -Wall -Wextra -Wno-unused-parameter -Werror
  # Written for ARC, which this check cannot turn on: the bridge casts only
  # warn without it, and dealloc must not call [super dealloc] under it.
  -Wno-arc-bridge-casts-disallowed-in-nonarc -Wno-objc-missing-super-calls
  -Itools/objc-check -idirafter "$(gcc -print-file-name=include)"
  "${gnustep_flags[@]}"
  -include tools/objc-check/appkit_names.h
  -I. $(pkg-config --cflags lua5.4-c++)
)
for f in "${checked[@]}"; do
  if clang++ "${flags[@]}" "$f"; then
    echo "check-objc: $f compiles against GNUstep"
  else
    echo "check-objc: $f does not compile against GNUstep" >&2
    status=1
  fi
done
exit "$status"
