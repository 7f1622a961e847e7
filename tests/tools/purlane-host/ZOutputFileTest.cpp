#include "ZOutputFile.h"
#include "ZPngFile.h"
#include "ZWavFile.h"

#include "HostTestSupport.h"
#include "support/ZFileTestDir.h"
#include "support/ZFifoReader.h"
#include "support/ZOtherUser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace osmy;
using namespace osmy::hosttest;

namespace
{
class ZOutputFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 16-bit: no PEAK chunk with a time stamp, so two renders give the same bytes.
        ZWavFile::Write(in, Noise(44100, 0.5, 2, ZWavFile::WavFormat(16)));
        ASSERT_EQ(Host({"render", gain, in, reference}).code, 0);
        ASSERT_EQ(Host({"state", gain, "--save", referenceState}).code, 0);
    }

    // Some tests run the host as nobody: their files must be where nobody may reach them.
    ZFileTestDir dir{ZFileTestDir::kReachableByOthers};
    const std::string gain = VST_TEST_GAIN;
    const std::string in = dir.Path("in.wav");
    const std::string reference = dir.Path("reference.wav");
    const std::string referenceState = dir.Path("reference.txt");
};

// Runs the command in process on a thread of its own while this thread reads the FIFO to its end.
std::string RenderIntoFifo(const std::vector<std::string>& args, const std::string& fifo, Result& result)
{
    return test::ReadFifoWhile(fifo, [&] { result = Host(args); }, 60);
}

struct stat Stat(const std::string& path)
{
    struct stat st = {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// A pipe whose buffer is already full: a child writing to it blocks until it is read.
void FullPipe(int fds[2])
{
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    const std::string filler(4096, 'x');
    while (::write(fds[1], filler.data(), filler.size()) > 0)
    {
    }
    ASSERT_EQ(::fcntl(fds[1], F_SETFL, 0), 0);
}

// purlane-host with args, its standard output to /dev/null and its standard error to errFd, the
// handled signals at their defaults and no core file. With nobody, as the user nobody (also in
// group 4242) first, the host and the modules copied where nobody may reach them when the
// build is in a folder nobody may not enter; 77 when nobody still cannot reach the host or what
// args name. fileLimit: RLIMIT_FSIZE in bytes; meantUnreachable: a folder args name on purpose
// though nobody may not enter it.
pid_t StartHost(std::vector<std::string> args, int errFd, bool nobody = false, rlim_t fileLimit = RLIM_INFINITY,
                const std::string& meantUnreachable = "")
{
    const std::string exe = nobody ? test::ReachableByOthers(PURLANE_HOST_EXE) : PURLANE_HOST_EXE;
    if (nobody)
        for (std::string& a : args)
            if (a == VST_TEST_GAIN || a == PURLANE_VST_MODULE)
                a = test::ReachableByOthers(a);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ})
        std::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const rlimit files{fileLimit, fileLimit};
    if (fileLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &files) != 0)
        ::_exit(126);
    if (nobody)
    {
        const gid_t groups[] = {65534, 4242};
        if (::setgroups(2, groups) != 0 || ::setgid(test::kNogroup) != 0 || ::setuid(test::kNobody) != 0)
            ::_exit(126);
        if (::access(exe.c_str(), X_OK) != 0)
            ::_exit(77);
        for (std::size_t i = 1; i < args.size(); ++i)
            if (args[i][0] == '/' && (meantUnreachable.empty() || args[i].rfind(meantUnreachable, 0) != 0) &&
                ::access(args[i].c_str(), F_OK) != 0 && errno == EACCES)
                ::_exit(77);
    }
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
}

