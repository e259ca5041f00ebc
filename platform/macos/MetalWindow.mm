// MetalWindow.mm: the window, its delegate, the substitute panel and the
// buttons, and the operations of mac_frameworks.hpp on them. AppKit and
// Foundation only, as GNUstep also has them; the rest of the class is in
// MetalWindow+Mac.mm.
#import "platform/macos/MetalWindow.h"

#include <string>

#include "platform/macos/mac_objc.h"
#include "platform/macos/metal_window.hpp"

namespace {

MetalWindow* object_of(MetalWindowObject* handle) { return borrowed_object<MetalWindow>(handle); }

constexpr NSInteger kButtons = kTouchBarButtonCount;

}  // namespace

// A panel button that takes its clicks without NSButton's tracking loop.
// NSButton's mouseDown: runs the control's own event loop until the mouse
// goes up, inside -[NSApplication sendEvent:]: Metal.forceUpdate would not
// return while a button is held (the game stops), and the press and the
// release would come in one pump, so the script would never see the button
// held. Here the press and the release each send the action at once, with
// their event as the application's current event; AppKit sends the
// mouse-up to the view that took the mouse-down, wherever it happens.
@interface TouchBarPanelButton : NSButton
@end

@implementation TouchBarPanelButton

- (void)mouseDown:(NSEvent*)event {
    [self highlight:YES];
    [self sendAction:[self action] to:[self target]];
}

- (void)mouseUp:(NSEvent*)event {
    [self highlight:NO];
    [self sendAction:[self action] to:[self target]];
}

// The panel is never key, so every click is a first click.
- (BOOL)acceptsFirstMouse:(NSEvent*)event {
    return YES;
}

@end

// The panel never takes key status: were it key, the game's window would
// get no mouse-moved events until clicked again.
@interface TouchBarPanel : NSPanel
@end

@implementation TouchBarPanel

- (BOOL)canBecomeKeyWindow {
    return NO;
}

- (BOOL)canBecomeMainWindow {
    return NO;
}

@end

@implementation MetalWindow

@synthesize eventMonitor = _eventMonitor;
@synthesize window = _window;
@synthesize metalView = _metalView;
@synthesize windowId = _windowId;

- (instancetype)initWithTitle:(NSString*)title
                        width:(int)width
                       height:(int)height
                     windowId:(uint64_t)windowId
                     vertices:(const float*)vertices {
    self = [super init];
    if (self == nil) return nil;
    // Size, mouse, close request and Touch Bar state start in the record.
    _windowId = windowId;
    _touchBarButtons = [NSMutableArray arrayWithCapacity:kButtons];
    _touchBarItems = [NSMutableDictionary dictionaryWithCapacity:kButtons];

    NSRect content = NSMakeRect(0, 0, width, height);
    _window = [[NSWindow alloc] initWithContentRect:content
                                          styleMask:NSWindowStyleMaskTitled | NSWindowStyleMaskClosable
                                            backing:NSBackingStoreBuffered
                                              defer:NO];
    // Owned by this object: AppKit must not release it again when it closes.
    [_window setReleasedWhenClosed:NO];
    [_window setTitle:title];
    [_window setDelegate:self];
    [self keepWindowOutOfFullScreen];
    [_window setLevel:NSNormalWindowLevel];
    // The window keeps its size: the letterbox is fixed per frame size.
    [_window setContentMinSize:content.size];
    [_window setContentMaxSize:content.size];
    [_window setAcceptsMouseMovedEvents:YES];

    if (![self attachMetalViewWithFrame:content vertices:vertices]) {
        [_window setDelegate:nil];
        _window = nil;
        return nil;
    }
    [_window center];
    [_window makeKeyAndOrderFront:nil];
    mac_app_activate();
    [self installEventMonitors];
    return self;
}

