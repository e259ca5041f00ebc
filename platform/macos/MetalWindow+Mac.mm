// MetalWindow+Mac.mm: the Mac-only half of MetalWindow: its Metal view, the
// two local event monitors and the observer of the application's
// deactivation, the Touch Bar strip (NSTouchBarDelegate), the
// 16 ms tap timer, and the window and panel settings of newer AppKit
// (collection behaviours, a fixed panel, the buttons' font weight, layer
// and layout constraints). It also ties the engine's event numbers to
// AppKit's.
#import "platform/macos/MetalWindow.h"

#import <Metal/Metal.h>
#import <QuartzCore/QuartzCore.h>

#include "platform/macos/MetalImageView.h"
#include "platform/macos/mac_objc.h"
#include "platform/macos/metal_window.hpp"

static_assert(static_cast<int>(kEventLeftMouseDown) == static_cast<int>(NSEventTypeLeftMouseDown));
static_assert(static_cast<int>(kEventLeftMouseUp) == static_cast<int>(NSEventTypeLeftMouseUp));
static_assert(static_cast<int>(kEventRightMouseDown) == static_cast<int>(NSEventTypeRightMouseDown));
static_assert(static_cast<int>(kEventRightMouseUp) == static_cast<int>(NSEventTypeRightMouseUp));
static_assert(static_cast<int>(kEventMouseMoved) == static_cast<int>(NSEventTypeMouseMoved));
static_assert(static_cast<int>(kEventLeftMouseDragged) == static_cast<int>(NSEventTypeLeftMouseDragged));
static_assert(static_cast<int>(kEventRightMouseDragged) == static_cast<int>(NSEventTypeRightMouseDragged));
static_assert(static_cast<int>(kEventKeyDown) == static_cast<int>(NSEventTypeKeyDown));
static_assert(static_cast<int>(kEventKeyUp) == static_cast<int>(NSEventTypeKeyUp));
static_assert(static_cast<int>(kEventFlagsChanged) == static_cast<int>(NSEventTypeFlagsChanged));
static_assert(static_cast<int>(kEventOtherMouseDown) == static_cast<int>(NSEventTypeOtherMouseDown));
static_assert(static_cast<int>(kEventOtherMouseUp) == static_cast<int>(NSEventTypeOtherMouseUp));
static_assert(static_cast<int>(kEventOtherMouseDragged) == static_cast<int>(NSEventTypeOtherMouseDragged));
static_assert(kKeyMonitorMask == (NSEventMaskKeyDown | NSEventMaskKeyUp | NSEventMaskFlagsChanged));
static_assert(uint64_t{kModifierShift} == uint64_t{NSEventModifierFlagShift});
static_assert(uint64_t{kModifierControl} == uint64_t{NSEventModifierFlagControl});
static_assert(uint64_t{kModifierOption} == uint64_t{NSEventModifierFlagOption});
static_assert(uint64_t{kModifierCommand} == uint64_t{NSEventModifierFlagCommand});
static_assert(uint64_t{kModifierFunction} == uint64_t{NSEventModifierFlagFunction});
static_assert(kMouseMonitorMask ==
              (NSEventMaskLeftMouseDown | NSEventMaskLeftMouseUp | NSEventMaskRightMouseDown |
               NSEventMaskRightMouseUp | NSEventMaskMouseMoved | NSEventMaskLeftMouseDragged |
               NSEventMaskRightMouseDragged | NSEventMaskOtherMouseDown | NSEventMaskOtherMouseUp |
               NSEventMaskOtherMouseDragged));
static_assert(kButtonActionMask == (NSEventMaskLeftMouseDown | NSEventMaskLeftMouseUp));
static_assert(std::string_view(kTouchBarItemFormat) == "corvel.touchbar.%d");
static_assert(std::string_view(kTouchBarCustomizationIdentifier) == "corvel.touchbar");

@interface MetalWindow (TouchBarDelegate) <NSTouchBarDelegate>
@end

@implementation MetalWindow (MacOnly)

