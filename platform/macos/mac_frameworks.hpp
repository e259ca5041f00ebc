// mac_frameworks.hpp: the framework side of the macOS backend, as a small
// interface of our own.
//
// The plain C++ of this folder (the backend's behaviour and its Lua
// bindings) decides every number, text, order and state; it reaches the
// system only through the mac_* operations below. The Objective-C++ files of
// this folder implement them with AppKit, Foundation, Metal, MetalKit,
// AVFoundation, CoreText, CoreGraphics, ImageIO, Carbon and sysctl; on Linux
// tests/macos_standin/ implements them for the test program. Each comment
// says what the Mac side does, in the frameworks' own terms; an operation
// does that and decides nothing else. The framework side calls back into the
// behaviour through the macos_on_* functions at the end of this header.
//
// Rules for every operation:
//   - Everything runs on the main thread, which is the script thread.
//   - A handle (the opaque types below) is an owned reference to a system
//     object (under ARC: CFBridgingRetain when made, CFBridgingRelease when
//     given up). Each *_open / *_make answers one or null on failure; the
//     matching *_close / *_release gives it up. No operation is given a null
//     handle unless its comment says so.
//   - Texts are UTF-8 bytes with their length; a text that is not valid
//     UTF-8 shows as the empty string. Paths are handed over whole (the
//     behaviour refuses a path holding a NUL byte before it gets here).
//   - No operation throws; failures are answered as the comment says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// ---- Numbers shared with the frameworks --------------------------------
// The Mac side ties each to the framework's own constant with static_assert.

// CGBitmapInfo of the engine's pixel buffers (red, green, blue, alpha in
// memory order): kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big,
// and kCGImageAlphaLast | kCGBitmapByteOrder32Big for straight alpha.
inline constexpr uint32_t kPremultipliedRgbaBitmapInfo = 16385;
inline constexpr uint32_t kStraightRgbaBitmapInfo = 16387;

// kVK_Escape: a key-down of this code asks to close the window.
inline constexpr uint16_t kEscapeKeyCode = 53;

// The NSEventType values the behaviour tells apart (NSEventTypeLeftMouseDown
// and so on); macos_on_key, macos_on_mouse and macos_on_touch_bar_action
// take the event's type as this number.
enum MacEventType : int {
    kEventLeftMouseDown = 1,
    kEventLeftMouseUp = 2,
    kEventRightMouseDown = 3,
    kEventRightMouseUp = 4,
    kEventMouseMoved = 5,
    kEventLeftMouseDragged = 6,
    kEventRightMouseDragged = 7,
    kEventKeyDown = 10,
    kEventKeyUp = 11,
    kEventFlagsChanged = 12,
    kEventOtherMouseDown = 25,
    kEventOtherMouseUp = 26,
    kEventOtherMouseDragged = 27,
};

// NSEventMask values: NSEventMaskFromType(type) is 1 << type.
constexpr uint64_t event_mask(MacEventType type) { return uint64_t{1} << type; }
// The key monitor's mask: NSEventMaskKeyDown | NSEventMaskKeyUp |
// NSEventMaskFlagsChanged.
inline constexpr uint64_t kKeyMonitorMask =
    event_mask(kEventKeyDown) | event_mask(kEventKeyUp) | event_mask(kEventFlagsChanged);
// The mouse monitor's mask: left, right and other down, up and dragged, and
// moved.
inline constexpr uint64_t kMouseMonitorMask =
    event_mask(kEventLeftMouseDown) | event_mask(kEventLeftMouseUp) | event_mask(kEventRightMouseDown) |
    event_mask(kEventRightMouseUp) | event_mask(kEventMouseMoved) | event_mask(kEventLeftMouseDragged) |
    event_mask(kEventRightMouseDragged) | event_mask(kEventOtherMouseDown) | event_mask(kEventOtherMouseUp) |
    event_mask(kEventOtherMouseDragged);