- (void)openTouchBarWindow:(const MacPanelLayout&)layout {
    NSRect content = NSMakeRect(0, 0, layout.width, layout.height);
    NSPanel* panel = [[TouchBarPanel alloc] initWithContentRect:content
                                                styleMask:NSWindowStyleMaskTitled | NSWindowStyleMaskUtilityWindow
                                                  backing:NSBackingStoreBuffered
                                                    defer:NO];
    [panel setReleasedWhenClosed:NO];
    [panel setTitle:[NSString stringWithUTF8String:layout.title]];
    [panel setDelegate:self];
    [panel setFloatingPanel:YES];
    [panel setHidesOnDeactivate:NO];
    [panel setLevel:NSFloatingWindowLevel];
    [self keepTouchBarWindowInPlace:panel];
    [panel setExcludedFromWindowsMenu:YES];
    [panel setContentMinSize:content.size];
    [panel setContentMaxSize:content.size];
    [[panel standardWindowButton:NSWindowCloseButton] setHidden:YES];
    [[panel standardWindowButton:NSWindowMiniaturizeButton] setHidden:YES];
    [[panel standardWindowButton:NSWindowZoomButton] setHidden:YES];

    NSView* contentView = [panel contentView];
    [_touchBarButtons removeAllObjects];
    for (NSInteger i = 0; i < kButtons; ++i) {
        const MacRect& frame = layout.buttons[i];
        NSButton* button =
            [[TouchBarPanelButton alloc] initWithFrame:NSMakeRect(frame.x, frame.y, frame.width, frame.height)];
        [button setTitle:@""];
        [button setTarget:self];
        [button setAction:@selector(handleTouchBarButtonAction:)];
        [button setTag:i];
        [button setBordered:NO];
        [button setButtonType:NSButtonTypeMomentaryChange];
        [button setAlignment:NSTextAlignmentCenter];
        [[button cell] setImageScaling:NSImageScaleProportionallyUpOrDown];
        [self styleTouchBarWindowButton:button layout:layout];
        [button sendActionOn:static_cast<NSEventMask>(kButtonActionMask)];
        [contentView addSubview:button];
        [_touchBarButtons addObject:button];
    }
    [self constrainTouchBarWindowButtons:contentView layout:layout];
    _touchBarWindow = panel;
}

- (void)closeTouchBarWindow {
    NSPanel* panel = _touchBarWindow;
    _touchBarWindow = nil;
    [panel setDelegate:nil];
    [panel orderOut:nil];
    [panel close];
    [_touchBarButtons removeAllObjects];
}

- (NSPanel*)touchBarWindow {
    return _touchBarWindow;
}

- (NSButton*)touchBarButtonAtIndex:(NSInteger)index {
    if (index < 0 || index >= static_cast<NSInteger>([_touchBarButtons count])) return nil;
    return [_touchBarButtons objectAtIndex:index];
}

- (void)handleTouchBarButtonAction:(id)sender {
    if (![sender isKindOfClass:[NSButton class]]) return;
    NSEvent* current = [NSApp currentEvent];
    int type = current != nil ? static_cast<int>([current type]) : 0;
    macos_on_touch_bar_action(_windowId, [static_cast<NSButton*>(sender) tag], type);
}

- (BOOL)windowShouldClose:(NSWindow*)sender {
    return macos_on_should_close(_windowId, sender == _touchBarWindow) ? YES : NO;
}

- (void)windowDidMove:(NSNotification*)notification {
    if ([notification object] == _window) macos_on_window_moved(_windowId);
}

- (void)windowDidChangeScreen:(NSNotification*)notification {
    if ([notification object] == _window) macos_on_window_moved(_windowId);
}

- (void)closeWindow {
    [self removeEventMonitors];
    [self detachTouchBar];
    [self stopMetalView];
    [_window setDelegate:nil];
    [_window close];
}

- (void)dealloc {
    // Neither window may call back into this object once it is gone.
    [self removeEventMonitors];
    [_touchBarWindow setDelegate:nil];
    [_window setDelegate:nil];
}

