#include "ZStandardOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace osmy
{

int ZStandardOutput::overflow(int c)
{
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
    while (size > 0 && mError == 0)
    {
        const ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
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
    return code == 0 ? 1 : code;
}

void ZStandardOutput::GuardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd)
    {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Opened the other way round from its use: every read or write of it fails.
        const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd)
        {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

bool ZStandardOutput::IsStandardOutput(const std::string& path)
{
    struct stat file{}, out{};
    return ::stat(path.c_str(), &file) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && file.st_dev == out.st_dev &&
           file.st_ino == out.st_ino;
}

} // namespace osmy
