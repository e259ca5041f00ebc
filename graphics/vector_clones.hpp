// vector_clones.hpp: CORVEL_VECTOR_CLONES, put before a function of vector
// code. On x86-64 Linux it builds a second copy of the function for AVX2,
// picked at load time; the plain copy serves every other processor, and
// both give the same bytes. It is empty where the picking cannot work:
// under ThreadSanitizer, which cannot run the picking code (it runs before
// the sanitizer is set up), and with clang before 16, which gives the picked
// function another name than the one its callers in other files ask for.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define CORVEL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVEL_THREAD_SANITIZER 1
#endif
#endif
#if defined(__clang__) && __clang_major__ < 16
#define CORVEL_CLONES_UNLINKABLE 1
#endif
#if defined(__x86_64__) && defined(__linux__) && !defined(CORVEL_THREAD_SANITIZER) && \
    !defined(CORVEL_CLONES_UNLINKABLE) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define CORVEL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef CORVEL_VECTOR_CLONES
#define CORVEL_VECTOR_CLONES
#endif
