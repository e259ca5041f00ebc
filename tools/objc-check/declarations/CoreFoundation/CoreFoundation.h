// CoreFoundation as the macOS backend uses it: its types, the allocator, the
// dictionary call-backs and the calls, with the types, constness and
// nullability of Apple's documentation. Only for tools/check-objc.sh.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#ifdef __cplusplus
extern "C" {
#endif
#pragma clang assume_nonnull begin

typedef unsigned char UInt8;
typedef unsigned int UInt32;
typedef unsigned char Boolean;
typedef long CFIndex;
typedef unsigned long CFHashCode;
typedef const void* CFTypeRef;
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFString* CFStringRef;
typedef const struct __CFURL* CFURLRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef const struct __CFAttributedString* CFAttributedStringRef;

typedef UInt32 CFStringEncoding;
// CF_ENUM(CFStringEncoding, CFStringBuiltInEncodings), as C++ sees it.
typedef enum CFStringBuiltInEncodings : CFStringEncoding CFStringBuiltInEncodings;
enum CFStringBuiltInEncodings : CFStringEncoding { kCFStringEncodingUTF8 = 0x08000100 };

typedef const void* _Nonnull (*CFDictionaryRetainCallBack)(CFAllocatorRef _Nullable allocator, const void* value);
typedef void (*CFDictionaryReleaseCallBack)(CFAllocatorRef _Nullable allocator, const void* value);
typedef CFStringRef _Nullable (*CFDictionaryCopyDescriptionCallBack)(const void* value);
typedef Boolean (*CFDictionaryEqualCallBack)(const void* value1, const void* value2);
typedef CFHashCode (*CFDictionaryHashCallBack)(const void* value);
typedef struct {
    CFIndex version;
    CFDictionaryRetainCallBack _Nullable retain;
    CFDictionaryReleaseCallBack _Nullable release;
    CFDictionaryCopyDescriptionCallBack _Nullable copyDescription;
    CFDictionaryEqualCallBack _Nullable equal;
    CFDictionaryHashCallBack _Nullable hash;
} CFDictionaryKeyCallBacks;
typedef struct {
    CFIndex version;
    CFDictionaryRetainCallBack _Nullable retain;
    CFDictionaryReleaseCallBack _Nullable release;
    CFDictionaryCopyDescriptionCallBack _Nullable copyDescription;
    CFDictionaryEqualCallBack _Nullable equal;
} CFDictionaryValueCallBacks;

// NULL: the default allocator.
extern const CFAllocatorRef _Nullable kCFAllocatorDefault;
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

void CFRelease(CFTypeRef cf);

CFURLRef _Nullable CFURLCreateFromFileSystemRepresentation(CFAllocatorRef _Nullable allocator, const UInt8* buffer,
                                                           CFIndex bufLen, Boolean isDirectory);
CFStringRef _Nullable CFStringCreateWithBytes(CFAllocatorRef _Nullable alloc, const UInt8* bytes, CFIndex numBytes,
                                              CFStringEncoding encoding, Boolean isExternalRepresentation);
CFAttributedStringRef _Nullable CFAttributedStringCreate(CFAllocatorRef _Nullable alloc, CFStringRef str,
                                                         CFDictionaryRef attributes);
CFDictionaryRef _Nullable CFDictionaryCreate(CFAllocatorRef _Nullable allocator, const void* _Nullable* _Nullable keys,
                                             const void* _Nullable* _Nullable values, CFIndex numValues,
                                             const CFDictionaryKeyCallBacks* _Nullable keyCallBacks,
                                             const CFDictionaryValueCallBacks* _Nullable valueCallBacks);

// CFSTR("text"): a constant string (the compiler's built-in on a Mac).
CFStringRef __CFStringMakeConstantString(const char* cStr);
#define CFSTR(cStr) __CFStringMakeConstantString("" cStr "")

#pragma clang assume_nonnull end
#ifdef __cplusplus
}
#endif
