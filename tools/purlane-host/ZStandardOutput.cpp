/*
 * Provides a line-buffered streambuf over descriptor 1 that keeps the first write error and
 * reports it at Finish, with text after that error dropped. Static helpers cover descriptors 0-2:
 * GuardDescriptors runs first and records closed descriptors in gClosedAtStart, which WasClosed,
 * RefuseClosed and IsStandardOutput then consult. NamedDescriptor maps a path to one of this
 * process's descriptors, by name or through a chain of links.
 */
#include "ZStandardOutput.h"

#include "ZHostError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace osmy
{

namespace
{
// Bit n: descriptor n was closed at the start.
std::atomic<unsigned> gClosedAtStart{0};

bool AllDigits(const std::string& text)
{
    // At most 9 digits, so std::atoi cannot overflow an int.
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

// folder (resolved) is this process's descriptor folder: /proc/PID/fd or /proc/PID/task/TID/fd.
bool IsOwnDescriptorFolder(const std::string& folder)
{
    // Compared with the resolved form: realpath turns /proc/self into /proc/PID.
    const std::string own = "/proc/" + std::to_string(::getpid());
    if (folder == own + "/fd")
        return true;
    const std::string task = own + "/task/";
    // Requires at least one character between "task/" and "/fd".
    if (folder.compare(0, task.size(), task) != 0 || folder.size() < task.size() + 4 ||
        folder.compare(folder.size() - 3, 3, "/fd") != 0)
        return false;
    return AllDigits(folder.substr(task.size(), folder.size() - task.size() - 3));
}

const char* DescriptorName(int fd)
{
    return fd == 0 ? "standard input" : fd == 1 ? "standard output" : "standard error";
}
} // namespace

int ZStandardOutput::overflow(int c)
{
    // EOF adds nothing but still reports success.
    if (c == traits_type::eof())
        return traits_type::not_eof(c);
    mBuffer += static_cast<char>(c);
    if (c == '\n')
        Drain();
    return c;
}

std::streamsize ZStandardOutput::xsputn(const char* s, std::streamsize n)
{
    mBuffer.append(s, static_cast<std::size_t>(n));
    // The whole chunk is drained when it holds a newline anywhere, including any text after that
    // newline.
    if (std::memchr(s, '\n', static_cast<std::size_t>(n)))
        Drain();
    return n;
}

int ZStandardOutput::sync()
{
    Drain();
    return mError == 0 ? 0 : -1;
}

void ZStandardOutput::Drain()
{
    const char* data = mBuffer.data();
    std::size_t size = mBuffer.size();
    // Once mError is set the loop does not run, and the buffer is cleared anyway, so text after
    // the first failure is dropped.
    while (size > 0 && mError == 0)
    {
        const ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A write that returns 0 is taken as EIO.
            mError = n < 0 ? errno : EIO;
            break;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    mBuffer.clear();
}

int ZStandardOutput::Finish(int code, const char* program, std::ostream& err)
{
    Drain();
    if (mError == 0)
        return code;
    err << program << ": cannot write to standard output: " << std::strerror(mError) << "\n";
    // A nonzero code is kept, while 0 becomes 1.
    return code == 0 ? 1 : code;
}

void ZStandardOutput::GuardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd)
    {
        // Only EBADF marks a descriptor as closed; any other failure leaves it alone.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        gClosedAtStart.fetch_or(1u << fd);
        // Opened the other way round from its use: every read or write of it fails.
        const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        // When held == fd, open already took the free number and the descriptor is kept as it is.
        if (held >= 0 && held != fd)
        {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

bool ZStandardOutput::WasClosed(int fd)
{
    // The range check keeps the shift within unsigned's width.
    return fd >= 0 && fd <= 2 && (gClosedAtStart.load() & (1u << fd)) != 0;
}

void ZStandardOutput::RefuseClosed(const std::string& path, const char* verb)
{
    const int fd = NamedDescriptor(path);
    if (WasClosed(fd))
        throw ZHostError(std::string("cannot ") + verb + " " + path + ": " + DescriptorName(fd) + " is closed");
}

int ZStandardOutput::NamedDescriptor(const std::string& path)
{
    // By name first: these lead to descriptors even where /proc is not there to say so.
    for (int fd = 0; fd <= 2; ++fd)
        if (path == std::string("/dev/") + (fd == 0 ? "stdin" : fd == 1 ? "stdout" : "stderr"))
            return fd;
    std::string at = path;
    // Along a chain of links, up to the kernel's own limit; a descriptor's link itself is never
    // followed (it leads to the file by name, which may be another one by now, or none).
    for (int hop = 0; hop <= 40; ++hop)
    {
        const std::size_t slash = at.rfind('/');
        const std::string base = slash == std::string::npos ? at : at.substr(slash + 1);
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : at.substr(0, slash);
        if (AllDigits(base))
        {
            if (folder == "/dev/fd")
                return std::atoi(base.c_str());
            char real[PATH_MAX];
            if (::realpath(folder.c_str(), real) && IsOwnDescriptorFolder(real))
                return std::atoi(base.c_str());
        }
        struct stat st{};
        // A path that is missing, or is not a link and names no descriptor, gives -1.
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return -1;
        char to[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), to, sizeof to);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof to)
            return -1;
        const std::string target(to, static_cast<std::size_t>(n));
        // A relative target is joined to the link's folder. With no slash, the target is taken as
        // it stands, relative to the working directory.
        at = target.front() == '/' || slash == std::string::npos ? target : at.substr(0, slash + 1) + target;
    }
    return -1;
}

bool ZStandardOutput::IsStandardOutput(const std::string& path)
{
    // Descriptor 1 now holds /dev/null, so comparing inodes would match any path to /dev/null;
    // only the name counts here.
    if (WasClosed(STDOUT_FILENO))
        return NamedDescriptor(path) == STDOUT_FILENO;
    const int fd = NamedDescriptor(path);
    if (fd == STDOUT_FILENO)
        return true;
    struct stat file{}, out{};
    // A named descriptor is checked with fstat on the descriptor itself, otherwise the path is
    // checked with stat. Equal device and inode mean the same file.
    const int found = fd >= 0 ? ::fstat(fd, &file) : ::stat(path.c_str(), &file);
    return found == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && file.st_dev == out.st_dev && file.st_ino == out.st_ino;
}

} // namespace osmy
