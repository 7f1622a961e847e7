#include "ZSettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace osmy;
namespace fs = std::filesystem;

namespace {

class ZSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
        mHadXdg = oldXdg != nullptr;
        if (oldXdg)
            mOldXdg = oldXdg;
        std::string pattern = (fs::temp_directory_path() / "zsettings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        setenv("XDG_CONFIG_HOME", (mRoot / "config").c_str(), 1);
    }
    void TearDown() override
    {
        if (mHadXdg)
            setenv("XDG_CONFIG_HOME", mOldXdg.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(mRoot);
    }
    void WriteRaw(const ZSettingsStore& store, const std::string& text)
    {
        fs::create_directories(fs::path(store.GetFilePath()).parent_path());
        std::ofstream(store.GetFilePath()) << text;
    }

    fs::path mRoot;
    bool mHadXdg = false;
    std::string mOldXdg;
};

} // namespace

TEST_F(ZSettingsTest, SetCreatesTheStoreAndGetReadsItBack)
{
    ZSettingsStore store("com.osmy.purlane");
    EXPECT_EQ(store.GetFilePath(), (mRoot / "config/Osmy/com.osmy.purlane").string());
    int32_t value = 77;
    EXPECT_FALSE(store.GetDword("Width", value));
    EXPECT_EQ(value, 77);

    store.SetDword("Width", -123456);
    store.SetDword("Height", 2147483647);
    ZSettingsStore again("com.osmy.purlane");
    ASSERT_TRUE(again.GetDword("Width", value));
    EXPECT_EQ(value, -123456);
    ASSERT_TRUE(again.GetDword("height", value)) << "value names ignore case";
    EXPECT_EQ(value, 2147483647);

    store.SetDword("Width", 5);
    ASSERT_TRUE(again.GetDword("Width", value));
    EXPECT_EQ(value, 5);
    // Only the store file and its lock file remain: the temporary was renamed over it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(mRoot / "config/Osmy"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"com.osmy.purlane", "com.osmy.purlane.lock"}));
}

TEST_F(ZSettingsTest, OtherTypesDoNotReadAsDword)
{
    ZSettingsStore store("app");
    store.SetText("Name", "hello world\nsecond line \\ end");
    store.SetQword("Big", int64_t(1) << 40);
    store.SetQword("Small", 3);

    int32_t value = 9;
    EXPECT_FALSE(store.GetDword("Name", value));
    EXPECT_FALSE(store.GetDword("Big", value));
    EXPECT_FALSE(store.GetDword("Small", value)) << "an 8-byte value is not a dword even when small";
    EXPECT_EQ(value, 9);

    std::string text;
    ASSERT_TRUE(store.GetText("Name", text));
    EXPECT_EQ(text, "hello world\nsecond line \\ end");
    int64_t big = 0;
    ASSERT_TRUE(store.GetQword("Big", big));
    EXPECT_EQ(big, int64_t(1) << 40);

    // Rewriting a value with another type replaces it.
    store.SetDword("Name", 4);
    EXPECT_FALSE(store.GetText("Name", text));
    ASSERT_TRUE(store.GetDword("Name", value));
    EXPECT_EQ(value, 4);
}

