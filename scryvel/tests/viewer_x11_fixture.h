// The set-up of the tests that run the real viewer and snoop-pipe server on
// a private Xvfb server: the server, a test X client on it and a runtime
// directory of the test's own (slot table, pipes, profile, the programs'
// standard error), removed at the end.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <X11/Xlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "x11_client.h"
#include "x11_xvfb.h"

class ViewerOnX11Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb_.start()) << "cannot start Xvfb: " << xvfb_.error();
        x_ = std::make_unique<pm::x11::testing::XClient>(xvfb_.display());
        ASSERT_NE(x_->dpy(), nullptr);
        char dir[] = "/tmp/scryvel-x11-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        runtime_ = dir;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(runtime_, ec);
    }
    // No viewer slot: the slot table's directory is open to others, so it is
    // refused, and a viewer runs with the defaults, titled #0, without the
    // first-run dialog.
    void refuse_slots() {
        std::filesystem::create_directory(runtime_ + "/os2");
        std::filesystem::permissions(runtime_ + "/os2", std::filesystem::perms::all);
    }
    // The viewer on the test's display, its profile in the runtime directory.
    void start_viewer(ChildProcess& viewer, std::vector<std::string> args) {
        ASSERT_TRUE(viewer.start(SCRYVEL_BIN, {.args = std::move(args),
                                               .env = {{"DISPLAY", xvfb_.display()},
                                                       {"XDG_RUNTIME_DIR", runtime_},
                                                       {"XDG_CONFIG_HOME", runtime_},
                                                       {"PM_BACKEND", "x11"}},
                                               .stderr_file = runtime_ + "/viewer.err"}));
    }
    // snoopserve on `pipe`, sending what the test writes to its input.
    void start_server(ChildProcess& server, const std::string& pipe, const std::string& greeting) {
        ASSERT_TRUE(server.start(SNOOPSERVE_BIN, {.args = {"-p", pipe, "-g", greeting, "--wait"},
                                                  .env = {{"XDG_RUNTIME_DIR", runtime_}},
                                                  .stdin_pipe = true,
                                                  .stderr_file = runtime_ + "/server.err"}));
    }
    // Waits until the window is unmapped or destroyed.
    bool gone(Window w) {
        const bool ok = pm::x11::testing::wait_until([&] {
            XWindowAttributes a{};
            return !XGetWindowAttributes(x_->dpy(), w, &a) || a.map_state != IsViewable;
        });
        x_->clear_errors();  // asking after a window that is gone is an error
        return ok;
    }
    // Types the text's characters (their key symbols are their codes).
    void type(Window w, const std::string& text) {
        for (char c : text) x_->type_key(w, static_cast<KeySym>(static_cast<unsigned char>(c)), 0);
    }

    pm::x11::testing::Xvfb xvfb_;
    std::unique_ptr<pm::x11::testing::XClient> x_;
    std::string runtime_;
};
