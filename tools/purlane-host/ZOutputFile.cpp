#include "ZOutputFile.h"

#include "ZStandardOutput.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

namespace osmy
{

namespace
{
std::string Errno(int error)
{
    return std::strerror(error);
}

// ---- temporary files removed on a signal ----
//
// The handler may run at any moment on any thread: it only reads these slots and unlinks, both
// async-signal-safe. A slot holds a temporary file (its folder's descriptor and its name there)
// from its creation to its rename or removal; what it points to lives as long as the
// registration. Through the folder's descriptor the file is found even after its folder was
// renamed or moved.

using Temporary = ZOutputFile::Temporary;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
std::array<std::atomic<const Temporary*>, 16> gTemporaries{};
struct sigaction gPrevious[std::size(kSignals)];

// Once a file has begun to be written over in place, or its temporary copy is about to be renamed
// over it, a signal ends the process no more: the file is never left half-written by one, and an
// exit status other than 0 always means the old file is as it was. The signal is kept for the host
// to tell (ZOutputFile::Interruption).
enum WriteThrough : int
{
    kNone,
    kWriting,   // the file is being written over
    kWritten,   // it holds the new content whole
    kFailed,    // the writing failed part way (the failure says so)
    kReplacing, // its temporary copy is being renamed over it
    kReplaced   // that copy took its place
};
std::atomic<int> gWriteThrough{kNone};
std::atomic<int> gDeferred{0};
std::atomic<int> gDeferredAt{kNone}; // gWriteThrough when the signal came
std::string gWrittenThrough;         // the path, set before gWriteThrough leaves kNone

void RemoveTemporariesAndResignal(int signal)
{
    if (const int state = gWriteThrough.load(std::memory_order_acquire); state != kNone)
    {
        int none = 0;
        if (gDeferred.compare_exchange_strong(none, signal, std::memory_order_acq_rel))
            gDeferredAt.store(state, std::memory_order_release);
        return;
    }
    for (auto& slot : gTemporaries)
        if (const Temporary* temp = slot.load(std::memory_order_acquire))
            ::unlinkat(temp->folder, temp->name, 0);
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
        action.sa_flags = SA_RESTART; // a deferred signal interrupts no write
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

int Register(const Temporary* temp)
{
    InstallHandlers();
    for (std::size_t i = 0; i < gTemporaries.size(); ++i)
    {
        const Temporary* expected = nullptr;
        if (gTemporaries[i].compare_exchange_strong(expected, temp, std::memory_order_acq_rel))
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

// The name a chain of symbolic links at path ends in (path itself when it is no link); the end
// need not exist. The kernel's own limit of 40 links stands for a loop.
std::string FollowLinks(const std::string& path)
{
    std::string at = path;
    for (int hop = 0; hop <= 40; ++hop)
    {
        struct stat st = {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return at;
        std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= to.size())
            return at; // changed meanwhile: the name as it stands
        to.resize(static_cast<std::size_t>(n));
        const std::size_t slash = at.rfind('/');
        at = to.front() == '/' || slash == std::string::npos ? to : at.substr(0, slash + 1) + to;
    }
    throw ZHostError("cannot write " + path + ": its symbolic links lead round in a loop, never to a file");
}

struct ProtectedFile
{
    int token;
    dev_t device;
    ino_t inode;
    std::string what;
};
std::mutex gProtectedLock;
std::vector<ProtectedFile> gProtected;
int gNextToken = 0;

const char* SignalName(int signal)
{
    switch (signal)
    {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGQUIT:
        return "SIGQUIT";
    case SIGPIPE:
        return "SIGPIPE";
    default:
        return "a signal";
    }
}

// Writes all of data at the descriptor's position, or at offset at when it is given.
bool WriteAll(int fd, const char* data, std::size_t size, off_t at = -1)
{
    while (size > 0)
    {
        const ssize_t n = at < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        if (at >= 0)
            at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
} // namespace

std::string ZOutputFile::TemporaryFolder()
{
    const char* env = std::getenv("TMPDIR");
    return env && *env ? env : "/tmp";
}

int ZOutputFile::UnnamedTemporary()
{
    const std::string folder = TemporaryFolder();
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    std::string name = folder + "/.purlane-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.c_str());
    return fd;
}

int ZOutputFile::Protect(const std::string& path, const std::string& what)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    std::lock_guard<std::mutex> lock(gProtectedLock);
    gProtected.push_back({gNextToken, st.st_dev, st.st_ino, what});
    return gNextToken++;
}

void ZOutputFile::Unprotect(int token)
{
    std::lock_guard<std::mutex> lock(gProtectedLock);
    std::erase_if(gProtected, [token](const ProtectedFile& p) { return p.token == token; });
}

void ZOutputFile::RefuseProtected(const std::string& path)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) == 0)
        CheckNotProtected(path, st);
}

void ZOutputFile::CheckNotProtected(const std::string& path, const struct stat& st)
{
    std::lock_guard<std::mutex> lock(gProtectedLock);
    for (const ProtectedFile& p : gProtected)
        if (p.device == st.st_dev && p.inode == st.st_ino)
            throw ZHostError(path + " is " + p.what + "; choose another output file");
}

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
    if (path == "-")
        throw ZHostError("cannot write -: '-' is not standard output here; name /dev/stdout for it, or ./- for a "
                         "file called -");
    // A signal held off while an earlier output was written in place or replaced stops the run before
    // the next.
    if (const int signal = gDeferred.load(std::memory_order_acquire))
    {
        const int state = gWriteThrough.load(std::memory_order_acquire);
        const std::string when = state == kReplacing || state == kReplaced
                                     ? " came after " + gWrittenThrough + " was complete"
                                     : " came while " + gWrittenThrough + " was being written in place";
        throw ZHostError("cannot write " + path + ": " + SignalName(signal) + when + "; the run stops here, and " +
                         path + " was not written");
    }
    if (OpenDescriptor())
        return;
    struct stat st = {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && errno == ELOOP)
        throw ZHostError("cannot write " + path + ": its symbolic links lead round in a loop, never to a file");
    if (exists)
        CheckNotProtected(path, st);
    if (exists && !S_ISREG(st.st_mode))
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

