// MetalWindow.h: the current window's system objects: its NSWindow and Metal
// view, the two local event monitors, and the Touch Bar strip's or the
// substitute panel's buttons.
//
// The state the engine keeps about the window (its size, the close request,
// the mouse, the Touch Bar titles, images and pressed states, and whether
// the panel stands in for a Touch Bar) lives once, in the C++ record
// MacWindow (metal_window.hpp), which decides everything. Here those are
// properties whose accessors read and write that record, found by
// windowId, declared in the order of the instance variables they stand for;
// the instance variables hold the system objects only. windowId is ours.
//
// The class is written in two files: MetalWindow.mm uses only the AppKit and
// Foundation that GNUstep also has; MetalWindow+Mac.mm holds the Metal view, the event monitors, the Touch
// Bar strip, dispatch timers and the calls of newer AppKit (the category
// below), and adopts NSTouchBarDelegate.
#pragma once

#import <AppKit/AppKit.h>

#include <cstdint>

#include "platform/macos/mac_frameworks.hpp"

@class MetalImageView;

@interface MetalWindow : NSObject <NSWindowDelegate> {
    id _eventMonitor;
    id _mouseEventMonitor;
    NSMutableArray* _touchBarButtons;     // NSButton, index order: the strip's, or the panel's once made
    NSPanel* _touchBarWindow;             // the panel, or nil
    NSMutableDictionary* _touchBarItems;  // identifier -> NSCustomTouchBarItem (strip)
    NSWindow* _window;
    MetalImageView* _metalView;
    uint64_t _windowId;
}

// Record-backed (see above). The titles: four strings; the images: four
// NSImage or NSNull entries.
@property(nonatomic, strong) id eventMonitor;
@property(nonatomic, copy) NSArray* touchBarButtonTitles;
@property(nonatomic, copy) NSArray* touchBarButtonImages;
@property(nonatomic) BOOL usesTouchBarEmulatorWindow;
@property(nonatomic) BOOL shouldClose;
@property(nonatomic) BOOL mouseButtonLeft;
@property(nonatomic) BOOL mouseButtonRight;
@property(nonatomic) BOOL mouseButtonMiddle;
@property(nonatomic) int width;
@property(nonatomic) int height;
@property(nonatomic) int mouseX;
@property(nonatomic) int mouseY;
@property(nonatomic, strong) NSWindow* window;
@property(nonatomic, strong) MetalImageView* metalView;
@property(nonatomic, readonly) uint64_t windowId;

// The window of width x height points with its Metal view and monitors; nil
// when there is no Metal device. The view starts with the given vertices.
- (instancetype)initWithTitle:(NSString*)title
                        width:(int)width
                       height:(int)height
                     windowId:(uint64_t)windowId
                     vertices:(const float*)vertices;

// The panel and its four buttons, laid out as given; the engine fills,
// places and shows it.
- (void)openTouchBarWindow:(const MacPanelLayout&)layout;
- (void)closeTouchBarWindow;
- (NSPanel*)touchBarWindow;  // the panel, or nil
- (NSButton*)touchBarButtonAtIndex:(NSInteger)index;  // nil when there is none
- (void)handleTouchBarButtonAction:(id)sender;

// The pressed state of button index (0 to 3) in the record; NO otherwise.
- (BOOL)touchBarButtonStateAtIndex:(NSInteger)index;
- (void)setTouchBarButtonState:(BOOL)pressed atIndex:(NSInteger)index;

// Closes the window for good: the monitors go, the view stops drawing.
- (void)closeWindow;
@end

// The Mac-only half (MetalWindow+Mac.mm).
@interface MetalWindow (MacOnly)
// The MetalImageView on the system default device as the content view;
// NO without a device.
- (BOOL)attachMetalViewWithFrame:(NSRect)frame vertices:(const float*)vertices;
- (void)stopMetalView;
// collectionBehavior NSWindowCollectionBehaviorFullScreenNone.
- (void)keepWindowOutOfFullScreen;
- (void)installEventMonitors;
- (void)removeEventMonitors;
- (void)attachTouchBar;
- (void)detachTouchBar;
// collectionBehavior NSWindowCollectionBehaviorFullScreenAuxiliary; not movable.
- (void)keepTouchBarWindowInPlace:(NSPanel*)panel;
// The font, the layer's colours and shape, and layout by constraints.
- (void)styleTouchBarWindowButton:(NSButton*)button layout:(const MacPanelLayout&)layout;
- (void)constrainTouchBarWindowButtons:(NSView*)content layout:(const MacPanelLayout&)layout;
@end
