// purlane-dae-host's outputs (render, chunk --save) go through the hosts' one output writer: a
// device or FIFO is written through and stays what it was.

#include "support/ZFileTestDir.h"
#include "support/ZFifoReader.h"

#include "ZWavFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace osmy;

namespace
{

struct HostResult
{
    int code;
    std::string output;
};

HostResult DaeHost(const std::string& arguments)
{
    FILE* pipe = popen((std::string(PURLANE_DAE_HOST_EXE) + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe)
        return {-1, ""};
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    return {WEXITSTATUS(pclose(pipe)), output};
}

class DaeHostOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZAudioClip clip;
        clip.sampleRate = 44100;
        clip.format = ZWavFile::WavFormat(16);
        clip.channels.assign(2, std::vector<float>(4410));
        for (std::size_t k = 0; k < 4410; ++k)
            clip.channels[0][k] = clip.channels[1][k] = static_cast<float>(0.25 * std::sin(0.05 * k));
        ZWavFile::Write(in, clip);
    }

    std::string Command(const std::string& command, const std::string& out) const
    {
        const std::string module = std::string("'") + PURLANE_RTAS_MODULE + "' ";
        return command == "render" ? "render " + module + "'" + in + "' '" + out + "'"
                                   : "chunk " + module + "--save '" + out + "'";
    }

    ZFileTestDir dir;
    const std::string in = dir.Path("in.wav");
};

} // namespace

TEST_F(DaeHostOutputTest, DeviceNodeIsWrittenThroughNeverReplaced)
{
    for (const char* like : {"/dev/null", "/dev/full"})
        for (const std::string command : {"render", "chunk"})
        {
            const std::string node = dir.Path("node");
            ::unlink(node.c_str());
            struct stat device = {};
            ASSERT_EQ(::stat(like, &device), 0);
            if (::mknod(node.c_str(), S_IFCHR | 0666, device.st_rdev) != 0)
            {
                if (errno == EPERM)
                    GTEST_SKIP() << "mknod is not permitted here";
                FAIL() << "mknod: " << std::strerror(errno);
            }
            const HostResult r = DaeHost(Command(command, node));
            const bool full = std::string(like) == "/dev/full";
            EXPECT_EQ(r.code, full ? 1 : 0) << like << " " << command << "\n" << r.output;
            if (full)
            {
                EXPECT_NE(r.output.find("No space left on device"), std::string::npos) << r.output;
            }
            struct stat after = {};
            ASSERT_EQ(::lstat(node.c_str(), &after), 0);
            EXPECT_TRUE(S_ISCHR(after.st_mode)) << like << " " << command;
            EXPECT_EQ(after.st_rdev, device.st_rdev);
        }
}

TEST_F(DaeHostOutputTest, FifoIsWrittenThroughNeverReplaced)
{
    const std::string fifo = dir.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string command : {"render", "chunk"})
    {
        // Drained while the host writes.
        HostResult r{};
        const std::string bytes = test::ReadFifoWhile(fifo, [&] { r = DaeHost(Command(command, fifo)); }, 120);
        EXPECT_EQ(r.code, 0) << r.output;
        if (command == "render")
        {
            EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0) << bytes.size() << " bytes";
        }
        EXPECT_FALSE(bytes.empty());
        struct stat after = {};
        ASSERT_EQ(::lstat(fifo.c_str(), &after), 0);
        EXPECT_TRUE(S_ISFIFO(after.st_mode)) << command;
    }
    EXPECT_TRUE(dir.TempFiles().empty());
}

// Through a link that leads nowhere yet the file it names is made; the link stays.
TEST_F(DaeHostOutputTest, LinkStaysAndTheFileItLeadsToIsWritten)
{
    std::filesystem::create_directories(dir.Path("made"));
    for (const std::string command : {"render", "chunk"})
    {
        const std::string link = dir.Path("link-" + command), target = "made/" + command;
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        const HostResult r = DaeHost(Command(command, link));
        EXPECT_EQ(r.code, 0) << r.output;
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << command;
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), target);
        struct stat made = {};
        ASSERT_EQ(::lstat(dir.Path(target).c_str(), &made), 0) << command;
        EXPECT_TRUE(S_ISREG(made.st_mode) && made.st_size > 0) << command;
    }
}