// The NSEventModifierFlags of the modifier keys (NSEventModifierFlagShift
// and so on) that a flags-changed event reports.
enum MacModifierFlag : uint64_t {
    kModifierShift = uint64_t{1} << 17,
    kModifierControl = uint64_t{1} << 18,
    kModifierOption = uint64_t{1} << 19,
    kModifierCommand = uint64_t{1} << 20,
    kModifierFunction = uint64_t{1} << 23,
};

// What a Touch Bar or panel button sends its action on (sendActionOn:).
inline constexpr uint64_t kButtonActionMask = event_mask(kEventLeftMouseDown) | event_mask(kEventLeftMouseUp);

// ---- The system's own texts ---------------------------------------------

// System-log texts. The behaviour logs the two without "%@" through
// mac_log; the Mac side logs the three with "%@" itself, in NSLog's format
// with the NSError (its localizedDescription for the player).
inline constexpr const char* kLogShaderError = "Shader error: %@";
inline constexpr const char* kLogPipelineError = "Pipeline error: %@";
inline constexpr const char* kLogInvalidImage = "Invalid image data";
inline constexpr const char* kLogTextureFailed = "Failed to create texture";
inline constexpr const char* kLogPlayerError = "Error creating player: %@";

// Touch Bar identifiers: the item identifier of button i (1 to 4) is
// kTouchBarItemFormat with i; the strip's customization identifier.
inline constexpr const char* kTouchBarItemFormat = "corvel.touchbar.%d";
inline constexpr const char* kTouchBarCustomizationIdentifier = "corvel.touchbar";

// ---- Records passed across ----------------------------------------------

// A rectangle in screen or view points, origin at the bottom left (AppKit's).
struct MacRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// The colour space a pixel buffer is described in: CGColorSpaceCreateWithName
// (kCGColorSpaceSRGB), or CGColorSpaceCreateDeviceRGB().
enum class MacColourSpace { sRGB, deviceRGB };

// A clear colour (MTLClearColorMake(red, green, blue, alpha)).
struct MacClearColour {
    double red = 0, green = 0, blue = 0, alpha = 1;
};

// The six vertices the view draws: x, y (clip space), u, v (v = 0 at the
// image's top row), 4 floats each, two triangles; 96 bytes.
inline constexpr int kVertexFloats = 24;

// What mac_window_open makes.
struct MacWindowSetup {
    uint64_t id = 0;                  // passed back in every macos_on_* call about this window
    int32_t width = 1, height = 1;    // content size in points, each at least 1
    std::string_view title;           // UTF-8
    const float* vertices = nullptr;  // kVertexFloats floats: the view's first vertex buffer
};

// The floating panel that stands in for a Touch Bar, with its four buttons.
struct MacPanelLayout {
    const char* title = "Touch Bar";
    double width = 0, height = 0;  // content size; also its minimum and maximum
    // Button constraints: each centred vertically, buttonWidth x buttonHeight;
    // the first leadingInset after the content view's leading edge, each next
    // buttonGap after the previous one's trailing edge, the last trailingInset
    // before the content view's trailing edge.
    double buttonWidth = 0, buttonHeight = 0, leadingInset = 0, buttonGap = 0, trailingInset = 0;
    MacRect buttons[4];            // the frames the constraints give, in content-view points
    double fontSize = 0;           // systemFontOfSize:weight:NSFontWeightMedium
    double backgroundWhite = 0, borderWhite = 0, borderWidth = 0, cornerRadius = 0;
};

// A line's typographic bounds (CTLineGetTypographicBounds), in points.
struct MacLineMetrics {
    double width = 0, ascent = 0, descent = 0, leading = 0;
};

// A text colour: red, green, blue, alpha fractions as given (not clamped).
struct MacTextColour {
    double red = 0, green = 0, blue = 0, alpha = 0;
};

// ---- Handles -------------------------------------------------------------

