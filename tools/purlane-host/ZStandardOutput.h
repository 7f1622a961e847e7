#pragma once

// The standard descriptors of the command-line hosts. Standard output goes out a line at a time,
// even into a pipe (a process that dies later, in a plug-in or as a module unloads, has still
// reported how far it came), and a write to it that fails is an error at the end, as in coreutils
// (`> /dev/full`, `>&-`): exit status 1 and a message on standard error.

#include <ostream>
#include <streambuf>
#include <string>

namespace osmy
{

class ZStandardOutput : public std::streambuf
{
public:
    ZStandardOutput() = default;
    ZStandardOutput(const ZStandardOutput&) = delete;
    ZStandardOutput& operator=(const ZStandardOutput&) = delete;

    // Writes what is left; when any write failed, says so on err after program's name and
    // returns 1 in place of a 0 code.
    int Finish(int code, const char* program, std::ostream& err);
    // The first write error (errno), 0 for none.
    int Error() const { return mError; }

    // A closed descriptor 0, 1 or 2 is filled with one that fails every transfer (EBADF), so no
    // file the host opens takes its number and a write to it still fails; which ones were closed
    // is kept (WasClosed). Call first in main.
    static void GuardDescriptors();
    // fd (0-2) was closed when GuardDescriptors ran: a name for it leads to no file of the user's.
    static bool WasClosed(int fd);
    // Throws ZHostError ("cannot read /dev/stdin: standard input is closed") when path names one
    // of descriptors 0-2 that was closed. verb: "read" or "write".
    static void RefuseClosed(const std::string& path, const char* verb);
    // The descriptor of this process's own that path names (/dev/stdout, /dev/fd/N,
    // /proc/self/fd/N, or a link that leads to one of them), -1 when it names none. Opening such a
    // name would make a new opening of the file, at its start, or replace it: the content goes
    // through the descriptor itself instead.
    static int NamedDescriptor(const std::string& path);
    // path names standard output itself (the same file, pipe or device): status lines go to
    // standard error then, so they do not mix with the output.
    static bool IsStandardOutput(const std::string& path);

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    void Drain();

    std::string mBuffer;
    int mError = 0;
};

} // namespace osmy
