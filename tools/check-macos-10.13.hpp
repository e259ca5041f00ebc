// check-macos-10.13.hpp: the parts of the C++ library that
// corveldusk-macos-x86_64, which runs on macOS 10.13, must not use, made
// errors for tools/check-macos-10.13.sh and tools/check-objc.sh (forced in
// with -include, over LLVM's libc++, the C++ library of macOS).
//
// libc++ marks each part that lives in its shared library with the first
// macOS whose libc++.dylib has it; Apple's compiler then refuses a use of it
// in a program for an older macOS. Debian's libc++ leaves those marks empty.
// Here they are filled in again, as "unavailable", for everything newer
// than 10.13:
//   - std::visit, std::get of a variant, optional::value, any_cast: they
//     throw bad_variant_access, bad_optional_access, bad_any_cast (10.14);
//   - atomic wait and notify, latch, barrier, the semaphores (11.0);
//   - floating-point to_chars (13.3);
//   - std::filesystem (10.15): the library is left out altogether, so
//     <filesystem> does not compile and nothing else declares it.
// The exception classes themselves are left as libc++ marks them (10.13).
#pragma once

#define _LIBCPP_HAS_NO_FILESYSTEM_LIBRARY
#include <__availability>

#undef _LIBCPP_AVAILABILITY_THROW_BAD_OPTIONAL_ACCESS
#undef _LIBCPP_AVAILABILITY_THROW_BAD_VARIANT_ACCESS
#undef _LIBCPP_AVAILABILITY_THROW_BAD_ANY_CAST
#undef _LIBCPP_AVAILABILITY_SYNC
#undef _LIBCPP_AVAILABILITY_TO_CHARS_FLOATING_POINT

#define _LIBCPP_AVAILABILITY_THROW_BAD_OPTIONAL_ACCESS __attribute__((unavailable("introduced in macOS 10.14")))
#define _LIBCPP_AVAILABILITY_THROW_BAD_VARIANT_ACCESS __attribute__((unavailable("introduced in macOS 10.14")))
#define _LIBCPP_AVAILABILITY_THROW_BAD_ANY_CAST __attribute__((unavailable("introduced in macOS 10.14")))
#define _LIBCPP_AVAILABILITY_SYNC __attribute__((unavailable("introduced in macOS 11.0")))
#define _LIBCPP_AVAILABILITY_TO_CHARS_FLOATING_POINT __attribute__((unavailable("introduced in macOS 13.3")))