// ---- Accessors of the record's state ----

- (NSArray*)touchBarButtonTitles {
    NSMutableArray* titles = [NSMutableArray arrayWithCapacity:kButtons];
    MacWindow* record = window_named(_windowId);
    for (NSInteger i = 0; i < kButtons; ++i)
        [titles addObject:record != nullptr ? string_from_utf8(record->touchBar.titles[i]) : @""];
    return titles;
}

- (void)setTouchBarButtonTitles:(NSArray*)titles {
    MacWindow* record = window_named(_windowId);
    if (record == nullptr) return;
    for (NSInteger i = 0; i < kButtons; ++i) {
        id title = i < static_cast<NSInteger>([titles count]) ? [titles objectAtIndex:i] : nil;
        const char* text = [title isKindOfClass:[NSString class]] ? [title UTF8String] : nullptr;
        record->touchBar.titles[i] = text != nullptr ? text : "";
    }
}

- (NSArray*)touchBarButtonImages {
    NSMutableArray* images = [NSMutableArray arrayWithCapacity:kButtons];
    MacWindow* record = window_named(_windowId);
    for (NSInteger i = 0; i < kButtons; ++i) {
        SystemImage* image = record != nullptr ? record->touchBar.images[i] : nullptr;
        [images addObject:image != nullptr ? borrowed_object<NSImage>(image) : [NSNull null]];
    }
    return images;
}

- (void)setTouchBarButtonImages:(NSArray*)images {
    MacWindow* record = window_named(_windowId);
    if (record == nullptr) return;
    for (NSInteger i = 0; i < kButtons; ++i) {
        id image = i < static_cast<NSInteger>([images count]) ? [images objectAtIndex:i] : nil;
        SystemImage*& held = record->touchBar.images[i];
        if (held != nullptr) mac_image_release(held);
        held = [image isKindOfClass:[NSImage class]] ? retained_handle<SystemImage>(image) : nullptr;
    }
}

- (BOOL)usesTouchBarEmulatorWindow {
    MacWindow* record = window_named(_windowId);
    return record != nullptr && record->touchBar.usesPanel;
}

- (void)setUsesTouchBarEmulatorWindow:(BOOL)uses {
    if (MacWindow* record = window_named(_windowId)) record->touchBar.usesPanel = uses;
}

- (BOOL)touchBarButtonStateAtIndex:(NSInteger)index {
    MacWindow* record = window_named(_windowId);
    return record != nullptr && touch_bar_pressed(record->touchBar, index);
}

- (void)setTouchBarButtonState:(BOOL)pressed atIndex:(NSInteger)index {
    MacWindow* record = window_named(_windowId);
    if (record != nullptr && index >= 0 && index < kButtons) record->touchBar.pressed[index] = pressed;
}

- (BOOL)shouldClose { return window_field(_windowId, &MacWindow::shouldClose); }
- (void)setShouldClose:(BOOL)shouldClose { set_window_field(_windowId, &MacWindow::shouldClose, bool(shouldClose)); }
- (BOOL)mouseButtonLeft { return window_field(_windowId, &MacWindow::mouseButtonLeft); }
- (void)setMouseButtonLeft:(BOOL)down { set_window_field(_windowId, &MacWindow::mouseButtonLeft, bool(down)); }
- (BOOL)mouseButtonRight { return window_field(_windowId, &MacWindow::mouseButtonRight); }
- (void)setMouseButtonRight:(BOOL)down { set_window_field(_windowId, &MacWindow::mouseButtonRight, bool(down)); }
- (BOOL)mouseButtonMiddle { return window_field(_windowId, &MacWindow::mouseButtonMiddle); }
- (void)setMouseButtonMiddle:(BOOL)down { set_window_field(_windowId, &MacWindow::mouseButtonMiddle, bool(down)); }
- (int)width { return window_field(_windowId, &MacWindow::width); }
- (void)setWidth:(int)width { set_window_field(_windowId, &MacWindow::width, int32_t(width)); }
- (int)height { return window_field(_windowId, &MacWindow::height); }
- (void)setHeight:(int)height { set_window_field(_windowId, &MacWindow::height, int32_t(height)); }
- (int)mouseX { return window_field(_windowId, &MacWindow::mouseX); }
- (void)setMouseX:(int)x { set_window_field(_windowId, &MacWindow::mouseX, int32_t(x)); }
- (int)mouseY { return window_field(_windowId, &MacWindow::mouseY); }
- (void)setMouseY:(int)y { set_window_field(_windowId, &MacWindow::mouseY, int32_t(y)); }