TEST_F(ZSettingsTest, IdentifiersAreSanitisedIntoOneDistinctFileName)
{
    struct Case { const char* id; const char* file; };
    const Case cases[] = {
        {"Purlane-Pro_2", "Purlane-Pro_2"},
        {"../../etc/passwd", "%2E.%2F..%2Fetc%2Fpasswd"},
        {"a/b", "a%2Fb"},
        {"a_b", "a_b"},
        {"", "%"},
        {".hidden", "%2Ehidden"},
        {"sp ace", "sp%20ace"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZSettingsStore::SanitiseIdentifier(c.id), c.file) << c.id;

    ZSettingsStore evil("../escape");
    evil.SetDword("x", 1);
    EXPECT_TRUE(fs::exists(mRoot / "config/Osmy/%2E.%2Fescape"));
    EXPECT_FALSE(fs::exists(mRoot / "config/escape"));
}

TEST_F(ZSettingsTest, DamagedLinesAreSkippedAndOthersKept)
{
    ZSettingsStore store("damaged");
    WriteRaw(store,
             "# Osmy settings\n"
             "dword Good 12\n"
             "dword Overflow 4294967296\n"
             "dword Junk 12abc\n"
             "bogus Type 1\n"
             "dword\n"
             "text Bad\\q x\n"
             "text Empty \n");
    int32_t value = -1;
    ASSERT_TRUE(store.GetDword("Good", value));
    EXPECT_EQ(value, 12);
    EXPECT_FALSE(store.GetDword("Overflow", value));
    EXPECT_FALSE(store.GetDword("Junk", value));
    EXPECT_FALSE(store.GetDword("Type", value));
    std::string text = "unchanged";
    ASSERT_TRUE(store.GetText("Empty", text));
    EXPECT_EQ(text, "");

    store.SetDword("New", 3);
    ASSERT_TRUE(store.GetDword("Good", value));
    EXPECT_EQ(value, 12);
}

// Processes that write the one store at the same moment each keep every value they wrote.
TEST_F(ZSettingsTest, ConcurrentProcessesLoseNoUpdate)
{
    constexpr int kProcesses = 4;
    constexpr int kValues = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ZSettingsStore store("shared");
            for (int k = 0; k < kValues; ++k)
                store.SetDword("p" + std::to_string(p) + "v" + std::to_string(k), k);
            _exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ZSettingsStore store("shared");
    for (int p = 0; p < kProcesses; ++p)
        for (int k = 0; k < kValues; ++k) {
            int32_t value = -1;
            EXPECT_TRUE(store.GetDword("p" + std::to_string(p) + "v" + std::to_string(k), value)) << p << " " << k;
            EXPECT_EQ(value, k);
        }
}

TEST_F(ZSettingsTest, FailuresAreSilent)
{
    // The configuration folder is a file: nothing can be written, nothing throws.
    std::ofstream(mRoot / "blocker") << "x";
    setenv("XDG_CONFIG_HOME", (mRoot / "blocker").c_str(), 1);
    ZSettingsStore store("app");
    store.SetDword("Width", 1);
    int32_t value = 8;
    EXPECT_FALSE(store.GetDword("Width", value));
    EXPECT_EQ(value, 8);

    // A relative XDG_CONFIG_HOME is ignored in favour of $HOME/.config.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", mRoot.c_str(), 1);
    EXPECT_EQ(ZSettingsStore("app").GetFilePath(), (mRoot / ".config/Osmy/app").string());
    setenv("HOME", oldHome.c_str(), 1);
}

// Another process holding the store's lock (stopped, or on a slow network home) never holds a
// setter up for long: the value is left unwritten, that is said on stderr, and what the other
// process keeps in the store stays. A value the store holds already needs no lock at all.
TEST_F(ZSettingsTest, AnotherProcesssLockHoldsNoSetterUpAndLosesNothing)
{
    ZSettingsStore store("com.osmy.locked");
    store.SetDword("Theirs", 7);
    store.SetDword("Mine", 1);
    const std::string before = [&] {
        std::ifstream in(store.GetFilePath());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // flock belongs to the open file description: this one stands for the other process.
    const int other = ::open((store.GetFilePath() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);

    ::testing::internal::CaptureStderr();
    std::atomic<bool> done{false};
    std::thread setter([&] {
        store.SetDword("Mine", 2);
        store.SetDword("Mine", 3); // the lock is still held: no second wait, the same refusal
        store.SetDword("Theirs", 7); // held already: nothing to write, nothing to say
        done = true;
    });
    // Generous: the setter's own wait is far shorter (ZSettingsStore::kLockWaitMs).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool ended = done;
    ::flock(other, LOCK_UN); // lets a setter that waits without end finish, so the test can
    setter.join();
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << "the setter waited for the other process's lock without end";
    EXPECT_NE(said.find("Settings store " + store.GetFilePath() +
                        ": another process holds its lock; \"Mine\" was not saved"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("\"Theirs\""), std::string::npos) << said;
    int32_t value = 0;
    EXPECT_TRUE(store.GetDword("Mine", value));
    EXPECT_EQ(value, 1);
    std::ifstream in(store.GetFilePath());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);

    // Once the lock is free, setters write again.
    ::close(other);
    store.SetDword("Mine", 4);
    EXPECT_TRUE(store.GetDword("Mine", value));
    EXPECT_EQ(value, 4);
    EXPECT_TRUE(store.GetDword("Theirs", value));
    EXPECT_EQ(value, 7);
}

// A home folder that is not there is never made: the store is not written then.
TEST_F(ZSettingsTest, NoFolderIsMadeUnderAHomeThatIsNotThere)
{
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", (mRoot / "nohome").c_str(), 1);
    ZSettingsStore("app").SetDword("Width", 1);
    EXPECT_FALSE(fs::exists(mRoot / "nohome"));
    setenv("XDG_CONFIG_HOME", (mRoot / "no" / "config").c_str(), 1);
    ZSettingsStore("app").SetDword("Width", 1);
    EXPECT_FALSE(fs::exists(mRoot / "no"));
    // Below a home that is there, the folders are made.
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", mRoot.c_str(), 1);
    ZSettingsStore("app").SetDword("Width", 1);
    int32_t value = 0;
    EXPECT_TRUE(ZSettingsStore("app").GetDword("Width", value));
    EXPECT_TRUE(fs::exists(mRoot / ".config/Osmy/app"));
    setenv("HOME", oldHome.c_str(), 1);
}

// What is no store (a FIFO, a device, a folder, an oversized file) is never read, and the next
// write keeps it aside under another name, never deleting it.
TEST_F(ZSettingsTest, WhatIsNoStoreIsIgnoredAndKeptAside)
{
    ZSettingsStore store("com.osmy.odd");
    const fs::path path = store.GetFilePath(), folder = path.parent_path();
    const fs::path aside = path.string() + ".set-aside";
    fs::create_directories(folder);
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"fifo", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"device", [&] { fs::create_symlink("/dev/zero", path); }},
        {"folder", [&] { fs::create_directories(path / "inside"); }},
        {"oversized", [&] { std::ofstream(path) << "dword Width 7\n" << std::string(1 << 20, '#'); }},
    };
    for (const auto& c : cases) {
        c.make();
        const fs::file_type type = fs::symlink_status(path).type();
        // In a child, so that a read that never ends fails the test instead of hanging it.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(10);
            int32_t value = 0;
            _exit(ZSettingsStore("com.osmy.odd").GetDword("Width", value) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what << ": status " << status;

        store.SetDword("Width", 5);
        int32_t value = 0;
        EXPECT_TRUE(store.GetDword("Width", value)) << c.what;
        EXPECT_EQ(value, 5);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << c.what;
        EXPECT_EQ(fs::symlink_status(aside).type(), type) << c.what << " kept aside as it was";
        fs::remove(path);
        fs::remove_all(aside);
    }
}

// Rewriting the store keeps the permission bits its user gave it; a new store is the user's alone.
TEST_F(ZSettingsTest, RewriteKeepsTheStoresMode)
{
    ZSettingsStore store("com.osmy.shared");
    store.SetDword("DefaultView", 1);
    const fs::path path = store.GetFilePath();
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "a new store";
    for (const mode_t mode : {0644u, 0640u, 0604u}) {
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        store.SetDword("DefaultView", static_cast<int32_t>(mode));
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        int32_t value = 0;
        ASSERT_TRUE(store.GetDword("DefaultView", value));
        EXPECT_EQ(value, static_cast<int32_t>(mode)) << "rewritten";
    }
}

// A setting written again unchanged leaves the file alone; a temporary file left by a writer
// that ended mid-way goes with the next write.
TEST_F(ZSettingsTest, WritesOnlyChangesAndLeavesNoTemporaryFile)
{
    ZSettingsStore store("com.osmy.calm");
    store.SetDword("DefaultView", 2);
    const fs::path path = store.GetFilePath();
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    store.SetDword("defaultview", 2);
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "not rewritten";

    std::ofstream(path.string() + ".~Ab12Cd") << "dword DefaultView 9\n";
    std::ofstream(path.string() + ".Ab12Cd") << "another store's, whose name differs by a dot";
    store.SetDword("DefaultView", 3);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"com.osmy.calm", "com.osmy.calm.Ab12Cd", "com.osmy.calm.lock"}));
    int32_t value = 0;
    ASSERT_TRUE(store.GetDword("DefaultView", value));
    EXPECT_EQ(value, 3);
}