- (BOOL)attachMetalViewWithFrame:(NSRect)frame vertices:(const float*)vertices {
    id<MTLDevice> device = MTLCreateSystemDefaultDevice();
    if (device == nil) return NO;
    _metalView = [[MetalImageView alloc] initWithFrame:frame device:device windowId:_windowId vertices:vertices];
    if (_metalView == nil) return NO;
    [_window setContentView:_metalView];
    return YES;
}

- (void)stopMetalView {
    // No more draws of a window that is closed for good.
    [_metalView setPaused:YES];
    [_metalView setDelegate:nil];
}

- (void)keepWindowOutOfFullScreen {
    [_window setCollectionBehavior:NSWindowCollectionBehaviorFullScreenNone];
}

- (void)installEventMonitors {
    __weak MetalWindow* weakSelf = self;
    // The keys held are taken from these events as well as polled: the
    // system's key map shows letters as up without the Input Monitoring
    // permission, the application's own key events need none.
    _eventMonitor = [NSEvent addLocalMonitorForEventsMatchingMask:static_cast<NSEventMask>(kKeyMonitorMask)
                                                          handler:^NSEvent*(NSEvent* event) {
        MetalWindow* strongSelf = weakSelf;
        NSEventType type = [event type];
        if (strongSelf != nil)
            macos_on_key(strongSelf->_windowId, static_cast<int>(type), [event keyCode], [event modifierFlags]);
        // No key-down reaches the window or the menus.
        return type == NSEventTypeKeyDown ? nil : event;
    }];
    _mouseEventMonitor = [NSEvent addLocalMonitorForEventsMatchingMask:static_cast<NSEventMask>(kMouseMonitorMask)
                                                               handler:^NSEvent*(NSEvent* event) {
        MetalWindow* strongSelf = weakSelf;
        if (strongSelf == nil || [event window] != strongSelf->_window) return event;
        NSPoint at = [event locationInWindow];
        double contentHeight = [[strongSelf->_window contentView] frame].size.height;
        macos_on_mouse(strongSelf->_windowId, static_cast<int>([event type]), [event buttonNumber], at.x, at.y,
                       contentHeight);
        return event;
    }];
    // Keys still held when the application stops being active are let go
    // elsewhere: their key-ups do not come here.
    [[NSNotificationCenter defaultCenter] addObserver:self
                                             selector:@selector(applicationDidResignActive:)
                                                 name:NSApplicationDidResignActiveNotification
                                               object:NSApp];
}

- (void)applicationDidResignActive:(NSNotification*)notification {
    macos_on_app_deactivated(_windowId);
}

- (void)removeEventMonitors {
    if (_eventMonitor != nil) [NSEvent removeMonitor:_eventMonitor];
    if (_mouseEventMonitor != nil) [NSEvent removeMonitor:_mouseEventMonitor];
    _eventMonitor = nil;
    _mouseEventMonitor = nil;
    [[NSNotificationCenter defaultCenter] removeObserver:self name:NSApplicationDidResignActiveNotification object:nil];
}

- (void)attachTouchBar {
    NSTouchBar* bar = [[NSTouchBar alloc] init];
    [bar setDelegate:self];
    NSMutableArray* identifiers = [NSMutableArray arrayWithObject:NSTouchBarItemIdentifierFlexibleSpace];
    for (int i = 1; i <= kTouchBarButtonCount; ++i) {
        NSString* identifier = [NSString stringWithFormat:@"corvel.touchbar.%d", i];
        NSCustomTouchBarItem* item = [[NSCustomTouchBarItem alloc] initWithIdentifier:identifier];
        NSButton* button = [NSButton buttonWithTitle:@"" target:self action:@selector(handleTouchBarButtonAction:)];
        [button setTag:i - 1];
        [button setBezelStyle:NSBezelStyleRounded];
        [button setButtonType:NSButtonTypeMomentaryChange];
        [button sendActionOn:static_cast<NSEventMask>(kButtonActionMask)];
        [item setView:button];
        [_touchBarButtons addObject:button];
        [_touchBarItems setObject:item forKey:identifier];
        [identifiers addObject:identifier];
    }
    [identifiers addObject:NSTouchBarItemIdentifierFlexibleSpace];
    [bar setDefaultItemIdentifiers:identifiers];
    if ([bar respondsToSelector:@selector(setCustomizationIdentifier:)])
        [bar setCustomizationIdentifier:@"corvel.touchbar"];
    [_window setTouchBar:bar];
}