@end

// ---- mac_frameworks.hpp: window, panel, buttons, screen ----

MetalWindowObject* mac_window_open(const MacWindowSetup& setup) {
    @autoreleasepool {
        MetalWindow* window = [[MetalWindow alloc] initWithTitle:string_from_utf8(setup.title)
                                                           width:setup.width
                                                          height:setup.height
                                                        windowId:setup.id
                                                        vertices:setup.vertices];
        return window != nil ? retained_handle<MetalWindowObject>(window) : nullptr;
    }
}

void mac_window_close(MetalWindowObject* handle) {
    @autoreleasepool {
        [object_of(handle) closeWindow];
        give_up_handle(handle);
    }
}

void mac_window_set_title(MetalWindowObject* handle, std::string_view title) {
    @autoreleasepool {
        [[object_of(handle) window] setTitle:string_from_utf8(title)];
    }
}

void mac_window_perform_close(MetalWindowObject* handle) {
    @autoreleasepool {
        [[object_of(handle) window] performClose:nil];
    }
}

bool mac_screen_visible_frame(MetalWindowObject* handle, MacRect& frame) {
    @autoreleasepool {
        NSScreen* screen = [[object_of(handle) window] screen];
        if (screen == nil) screen = [NSScreen mainScreen];
        if (screen == nil) return false;
        NSRect visible = [screen visibleFrame];
        frame = {visible.origin.x, visible.origin.y, visible.size.width, visible.size.height};
        return true;
    }
}

void mac_panel_open(MetalWindowObject* handle, const MacPanelLayout& layout) {
    @autoreleasepool {
        [object_of(handle) openTouchBarWindow:layout];
    }
}

double mac_panel_frame_width(MetalWindowObject* handle) {
    @autoreleasepool {
        NSPanel* panel = [object_of(handle) touchBarWindow];
        return panel != nil ? [panel frame].size.width : 0;
    }
}

void mac_panel_move(MetalWindowObject* handle, double x, double y) {
    @autoreleasepool {
        [[object_of(handle) touchBarWindow] setFrameOrigin:NSMakePoint(x, y)];
    }
}

void mac_panel_order_front(MetalWindowObject* handle) {
    @autoreleasepool {
        [[object_of(handle) touchBarWindow] orderFront:nil];
    }
}

void mac_panel_close(MetalWindowObject* handle) {
    @autoreleasepool {
        [object_of(handle) closeTouchBarWindow];
    }
}

void mac_button_show_text(MetalWindowObject* handle, int index, std::string_view text) {
    @autoreleasepool {
        NSButton* button = [object_of(handle) touchBarButtonAtIndex:index];
        [button setTitle:string_from_utf8(text)];
        [button setImage:nil];
        [button setImagePosition:NSNoImage];
    }
}

void mac_button_show_image(MetalWindowObject* handle, int index, SystemImage* image) {
    @autoreleasepool {
        NSButton* button = [object_of(handle) touchBarButtonAtIndex:index];
        [button setTitle:@""];
        [button setImage:image != nullptr ? borrowed_object<NSImage>(image) : nil];
        [button setImagePosition:NSImageOnly];
        [[button cell] setImageScaling:NSImageScaleProportionallyUpOrDown];
    }
}