// Waits for the child (killing it after a minute); its wait status.
int Finish(pid_t child)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    pid_t waited = 0;
    while ((waited = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (waited == 0)
    {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << "the host did not end";
    }
    return status;
}

// Runs purlane-host to its end; its exit status (-1 for a signal) and standard error.
Result RunHost(const std::vector<std::string>& args, bool nobody = false, rlim_t fileLimit = RLIM_INFINITY,
               const std::string& meantUnreachable = "")
{
    int err[2];
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    const pid_t child = StartHost(args, err[1], nobody, fileLimit, meantUnreachable);
    ::close(err[1]);
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(err[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(err[0]);
    const int status = Finish(child);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", text};
}
} // namespace

TEST_F(ZOutputFileTest, FifoIsWrittenThroughNeverReplaced)
{
    const std::string fifo = dir.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    Result r{};
    EXPECT_TRUE(RenderIntoFifo({"render", gain, in, fifo}, fifo, r) == Bytes(reference));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(RenderIntoFifo({"state", gain, "--save", fifo}, fifo, r), Bytes(referenceState));
    EXPECT_EQ(r.code, 0) << r.err;

    // Nobody reading: an error, not a hang.
    r = Host({"render", gain, in, fifo});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot write " + fifo + ": it is a FIFO that no program is reading"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(S_ISFIFO(Stat(fifo).st_mode));
    EXPECT_TRUE(dir.TempFiles().empty());

    // A pipe named through /proc, as a shell gives one: the pipe carries the file.
    const std::string piped = dir.Path("piped.wav"), code = dir.Path("code");
    std::string output;
    EXPECT_EQ(Shell("{ '" + std::string(PURLANE_HOST_EXE) + "' render '" + gain + "' '" + in +
                        "' /proc/self/fd/3 3>&1 >/dev/null; echo $? >'" + code + "'; } | cat >'" + piped +
                        "'",
                    output),
              0)
        << output;
    EXPECT_EQ(Bytes(code), "0\n") << output;
    EXPECT_TRUE(Bytes(piped) == Bytes(reference));
}

// A render into a FIFO streams: the header goes first (the length is the input's), so a reader has
// bytes while the render runs, and the stream is the file a render to disk makes. Pipe to pipe,
// of unknown length, it carries a WAV file that reads whole.
TEST_F(ZOutputFileTest, RenderIntoAPipeStreams)
{
    const std::string longIn = dir.Path("long.wav"), longReference = dir.Path("long-reference.wav");
    ZWavFile::Write(longIn, Noise(44100, 20.0, 2, ZWavFile::WavFormat(16)));
    ASSERT_EQ(Host({"render", gain, longIn, longReference}).code, 0);
    const std::string fifo = dir.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    Result r{};
    test::ZFifoTimes times;
    const std::string bytes = test::ReadFifoWhile(fifo, [&] { r = Host({"render", gain, longIn, fifo}); }, 60, &times);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(bytes == Bytes(longReference)) << bytes.size();
    ASSERT_NE(times.firstByte.time_since_epoch().count(), 0);
    EXPECT_LT(times.firstByte, times.writerDone);
    EXPECT_TRUE(dir.TempFiles().empty());

    // The input as a streaming writer leaves it: the data size unknown (16-bit: at byte 40).
    const std::string unknown = dir.Path("unknown.wav"), piped = dir.Path("piped.wav");
    WriteText(unknown, Bytes(in).replace(40, 4, "\xff\xff\xff\xff"));
    std::string output;
    EXPECT_EQ(Shell("cat '" + unknown + "' | '" + std::string(PURLANE_HOST_EXE) + "' render '" + gain +
                        "' /dev/stdin /dev/stdout 2>/dev/null | cat >'" + piped + "'",
                    output),
              0)
        << output;
    const ZAudioClip back = ZWavFile::Read(piped), expected = ZWavFile::Read(reference);
    EXPECT_EQ(back.channels, expected.channels);
    EXPECT_EQ(Bytes(piped).substr(40, 4), "\xff\xff\xff\xff") << "the unknown length of a stream";
}

// When an output is standard output, the status goes to standard error and standard output
// carries the output alone; a failed write to standard output is exit status 1, as in coreutils.
TEST_F(ZOutputFileTest, StandardOutputCarriesTheOutputAloneAndItsErrorsCount)
{
    const std::string exe = std::string("'") + PURLANE_HOST_EXE + "' ";
    const std::string piped = dir.Path("piped.wav"), err = dir.Path("err.txt"), state = dir.Path("state.txt");
    std::string output;
    ASSERT_EQ(Shell(exe + "render '" + gain + "' '" + in + "' /dev/stdout 2>'" + err + "' | cat >'" + piped + "'",
                    output),
              0)
        << output;
    EXPECT_TRUE(Bytes(piped) == Bytes(reference));
    EXPECT_NE(Bytes(err).find("rendered "), std::string::npos) << Bytes(err);
    ASSERT_EQ(Shell("{ " + exe + "state '" + gain + "' --save /dev/stdout 2>'" + err + "' >'" + state + "'; }", output),
              0)
        << output << Bytes(err);
    EXPECT_EQ(Bytes(state), Bytes(referenceState));
    EXPECT_NE(Bytes(err).find("saved "), std::string::npos) << Bytes(err);

    const struct
    {
        const char* redirect;
        const char* message;
    } failures[] = {{">/dev/full", "cannot write to standard output: No space left on device"},
                    {">&-", "cannot write to standard output: Bad file descriptor"}};
    for (const auto& f : failures)
    {
        output.clear();
        EXPECT_EQ(Shell("{ " + exe + "params '" + gain + "' " + f.redirect + "; }", output), 1) << f.redirect;
        EXPECT_NE(output.find("purlane-host: " + std::string(f.message)), std::string::npos) << output;
    }
    // With standard output closed, no file the host opens takes its place.
    output.clear();
    const std::string out = dir.Path("closed.wav");
    EXPECT_EQ(Shell("{ " + exe + "render '" + gain + "' '" + in + "' '" + out + "' >&-; }", output), 1) << output;
    EXPECT_TRUE(Bytes(out) == Bytes(reference));
}

// Standard output or another open descriptor named as the output is written through at its
// position, in order (the header first), never replaced: what the redirection held before and
// what the shell writes after it stay.
TEST_F(ZOutputFileTest, DescriptorsNamedAsOutputsAreWrittenAtTheirPosition)
{
    // A name longer than the kernel says a descriptor's link is (64): the output goes through the
    // descriptor, never back to the file's name.
    const std::string folder = dir.Path(std::string(80, 'f'));
    std::filesystem::create_directories(folder);
    const std::string exe = std::string("'") + PURLANE_HOST_EXE + "' ", file = folder + "/f.bin";
    const std::string render = exe + "render '" + gain + "' '" + in + "' ", save = exe + "state '" + gain + "' --save ";
    const std::string wav = Bytes(reference), state = Bytes(referenceState), f = "'" + file + "'";
    const struct
    {
        std::string script;
        std::string expected;
    } cases[] = {
        {"printf 'KEEP\\n' >" + f + "; " + render + "/dev/stdout >>" + f, "KEEP\n" + wav},
        {"printf 'KEEP\\n' >" + f + "; " + render + "/proc/self/fd/1 >>" + f, "KEEP\n" + wav},
        {"printf 'KEEP\\n' >" + f + "; " + render + f + " >>" + f, "KEEP\n" + wav},
        {"{ echo HEAD; " + render + "/dev/stdout; echo TAIL; } >" + f, "HEAD\n" + wav + "TAIL\n"},
        {"{ " + render + "/dev/stdout; " + render + "/dev/stdout; } >" + f, wav + wav},
        {"exec 3>" + f + "; " + render + "/dev/fd/3; echo after >&3", wav + "after\n"},
        {"printf 'KEEP\\n' >" + f + "; " + save + "/dev/stdout >>" + f, "KEEP\n" + state},
        {"{ echo HEAD; " + save + "/dev/fd/1; echo TAIL; } >" + f, "HEAD\n" + state + "TAIL\n"},
        {save + "/dev/stdout >" + f, state},
    };
    for (const auto& c : cases)
    {
        std::string output;
        EXPECT_EQ(Shell("(set -e; " + c.script + ")", output), 0) << c.script << "\n" << output;
        EXPECT_TRUE(Bytes(file) == c.expected) << c.script << ": " << Bytes(file).size() << " bytes";
        EXPECT_EQ(Listing(folder), std::vector<std::string>{"f.bin"});
        std::filesystem::remove(file);
    }
}

// A standard descriptor closed at the start is no file: naming it is an error, not a write to or a
// read from what holds its place.
TEST_F(ZOutputFileTest, ClosedStandardDescriptorsAreRefusedByName)
{
    const std::string exe = std::string("'") + PURLANE_HOST_EXE + "' ", out = dir.Path("out.wav");
    const std::string g = "'" + gain + "' ";
    const struct
    {
        std::string command;
        std::string message;
    } cases[] = {
        {"render " + g + "'" + in + "' /dev/stdout >&-", "cannot write /dev/stdout: standard output is closed"},
        {"render " + g + "'" + in + "' /dev/fd/1 >&-", "cannot write /dev/fd/1: standard output is closed"},
        {"state " + g + "--save /dev/stdout >&-", "cannot write /dev/stdout: standard output is closed"},
        {"snapshot '" + std::string(PURLANE_VST_MODULE) + "' /dev/stdout >&-",
         "cannot write /dev/stdout: standard output is closed"},
        {"render " + g + "/dev/stdin '" + out + "' <&-", "cannot read /dev/stdin: standard input is closed"},
        {"state " + g + "--load /dev/stdin <&-", "cannot read /dev/stdin: standard input is closed"},
    };
    for (const auto& c : cases)
    {
        std::string output;
        EXPECT_EQ(Shell("{ " + exe + c.command + "; }", output), 1) << c.command << "\n" << output;
        EXPECT_NE(output.find("purlane-host: " + c.message), std::string::npos) << c.command << "\n" << output;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

// A folder whose set-group-id bit gives new files its group changes no old file's group: the
// replacement is given the old group where the user may give it, and else the file is written in
// place. As root, and as nobody (in group 65534 and 4242, not in the folder's 4243 or in 4244).
TEST_F(ZOutputFileTest, SetGroupIdFolderChangesNoOldFilesGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files other users and groups needs root";
    ASSERT_EQ(::chmod(dir.Path("").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.TempFolder().c_str(), 01777), 0);
    ASSERT_EQ(::chmod(in.c_str(), 0644), 0);
    const std::string folder = dir.Path("shared");
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), 0, 4243), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 02777), 0);
    const struct
    {
        std::string name;
        uid_t uid;
        gid_t gid;
        mode_t mode;
        bool nobody; // run as nobody
        bool render; // else state --save
    } cases[] = {
        {"root.wav", 0, 0, 02750, false, true},           {"root.txt", 0, 0, 0640, false, false},
        {"nobody.wav", 65534, 65534, 0644, true, true},   {"nobody.txt", 65534, 65534, 0600, true, false},
        {"nobody-4244.wav", 65534, 4244, 0664, true, true}, // a group nobody may not give: in place
    };
    for (const auto& c : cases)
    {
        const std::string path = folder + "/" + c.name;
        WriteText(path, "old");
        ASSERT_EQ(::chown(path.c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const std::vector<std::string> args = c.render ? std::vector<std::string>{"render", gain, in, path}
                                                       : std::vector<std::string>{"state", gain, "--save", path};
        const Result r = c.nobody ? RunHost(args, true) : Host(args);
        if (r.code == 77)
            GTEST_SKIP() << "the user nobody cannot reach the test's files";
        EXPECT_EQ(r.code, 0) << c.name << ": " << r.err;
        const struct stat after = Stat(path);
        EXPECT_EQ(after.st_uid, c.uid) << c.name;
        EXPECT_EQ(after.st_gid, c.gid) << c.name;
        EXPECT_EQ(after.st_mode & 07777, c.mode) << c.name;
        EXPECT_TRUE(Bytes(path) == Bytes(c.render ? reference : referenceState)) << c.name;
    }
    EXPECT_EQ(Listing(folder).size(), std::size(cases)) << "no temporary file stays";
}

// A file-size limit (ulimit -f) is a failed write that says so: the old output stays, a new one is
// not made, no temporary file is left, and the process is not ended by SIGXFSZ.
TEST_F(ZOutputFileTest, FileSizeLimitIsAFailedWrite)
{
    const std::string folder = dir.Path("limited");
    std::filesystem::create_directories(folder);
    const std::string old = folder + "/old.wav", fresh = folder + "/new.wav";
    WriteText(old, "the old output");
    for (const auto& [out, what] : {std::pair<std::string, std::string>{old, "(the file was left as it was)"},
                                    {fresh, "(no file was made)"}})
    {
        const Result r = RunHost({"render", VST_TEST_GAIN, in, out}, false, 16384); // the output is 88 kB
        EXPECT_EQ(r.code, 1) << out << ": " << r.err;
        EXPECT_NE(r.err.find("cannot write " + out + ": File too large " + what), std::string::npos) << r.err;
    }
    EXPECT_EQ(Bytes(old), "the old output");
    EXPECT_EQ(Listing(folder), std::vector<std::string>{"old.wav"});
}

// A stream's header goes first, with the input's length: an input that turns out shorter is made
// up with silence to that length, and the host says so and how much.
TEST_F(ZOutputFileTest, StreamPaddedWithSilenceSaysHowMuch)
{
    const std::string cut = dir.Path("cut.wav"), piped = dir.Path("piped.wav"), err = dir.Path("err.txt");
    const std::string whole = Bytes(in);
    WriteText(cut, whole.substr(0, whole.size() - 40000)); // 10000 of its 22050 stereo 16-bit frames gone
    std::string output;
    ASSERT_EQ(Shell("cat '" + cut + "' | '" + PURLANE_HOST_EXE + "' render '" + gain + "' /dev/stdin /dev/stdout 2>'" +
                        err + "' | cat >'" + piped + "'",
                    output),
              0)
        << output << Bytes(err);
    const std::string said = Bytes(err);
    EXPECT_NE(said.find("; /dev/stdout was padded with 10000 frames of silence (0.227 s) to the 22050 frames its "
                        "header, sent first, announced"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("rendered 12050 frames and 10000 frames of silence at 44100 Hz"), std::string::npos) << said;
    const ZAudioClip back = ZWavFile::Read(piped);
    ASSERT_EQ(back.Frames(), 22050);
    EXPECT_EQ(std::vector<float>(back.channels[1].begin() + 12050, back.channels[1].end()),
              std::vector<float>(10000, 0.0f));
}

TEST_F(ZOutputFileTest, DeviceNodeIsWrittenThroughNeverReplaced)
{
    struct Case
    {
        const char* like;
        std::vector<std::string> args; // the node's path follows
        int code;
        std::string message;
    };
    const Case cases[] = {{"/dev/null", {"render", gain, in}, 0, ""},
                          {"/dev/null", {"state", gain, "--save"}, 0, ""},
                          {"/dev/full", {"render", gain, in}, 1, "No space left on device"},
                          {"/dev/full", {"state", gain, "--save"}, 1, "No space left on device"}};
    for (const Case& c : cases)
    {
        const std::string node = dir.Path("node");
        std::filesystem::remove(node);
        const struct stat like = Stat(c.like);
        if (::mknod(node.c_str(), S_IFCHR | 0666, like.st_rdev) != 0)
        {
            if (errno == EPERM)
                GTEST_SKIP() << "mknod is not permitted here";
            FAIL() << "mknod: " << std::strerror(errno);
        }
        std::vector<std::string> args = c.args;
        args.push_back(node);
        const Result r = Host(args);
        EXPECT_EQ(r.code, c.code) << c.like << " " << c.args[0] << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("System error"), std::string::npos) << r.err;
        const struct stat after = Stat(node);
        EXPECT_TRUE(S_ISCHR(after.st_mode)) << c.like << " " << c.args[0];
        EXPECT_EQ(after.st_rdev, like.st_rdev);
        EXPECT_TRUE(dir.TempFiles().empty());
    }

    // The editor's picture, from the product module in a process of its own.
    const std::string node = dir.Path("picture");
    ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, Stat("/dev/null").st_rdev), 0);
    std::string output;
    EXPECT_EQ(
        Shell("'" + std::string(PURLANE_HOST_EXE) + "' snapshot '" + PURLANE_VST_MODULE + "' '" + node + "'",
              output),
        0)
        << output;
    EXPECT_TRUE(S_ISCHR(Stat(node).st_mode));
}

