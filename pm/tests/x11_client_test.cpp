// The X test client on a private Xvfb server: an X error on its requests is
// recorded instead of ending the process, a window gone after input that may
// close it is no error, other connections keep their own handler, and a server
// that goes away leaves the client harmless.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "x11_client.h"
#include "x11_xvfb.h"

namespace pm::x11::testing {
namespace {

class XClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start()) << "cannot start Xvfb: " << server_.error();
        other_ = XOpenDisplay(server_.display().c_str());
        ASSERT_NE(other_, nullptr);
    }
    void TearDown() override {
        if (other_ != nullptr) XCloseDisplay(other_);
    }

    // A mapped window of another client, as the program under test has.
    Window other_window() {
        Window w = XCreateSimpleWindow(other_, DefaultRootWindow(other_), 0, 0, 50, 40, 0, 0, 0xFFFFFF);
        XStoreName(other_, w, "other");
        XSelectInput(other_, w, KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask);
        XMapWindow(other_, w);
        XSync(other_, False);
        return w;
    }
    void destroy(Window w) {
        XDestroyWindow(other_, w);
        XSync(other_, False);
    }

    Xvfb server_;
    Display* other_ = nullptr;
};

TEST_F(XClientTest, InputToAWindowThatIsGoneIsRecordedAsAnError) {
    XClient x(server_.display());
    ASSERT_NE(x.dpy(), nullptr);
    const Window w = other_window();
    ASSERT_EQ(x.find_top_level("other"), w);
    EXPECT_TRUE(x.send_key(w, XK_a, 0));
    EXPECT_EQ(x.error_report(), "");
    destroy(w);

    struct Case {
        const char* what;
        std::function<bool()> send;
        int request;
        const char* error;
    } cases[] = {
        {"key", [&] { return x.send_key(w, XK_a, 0); }, 25, "BadWindow"},
        {"typed key", [&] { return x.type_key(w, XK_F3, 0); }, 25, "BadWindow"},
        {"button", [&] { return x.send_button(w, 5, 5, Button1, true); }, 25, "BadWindow"},
        {"click", [&] { return x.click(w, 5, 5, Button1); }, 25, "BadWindow"},
        {"image", [&] { return x.pixel(w, 0, 0) != 0xDEADBEEFu; }, 73, "BadDrawable"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.send()) << c.what;
        const std::vector<XClient::Error> errors = x.errors();
        ASSERT_EQ(errors.size(), 1u) << c.what;  // a typed key stops at the failed press
        EXPECT_EQ(errors[0].resource, w) << c.what;
        EXPECT_EQ(errors[0].request_code, c.request) << c.what;
        const std::string report = x.error_report();
        EXPECT_NE(report.find(c.error), std::string::npos) << report;
        x.clear_errors();
        EXPECT_TRUE(x.errors().empty());
        EXPECT_EQ(x.error_report(), "");
    }
}

TEST_F(XClientTest, InputThatMayCloseTheWindowToleratesItsEnd) {
    XClient x(server_.display());
    const Window w = other_window();
    ASSERT_EQ(x.find_top_level("other"), w);
    // While it is there, the input reaches it.
    EXPECT_TRUE(x.type_key(w, XK_F3, 0, XClient::Input::MayClose));
    destroy(w);
    EXPECT_FALSE(x.type_key(w, XK_F3, 0, XClient::Input::MayClose));
    EXPECT_FALSE(x.send_key(w, XK_F3, 0, false, XClient::Input::MayClose));
    EXPECT_FALSE(x.click(w, 1, 1, Button1, XClient::Input::MayClose));
    EXPECT_FALSE(x.request_close(w));
    EXPECT_EQ(x.error_report(), "");
}

int g_other_errors = 0;
int count_error(Display*, XErrorEvent*) {
    ++g_other_errors;
    return 0;
}

TEST_F(XClientTest, ErrorsOfOtherConnectionsGoToTheHandlerBefore) {
    XErrorHandler before = XSetErrorHandler(count_error);
    g_other_errors = 0;
    {
        XClient x(server_.display());
        const Window w = other_window();
        destroy(w);
        // The other connection's error reaches its own handler, not the client.
        XUnmapWindow(other_, w);
        XSync(other_, False);
        EXPECT_EQ(g_other_errors, 1);
        EXPECT_TRUE(x.errors().empty());
        // And the client's error stays with the client.
        EXPECT_FALSE(x.send_key(w, XK_a, 0));
        EXPECT_EQ(g_other_errors, 1);
        EXPECT_EQ(x.errors().size(), 1u);
        // A handler set after the client was made (as WinInitialize does)
        // keeps getting its connection's errors, and the client its own.
        XSetErrorHandler(count_error);
        EXPECT_FALSE(x.send_key(w, XK_a, 0));
        EXPECT_EQ(x.errors().size(), 2u);
        XUnmapWindow(other_, w);
        XSync(other_, False);
        EXPECT_EQ(g_other_errors, 2);
    }
    XSetErrorHandler(before);
}

TEST_F(XClientTest, AServerThatGoesAwayLeavesTheClientHarmless) {
    XClient x(server_.display());
    const Window w = other_window();
    ASSERT_EQ(x.find_top_level("other"), w);
    XCloseDisplay(other_);
    other_ = nullptr;
    server_.stop();
    EXPECT_FALSE(x.send_key(w, XK_a, 0));
    EXPECT_TRUE(x.lost());
    EXPECT_FALSE(x.request_close(w));
    EXPECT_EQ(x.pixel(w, 0, 0), 0xDEADBEEFu);
    EXPECT_EQ(x.wm_name(w), "");
    EXPECT_EQ(x.find_top_level("other", 100), 0u);
    EXPECT_NE(x.error_report().find("connection to the X server was lost"), std::string::npos);
}

TEST(WaitUntil, EndsWhenTheConditionHoldsOrTheLimitHasPassed) {
    int calls = 0;
    EXPECT_TRUE(wait_until([&] { return ++calls == 3; }));
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(wait_until([] { return false; }, std::chrono::milliseconds(30)));
}

}  // namespace
}  // namespace pm::x11::testing