struct MetalWindowObject;  // a MetalWindow: its NSWindow, MetalImageView, monitors, Touch Bar or panel
struct SystemImage;        // an NSImage made from engine pixels (Touch Bar buttons)
struct SystemFont;         // a CTFontRef
struct SystemTextRun;      // the attributes of one renderText call and its CTLines
struct SystemPlayer;       // an AudioPlayer with its AVAudioPlayer
struct SystemImageFile;    // the first CGImage of an image file

// ---- Application and event pump -------------------------------------------

// Once per process (the behaviour calls it once): [NSApplication
// sharedApplication]; setActivationPolicy:NSApplicationActivationPolicyRegular;
// the application activated ([NSApp activate] from macOS 14, which no
// longer honours activateIgnoringOtherApps:YES, the call before it);
// finishLaunching.
void mac_app_setup();

// Inside @autoreleasepool: repeatedly nextEventMatchingMask:NSEventMaskAny
// untilDate:[NSDate distantPast] inMode:NSDefaultRunLoopMode dequeue:YES and
// [NSApp sendEvent:], until no event is left. The view's drawing, the event
// monitors, the window delegate, the Touch Bar actions and the main queue
// run in here and call the macos_on_* functions.
void mac_pump_events();

// [[NSRunLoop currentRunLoop] runMode:NSDefaultRunLoopMode beforeDate:now +
// seconds]; answers its result (false: the run loop had nothing to run).
bool mac_run_loop_run(double seconds);

// NSLog(@"%s", text): the system log.
void mac_log(const char* text);

// dispatch_after(now + milliseconds, the main queue, a block holding the
// MetalWindow that calls macos_on_touch_bar_tap_ended(window, index)).
void mac_schedule_tap_end(uint64_t window, int index, int milliseconds);

// ---- Window and Metal view -------------------------------------------------

// Makes the MetalWindow, or null when it cannot (no Metal device):
//  1. NSWindow initWithContentRect:(0, 0, width, height) styleMask:
//     NSWindowStyleMaskTitled | NSWindowStyleMaskClosable backing:
//     NSBackingStoreBuffered defer:NO; releasedWhenClosed NO; title; delegate
//     the MetalWindow; collectionBehavior
//     NSWindowCollectionBehaviorFullScreenNone; level NSNormalWindowLevel;
//     contentMinSize and contentMaxSize width x height;
//     acceptsMouseMovedEvents YES.
//  2. MTLCreateSystemDefaultDevice(); a MetalImageView initWithFrame:(0, 0,
//     width, height) device: on it (its own delegate; colorPixelFormat
//     MTLPixelFormatBGRA8Unorm; framebufferOnly NO, so its drawables can be
//     read back; clearColor (0, 0, 0, 1); a new command queue; setupPipeline
//     with the embedded shader, logging kLogShaderError or kLogPipelineError
//     on failure; vertexBuffer = newBufferWithBytes: the setup's 96 bytes of vertices
//     options:MTLResourceStorageModeShared; needsDisplay YES) as the content
//     view; center; makeKeyAndOrderFront:; the application activated as in
//     mac_app_setup.
//  3. Two local monitors holding the MetalWindow weakly: kKeyMonitorMask,
//     calling macos_on_key(id, type, keyCode, modifierFlags) and answering
//     nil for every key-down (no key-down reaches the window or the menus),
//     the event for the others; kMouseMonitorMask, calling for events of
//     this window only
//     macos_on_mouse(id, type, buttonNumber, locationInWindow.x,
//     locationInWindow.y, content view height) and answering the event
//     (events of other windows pass untouched). And the MetalWindow observes
//     NSApplicationDidResignActiveNotification of NSApp, calling
//     macos_on_app_deactivated(id): the key-ups of keys still held then go
//     to another application.
// The view's drawInMTKView: calls macos_on_view_draw(id), which calls
// mac_view_render when a redraw is pending (and, for a pending capture,
// mac_view_drawable_size first) from inside it;
// mtkView:drawableSizeWillChange: does nothing. The MetalWindow's
// windowShouldClose: answers macos_on_should_close(id, sender is the
// panel); its windowDidMove: and windowDidChangeScreen: call
// macos_on_window_moved(id) when the notification's object is the window.
// The state MetalWindow, MetalImageView and AudioPlayer have beside their
// system objects (mouse, close request, button titles and states,
// needsRedraw, texture size, the capture, isPlaying, lastStopOffset) is the
// behaviour's: the Objective-C++ keeps none of it, and its accessors of
// those properties read and write the C++ records.
MetalWindowObject* mac_window_open(const MacWindowSetup& setup);