TEST_F(ZOutputFileTest, ReplacementKeepsOwnerGroupAndMode)
{
    const bool root = ::geteuid() == 0;
    for (const std::string command : {"render", "state"})
    {
        const std::string out = dir.Path("kept-" + command);
        WriteText(out, "old");
        ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
        if (root)
        {
            ASSERT_EQ(::chown(out.c_str(), 12345, 23456), 0);
        }
        const struct stat before = Stat(out);
        const Result r =
            command == "render" ? Host({"render", gain, in, out}) : Host({"state", gain, "--save", out});
        ASSERT_EQ(r.code, 0) << r.err;
        const struct stat after = Stat(out);
        EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written in place";
        EXPECT_EQ(after.st_mode, before.st_mode) << command;
        EXPECT_EQ(after.st_uid, before.st_uid) << command;
        EXPECT_EQ(after.st_gid, before.st_gid) << command;
    }
}

// A render stopped by a signal removes its temporary file and leaves the output as it was. The
// child's standard error is a pipe already full, so it stops at its first progress line, with the
// temporary file open, until the signal comes.
TEST_F(ZOutputFileTest, InterruptedRenderRemovesItsTemporaryFile)
{
    const std::string folder = dir.Path("signals"), moved = dir.Path("moved");
    std::filesystem::create_directories(folder);
    const std::string input = folder + "/long.wav", out = folder + "/out.wav";
    ZWavFile::Write(input, Noise(8000, 6.0, 1, ZWavFile::WavFormat(16))); // long enough for progress lines
    WriteText(out, "the old output");
    const std::vector<std::string> names = Listing(folder);
    // SIGTERM once more after the folder was renamed: the temporary file is found where it went.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, -SIGTERM})
    {
        int err[2];
        FullPipe(err);
        const pid_t child = StartHost({"render", VST_TEST_GAIN, input, out}, err[1]);
        ASSERT_GE(child, 0);
        ::close(err[1]);
        auto temporaries = [&] { return Listing(folder).size() > names.size(); };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!temporaries() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(temporaries()) << "the render made its temporary file";
        if (signal < 0)
            std::filesystem::rename(folder, moved);
        ::kill(child, std::abs(signal));
        const int status = Finish(child);
        ::close(err[0]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == std::abs(signal))
            << "ended by the signal, status " << status;
        if (signal < 0)
            std::filesystem::rename(moved, folder);
        EXPECT_EQ(Listing(folder), names) << "signal " << signal;
        EXPECT_EQ(Bytes(out), "the old output");
    }
}

