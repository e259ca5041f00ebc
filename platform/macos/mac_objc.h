// mac_objc.h: what the Objective-C++ files of the macOS backend share: the
// handles of mac_frameworks.hpp as owned references to Objective-C objects,
// strings from UTF-8 bytes, and the few Mac-only calls that a file checked
// against GNUstep makes through another file (GNUstep lacks them).
//
// Under ARC a handle is made with a retaining bridge cast (what
// CFBridgingRetain does) and given up with a transferring one (what
// CFBridgingRelease does); the casts are written out because GNUstep's
// Foundation has neither function, and these files are compile-checked
// against it.
#pragma once

#import <Foundation/Foundation.h>

#include <string_view>

// A new owned handle of type Handle for the object.
template <class Handle>
inline Handle* retained_handle(id object) {
    return (__bridge_retained Handle*)object;
}

// The object behind a handle, borrowed: the handle keeps owning it.
template <class Object, class Handle>
inline Object* borrowed_object(Handle* handle) {
    return (__bridge Object*)handle;
}

// Gives the handle's reference up; the object goes when it was the last.
template <class Handle>
inline void give_up_handle(Handle* handle) {
    id object = (__bridge_transfer id)handle;
    (void)object;  // released here, at the end of its scope
}

// The text as a string; the empty string when it is not valid UTF-8.
inline NSString* string_from_utf8(std::string_view text) {
    NSString* string = [[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding];
    return string != nil ? string : @"";
}

// [NSApp setActivationPolicy:NSApplicationActivationPolicyRegular], for
// mac_app_setup (MetalWindow+Mac.mm).
void mac_app_make_regular();
