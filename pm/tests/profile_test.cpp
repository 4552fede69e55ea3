// The user profile file: round trip, deletion, atomic replacement with mode
// 0600, and damaged or unreadable files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/sandbox.h"
#include "pm/pm.h"

namespace {

// Runs the profile calls against a real file tree in a sandbox directory and checks both what they
// return and what they leave on disk. The fixture points XDG_CONFIG_HOME at the sandbox before
// each test and restores the earlier value afterwards. The tests then write with
// WinWriteProfileData, read back through query(), and inspect the file itself with stat or the
// sandbox. No test here starts a session, so the calls have to work with a plain handle of 1. The
// environment belongs to the whole process, so these tests must not run at the same time on
// several threads.
constexpr HAB kHab = 1;

class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Copied into a string, because the pointer from getenv may go stale at the setenv that
        // follows. An unset variable is kept as nullopt, so TearDown can tell it from one set to
        // nothing.
        saved_ = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_CONFIG_HOME", box_.root().c_str(), 1);
    }
    void TearDown() override {
        if (saved_) ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
    }
    std::string file() const { return "velmora/os2.ini"; }
    // The value under Scryvel/key, or "<none>".
    std::string query(const char* key, USHORT size = 64) {
        std::vector<char> buf(size);
        // Goes in as the buffer's size and comes back as the stored length, which can be larger,
        // so the result is cut to the smaller of the two.
        USHORT cb = size;
        if (!WinQueryProfileData(kHab, "Scryvel", key, buf.data(), &cb)) return "<none>";
        return std::string(buf.data(), std::min<std::size_t>(cb, size));
    }
    e2e::Sandbox box_;
    std::optional<std::string> saved_;
};

TEST_F(Profile, WrittenDataIsReadBackAndDeletedKeysAreGone) {
    EXPECT_EQ(query("InitParms#1"), "<none>");
    ASSERT_TRUE(WinWriteProfileData(kHab, "Scryvel", "InitParms#1", "one", 3));
    // Five bytes with a zero in the middle: a store that stopped at the zero would give back only
    // "two".
    ASSERT_TRUE(WinWriteProfileData(kHab, "Scryvel", "InitParms#2", "two\0x", 5));
    // The same key under another application name has to stay a separate entry; its length of 9 is
    // checked at the end.
    ASSERT_TRUE(WinWriteProfileData(kHab, "Other", "InitParms#1", "elsewhere", 9));
    EXPECT_EQ(query("InitParms#1"), "one");
    EXPECT_EQ(query("InitParms#2"), std::string("two\0x", 5));

    ASSERT_TRUE(WinWriteProfileData(kHab, "Scryvel", "InitParms#1", "uno!", 4));
    EXPECT_EQ(query("InitParms#1"), "uno!");

    // A null pointer with length 0 deletes the key, and its neighbour must survive that.
    ASSERT_TRUE(WinWriteProfileData(kHab, "Scryvel", "InitParms#1", nullptr, 0));
    EXPECT_EQ(query("InitParms#1"), "<none>");
    EXPECT_EQ(query("InitParms#2"), std::string("two\0x", 5));
    // Deleting a key that is not there is no failure.
    EXPECT_TRUE(WinWriteProfileData(kHab, "Scryvel", "InitParms#9", nullptr, 0));

    USHORT cb = 0;
    ASSERT_TRUE(WinQueryProfileSize(kHab, "Other", "InitParms#1", &cb));
    EXPECT_EQ(cb, 9);
}

TEST_F(Profile, AShortBufferGetsWhatFitsAndTheStoredLength) {
    ASSERT_TRUE(WinWriteProfileData(kHab, "Scryvel", "k", "0123456789", 10));
    char buf[4] = {};
    USHORT cb = sizeof buf;
    ASSERT_TRUE(WinQueryProfileData(kHab, "Scryvel", "k", buf, &cb));
    // The call succeeds although only 4 of the 10 bytes fit, so the count is the caller's only
    // sign of truncation.
    EXPECT_EQ(cb, 10);
    EXPECT_EQ(std::string(buf, 4), "0123");
}