// [window close], removeMonitor: of both monitors and the observer removed,
// and gives the MetalWindow
// up (its dealloc then has nothing left to do). The behaviour has closed
// its panel before.
void mac_window_close(MetalWindowObject* window);

// window.title = the text.
void mac_window_set_title(MetalWindowObject* window, std::string_view title);

// [window performClose:nil]: AppKit asks windowShouldClose: and closes the
// window when it answers YES.
void mac_window_perform_close(MetalWindowObject* window);

// The view's bounds size in points.
MacRect mac_view_bounds(MetalWindowObject* window);

// A texture of MTLPixelFormatRGBA8Unorm, width x height, no mipmaps, usage
// MTLTextureUsageShaderRead, from newTextureWithDescriptor:; on success it
// becomes the view's texture (the old one given up) and the answer is true.
// On failure the view keeps its texture.
bool mac_view_make_texture(MetalWindowObject* window, int32_t width, int32_t height);

// The last drawn frame's command buffer waitUntilCompleted (that frame may
// still sample the texture: the GPU reads it after commit), then
// replaceRegion:MTLRegionMake2D(0, 0, width, height) mipmapLevel:0
// withBytes:rgba bytesPerRow:width * 4 of the view's texture, which has
// that size.
void mac_view_upload_texture(MetalWindowObject* window, const uint8_t* rgba, int32_t width, int32_t height);

// vertexBuffer = newBufferWithBytes:vertices length:96
// options:MTLResourceStorageModeShared.
void mac_view_set_vertices(MetalWindowObject* window, const float* vertices);

// view.needsDisplay = YES.
void mac_view_set_needs_display(MetalWindowObject* window);

// [view draw] (MTKView's own draw-now, whatever its display timing): the
// view may draw from inside it (macos_on_view_draw).
void mac_view_display_now(MetalWindowObject* window);

// Where a draw copies the drawable for getWindow: width * 4 bytes a row,
// rows top first, blue-green-red-alpha as the drawable holds them; the size
// is the drawable's (mac_view_drawable_size).
struct MacDrawableCopy {
    uint8_t* bgra = nullptr;
    int32_t width = 0, height = 0;
};

// Steps 1 to 3 of drawInMTKView:, which macos_on_view_draw calls when a
// redraw is pending: a command buffer; the view's currentRenderPassDescriptor
// (without one, only the commit); colorAttachments[0] loadAction
// MTLLoadActionClear and clearColor = clear; a render command encoder; when
// drawTexture and the pipeline exists: setRenderPipelineState:,
// setVertexBuffer:vertexBuffer offset:0 atIndex:0, setFragmentTexture:texture
// atIndex:0, setFragmentSamplerState: (nearest filtering, clamp to edge)
// atIndex:0, drawPrimitives:MTLPrimitiveTypeTriangle vertexStart:0
// vertexCount:6; endEncoding. With a copy, in the same command buffer and
// before the present (the system discards a drawable's contents once it is
// presented): a shared buffer of width * 4 * height bytes and a blit command
// encoder copyFromTexture:the currentDrawable's texture sourceSlice:0
// sourceLevel:0 sourceOrigin:(0, 0, 0) sourceSize:(width, height, 1)
// toBuffer: destinationOffset:0 destinationBytesPerRow:width * 4
// destinationBytesPerImage:width * 4 * height; endEncoding. Then
// presentDrawable:currentDrawable when there is one; commit; with a copy,
// waitUntilCompleted and the buffer's contents into copy->bgra. Answers
// whether the copy was made (false when the drawable, its size or the
// buffer could not be had, or the GPU failed); true without a copy.
bool mac_view_render(MetalWindowObject* window, const MacClearColour& clear, bool drawTexture,
                     const MacDrawableCopy* copy);