// A reader of standard error that goes away ends no render: the output is made whole.
TEST_F(ZOutputFileTest, RenderOutlivesTheReaderOfItsMessages)
{
    const std::string input = dir.Path("long.wav"), out = dir.Path("out.wav"), expected = dir.Path("expected.wav");
    ZWavFile::Write(input, Noise(8000, 6.0, 1, ZWavFile::WavFormat(16)));
    ASSERT_EQ(Host({"render", gain, input, expected}).code, 0);
    int err[2];
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    ::close(err[0]); // every message meets a closed pipe
    const int status = Finish(StartHost({"render", VST_TEST_GAIN, input, out}, err[1]));
    ::close(err[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(Bytes(out) == Bytes(expected));
    EXPECT_EQ(Listing(dir.Path("")), (std::vector<std::string>{"expected.wav", "in.wav", "long.wav", "out.wav",
                                                              "reference.txt", "reference.wav", "tmp"}));
}

// A link stays a link and the file it leads to is written, made where the link leads nowhere yet;
// a loop is refused.
TEST_F(ZOutputFileTest, LinksLeadToTheFileWritten)
{
    std::filesystem::create_directories(dir.Path("presets"));
    struct Case
    {
        std::vector<std::pair<std::string, std::string>> links; // name, where it leads
        std::string written;                                    // empty: a loop, refused
    };
    const Case cases[] = {
        {{{"dangling", "presets/mine"}}, "presets/mine"},
        {{{"existing", "presets/old"}}, "presets/old"},
        {{{"absolute", dir.Path("presets/abs")}}, "presets/abs"},
        {{{"chain", "inner"}, {"inner", "presets/chained"}}, "presets/chained"},
        {{{"self", "self"}}, ""},
        {{{"loop", "back"}, {"back", "loop"}}, ""},
    };
    for (const std::string command : {"render", "state"})
        for (const Case& c : cases)
        {
            for (const auto& [name, to] : c.links)
            {
                std::filesystem::remove(dir.Path(name));
                ASSERT_EQ(::symlink(to.c_str(), dir.Path(name).c_str()), 0);
            }
            WriteText(dir.Path("presets/old"), "old");
            const std::string out = dir.Path(c.links.front().first);
            const Result r =
                command == "render" ? Host({"render", gain, in, out}) : Host({"state", gain, "--save", out});
            if (c.written.empty())
            {
                EXPECT_EQ(r.code, 1) << out;
                EXPECT_NE(r.err.find("cannot write " + out + ": its symbolic links lead round in a loop"),
                          std::string::npos)
                    << r.err;
            }
            else
            {
                EXPECT_EQ(r.code, 0) << command << " " << out << ": " << r.err;
                EXPECT_TRUE(Bytes(dir.Path(c.written)) == Bytes(command == "render" ? reference : referenceState))
                    << command << " " << out;
                std::filesystem::remove(dir.Path(c.written));
            }
            for (const auto& [name, to] : c.links)
                EXPECT_EQ(std::filesystem::read_symlink(dir.Path(name)).string(), to) << "the link stays";
        }
    EXPECT_EQ(Listing(dir.Path("presets")), std::vector<std::string>{"old"}) << "no temporary file stays";
}

// Another's file, a read-only file and a folder that cannot be written, for a user who is not
// root: run as nobody when the test runs as root. A file this user may not write is refused, as
// cp refuses it; a file this user may write is written in place once whole when it cannot be
// replaced (a folder the user cannot write, a file another user owns), so it keeps its owner,
// group, mode and inode.
TEST_F(ZOutputFileTest, OutputsOfOtherUsersAndLockedFolders)
{
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(dir.Path("").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.TempFolder().c_str(), 01777), 0);
    ASSERT_EQ(::chmod(in.c_str(), 0644), 0);
    const std::string open = dir.Path("open"), locked = dir.Path("locked");
    std::filesystem::create_directories(open);
    std::filesystem::create_directories(locked);
    struct Case
    {
        std::string path;
        mode_t mode;
        bool rootOnly; // a file of another user's (root's, for nobody)
        int code;
    };
    const Case cases[] = {
        {open + "/readonly.wav", 0444, false, 1},
        {locked + "/shared.wav", 0666, false, 0},
        {open + "/theirs.wav", 0666, true, 0},
        {open + "/theirs-readonly.wav", 0644, true, 1},
    };
    for (const Case& c : cases)
    {
        WriteText(c.path, "old");
        ASSERT_EQ(::chmod(c.path.c_str(), c.mode), 0);
    }
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    for (const Case& c : cases)
    {
        if (c.rootOnly && !root)
            continue;
        const struct stat before = Stat(c.path);
        const Result r = RunHost({"render", VST_TEST_GAIN, in, c.path}, root);
        if (r.code == 77)
            GTEST_SKIP() << "the user nobody cannot reach the test's files";
        EXPECT_EQ(r.code, c.code) << c.path << ": " << r.err;
        const struct stat after = Stat(c.path);
        if (c.code != 0)
        {
            EXPECT_NE(r.err.find("cannot write " + c.path + ": it is read-only to you (Permission denied)"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(Bytes(c.path), "old");
        }
        else
            EXPECT_TRUE(Bytes(c.path) == Bytes(reference)) << c.path;
        EXPECT_EQ(after.st_ino, before.st_ino) << c.path;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.path;
        EXPECT_EQ(after.st_uid, before.st_uid) << c.path;
        EXPECT_EQ(after.st_gid, before.st_gid) << c.path;
    }
    ::chmod(locked.c_str(), 0755);
    EXPECT_EQ(Listing(open), (std::vector<std::string>{"readonly.wav", "theirs-readonly.wav", "theirs.wav"}));
    EXPECT_EQ(Listing(locked), std::vector<std::string>{"shared.wav"});
    EXPECT_TRUE(dir.TempFiles().empty());

    // Where the user may keep them, a replacement keeps its group and set-group-id bit.
    if (!root)
        return;
    const std::string grouped = open + "/grouped.wav";
    WriteText(grouped, "old");
    ASSERT_EQ(::chown(grouped.c_str(), 65534, 4242), 0);
    ASSERT_EQ(::chmod(grouped.c_str(), 02775), 0);
    const Result r = RunHost({"render", VST_TEST_GAIN, in, grouped}, true);
    EXPECT_EQ(r.code, 0) << r.err;
    const struct stat after = Stat(grouped);
    EXPECT_EQ(after.st_mode & 07777, 02775u);
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 4242u);
    EXPECT_TRUE(Bytes(grouped) == Bytes(reference));
}

// A module, input or preset in a folder the user may not enter is refused for that reason, not as
// a missing file; as root (whom folder permissions do not stop) the host runs as nobody.
TEST_F(ZOutputFileTest, FolderTheUserMayNotEnterIsSaidAsSuch)
{
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(dir.Path("").c_str(), 0755), 0);
    const std::string locked = dir.Path("locked");
    std::filesystem::create_directories(locked);
    std::filesystem::copy_file(VST_TEST_GAIN, locked + "/gain.so");
    std::filesystem::copy_file(in, locked + "/in.wav");
    WriteText(locked + "/preset.xml", "<VST_Chunk/>");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    const std::string out = dir.Path("out.wav");
    const std::vector<std::vector<std::string>> cases = {
        {"params", locked + "/gain.so"},
        {"render", VST_TEST_GAIN, locked + "/in.wav", out},
        {"render", VST_TEST_GAIN, in, out, "--preset", locked + "/preset.xml"},
        {"state", VST_TEST_GAIN, "--load", locked + "/preset.xml"},
    };
    for (const auto& args : cases)
    {
        const Result r = RunHost(args, root, RLIM_INFINITY, locked);
        if (r.code == 77)
            GTEST_SKIP() << "the user nobody cannot reach the test's files";
        EXPECT_EQ(r.code, 1) << args[1] << ": " << r.err;
        EXPECT_NE(r.err.find("cannot read " + locked + "/"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(": Permission denied"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("no such file"), std::string::npos) << r.err;
    }
    ::chmod(locked.c_str(), 0755);
    EXPECT_FALSE(std::filesystem::exists(out));
}

// A file written in place while its folder cannot be written is gathered in $TMPDIR first: a
// missing $TMPDIR, or one that takes no more, is named with its path, not blamed on the output.
TEST_F(ZOutputFileTest, TemporaryFolderFaultsNameTmpdir)
{
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(dir.Path("").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.TempFolder().c_str(), 01777), 0);
    ASSERT_EQ(::chmod(in.c_str(), 0644), 0);
    const std::string locked = dir.Path("locked"), shared = locked + "/shared.wav";
    std::filesystem::create_directories(locked);
    WriteText(shared, "old");
    ASSERT_EQ(::chmod(shared.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);

    const std::string missing = dir.Path("no-such-tmp");
    ASSERT_EQ(::setenv("TMPDIR", missing.c_str(), 1), 0);
    Result r = RunHost({"render", VST_TEST_GAIN, in, shared}, root);
    ASSERT_EQ(::setenv("TMPDIR", dir.TempFolder().c_str(), 1), 0);
    if (r.code == 77)
        GTEST_SKIP() << "the user nobody cannot reach the test's files";
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("no temporary copy can be made in $TMPDIR (" + missing + "): No such file or directory"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Bytes(shared), "old");

    // The copy in $TMPDIR is the first file that meets a file-size limit (as a full $TMPDIR): it is
    // named, whether its header, the audio or a picture is what does not fit.
    const struct
    {
        std::vector<std::string> args;
        rlim_t limit;
    } limits[] = {{{"render", VST_TEST_GAIN, in, shared}, 16384}, // the output is 88 kB
                  {{"render", VST_TEST_GAIN, in, shared}, 20},    // its header is 44 bytes
                  {{"snapshot", PURLANE_VST_MODULE, shared}, 20}};
    for (const auto& l : limits)
    {
        r = RunHost(l.args, root, l.limit);
        if (r.code == 77)
            GTEST_SKIP() << "the user nobody cannot reach the test's files";
        EXPECT_EQ(r.code, 1) << l.args[0] << " " << l.limit << ": " << r.err;
        EXPECT_NE(r.err.find("cannot write " + shared + ": its temporary copy in $TMPDIR (" +
                             dir.TempFolder().string() + ") could not be written: File too large"),
                  std::string::npos)
            << l.args[0] << " " << l.limit << ": " << r.err;
        EXPECT_EQ(Bytes(shared), "old");
    }
    ::chmod(locked.c_str(), 0755);
    EXPECT_EQ(Listing(locked), std::vector<std::string>{"shared.wav"});
    EXPECT_TRUE(dir.TempFiles().empty());
}

TEST_F(ZOutputFileTest, LongNamesFitTheirTemporaryFile)
{
    for (const std::size_t length : {241u, 248u, 255u})
    {
        const std::string out = dir.Path(std::string(length - 4, 'n') + ".wav");
        Result r = Host({"render", gain, in, out});
        ASSERT_EQ(r.code, 0) << length << ": " << r.err;
        r = Host({"render", gain, out, out, "--set", "Gain=0"}); // in place
        ASSERT_EQ(r.code, 0) << length << ": " << r.err;
        EXPECT_EQ(ZWavFile::Read(out).channels[0], std::vector<float>(22050, 0.0f));
        const std::string state = dir.Path(std::string(length, 's'));
        r = Host({"state", gain, "--save", state});
        EXPECT_EQ(r.code, 0) << length << ": " << r.err;
        EXPECT_EQ(Bytes(state), Bytes(referenceState));
        std::filesystem::remove(out);
        std::filesystem::remove(state);
    }
    EXPECT_EQ(Listing(dir.Path("")),
              (std::vector<std::string>{"in.wav", "reference.txt", "reference.wav", "tmp"}));

    // Cut within the limit, never inside a character.
    std::string accented;
    for (int k = 0; k < 125; ++k)
        accented += "\xC3\xA9"; // é
    for (const std::string& name : {accented + ".wav", std::string("a") + accented, std::string("short.wav")})
    {
        const std::string temp = ZOutputFile::TemporaryName(name, 0xdeadbeef, 255);
        EXPECT_LE(temp.size(), 255u);
        EXPECT_EQ(temp.rfind(".deadbeef.part"), temp.size() - 14);
        EXPECT_EQ(temp.front(), '.');
        EXPECT_NE(static_cast<unsigned char>(temp[temp.size() - 15]) & 0xC0, 0xC0u)
            << "no lead byte left alone";
        EXPECT_EQ(name.compare(0, temp.size() - 15, temp, 1, temp.size() - 15), 0);
    }
    EXPECT_EQ(ZOutputFile::TemporaryName("short.wav", 1, 255), ".short.wav.00000001.part");
}

TEST_F(ZOutputFileTest, MessagesSayWhatIsWrong)
{
    const std::string folder = dir.Path("folder");
    std::filesystem::create_directories(folder);
    struct Case
    {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"state", gain, "--save", folder + "/"},
         "cannot write " + folder + "/: it is a folder; name a file"},
        {{"state", gain, "--save", folder}, "cannot write " + folder + ": it is a folder"},
        {{"render", gain, in, folder + "/"}, "cannot write " + folder + "/: it is a folder"},
        {{"render", gain, in, dir.Path("new/")}, "cannot write " + dir.Path("new/") + ": it names a folder"},
        {{"state", gain, "--save", dir.Path("none/state.txt")}, "there is no folder " + dir.Path("none")},
    };
    for (const Case& c : cases)
    {
        const Result r = Host(c.args);
        EXPECT_EQ(r.code, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Not a directory"), std::string::npos) << r.err;
    }
    ZPicture picture;
    picture.width = picture.height = 1;
    picture.pixels = {0xff000000u};
    try
    {
        ZPngFile::Write(folder + "/", picture);
        ADD_FAILURE() << "a folder is no picture file";
    }
    catch (const ZHostError& e)
    {
        EXPECT_NE(std::string(e.what()).find("it is a folder"), std::string::npos) << e.what();
    }
    std::string output;
    EXPECT_EQ(Shell("'" + std::string(PURLANE_HOST_EXE) + "' snapshot '" + PURLANE_VST_MODULE + "' '" +
                        folder + "/'",
                    output),
              1);
    EXPECT_NE(output.find("cannot write " + folder + "/: it is a folder; name a file"), std::string::npos)
        << output;
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    // A write that fails on a new output makes no file and does not claim to have kept one.
    const std::string fresh = dir.Path("fresh.wav");
    output.clear();
    EXPECT_EQ(Shell("trap '' XFSZ; ulimit -f 16; exec '" + std::string(PURLANE_HOST_EXE) + "' render '" +
                        gain + "' '" + in + "' '" + fresh + "'",
                    output),
              1)
        << output;
    EXPECT_NE(output.find("(no file was made)"), std::string::npos) << output;
    EXPECT_EQ(output.find("left as it was"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

namespace
{
// A file the user may write in a folder the user may not: it is written in place. As root, the
// host runs as nobody (folder permissions do not stop root), from where RunHost copies it.
class InPlaceTarget
{
public:
    InPlaceTarget(ZFileTestDir& dir, const std::string& in) : mDir(dir)
    {
        EXPECT_EQ(::chmod(dir.Path("").c_str(), 0755), 0);
        EXPECT_EQ(::chmod(dir.TempFolder().c_str(), 01777), 0);
        EXPECT_EQ(::chmod(in.c_str(), 0644), 0);
        std::filesystem::create_directories(mFolder);
        WriteText(mPath, "old");
        EXPECT_EQ(::chmod(mPath.c_str(), 0666), 0);
        EXPECT_EQ(::chmod(mFolder.c_str(), 0555), 0);
    }
    ~InPlaceTarget() { ::chmod(mFolder.c_str(), 0755); }
    InPlaceTarget(const InPlaceTarget&) = delete;
    InPlaceTarget& operator=(const InPlaceTarget&) = delete;

    const bool root = ::geteuid() == 0;
    const std::string& Path() const { return mPath; }
    std::vector<std::string> Listing() const { return hosttest::Listing(mFolder); }

private:
    ZFileTestDir& mDir;
    const std::string mFolder = mDir.Path("locked"), mPath = mFolder + "/shared.wav";
};
} // namespace

// Once a file has begun to be written in place, a signal ends the run no more: the writing is
// finished and the host says so, with status 0, so that any other status means the old file is as
// it was. The signal comes (by a test hook) as the file is half-written.
TEST_F(ZOutputFileTest, SignalDuringAWriteInPlaceFinishesItAndSaysSo)
{
    InPlaceTarget target(dir, in);
    const std::string& out = target.Path();
    const ino_t inode = Stat(out).st_ino;
    for (const auto& [signal, name] : {std::pair<int, std::string>{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}})
    {
        WriteText(out, "old");
        ASSERT_EQ(::setenv("PURLANE_TEST_SIGNAL_REPLACING", std::to_string(signal).c_str(), 1), 0);
        const Result r = RunHost({"render", VST_TEST_GAIN, in, out}, target.root);
        ::unsetenv("PURLANE_TEST_SIGNAL_REPLACING");
        if (r.code == 77)
            GTEST_SKIP() << "the user nobody, who runs the host here, cannot reach it or the test's files";
        EXPECT_EQ(r.code, 0) << name << ": " << r.err;
        EXPECT_NE(r.err.find("purlane-host: " + name + " came while " + out + " was being written in place; that "
                             "writing was finished rather than left half done, so " + out + " holds the new output whole"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(Bytes(out) == Bytes(reference)) << name;
        EXPECT_EQ(Stat(out).st_ino, inode) << "written in place";
    }
    EXPECT_EQ(target.Listing(), std::vector<std::string>{"shared.wav"});
    EXPECT_TRUE(dir.TempFiles().empty());
}

// A file written in place is locked while it is: a second run that would write it in place at the
// same time is refused before it renders, and the file is as the first leaves it, never torn.
TEST_F(ZOutputFileTest, FileWrittenInPlaceIsLockedAgainstASecondRun)
{
    InPlaceTarget target(dir, in);
    const std::string& out = target.Path();
    {
        // Another run writing the file in place holds its lock.
        const int held = ::open(out.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        const Result r = RunHost({"render", VST_TEST_GAIN, in, out}, target.root);
        ::close(held);
        if (r.code == 77)
            GTEST_SKIP() << "the user nobody, who runs the host here, cannot reach it or the test's files";
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find("purlane-host: cannot write " + out + ": another program is writing it in place now (it "
                             "holds the file's lock), so it was left as it was; try again once that is done"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(Bytes(out) == "old") << Bytes(out).size() << " bytes";
    }
    // Its lock released, the file is written.
    const Result r = RunHost({"render", VST_TEST_GAIN, in, out}, target.root);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Bytes(out) == Bytes(reference));
    EXPECT_EQ(target.Listing(), std::vector<std::string>{"shared.wav"});
}

// A signal that comes once the temporary file is being renamed over the output ends the run no
// more: the old file is gone by then, so the run finishes with status 0 and says the signal came
// after the output was complete. The signal comes (by a test hook) just after the rename; one
// before it ends the run with the old file as it was (InterruptedRenderRemovesItsTemporaryFile).
TEST_F(ZOutputFileTest, SignalAtTheRenameFinishesTheRunAndSaysSo)
{
    const std::string out = dir.Path("out.wav");
    for (const auto& [signal, name] : {std::pair<int, std::string>{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}})
    {
        WriteText(out, "old");
        ASSERT_EQ(::setenv("PURLANE_TEST_SIGNAL_REPLACING", std::to_string(signal).c_str(), 1), 0);
        const Result r = RunHost({"render", VST_TEST_GAIN, in, out});
        ::unsetenv("PURLANE_TEST_SIGNAL_REPLACING");
        EXPECT_EQ(r.code, 0) << name << ": " << r.err;
        EXPECT_NE(r.err.find("purlane-host: " + name + " came after " + out + " was complete; the run was finished, "
                             "and " + out + " holds the new output whole"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(Bytes(out) == Bytes(reference)) << name;
    }
    EXPECT_TRUE(dir.TempFiles().empty());
    EXPECT_EQ(Listing(dir.Path("")), (std::vector<std::string>{"in.wav", "out.wav", "reference.txt", "reference.wav", "tmp"}));
}