    // Through a link the link stays and the file it leads to is written; a link that leads nowhere
    // makes its file, as a shell's redirection does.
    mTarget = FollowLinks(path);
    const std::size_t slash = mTarget.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : mTarget.substr(0, slash);
    mName = slash == std::string::npos ? mTarget : mTarget.substr(slash + 1);
    if (mName.empty() || mName == "." || mName == "..")
        throw ZHostError("cannot write " + path + ": it names a folder; name a file");
    // Everything from here on goes through the folder's descriptor: a folder renamed or moved
    // meanwhile keeps no stray temporary file.
    mFolder = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (mFolder < 0)
    {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            throw ZHostError("cannot write " + path + ": there is no folder " + folder);
        throw ZHostError("cannot write " + path + ": " + Errno(error));
    }
    struct stat old = {};
    mExisted = ::fstatat(mFolder, mName.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    // As cp: a file this user may not write is not replaced behind its back.
    if (mExisted && ::faccessat(mFolder, mName.c_str(), W_OK, AT_EACCESS) != 0)
    {
        const ZHostError refused("cannot write " + path + ": it is read-only to you (" + Errno(errno) +
                                 "); it was left as it was");
        Discard();
        throw refused;
    }

    const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t maxName = nameMax > 16 ? static_cast<std::size_t>(nameMax) : 255;
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100 && mFd < 0; ++attempt)
    {
        mTemp = TemporaryName(mName, static_cast<unsigned>(random()), maxName);
        // Registered before it exists, so no signal finds the file made but not yet registered.
        mRegistration = {mFolder, mTemp.c_str()};
        mSlot = Register(&mRegistration);
        mFd = ::openat(mFolder, mTemp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (mFd >= 0)
            break;
        const int error = errno;
        Unregister(mSlot);
        mTemp.clear();
        if (error == EEXIST)
            continue;
        if (mExisted && (error == EACCES || error == EPERM))
        {
            // A file this user may write in a folder this user may not: the output is made whole
            // elsewhere and then written over the file in place.
            mFd = UnnamedTemporary();
            if (mFd < 0)
            {
                // The fault is $TMPDIR's (missing, full, not writable), not the output's.
                const ZHostError failure("cannot write " + path + ": its folder cannot be written, and no "
                                         "temporary copy can be made in $TMPDIR (" + TemporaryFolder() +
                                         "): " + Errno(errno) + " (the file was left as it was)");
                Discard();
                throw failure;
            }
            mGathered = TemporaryFolder();
            mInPlace = true;
            LockTarget();
            return;
        }
        const ZHostError failure("cannot write " + path + ": " + Errno(error));
        Discard();
        throw failure;
    }
    if (mFd < 0)
    {
        Discard();
        throw ZHostError("cannot write " + path + ": no free temporary name beside it");
    }
    if (mExisted)
    {
        // The replacement belongs to whom the old file did and keeps its permissions; chown first,
        // as it clears set-id bits. The new file's own owner and group are what count, not this
        // process's: a folder with its set-group-id bit gives its files the folder's group. Another's
        // file, or a group this user may not give a file, is written in place once the output is
        // whole: it stays as it was.
        struct stat made = {};
        if (::fstat(mFd, &made) != 0 ||
            ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(mFd, old.st_uid, old.st_gid) != 0))
        {
            mInPlace = true;
            LockTarget();
        }
        else
            mMode = static_cast<int>(old.st_mode & 07777); // at Commit: writing clears set-id bits
    }
}

bool ZOutputFile::OpenDescriptor()
{
    int fd = ZStandardOutput::NamedDescriptor(mPath);
    if (fd < 0 && !ZStandardOutput::WasClosed(STDOUT_FILENO) &&
        (::fcntl(STDOUT_FILENO, F_GETFL) & O_ACCMODE) != O_RDONLY)
    {
        // The very file standard output is open on, under its own name (`render ... out.wav >>out.wav`).
        struct stat file = {}, out = {};
        if (::stat(mPath.c_str(), &file) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && file.st_dev == out.st_dev &&
            file.st_ino == out.st_ino)
            fd = STDOUT_FILENO;
    }
    if (fd < 0)
        return false;
    ZStandardOutput::RefuseClosed(mPath, "write");
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        throw ZHostError("cannot write " + mPath + ": descriptor " + std::to_string(fd) + " is not open");
    CheckNotProtected(mPath, st);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) == O_RDONLY)
        throw ZHostError("cannot write " + mPath + ": descriptor " + std::to_string(fd) +
                         " is open for reading only");
    // The descriptor as the caller's shell or program left it: written at its position (at the
    // end, for `>>`), in order, as a pipe is, so what it held before and what follows stay. A copy
    // of it is closed at the end; the descriptor itself stays open.
    mFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (mFd < 0)
        throw ZHostError("cannot write " + mPath + ": " + Errno(errno));
    mDirect = true;
    mStream = true;
    HoldPipeSignal();
    return true;
}

