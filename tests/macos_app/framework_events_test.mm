// The macOS backend's framework side on a Mac, fed with events posted to
// the application as the window server would send them: a Touch Bar panel
// button held across event pumps (without NSButton's tracking loop, which
// would hold the pump until the mouse goes up), the panel never taking key
// status, and the keys held read from the key monitor's events, which need
// no Input Monitoring permission (posted key events never reach the
// system's key map, so only the monitor can see them). Needs a logged-in
// session: the windows must reach the screen.
#include <gtest/gtest.h>

#import <AppKit/AppKit.h>

#include <chrono>
#include <memory>

#include "platform/backend.hpp"
#include "platform/macos/MetalWindow.h"
#include "platform/macos/mac_objc.h"
#include "platform/macos/metal_window.hpp"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class MacFramework : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        spawnCurrentWindow(200, 100, "Corvel check");
        ASSERT_TRUE(win) << "no window (no Metal device?)";
        for (int i = 0; i < 10; ++i) mac_pump_events();
    }
    void TearDown() override { closeCurrentWindow(); }

    MetalWindow* window_object() { return borrowed_object<MetalWindow>(win->object); }

    // The panel with its buttons, on any Mac: a Mac with a built-in Touch
    // Bar gets the panel here as one without it does.
    NSPanel* open_panel() {
        win->touchBar.usesPanel = true;
        touch_bar_set_text(win->touchBar, win->object, 1, "Hold");
        mac_pump_events();
        return [window_object() touchBarWindow];
    }

    // A left-button event at the centre of button index of the panel.
    void post_click(NSPanel* panel, int index, NSEventType type) {
        NSButton* button = [window_object() touchBarButtonAtIndex:index];
        NSRect bounds = [button bounds];
        NSPoint centre = [button convertPoint:NSMakePoint(NSMidX(bounds), NSMidY(bounds)) toView:nil];
        NSEvent* event = [NSEvent mouseEventWithType:type
                                            location:centre
                                       modifierFlags:0
                                           timestamp:0
                                        windowNumber:[panel windowNumber]
                                             context:nil
                                         eventNumber:0
                                          clickCount:1
                                            pressure:1];
        [NSApp postEvent:event atStart:NO];
    }

    void post_key(NSEventType type, unsigned short keyCode, NSString* characters) {
        NSEvent* event = [NSEvent keyEventWithType:type
                                          location:NSMakePoint(0, 0)
                                     modifierFlags:0
                                         timestamp:0
                                      windowNumber:[[window_object() window] windowNumber]
                                           context:nil
                                        characters:characters
                       charactersIgnoringModifiers:characters
                                         isARepeat:NO
                                           keyCode:keyCode];
        [NSApp postEvent:event atStart:NO];
    }
};

// CORVEL_KEY_<name> after Metal.updateInput.
bool key_global(const char* name) {
    lua_State* L = luaL_newstate();
    updateInput(L);
    lua_getglobal(L, name);
    bool down = lua_toboolean(L, -1) != 0;
    lua_close(L);
    return down;
}

}  // namespace

TEST_F(MacFramework, AHeldPanelButtonReadsAsPressedAcrossPumpsUntilReleased) {
    NSPanel* panel = open_panel();
    ASSERT_NE(panel, nil);
    // Should the press run a tracking loop after all, a release comes by
    // itself after two seconds, so the pump ends and the test fails
    // rather than hangs.
    auto released = std::make_shared<bool>(false);
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2000 * static_cast<int64_t>(NSEC_PER_MSEC)), dispatch_get_main_queue(), ^{
        if (!*released) post_click(panel, 1, NSEventTypeLeftMouseUp);
    });
    post_click(panel, 1, NSEventTypeLeftMouseDown);
    auto start = std::chrono::steady_clock::now();
    mac_pump_events();
    EXPECT_LT(seconds_since(start), 1.0) << "the pump waited for the release";
    EXPECT_TRUE(touch_bar_pressed(win->touchBar, 1));
    for (int frame = 0; frame < 3; ++frame) {
        mac_pump_events();
        EXPECT_TRUE(touch_bar_pressed(win->touchBar, 1)) << "frame " << frame;
    }
    EXPECT_FALSE(touch_bar_pressed(win->touchBar, 0));
    post_click(panel, 1, NSEventTypeLeftMouseUp);
    *released = true;
    mac_pump_events();
    EXPECT_FALSE(touch_bar_pressed(win->touchBar, 1));
}

TEST_F(MacFramework, ThePanelNeverTakesKeyStatus) {
    NSPanel* panel = open_panel();
    ASSERT_NE(panel, nil);
    EXPECT_FALSE([panel canBecomeKeyWindow]);
    post_click(panel, 2, NSEventTypeLeftMouseDown);
    post_click(panel, 2, NSEventTypeLeftMouseUp);
    mac_pump_events();
    EXPECT_FALSE([panel isKeyWindow]);
    EXPECT_NE([NSApp keyWindow], panel);
}

TEST_F(MacFramework, KeysHeldAreReadFromTheKeyMonitor) {
    post_key(NSEventTypeKeyDown, 0, @"a");
    post_key(NSEventTypeKeyDown, 49, @" ");
    mac_pump_events();
    EXPECT_TRUE(key_global("CORVEL_KEY_A"));
    EXPECT_TRUE(key_global("CORVEL_KEY_SPACE"));
    mac_pump_events();
    EXPECT_TRUE(key_global("CORVEL_KEY_A")) << "held across frames";
    post_key(NSEventTypeKeyUp, 0, @"a");
    mac_pump_events();
    EXPECT_FALSE(key_global("CORVEL_KEY_A"));
    EXPECT_TRUE(key_global("CORVEL_KEY_SPACE"));
    EXPECT_FALSE(win->shouldClose);
}
