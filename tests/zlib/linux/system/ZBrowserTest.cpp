/*
 * Tests the browser launch path with a RecordingLauncher installed through SetBrowserLauncher, so
 * no real browser starts. LaunchBrowser hands the link to a named worker thread, which calls the
 * launcher's Open; the test waits on that thread before reading what was recorded. IsLaunchableUrl
 * decides which links may be opened, and FilePathOfUrl turns file links into local paths.
 */
#include "ZBrowser.h"
#include "ZThread.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <mutex>
#include <pthread.h>
#include <utility>
#include <vector>

using namespace osmy;

namespace {

class RecordingLauncher : public ZBrowserLauncher
{
public:
    // Open runs on the launch thread, so the URL and thread name are stored under the mutex for
    // the test thread to read once the thread has ended.
    bool Open(const std::string& url) override
    {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard<std::mutex> lock(mMutex);
        mUrls.push_back(url);
        mThreadNames.push_back(name);
        return true;
    }
    std::mutex mMutex;
    std::vector<std::string> mUrls;
    std::vector<std::string> mThreadNames;
};

class ZBrowserTest : public ::testing::Test
{
protected:
    // The previous launcher is kept in SetUp and put back in TearDown, so other tests see the
    // original one.
    void SetUp() override { mPrevious = SetBrowserLauncher(mLauncher); }
    void TearDown() override { SetBrowserLauncher(mPrevious); }
    boost::shared_ptr<RecordingLauncher> mLauncher = boost::make_shared<RecordingLauncher>();
    boost::shared_ptr<ZBrowserLauncher> mPrevious;
};

} // namespace

TEST_F(ZBrowserTest, OpensTheLinkOnItsOwnThread)
{
    // The shell-like text must reach the launcher unchanged, as plain data.
    std::string link = "https://example.com/help?a=1&b=$(rm -rf ~)";
    boost::shared_ptr<ZThread> thread = LaunchBrowser(link);
    ASSERT_TRUE(thread);
    link.assign("changed"); // the thread keeps its own copy
    // Wait blocks until the thread has ended, so the recorded vectors are complete when they are
    // read.
    EXPECT_EQ(thread->Wait(ZThread::kInfinite), 0u);
    ASSERT_EQ(mLauncher->mUrls.size(), 1u);
    EXPECT_EQ(mLauncher->mUrls[0], "https://example.com/help?a=1&b=$(rm -rf ~)");
    // Linux limits thread names to 16 bytes including the terminator, so "launch browser thread"
    // is cut to its first 15 characters.
    EXPECT_EQ(mLauncher->mThreadNames[0], "launch browser ");
    EXPECT_EQ(thread->GetName(), "launch browser thread");
}

TEST_F(ZBrowserTest, OnlyWebAndFileLinksAreOpened)
{
    struct Case { const char* url; bool ok; };
    // The scheme is matched without regard to case; a scheme without "//", a bare scheme, any
    // other scheme, a leading dash, a plain path and an empty string are all refused.
    const Case cases[] = {
        {"http://osmy.example/", true},   {"HTTPS://osmy.example/x", true},
        {"file:///usr/share/doc/x.html", true}, {"https:", false},
        {"http:relative", false},         {"javascript:alert(1)", false},
        {"mailto:a@b.c", false},          {"--help", false},
        {"-http://x", false},             {"ftp://x", false},
        {"", false},                      {"file:relative", false},
        {"/etc/passwd", false},           {"smb://host/share", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsLaunchableUrl(c.url), c.ok) << c.url;
        if (!c.ok) {
            EXPECT_FALSE(LaunchBrowser(c.url)) << c.url;
        }
    }
    // Refused links never reach the launcher.
    EXPECT_TRUE(mLauncher->mUrls.empty());
}

TEST_F(ZBrowserTest, FileLinksNameTheirPath)
{
    // Percent escapes are decoded, so %20 becomes a space; the host must be empty or localhost;
    // "file:/" with one slash is accepted; an escape that cannot be decoded, such as %zz, is kept
    // as written; an empty result means there is no local path.
    const std::pair<const char*, const char*> cases[] = {
        {"file:///usr/share/doc/a%20b.html", "/usr/share/doc/a b.html"},
        {"FILE://localhost/x", "/x"},
        {"file:/Library/Guide.pdf", "/Library/Guide.pdf"},
        {"file://host/x", ""},
        {"https://example.org/a", ""},
        {"file:relative", ""},
        {"file:///bad%zz", "/bad%zz"},
    };
    for (const auto& [url, path] : cases)
        EXPECT_EQ(FilePathOfUrl(url), path) << url;
}
