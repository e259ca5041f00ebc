// mac_app.mm: the application, its event pump, the run loop and the system
// log (AppKit and Foundation only).
#import <AppKit/AppKit.h>

#include "platform/macos/mac_frameworks.hpp"
#include "platform/macos/mac_objc.h"

void mac_app_setup() {
    @autoreleasepool {
        [NSApplication sharedApplication];
        [NSApp setActivationPolicy:NSApplicationActivationPolicyRegular];
        mac_app_activate();
        [NSApp finishLaunching];
    }
}

void mac_app_activate() {
    if (@available(macOS 14.0, *)) {
        [NSApp activate];
    } else {
        [NSApp activateIgnoringOtherApps:YES];
    }
}

void mac_pump_events() {
    // The view's drawing, the event monitors, the window delegate, the
    // Touch Bar actions and the main queue's blocks all run in here.
    @autoreleasepool {
        for (;;) {
            NSEvent* event = [NSApp nextEventMatchingMask:NSEventMaskAny
                                                untilDate:[NSDate distantPast]
                                                   inMode:NSDefaultRunLoopMode
                                                  dequeue:YES];
            if (event == nil) break;
            [NSApp sendEvent:event];
        }
    }
}

bool mac_run_loop_run(double seconds) {
    @autoreleasepool {
        NSDate* limit = [NSDate dateWithTimeIntervalSinceNow:seconds];
        return [[NSRunLoop currentRunLoop] runMode:NSDefaultRunLoopMode beforeDate:limit];
    }
}

void mac_log(const char* text) {
    @autoreleasepool {
        NSLog(@"%s", text);
    }
}