// The pixel size of the view's currentDrawable's texture (the content size
// times the backing scale); false without a drawable.
bool mac_view_drawable_size(MetalWindowObject* window, int32_t& width, int32_t& height);

// ---- Keyboard, model, screen -------------------------------------------------

// GetKeys(): the 128-bit KeyMap as its 16 bytes in memory order. Since
// macOS 10.15 it shows letter keys (and others) as up unless the process,
// or the terminal it runs in, has the Input Monitoring permission.
void mac_keyboard_state(uint8_t map[16]);

// sysctlbyname(name, NULL, &length, NULL, 0) == 0.
bool mac_sysctl_length(const char* name, size_t& length);
// sysctlbyname(name, buffer, &length, NULL, 0) == 0.
bool mac_sysctl_read(const char* name, char* buffer, size_t& length);

// The visibleFrame of the window's screen, or of [NSScreen mainScreen] when
// the window has none; false when there is no screen.
bool mac_screen_visible_frame(MetalWindowObject* window, MacRect& frame);

// ---- Touch Bar strip, panel and buttons -------------------------------------

// The built-in strip: an NSTouchBar whose delegate is the MetalWindow
// (touchBar:makeItemForIdentifier: answers the item stored under the
// identifier, or nil); for i = 1 to 4 an NSCustomTouchBarItem with the
// identifier of kTouchBarItemFormat, whose view is an NSButton (title @"",
// target the MetalWindow, action handleTouchBarButtonAction:, tag i - 1,
// bezelStyle NSBezelStyleRounded, NSButtonTypeMomentaryChange,
// sendActionOn:kButtonActionMask), appended to touchBarButtons and stored in
// touchBarItems; defaultItemIdentifiers: a flexible space, the four, a
// flexible space; customizationIdentifier kTouchBarCustomizationIdentifier
// when the bar responds to it; window.touchBar = the bar.
// handleTouchBarButtonAction: (sender an NSButton, else nothing) calls
// macos_on_touch_bar_action(id, sender.tag, [NSApp currentEvent].type).
void mac_touch_bar_attach(MetalWindowObject* window);

// The panel: an NSPanel that never becomes key or main (canBecomeKeyWindow
// and canBecomeMainWindow NO, so the game's window keeps its mouse-moved
// events), initWithContentRect:(0, 0, width, height) styleMask:
// NSWindowStyleMaskTitled | NSWindowStyleMaskUtilityWindow backing:
// NSBackingStoreBuffered defer:NO; title; delegate the MetalWindow;
// floatingPanel YES; hidesOnDeactivate NO; level NSFloatingWindowLevel;
// collectionBehavior NSWindowCollectionBehaviorFullScreenAuxiliary;
// excludedFromWindowsMenu YES; movable NO; contentMinSize and contentMaxSize
// width x height; its close, miniaturize and zoom buttons hidden. Then
// touchBarButtons emptied and, for i = 0 to 3, an NSButton whose mouseDown:
// and mouseUp: each highlight it (or not) and send its action at once,
// without NSButton's tracking loop (which would hold the event pump until
// the mouse goes up), and which accepts the first mouse (title @"",
// target the MetalWindow, action handleTouchBarButtonAction:, tag i,
// bordered NO, NSButtonTypeMomentaryChange, the font, alignment
// NSTextAlignmentCenter, imageScaling NSImageScaleProportionallyUpOrDown,
// translatesAutoresizingMaskIntoConstraints NO, wantsLayer YES, layer
// backgroundColor white backgroundWhite, borderColor white borderWhite (both
// alpha 1), borderWidth, cornerRadius, masksToBounds YES,
// sendActionOn:kButtonActionMask) added to the content view and appended to
// touchBarButtons, with the layout's constraints, active. The panel is
// touchBarWindow; the behaviour then fills, places and shows it.
void mac_panel_open(MetalWindowObject* window, const MacPanelLayout& layout);

