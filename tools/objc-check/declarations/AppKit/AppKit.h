// AppKit: GNUstep's, plus the newer AppKit that the macOS backend uses and
// GNUstep 0.29 lacks (event monitors, activation, layers, layout anchors,
// the Touch Bar), with the selectors, types, enum values and nullability of
// Apple's documentation. Where GNUstep has a type under the same name (the
// event type and mask, the modifier flags, the button type and bezel
// style), the newer names are its constants under Apple's names and values.
// Only for tools/check-objc.sh.
#pragma once
#include_next <AppKit/AppKit.h>
#include <CoreGraphics/CoreGraphics.h>
#pragma clang assume_nonnull begin

#define NSButtonTypeMomentaryChange NSMomentaryChangeButton
#define NSBezelStyleRounded NSRoundedBezelStyle

enum : NSEventType {
    NSEventTypeLeftMouseDown = 1,
    NSEventTypeLeftMouseUp = 2,
    NSEventTypeRightMouseDown = 3,
    NSEventTypeRightMouseUp = 4,
    NSEventTypeMouseMoved = 5,
    NSEventTypeLeftMouseDragged = 6,
    NSEventTypeRightMouseDragged = 7,
    NSEventTypeKeyDown = 10,
    NSEventTypeKeyUp = 11,
    NSEventTypeFlagsChanged = 12,
    NSEventTypeOtherMouseDown = 25,
    NSEventTypeOtherMouseUp = 26,
    NSEventTypeOtherMouseDragged = 27,
};
enum : NSEventMask {
    NSEventMaskLeftMouseDown = 1ULL << NSEventTypeLeftMouseDown,
    NSEventMaskLeftMouseUp = 1ULL << NSEventTypeLeftMouseUp,
    NSEventMaskRightMouseDown = 1ULL << NSEventTypeRightMouseDown,
    NSEventMaskRightMouseUp = 1ULL << NSEventTypeRightMouseUp,
    NSEventMaskMouseMoved = 1ULL << NSEventTypeMouseMoved,
    NSEventMaskLeftMouseDragged = 1ULL << NSEventTypeLeftMouseDragged,
    NSEventMaskRightMouseDragged = 1ULL << NSEventTypeRightMouseDragged,
    NSEventMaskKeyDown = 1ULL << NSEventTypeKeyDown,
    NSEventMaskKeyUp = 1ULL << NSEventTypeKeyUp,
    NSEventMaskFlagsChanged = 1ULL << NSEventTypeFlagsChanged,
    NSEventMaskOtherMouseDown = 1ULL << NSEventTypeOtherMouseDown,
    NSEventMaskOtherMouseUp = 1ULL << NSEventTypeOtherMouseUp,
    NSEventMaskOtherMouseDragged = 1ULL << NSEventTypeOtherMouseDragged,
    NSEventMaskAny = NSUIntegerMax,
};
enum : NSEventModifierFlags {
    NSEventModifierFlagCapsLock = 1 << 16,
    NSEventModifierFlagShift = 1 << 17,
    NSEventModifierFlagControl = 1 << 18,
    NSEventModifierFlagOption = 1 << 19,
    NSEventModifierFlagCommand = 1 << 20,
    NSEventModifierFlagFunction = 1 << 23,
};
enum : NSUInteger { NSWindowCollectionBehaviorFullScreenNone = 1 << 9 };

@interface NSEvent (AppKitNewer)
+ (nullable id)addLocalMonitorForEventsMatchingMask:(NSEventMask)mask
                                            handler:(NSEvent* _Nullable (^)(NSEvent* event))block;
+ (void)removeMonitor:(id)eventMonitor;
@end

@interface NSApplication (AppKitNewer)
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy;
- (void)activate __attribute__((availability(macos, introduced = 14.0)));
@end

@class CALayer;
@interface NSView (AppKitNewer)
@property BOOL wantsLayer;
@property (nullable, strong) CALayer* layer;
@property BOOL translatesAutoresizingMaskIntoConstraints;
@property (readonly, strong) NSLayoutXAxisAnchor* leadingAnchor;
@property (readonly, strong) NSLayoutXAxisAnchor* trailingAnchor;
@property (readonly, strong) NSLayoutYAxisAnchor* centerYAnchor;
@property (readonly, strong) NSLayoutDimension* widthAnchor;
@property (readonly, strong) NSLayoutDimension* heightAnchor;
@end

@interface NSFont (AppKitNewer)
+ (NSFont*)systemFontOfSize:(CGFloat)fontSize weight:(NSFontWeight)weight;
@end

@interface NSWindow (AppKitNewer)
@property (getter=isMovable) BOOL movable;
@end

@interface NSButton (AppKitNewer)
+ (instancetype)buttonWithTitle:(NSString*)title target:(nullable id)target action:(nullable SEL)action;
@end

@interface NSImage (AppKitNewer)
- (instancetype)initWithCGImage:(CGImageRef)cgImage size:(NSSize)size;
@end

typedef NSString* NSTouchBarItemIdentifier;
typedef NSString* NSTouchBarCustomizationIdentifier;
// GNUstep declares NSTouchBar, NSTouchBarItem and NSCustomTouchBarItem
// without members: these are their members.
@interface NSTouchBarItem (AppKitNewer)
- (instancetype)initWithIdentifier:(NSTouchBarItemIdentifier)identifier;
@end
@interface NSCustomTouchBarItem (AppKitNewer)
@property (readwrite, strong) __kindof NSView* view;
@end
@protocol NSTouchBarDelegate <NSObject>
@optional
- (nullable NSTouchBarItem*)touchBar:(NSTouchBar*)touchBar makeItemForIdentifier:(NSTouchBarItemIdentifier)identifier;
@end
@interface NSTouchBar (AppKitNewer)
@property (copy, nullable) NSTouchBarCustomizationIdentifier customizationIdentifier;
@property (copy) NSArray<NSTouchBarItemIdentifier>* defaultItemIdentifiers;
@property (nullable, weak) id<NSTouchBarDelegate> delegate;
@end
APPKIT_EXPORT NSTouchBarItemIdentifier const NSTouchBarItemIdentifierFlexibleSpace;
@interface NSResponder (AppKitTouchBar)
@property (strong, readwrite, nullable) NSTouchBar* touchBar;
@end

#pragma clang assume_nonnull end
