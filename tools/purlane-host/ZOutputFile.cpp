#include "ZOutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

namespace osmy
{

namespace
{
namespace fs = std::filesystem;

std::string Errno(int error)
{
    return std::strerror(error);
}

// ---- temporary files removed on a signal ----
//
// The handler may run at any moment on any thread: it only reads these slots and unlinks, both
// async-signal-safe. A slot holds the name of a temporary file from its creation to its rename or
// removal; the string it points to lives as long as the registration.

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::array<std::atomic<const char*>, 16> gTemporaries{};
struct sigaction gPrevious[std::size(kSignals)];

void RemoveTemporariesAndResignal(int signal)
{
    for (auto& slot : gTemporaries)
        if (const char* name = slot.load(std::memory_order_acquire))
            ::unlink(name);
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        if (kSignals[i] == signal)
            ::sigaction(signal, &gPrevious[i], nullptr);
    // Delivered again once this handler returns, as the process would have taken it.
    ::raise(signal);
}

void InstallHandlersNow()
{
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
    {
        struct sigaction current = {};
        if (::sigaction(kSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue; // an ignored signal (nohup) stays ignored
        gPrevious[i] = current;
        struct sigaction action = {};
        action.sa_handler = RemoveTemporariesAndResignal;
        sigemptyset(&action.sa_mask);
        for (int s : kSignals)
            sigaddset(&action.sa_mask, s);
        ::sigaction(kSignals[i], &action, nullptr);
    }
}

void InstallHandlers()
{
    static std::once_flag once;
    std::call_once(once, InstallHandlersNow);
}

int Register(const char* name)
{
    InstallHandlers();
    for (std::size_t i = 0; i < gTemporaries.size(); ++i)
    {
        const char* expected = nullptr;
        if (gTemporaries[i].compare_exchange_strong(expected, name, std::memory_order_acq_rel))
            return static_cast<int>(i);
    }
    return -1; // more outputs open at once than slots: that one is not removed on a signal
}

void Unregister(int& slot)
{
    if (slot >= 0)
        gTemporaries[static_cast<std::size_t>(slot)].store(nullptr, std::memory_order_release);
    slot = -1;
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
} // namespace

std::string ZOutputFile::TemporaryName(const std::string& name, unsigned suffix, std::size_t maxName)
{
    char tail[24];
    std::snprintf(tail, sizeof tail, ".%08x.part", suffix);
    const std::size_t room = maxName > std::strlen(tail) + 1 ? maxName - std::strlen(tail) - 1 : 0;
    std::size_t keep = std::min(name.size(), room);
    // Never cut a UTF-8 character in two.
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    std::string temp(1, '.');
    temp.append(name, 0, keep).append(tail);
    return temp;
}

ZOutputFile::ZOutputFile(const std::string& path) : mPath(path)
{
    if (path.empty())
        throw ZHostError("no output file named");
    struct stat st = {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    {
        // It exists and is no regular file: written through, never replaced.
        if (S_ISDIR(st.st_mode))
            throw ZHostError("cannot write " + path + ": it is a folder; name a file");
        if (S_ISSOCK(st.st_mode))
            throw ZHostError("cannot write " + path + ": it is a socket, not a file");
        if (S_ISBLK(st.st_mode))
            throw ZHostError("cannot write " + path + ": it is a block device (a disk); name a file");
        // Not blocking on a FIFO nobody reads: that is an error now, not a hang.
        mDevice = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (mDevice < 0)
        {
            const int error = errno;
            if (error == ENXIO && S_ISFIFO(st.st_mode))
                throw ZHostError("cannot write " + path + ": it is a FIFO that no program is reading");
            throw ZHostError("cannot write " + path + ": " + Errno(error));
        }
        const int flags = ::fcntl(mDevice, F_GETFL);
        if (flags >= 0)
            (void)::fcntl(mDevice, F_SETFL, flags & ~O_NONBLOCK);
        if (S_ISCHR(st.st_mode) && ::lseek(mDevice, 0, SEEK_CUR) >= 0)
        {
            // A device that takes seeks (/dev/null) takes the content as it comes: no copy of it
            // is made first, however long the render.
            mFd = mDevice;
            mDevice = -1;
            mDirect = true;
            mTouched = true;
            return;
        }
        // A pipe takes no seeks: the content goes through as it is written (a WAV file with its
        // header first), so a reader has it while it is made and nothing waits on a disk.
        mFd = mDevice;
        mDevice = -1;
        mDirect = true;
        mStream = true;
        HoldPipeSignal();
        return;
    }

    std::error_code ec;
    fs::path target(path);
    if (!target.has_filename())
        throw ZHostError("cannot write " + path + ": it names a folder; name a file");
    // Through a link the link stays and the file it names is replaced.
    if (fs::is_symlink(target, ec))
    {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    mTarget = target.string();
    struct stat old = {};
    mExisted = ::stat(mTarget.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t maxName = nameMax > 16 ? static_cast<std::size_t>(nameMax) : 255;
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100 && mFd < 0; ++attempt)
    {
        mTemp = (folder / TemporaryName(target.filename().string(), static_cast<unsigned>(random()), maxName))
                    .string();
        // Registered before it exists, so no signal finds the file made but not yet registered.
        mSlot = Register(mTemp.c_str());
        mFd = ::open(mTemp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (mFd < 0)
        {
            const int error = errno;
            Unregister(mSlot);
            if (error == EEXIST)
                continue;
            mTemp.clear();
            if (error == ENOENT || error == ENOTDIR)
                throw ZHostError("cannot write " + path + ": there is no folder " + folder.string());
            throw ZHostError("cannot write " + path + ": " + Errno(error));
        }
    }
    if (mFd < 0)
    {
        mTemp.clear();
        throw ZHostError("cannot write " + path + ": no free temporary name beside it");
    }
    if (mExisted)
    {
        // The replacement belongs to whom the old file did (as root; otherwise where permitted)
        // and keeps its permissions; chown first, as it clears set-id bits.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)::fchown(mFd, old.st_uid, old.st_gid);
        (void)::fchmod(mFd, old.st_mode & 07777);
    }
}

ZOutputFile::~ZOutputFile()
{
    Discard();
}

void ZOutputFile::Discard()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
    if (!mTemp.empty())
    {
        ::unlink(mTemp.c_str());
        Unregister(mSlot);
        mTemp.clear();
    }
    if (mDevice >= 0)
        ::close(mDevice);
    mDevice = -1;
    ReleasePipeSignal();
}

ZHostError ZOutputFile::Failure(const std::string& why) const
{
    std::string message = "cannot write " + mPath + ": " + why;
    if (mStream || !mTarget.empty() || mTouched)
    {
        if (mTouched)
            message += " (part of the output may have been written to it)";
        else if (mStream)
            message += " (nothing was written to it)";
        else if (mExisted)
            message += " (the file was left as it was)";
        else
            message += " (no file was made)";
    }
    return ZHostError(message);
}

void ZOutputFile::Write(const void* data, std::size_t size)
{
    if (mFd < 0)
        throw Failure("the output is closed");
    if (!WriteAll(mFd, static_cast<const char*>(data), size))
    {
        const int error = errno;
        const ZHostError failure = Failure(WriteError(error));
        Discard();
        throw failure;
    }
    if (mStream && size > 0)
        mTouched = true;
}

std::string ZOutputFile::WriteError(int error) const
{
    return mStream && error == EPIPE ? "the program reading it stopped" : Errno(error);
}

void ZOutputFile::Commit()
{
    if (mFd < 0)
        throw Failure("the output is closed");
    if (mDirect)
    {
        const int closed = ::close(mFd);
        const int error = errno;
        mFd = -1;
        ReleasePipeSignal();
        if (closed != 0 && error != EINTR)
            throw Failure(WriteError(error));
        return;
    }
    if (::fsync(mFd) != 0)
    {
        const ZHostError failure = Failure(Errno(errno));
        Discard();
        throw failure;
    }
    const int closed = ::close(mFd);
    const int closeError = errno;
    mFd = -1;
    if (closed != 0)
    {
        const ZHostError failure = Failure(Errno(closeError));
        Discard();
        throw failure;
    }
    if (std::rename(mTemp.c_str(), mTarget.c_str()) != 0)
    {
        const ZHostError failure = Failure(Errno(errno));
        Discard();
        throw failure;
    }
    // Renamed: a signal from here on finds nothing of ours under the old name.
    Unregister(mSlot);
    mTemp.clear();
}

void ZOutputFile::HoldPipeSignal()
{
    // A reader that goes away is an error to report (EPIPE), not a silent end of the process.
    sigset_t pipe, pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigemptyset(&pending);
    ::sigpending(&pending);
    mPipePending = sigismember(&pending, SIGPIPE) == 1;
    mPipeHeld = ::pthread_sigmask(SIG_BLOCK, &pipe, &mSavedMask) == 0;
}

void ZOutputFile::ReleasePipeSignal()
{
    if (!mPipeHeld)
        return;
    mPipeHeld = false;
    sigset_t pipe, pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigemptyset(&pending);
    ::sigpending(&pending);
    // Only the signal our own writes raised is taken; one that was there before stays.
    if (!mPipePending && sigismember(&pending, SIGPIPE) == 1)
    {
        const timespec none{};
        (void)::sigtimedwait(&pipe, nullptr, &none);
    }
    ::pthread_sigmask(SIG_SETMASK, &mSavedMask, nullptr);
}

void ZOutputFile::WriteWhole(const std::string& path, std::string_view data)
{
    ZOutputFile file(path);
    file.Write(data.data(), data.size());
    file.Commit();
}

} // namespace osmy