// The panel's frame width.
double mac_panel_frame_width(MetalWindowObject* window);

// [panel setFrameOrigin:(x, y)].
void mac_panel_move(MetalWindowObject* window, double x, double y);

// [panel orderFront:nil].
void mac_panel_order_front(MetalWindowObject* window);

// touchBarWindow = nil; panel.delegate = nil; orderOut:; close;
// touchBarButtons emptied.
void mac_panel_close(MetalWindowObject* window);

// touchBarButtons[index]: title = the text, image nil, imagePosition
// NSNoImage.
void mac_button_show_text(MetalWindowObject* window, int index, std::string_view text);

// touchBarButtons[index]: title @"", image = the image (nil when null),
// imagePosition NSImageOnly, imageScaling NSImageScaleProportionallyUpOrDown.
void mac_button_show_image(MetalWindowObject* window, int index, SystemImage* image);

// Inside @autoreleasepool: a malloc'ed copy of the width * height * 4 bytes;
// CGDataProviderCreateWithData over the copy with the release callback
// releaseTouchBarImageData, which frees it; CGImageCreate(width, height, 8,
// 32, width * 4, the colour space, bitmapInfo, the provider, NULL, false,
// kCGRenderingIntentDefault); an NSImage initWithCGImage: size:(width,
// height). Null when any step fails (the copy is freed then).
SystemImage* mac_image_make(const uint8_t* rgba, int32_t width, int32_t height, uint32_t bitmapInfo,
                            MacColourSpace space);
void mac_image_release(SystemImage* image);

// ---- Text ----------------------------------------------------------------

// CFURLCreateFromFileSystemRepresentation(path bytes, length, false);
// CGDataProviderCreateWithURL; CGFontCreateWithDataProvider;
// CTFontCreateWithGraphicsFont(font, size, NULL, NULL). Null when any fails.
SystemFont* mac_font_load(std::string_view path, float size);

// CTFontCreateCopyWithAttributes(font, size, NULL, NULL): the same font,
// with its matrix, at the size (0: its own size), or null. The old font is
// not touched.
SystemFont* mac_font_resized(SystemFont* font, float size);

// CTFontGetSize.
double mac_font_point_size(SystemFont* font);
void mac_font_release(SystemFont* font);

// The attributes of one text: kCTFontAttributeName the font, and
// kCTForegroundColorAttributeName a colour of CGColorCreate(device RGB,
// {red, green, blue, alpha}); when the colour cannot be made, the font alone.
// Null when nothing can be had.
SystemTextRun* mac_text_begin(SystemFont* font, const MacTextColour& colour);

// One line: a CFString from the UTF-8 bytes (failure: false), an attributed
// string with the run's attributes, CTLineCreateWithAttributedString (kept in
// the run, in order), and its CTLineGetTypographicBounds into metrics.
bool mac_text_add_line(SystemTextRun* run, std::string_view utf8, MacLineMetrics& metrics);

// Draws the run's lines into rgba, a zeroed buffer of width * height * 4
// bytes: CGBitmapContextCreate(rgba, width, height, 8, width * 4, the colour
// space, bitmapInfo) (failure: false); fill the whole context with white of
// alpha 0; text matrix identity; for each line i: CGContextSetTextPosition(0,
// baselines[i]) and CTLineDraw; release the context.
bool mac_text_draw(SystemTextRun* run, uint8_t* rgba, int32_t width, int32_t height, const double* baselines,
                   uint32_t bitmapInfo, MacColourSpace space);

// Gives up the lines and the attributes.
void mac_text_end(SystemTextRun* run);

// ---- Sound ----------------------------------------------------------------