void ZOutputFile::LockTarget()
{
    // Opened now and locked until written, so that two renders over one file in place never write
    // it at once (a torn file): the second is refused before it renders.
    const auto refuse = [this](const std::string& why) {
        const ZHostError refused("cannot write " + mPath + ": " + why);
        Discard();
        return refused;
    };
    mTargetFd = ::openat(mFolder, mName.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (mTargetFd < 0)
        throw refuse(Errno(errno) + " (the file was left as it was)");
    struct stat st = {};
    if (::fstat(mTargetFd, &st) != 0 || !S_ISREG(st.st_mode))
        throw refuse(S_ISREG(st.st_mode) ? Errno(errno) : "it is no longer a regular file");
    while (::flock(mTargetFd, LOCK_EX | LOCK_NB) != 0)
    {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            throw refuse("another program is writing it in place now (it holds the file's lock), so it was left "
                         "as it was; try again once that is done");
        break; // a file system without locks: written unlocked, as before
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
    if (mTargetFd >= 0)
        ::close(mTargetFd); // and its lock
    mTargetFd = -1;
    if (!mTemp.empty())
    {
        ::unlinkat(mFolder, mTemp.c_str(), 0);
        Unregister(mSlot);
        mTemp.clear();
    }
    if (mFolder >= 0)
        ::close(mFolder);
    mFolder = -1;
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

ZHostError ZOutputFile::WriteFailure(const std::string& why) const
{
    if (mGathered.empty())
        return Failure(why);
    return Failure("its temporary copy in $TMPDIR (" + mGathered + ") could not be written: " + why);
}

void ZOutputFile::Write(const void* data, std::size_t size)
{
    if (mFd < 0)
        throw Failure("the output is closed");
    if (!WriteAll(mFd, static_cast<const char*>(data), size))
    {
        const int error = errno;
        const ZHostError failure = WriteFailure(WriteError(error));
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
    if (mInPlace)
    {
        CopyInPlace();
        return;
    }
    if (mMode >= 0)
        (void)::fchmod(mFd, static_cast<mode_t>(mMode));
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
    // From the rename on the old file is gone: a signal waits for the run's end, which then says
    // it came after the output was complete.
    InstallHandlers();
    const int before = gWriteThrough.load(std::memory_order_acquire);
    const std::string beforePath = gWrittenThrough;
    gWrittenThrough = mPath;
    gWriteThrough.store(kReplacing, std::memory_order_release);
    if (::renameat(mFolder, mTemp.c_str(), mFolder, mName.c_str()) != 0)
    {
        const ZHostError failure = Failure(Errno(errno));
        gWriteThrough.store(before, std::memory_order_release);
        gWrittenThrough = beforePath;
        // The old file is as it was: a signal held meanwhile ends the run as it would have.
        const int held = before == kNone ? gDeferred.exchange(0, std::memory_order_acq_rel) : 0;
        Discard();
        if (held != 0)
            ::raise(held);
        throw failure;
    }
    gWriteThrough.store(kReplaced, std::memory_order_release);
    // Renamed: a signal from here on finds nothing of ours under the old name.
    Unregister(mSlot);
    mTemp.clear();
    // A test's hook: the signal comes just as the file is replaced.
    if (const char* hook = std::getenv("PURLANE_TEST_SIGNAL_REPLACING"); hook && std::atoi(hook) > 0)
        ::raise(std::atoi(hook));
    Discard();
}

void ZOutputFile::CopyInPlace()
{
    const auto fail = [this](int error) {
        const ZHostError failure = Failure(Errno(error));
        Discard();
        return failure;
    };
    const int out = mTargetFd;
    // The file locked at the start must still be the one its name leads to.
    struct stat held = {}, named = {};
    if (::fstat(out, &held) != 0 || ::fstatat(mFolder, mName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino)
    {
        const ZHostError failure = Failure("another program replaced or removed it during the render");
        Discard();
        throw failure;
    }
    const off_t size = ::lseek(mFd, 0, SEEK_END);
    // The room first: a full disk is found before the file is touched.
    if (size < 0 || (size > 0 && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
                     errno != ENOSYS))
        throw fail(errno);
    // From the first byte on, a signal waits until the file is whole again (and the run's end).
    InstallHandlers();
    gWrittenThrough = mPath; // a signal deferred before now refused this output at its start
    gWriteThrough.store(kWriting, std::memory_order_release);
    // A test's hook: the signal comes just as the file is half-written.
    const char* hook = std::getenv("PURLANE_TEST_SIGNAL_REPLACING");
    int hookSignal = hook ? std::atoi(hook) : 0;
    std::vector<char> buffer(1 << 16);
    int error = 0;
    for (off_t at = 0; at < size && error == 0;)
    {
        const ssize_t n = ::pread(mFd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            error = n < 0 ? errno : EIO;
            break;
        }
        mTouched = true;
        if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(n), at))
            error = errno;
        at += n;
        if (hookSignal > 0)
            ::raise(std::exchange(hookSignal, 0));
    }
    if (error == 0 && ::ftruncate(out, size) != 0)
        error = errno;
    if (error == 0 && ::fsync(out) != 0)
        error = errno;
    const int closed = ::close(out); // and its lock
    mTargetFd = -1;
    if (closed != 0 && error == 0 && errno != EINTR)
        error = errno;
    gWriteThrough.store(error == 0 ? kWritten : kFailed, std::memory_order_release);
    if (error != 0)
        throw fail(error);
    Discard();
}

std::string ZOutputFile::Interruption()
{
    const int signal = gDeferred.load(std::memory_order_acquire);
    if (signal == 0)
        return "";
    const std::string name = SignalName(signal), path = gWrittenThrough;
    switch (gWriteThrough.load(std::memory_order_acquire))
    {
    case kFailed:
        return name + " came while " + path + " was being written in place, which failed as said";
    case kWritten:
        if (gDeferredAt.load(std::memory_order_acquire) != kWriting)
            return name + " came after " + path + " was written in place; the run was finished, and " + path +
                   " holds the new output whole";
        return name + " came while " + path + " was being written in place; that writing was finished rather than " +
               "left half done, so " + path + " holds the new output whole";
    case kReplacing:
    case kReplaced:
        return name + " came after " + path + " was complete; the run was finished, and " + path +
               " holds the new output whole";
    default:
        return name + " came while " + path + " was being written in place";
    }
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