- (void)detachTouchBar {
    if ([_touchBarItems count] == 0) return;
    [_window setTouchBar:nil];
    [_touchBarItems removeAllObjects];
    [_touchBarButtons removeAllObjects];
}

- (void)keepTouchBarWindowInPlace:(NSPanel*)panel {
    [panel setCollectionBehavior:NSWindowCollectionBehaviorFullScreenAuxiliary];
    [panel setMovable:NO];
}

- (void)styleTouchBarWindowButton:(NSButton*)button layout:(const MacPanelLayout&)layout {
    [button setFont:[NSFont systemFontOfSize:layout.fontSize weight:NSFontWeightMedium]];
    [button setTranslatesAutoresizingMaskIntoConstraints:NO];
    [button setWantsLayer:YES];
    CALayer* layer = [button layer];
    [layer setBackgroundColor:[[NSColor colorWithWhite:layout.backgroundWhite alpha:1] CGColor]];
    [layer setBorderColor:[[NSColor colorWithWhite:layout.borderWhite alpha:1] CGColor]];
    [layer setBorderWidth:layout.borderWidth];
    [layer setCornerRadius:layout.cornerRadius];
    [layer setMasksToBounds:YES];
}

- (void)constrainTouchBarWindowButtons:(NSView*)content layout:(const MacPanelLayout&)layout {
    NSMutableArray* constraints = [NSMutableArray array];
    NSButton* previous = nil;
    for (NSButton* button in _touchBarButtons) {
        [constraints addObject:[[button centerYAnchor] constraintEqualToAnchor:[content centerYAnchor]]];
        [constraints addObject:[[button heightAnchor] constraintEqualToConstant:layout.buttonHeight]];
        [constraints addObject:[[button widthAnchor] constraintEqualToConstant:layout.buttonWidth]];
        if (previous == nil)
            [constraints addObject:[[button leadingAnchor] constraintEqualToAnchor:[content leadingAnchor]
                                                                          constant:layout.leadingInset]];
        else
            [constraints addObject:[[button leadingAnchor] constraintEqualToAnchor:[previous trailingAnchor]
                                                                          constant:layout.buttonGap]];
        previous = button;
    }
    if (previous != nil)
        [constraints addObject:[[previous trailingAnchor] constraintEqualToAnchor:[content trailingAnchor]
                                                                          constant:-layout.trailingInset]];
    [NSLayoutConstraint activateConstraints:constraints];
}

@end

@implementation MetalWindow (TouchBarDelegate)

- (NSTouchBarItem*)touchBar:(NSTouchBar*)touchBar makeItemForIdentifier:(NSTouchBarItemIdentifier)identifier {
    return [_touchBarItems objectForKey:identifier];
}

@end

void mac_touch_bar_attach(MetalWindowObject* handle) {
    @autoreleasepool {
        [borrowed_object<MetalWindow>(handle) attachTouchBar];
    }
}

void mac_schedule_tap_end(uint64_t windowId, int index, int milliseconds) {
    MacWindow* record = window_named(windowId);
    if (record == nullptr) return;
    // The block holds the MetalWindow; the engine finds the record by id, so
    // a tap that ends after its window closed changes nothing.
    MetalWindow* holder = borrowed_object<MetalWindow>(record->object);
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(milliseconds) * static_cast<int64_t>(NSEC_PER_MSEC)),
                   dispatch_get_main_queue(), ^{
        (void)holder;
        macos_on_touch_bar_tap_ended(windowId, index);
    });
}