// An AudioPlayer: [NSURL fileURLWithPath:] of the path; AVAudioPlayer
// initWithContentsOfURL:error: (failure: log kLogPlayerError with the error's
// localizedDescription, null); delegate the AudioPlayer; prepareToPlay. Its
// audioPlayerDidFinishPlaying:successfully: calls
// macos_on_sound_finished(sound).
SystemPlayer* mac_player_open(std::string_view path, const void* sound);

// currentTime = seconds; numberOfLoops = -1 with loop, else 0; answers
// [player play].
bool mac_player_play(SystemPlayer* player, double seconds, bool loop);

// [player stop] (currentTime stays where it stopped).
void mac_player_stop(SystemPlayer* player);

// player.currentTime in seconds.
double mac_player_time(SystemPlayer* player);

// player.duration in seconds.
double mac_player_duration(SystemPlayer* player);

void mac_player_release(SystemPlayer* player);

// ---- Image files ------------------------------------------------------------

// CGDataProviderCreateWithData over the bytes (no copy, no release
// callback); CGImageCreate(width, height, 8, 32, width * 4, the colour space,
// bitmapInfo, provider, NULL, false, kCGRenderingIntentDefault);
// CFURLCreateFromFileSystemRepresentation(path bytes, length, false);
// CGImageDestinationCreateWithURL(url, the PNG type identifier, 1, NULL);
// CGImageDestinationAddImage(destination, image, NULL);
// CGImageDestinationFinalize. Answers whether all of it worked.
bool mac_png_write(std::string_view path, const uint8_t* rgba, int32_t width, int32_t height, uint32_t bitmapInfo,
                   MacColourSpace space);

// CFURLCreateFromFileSystemRepresentation(path bytes, length, false);
// CGImageSourceCreateWithURL(url, NULL); CGImageSourceCreateImageAtIndex(
// source, 0, NULL); its CGImageGetWidth and CGImageGetHeight. Null when any
// fails.
SystemImageFile* mac_image_file_open(std::string_view path, uint64_t& width, uint64_t& height);

// CGBitmapContextCreate(rgba, width, height, 8, width * 4, the colour space,
// bitmapInfo) (failure: false); CGContextSetBlendMode(kCGBlendModeCopy);
// fill (0, 0, width, height) with (0, 0, 0, 0); CGContextDrawImage into (0,
// 0, width, height); release the context.
bool mac_image_file_draw(SystemImageFile* file, uint8_t* rgba, int32_t width, int32_t height, uint32_t bitmapInfo,
                         MacColourSpace space);

void mac_image_file_close(SystemImageFile* file);

// ---- Calls from the framework side into the behaviour ---------------------
// Each names its window by the id of its MacWindowSetup; a call for a window
// that is no longer current does nothing. None throws. None may be made
// from inside a mac_* operation of Sound, Text or Image files.

// The key monitor saw a key-down, key-up or flags-changed event (its type,
// MacEventType) of this virtual key code, with the event's modifierFlags.
void macos_on_key(uint64_t window, int type, uint16_t keyCode, uint64_t modifierFlags);

// The application stopped being the active one.
void macos_on_app_deactivated(uint64_t window);

// The mouse monitor saw an event of this window: its type (MacEventType),
// buttonNumber, locationInWindow and the content view's height.
void macos_on_mouse(uint64_t window, int type, int64_t buttonNumber, double x, double y, double contentHeight);

// windowShouldClose: of the window (isPanel false) or of its panel.
bool macos_on_should_close(uint64_t window, bool isPanel);

// windowDidMove: or windowDidChangeScreen: of the window.
void macos_on_window_moved(uint64_t window);

// handleTouchBarButtonAction: of a button with this tag, while the
// application's current event has this type.
void macos_on_touch_bar_action(uint64_t window, int64_t tag, int currentEventType);

// The block of mac_schedule_tap_end.
void macos_on_touch_bar_tap_ended(uint64_t window, int index);

// drawInMTKView: of the window's view.
void macos_on_view_draw(uint64_t window);

// audioPlayerDidFinishPlaying:successfully: of the sound's player.
void macos_on_sound_finished(const void* sound);