TEST_F(Profile, TheFileIsPrivateAndNoTemporaryFileIsLeft) {
    ASSERT_TRUE(WinWriteProfileData(kHab, "Scryvel", "k", "v", 1));
    struct stat st {};
    ASSERT_EQ(::stat(box_.path(file()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(box_.path("velmora").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Compares the whole listing, so a leftover temporary file would show up as an extra entry.
    // The lock file is expected to stay.
    EXPECT_EQ(box_.list("velmora"), (std::vector<std::string>{"os2.ini", "os2.ini.lock"}));
}

TEST_F(Profile, ADamagedFileReadsAsEmptyAndIsSetAsideByTheNextWrite) {
    ASSERT_TRUE(WinWriteProfileData(kHab, "Scryvel", "k", "value", 5));
    // Taken once before the loop, so every damaged variant derives from the same intact file.
    const std::string good = box_.read(file());
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"truncated by one byte", good.substr(0, good.size() - 1)},
        {"truncated to the header", good.substr(0, 24)},
        {"empty", ""},
        {"of another format", "[Scryvel]\nk=value\n"},
        {"with a changed byte",
         [&] {
             std::string b = good;
             // Flips one bit in the sixth byte from the end. The length stays right, so only a
             // check of the contents can notice it.
             b[b.size() - 6] ^= 0x40;
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box_.write(file(), c.bytes);
        EXPECT_EQ(query("k"), "<none>");
        ASSERT_TRUE(WinWriteProfileData(kHab, "Scryvel", "new", "n", 1));
        EXPECT_EQ(query("new"), "n");
        // Each round must replace the .bad file of the round before, since the comparison is with
        // this case's bytes.
        EXPECT_EQ(box_.read(file() + ".bad"), c.bytes);
    }
}

TEST_F(Profile, AProfileThatCannotBeReadIsNeverOverwritten) {
    // Unlike a missing file, this makes reading fail, and it does so for root as well.
    box_.mkdir(file());  // a directory where the file should be
    EXPECT_EQ(query("k"), "<none>");
    EXPECT_FALSE(WinWriteProfileData(kHab, "Scryvel", "k", "v", 1));
    EXPECT_TRUE(std::filesystem::is_directory(box_.path(file())));
}

TEST_F(Profile, AFileWithoutReadPermissionIsNeverOverwritten) {
    if (::geteuid() == 0) GTEST_SKIP() << "skipped: permissions do not stop root from reading";
    ASSERT_TRUE(WinWriteProfileData(kHab, "Scryvel", "k", "v", 1));
    ASSERT_EQ(::chmod(box_.path(file()).c_str(), 0), 0);
    EXPECT_EQ(query("k"), "<none>");
    EXPECT_FALSE(WinWriteProfileData(kHab, "Scryvel", "k", "w", 1));
    ::chmod(box_.path(file()).c_str(), 0600);
    // With the mode restored, the old "v" shows that the refused write of "w" changed nothing.
    EXPECT_EQ(query("k"), "v");
}

TEST_F(Profile, WithoutXdgConfigHomeTheFileIsUnderHomeDotConfig) {
    ::unsetenv("XDG_CONFIG_HOME");
    const char* old_home = std::getenv("HOME");
    const std::string saved_home = old_home != nullptr ? old_home : "";
    ::setenv("HOME", box_.root().c_str(), 1);
    // The result is checked only after HOME is restored, because a failing ASSERT leaves the test
    // at once and would skip that step.
    const BOOL ok = WinWriteProfileData(kHab, "Scryvel", "k", "v", 1);
    ::setenv("HOME", saved_home.c_str(), 1);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(box_.exists(".config/velmora/os2.ini"));
}

}  // namespace
