// mac_objc.h: what the Objective-C++ files of the macOS backend share: the
// handles of mac_frameworks.hpp as owned references to Objective-C objects,
// strings from UTF-8 bytes, and the activation of the application.
//
// Under ARC a handle is made with a retaining bridge cast (what
// CFBridgingRetain does) and given up with a transferring one (what
// CFBridgingRelease does); the casts are written out because GNUstep's
// Foundation, against which these files are compile-checked on Linux, has
// neither function.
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

// Makes the application the active one, so that its window takes the keys
// (Escape, the key monitors) and the Touch Bar: [NSApp activate] from macOS
// 14, which no longer honours activateIgnoringOtherApps: (a program started
// from a terminal would open without focus), the older call before it
// (mac_app.mm).
void mac_app_activate();
