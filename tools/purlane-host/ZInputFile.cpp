/*
 * Reads a whole small file into memory, with checks at each step. ReadWhole refuses '-' and a path
 * naming a closed standard stream. It uses stat to check that the path is a regular file no larger
 * than the limit, opens it without blocking, and checks the open descriptor again. It then reads
 * in a loop whose buffer grows up to one byte past the limit. Unreachable and TooLarge word the
 * errors.
 */
#include "ZInputFile.h"

#include "ZHostError.h"
#include "ZStandardOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace osmy
{

namespace
{
std::string TooLarge(const std::string& path, std::uintmax_t maxBytes, const std::string& what)
{
    // The default limit is shown by its text, "64 MiB"; any other limit is shown in bytes, as in
    // "over 1000 bytes".
    const std::string limit = maxBytes == ZInputFile::kMaxStateBytes ? std::string(ZInputFile::kMaxStateText)
                                                                     : std::to_string(maxBytes) + " bytes";
    return path + " is too large for " + what + " (over " + limit + ")";
}

void CheckKind(const std::string& path, const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        throw ZHostError(path + " is a folder, not a file");
    if (!S_ISREG(info.st_mode))
        throw ZHostError(path + " is not a file");
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : mFd(fd) {}
    ~Descriptor()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return mFd; }

private:
    int mFd;
};
} // namespace

void ZInputFile::RefuseDash(const std::string& path)
{
    if (path == "-")
        throw ZHostError("cannot read -: '-' is not standard input here; name /dev/stdin for it, or ./- for a "
                         "file called -");
}

std::string ZInputFile::Unreachable(const std::string& path, int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return "no such file: " + path;
    return "cannot read " + path + ": " + std::strerror(error);
}

std::string ZInputFile::ReadWhole(const std::string& path, std::uintmax_t maxBytes, const std::string& what)
{
    RefuseDash(path);
    ZStandardOutput::RefuseClosed(path, "read");
    // Checked before opening: opening a pipe for reading would wait for a writer.
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        throw ZHostError(Unreachable(path, errno));
    CheckKind(path, info);
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        throw ZHostError(TooLarge(path, maxBytes, what));

    // Non-blocking, and checked again once open, for a file swapped between the two looks.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0)
        throw ZHostError("cannot read " + path + ": " + std::strerror(errno));
    if (::fstat(fd.Get(), &info) != 0)
        throw ZHostError("cannot read " + path + ": " + std::strerror(errno));
    CheckKind(path, info);

    // A file that grows while it is read still stops one byte past the limit.
    std::string data;
    // The buffer is one byte larger than the expected size, so end of file is reached without
    // growing it. A 100-byte file gets a 101-byte buffer: the reads fill 100 bytes and the next
    // read returns 0.
    data.resize(static_cast<std::size_t>(
        std::min<std::uintmax_t>(static_cast<std::uintmax_t>(info.st_size), maxBytes) + 1));
    std::size_t done = 0;
    for (;;)
    {
        // A full buffer means the file holds at least that many bytes. Once more than maxBytes are
        // held the file is refused; otherwise the buffer doubles, capped at maxBytes plus one.
        if (done == data.size())
        {
            if (done > maxBytes)
                throw ZHostError(TooLarge(path, maxBytes, what));
            data.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(maxBytes + 1, 2 * data.size())));
        }
        const ssize_t n = ::read(fd.Get(), data.data() + done, data.size() - done);
        // A read interrupted by a signal is retried rather than reported.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw ZHostError("cannot read " + path + ": " + std::strerror(errno));
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    data.resize(done);
    return data;
}

} // namespace osmy
