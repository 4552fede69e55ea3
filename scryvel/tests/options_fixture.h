// A framework window whose user data is a snoop instance of the test's own,
// on the headless backend.
#pragma once

#include <cstring>
#include <string>

#include "framework_fixture.h"
#include "scryvel/main_window.h"
#include "scryvel/snoop_instance.h"
#include "watchdog.h"

class Options : public Framework {
protected:
    void SetUp() override {
        Framework::SetUp();
        std::memset(&snoop, 0, sizeof snoop);
        std::strcpy(snoop.szPipe, "\\pipe\\velsnoop");
        snoop.usHistory = 100;
        desc = kTestDesc;
        desc.pUser = &snoop;
    }
    void open_window() { open(desc); }
    template <typename F>
    void with_watchdog(F body) {
        WithWatchdog(body);
    }
    // A key pressed and released in the active window.
    void key(USHORT vkey, char ch = 0, USHORT mods = 0) {
        pm::headless::push_key(NULLHANDLE, vkey, ch, mods);
        pm::headless::push_key_release(NULLHANDLE, vkey, ch, mods);
    }
    void type(const std::string& s) {
        for (char c : s) key(c == ' ' ? VK_SPACE : 0, c);
    }
    SNOOP snoop{};
    WINDESC desc{};
};
