/*
 * Implements ZFile over POSIX descriptors. A file is a name, path and extension held as ZString,
 * plus an optional open descriptor and mode. Paths reach the system as bytes through FileNameBytes
 * and come back through FileNameString, which keep bytes that are not UTF-8 as units U+DC80 to
 * U+DCFF, so such names survive the round trip. Copies, moves and swaps work on paths through
 * helpers that return errno values. An overwriting copy is written beside its target and renamed
 * into place, and a test fault hook can make these helpers fail. Reads, writes, seeks and bad
 * modes throw ZException on failure; the other operations answer false or zero.
 */
#include "ZFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <boost/make_shared.hpp>

#include "ZAlert.h"
#include "ZException.h"
#include "ZFileType.h"
#include "ZUnicode.h"

namespace osmy
{

namespace
{

// One process-wide hook; an empty one injects nothing.
ZFile::FaultHook& FaultHookSlot()
{
    static ZFile::FaultHook hook;
    return hook;
}

// True when the hook asks this step to fail; callers then report EIO without touching any file.
bool FaultInjected(ZFile::Step step, const std::string& from, const std::string& to)
{
    const ZFile::FaultHook& hook = FaultHookSlot();
    return hook && hook(step, from, to);
}

// Throws ZException with the given code and the caller's __LINE__; never returns.
[[noreturn]] void FailFile(int code, const char* text, int line)
{
    throw ZException(code, ZString(text, 0), ZString("ZFile", 0), line);
}

// Reports a file problem to the user (not fatal: never blocks or ends the host).
void AlertFileProblem(const char* caption, const char* text)
{
    // kAlertNotice shows the information icon, and the answer is ignored.
    ShowAlert(kAlertNotice, caption, text);
}

// Both helpers go through the stray-byte mapping, so every path handed to the system keeps its raw
// bytes.
std::string ToUtf8(const ZString& text)
{
    return ZFile::FileNameBytes(text);
}

ZString FromUtf8(const std::string& text)
{
    return ZFile::FileNameString(text);
}

constexpr char16_t kStrayByte = 0xDC00; // a byte b that is not UTF-8 is kept as U+DC00 + b

// The length of the UTF-8 sequence that the lead byte starts (0: no lead byte).
std::size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 only start overlong forms, and 0xF5 and above lie past U+10FFFF, so those
    // bytes get 0 and become stray bytes.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Only ASCII letters change, so comparisons ignore case for a to z alone.
std::string AsciiUpper(std::string text)
{
    for (char& c : text)
    {
        if (c >= 'a' && c <= 'z')
        {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

int DupHandle(int handle)
{
    // The duplicate shares the open file, and with it the offset, with the original; it is closed
    // on exec, and -1 gives -1.
    return handle < 0 ? -1 : fcntl(handle, F_DUPFD_CLOEXEC, 0);
}

void CloseHandle(int handle)
{
    // Never retried: on Linux the descriptor is gone even when close reports EINTR.
    if (handle >= 0)
    {
        ::close(handle);
    }
}

// Copies every byte from one descriptor to another; 0 or an errno value.
int CopyBytes(int in, int out)
{
    // Bytes move in 64 KiB chunks.
    std::vector<char> chunk(1 << 16);
    for (;;)
    {
        const ssize_t got = ::read(in, chunk.data(), chunk.size());
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return errno;
        }
        if (got == 0)
        {
            return 0;
        }
        ssize_t done = 0;
        // write may take fewer bytes than asked, so the rest of the chunk is written until all of
        // it is done.
        while (done < got)
        {
            const ssize_t put = ::write(out, chunk.data() + done, static_cast<size_t>(got - done));
            if (put < 0)
            {
                if (errno == EINTR)
                {
                    continue;
                }
                return errno;
            }
            if (put == 0)
            {
                // A write of zero bytes would loop forever, so it is reported as EIO.
                return EIO;
            }
            done += put;
        }
    }
}

std::string DirectoryOf(const std::string& path)
{
    // Example: "/a/b" gives "/a", "/b" gives "/", and "b" gives ".".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
    {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // Example: "/a/b" gives "b"; a path ending in a slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies a whole file; 0 or an errno value. Without overwrite the target must not exist.
// With overwrite the copy is written beside the target and renamed over it, so a failed
// copy never leaves the target half written.
int CopyPath(const std::string& from, const std::string& to, bool overwrite)
{
    if (FaultInjected(ZFile::Step::Copy, from, to))
    {
        return EIO;
    }
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
    {
        return errno;
    }
    struct stat st;
    const bool statted = ::fstat(in, &st) == 0;
    // A directory opens for reading but cannot be copied, so it is refused with EISDIR.
    if (!statted || S_ISDIR(st.st_mode))
    {
        const int err = statted ? EISDIR : errno;
        CloseHandle(in);
        return err;
    }
    // Only the permission bits are carried over; setuid, setgid and sticky bits are dropped.
    const mode_t perms = st.st_mode & 0777;
    int err = 0;
    if (!overwrite)
    {
        // O_EXCL makes the create fail with EEXIST when the target exists, even if it appeared a
        // moment before.
        const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, perms);
        if (out < 0)
        {
            err = errno;
        }
        else
        {
            err = CopyBytes(in, out);
            // fdatasync runs before close, so a reported success means the data was flushed to
            // storage.
            if (err == 0 && ::fdatasync(out) != 0)
            {
                err = errno;
            }
            if (::close(out) != 0 && err == 0)
            {
                err = errno;
            }
            // A failed copy removes the partial target it created.
            if (err != 0)
            {
                ::unlink(to.c_str());
            }
        }
    }
    else
    {
        // Example: "/d/f.txt" gets the hidden sibling "/d/.f.txt.XXXXXX"; it sits in the same
        // folder, so the rename stays on one file system.
        std::string sibling = DirectoryOf(to) + "/." + BaseOf(to) + ".XXXXXX";
        std::vector<char> name(sibling.begin(), sibling.end());
        name.push_back('\0');
        // mkostemp fills in the six X's in place and creates the file exclusively with mode 0600,
        // hence the fchmod below.
        const int out = ::mkostemp(name.data(), O_CLOEXEC);
        if (out < 0)
        {
            err = errno;
        }
        else
        {
            err = CopyBytes(in, out);
            if (err == 0 && ::fchmod(out, perms) != 0)
            {
                err = errno;
            }
            if (err == 0 && ::fdatasync(out) != 0)
            {
                err = errno;
            }
            if (::close(out) != 0 && err == 0)
            {
                err = errno;
            }
            // rename replaces the target in one step; on any failure the temporary is unlinked
            // below.
            if (err == 0 && ::rename(name.data(), to.c_str()) != 0)
            {
                err = errno;
            }
            if (err != 0)
            {
                ::unlink(name.data());
            }
        }
    }
    CloseHandle(in);
    return err;
}

// Moves a file over any existing target, copying across file systems; 0 or an errno value.
int MovePath(const std::string& from, const std::string& to)
{
    if (FaultInjected(ZFile::Step::Move, from, to))
    {
        return EIO;
    }
    if (::rename(from.c_str(), to.c_str()) == 0)
    {
        return 0;
    }
    // EXDEV means another file system; any other rename error is returned as is.
    if (errno != EXDEV)
    {
        return errno;
    }
    const int err = CopyPath(from, to, true);
    if (err != 0)
    {
        return err;
    }
    ::unlink(from.c_str());
    return 0;
}

enum class Moved
{
    Failed,
    ByMove,
    ByCopy
};

// Tells Swap whether the source is gone: ByCopy means the move failed but the copy worked, so the
// source still exists.
Moved MoveOrCopy(const std::string& from, const std::string& to)
{
    if (MovePath(from, to) == 0)
    {
        return Moved::ByMove;
    }
    if (CopyPath(from, to, true) == 0)
    {
        return Moved::ByCopy;
    }
    return Moved::Failed;
}

std::string TempFolder()
{
    // An empty TMPDIR is ignored.
    const char* dir = std::getenv("TMPDIR");
    if (dir && *dir)
    {
        return dir;
    }
    return "/tmp";
}

} // namespace

// -1 marks no descriptor and mode 0 marks not open.
ZFile::ZFile() : mHandle(-1), mMode(0), mDeleteOnClose(false) {}

ZFile::ZFile(const ZString& name, const ZString& path, const ZString& extension)
    : mHandle(-1), mMode(0), mDeleteOnClose(false), mName(name), mPath(path), mExtension(extension)
{
}

// The copy gets its own descriptor; when duplication fails it is closed with mode 0 but keeps the
// names.
ZFile::ZFile(const ZFile& other)
    : ZFileBase(), mHandle(DupHandle(other.mHandle)), mMode(mHandle >= 0 ? other.mMode : 0),
      mFileType(other.mFileType), mDeleteOnClose(other.mDeleteOnClose), mName(other.mName),
      mPath(other.mPath), mExtension(other.mExtension)
{
}

ZFile::ZFile(const ZFileBasePtr& other) : mHandle(-1), mMode(0), mDeleteOnClose(false)
{
    if (!other)
    {
        return;
    }
    mHandle = DupHandle(other->GetHandle());
    mMode = mHandle >= 0 ? other->GetMode() : 0;
    mFileType = other->GetFileType();
    mDeleteOnClose = other->GetDeleteOnClose();
    // The full name, extension included.
    mName = other->GetName(false);
    mPath = other->GetPath();
    mExtension = other->GetExtension();
}

ZFile& ZFile::operator=(const ZFile& other)
{
    if (this != &other)
    {
        // The new descriptor is taken before this file's own is closed.
        const int handle = DupHandle(other.mHandle);
        Close();
        mHandle = handle;
        mMode = handle >= 0 ? other.mMode : 0;
        mFileType = other.mFileType;
        mDeleteOnClose = other.mDeleteOnClose;
        mName = other.mName;
        mPath = other.mPath;
        mExtension = other.mExtension;
    }
    return *this;
}

ZFile::~ZFile()
{
    Close();
    // Every copy that inherited the flag unlinks the same path when it is destroyed.
    if (mDeleteOnClose)
    {
        const std::string path = GetPathUtf8();
        if (!path.empty())
        {
            ::unlink(path.c_str());
        }
    }
}

int ZFile::GetMode() const
{
    // The mode reads 0 whenever no descriptor is open, even after SetMode.
    return mHandle >= 0 ? mMode : 0;
}

void ZFile::SetMode(int mode)
{
    mMode = mode;
}

void ZFile::SetDeleteOnClose(bool deleteOnClose)
{
    mDeleteOnClose = deleteOnClose;
}

bool ZFile::GetDeleteOnClose() const
{
    return mDeleteOnClose;
}

bool ZFile::Exists() const
{
    const std::string path = GetPathUtf8();
    // No path means no file.
    if (path.empty())
    {
        return false;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
    {
        return true;
    }
    // Only "not there" answers no; an unexpected error is taken as existence.
    return !(errno == ENOENT || errno == ENOTDIR || errno == ELOOP);
}

bool ZFile::IsOpen() const
{
    return mHandle >= 0;
}

int ZFile::GetHandle() const
{
    return mHandle;
}

ZString ZFile::GetName(bool withoutExtension) const
{
    if (!withoutExtension)
    {
        return mName;
    }
    // Example: "a.b.c" gives "a.b" and ".hidden" gives ""; a name without a dot is returned whole.
    const std::string name = ToUtf8(mName);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
    {
        return mName;
    }
    return FromUtf8(name.substr(0, dot));
}

ZString ZFile::GetPath() const
{
    return mPath;
}

ZString ZFile::GetExtension() const
{
    return mExtension;
}

std::string ZFile::GetPathUtf8() const
{
    return ToUtf8(mPath);
}

// Each valid UTF-8 sequence converts normally; any other byte b becomes the single unit U+DC00 +
// b. Example: bytes 61 FF give "a" followed by U+DCFF.
ZString ZFile::FileNameString(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();)
    {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = SequenceLength(lead);
        // A sequence cut short by the end of the input also becomes stray bytes, one byte at a
        // time.
        if (length > 0 && i + length <= bytes.size() && ZUnicode::IsValidUTF8(bytes.substr(i, length)))
        {
            out += NarrowToUTF16(bytes.substr(i, length), kCodePageUTF8);
            i += length;
        }
        else
        {
            out.push_back(static_cast<char16_t>(kStrayByte + lead));
            ++i;
        }
    }
    return ZString(std::u16string_view(out));
}

// The inverse of FileNameString: runs of ordinary text convert in one call, and each stray unit
// U+DC80 to U+DCFF turns back into its byte.
std::string ZFile::FileNameBytes(const ZString& name)
{
    const std::u16string_view text = name.View();
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0; // start of the run of text not yet converted
    // i runs one past the end, where stray is false, so the last run is flushed.
    for (std::size_t i = 0; i <= text.size(); ++i)
    {
        // A low surrogate right after a high one is half of a character, never a stray byte.
        const bool stray = i < text.size() && text[i] >= kStrayByte + 0x80 && text[i] <= kStrayByte + 0xFF &&
                           !(i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF);
        if (i < text.size() && !stray)
            continue;
        out += UTF16ToNarrow(text.substr(from, i - from), kCodePageUTF8);
        if (stray)
            out.push_back(static_cast<char>(text[i] - kStrayByte));
        from = i + 1;
    }
    return out;
}

// Follows symbolic links one hop at a time without resolving the folders in between; a name that
// is not a link, or that cannot be read, ends the walk and is returned.
int ZFile::FollowLinks(const std::string& path, std::string& target)
{
    std::string at = path;
    // The kernel's own limit of 40 links stands for a loop.
    for (int hop = 0; hop <= 40; ++hop)
    {
        struct stat st = {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        {
            target = at;
            return 0;
        }
        // st_size is the length of the link text; the extra byte lets a link that grew since lstat
        // be detected, and a zero size falls back to 255.
        std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= to.size())
        {
            target = at; // changed meanwhile: the name as it stands
            return 0;
        }
        to.resize(static_cast<std::size_t>(n));
        const std::size_t slash = at.rfind('/');
        // Example: "/a/b" linking to "c" continues at "/a/c"; an absolute target replaces the
        // whole path.
        at = to.front() == '/' || slash == std::string::npos ? to : at.substr(0, slash + 1) + to;
    }
    // After 41 hops the input path is handed back with ELOOP.
    target = path;
    return ELOOP;
}

bool ZFile::Equals(const ZFileBasePtr& other) const
{
    // Compared as texts, so two files without an extension can still be equal.
    return other && ToUtf8(other->GetName(false)) == ToUtf8(mName) &&
           ToUtf8(other->GetPath()) == ToUtf8(mPath) && ToUtf8(other->GetExtension()) == ToUtf8(mExtension);
}

bool ZFile::Open(int mode, bool truncate)
{
    return OpenWithFlags(mode, truncate, 0);
}

bool ZFile::OpenWithFlags(int mode, bool truncate, int extraFlags)
{
    // An already open file stays as it is; the new mode and truncate are ignored.
    if (mHandle >= 0)
    {
        return true;
    }
    mMode = mode;
    int flags = 0;
    switch (mode)
    {
    case kFileModeRead:
        flags = O_RDONLY;
        break;
    case kFileModeWrite:
        flags = O_WRONLY;
        break;
    case kFileModeReadWrite:
        flags = O_RDWR;
        break;
    default:
        mMode = 0;
        // Throws; mMode was reset first, so a caught failure leaves the file closed with mode 0.
        FailFile(-1, "Unknown File Mode", __LINE__);
    }
    // A missing file is created in every mode, as callers expect.
    flags |= O_CREAT | O_CLOEXEC | extraFlags;
    if (truncate)
    {
        flags |= O_TRUNC;
    }
    const std::string path = GetPathUtf8();
    int handle = -1;
    if (!path.empty())
    {
        do
        {
            // Created files get 0666, less the process umask.
            handle = ::open(path.c_str(), flags, 0666);
        } while (handle < 0 && errno == EINTR);
    }
    struct stat st;
    // A directory opens read-only without error, so it is refused here.
    if (handle >= 0 && (::fstat(handle, &st) != 0 || S_ISDIR(st.st_mode)))
    {
        CloseHandle(handle);
        handle = -1;
    }
    if (handle < 0)
    {
        mHandle = -1;
        mMode = 0;
        return false;
    }
    mHandle = handle;
    return true;
}

void ZFile::Close()
{
    CloseHandle(mHandle);
    mHandle = -1;
    mMode = 0;
}

bool ZFile::Delete()
{
    const std::string path = GetPathUtf8();
    // Only the name is unlinked; an open descriptor keeps working.
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

bool ZFile::Rename(const ZString&)
{
    FailFile(-2, "Implement ZFile::Rename", __LINE__);
}

int64_t ZFile::GetSize() const
{
    struct stat st;
    if (mHandle < 0 || ::fstat(mHandle, &st) != 0)
    {
        // A closed file reports size 0 rather than failing.
        return 0;
    }
    return static_cast<int64_t>(st.st_size);
}

int64_t ZFile::Seek(int64_t position)
{
    if (mHandle < 0)
    {
        FailFile(-1, "Unable to seek file as it has not been opened", __LINE__);
    }
    // Positions are absolute only; the new offset is returned.
    const off_t result = ::lseek(mHandle, static_cast<off_t>(position), SEEK_SET);
    if (result < 0)
    {
        FailFile(-1, "Unable to seek file", __LINE__);
    }
    return static_cast<int64_t>(result);
}

int64_t ZFile::GetPosition() const
{
    if (mHandle < 0)
    {
        return 0;
    }
    const off_t result = ::lseek(mHandle, 0, SEEK_CUR);
    return result < 0 ? 0 : static_cast<int64_t>(result);
}

size_t ZFile::ReadRaw(void* buffer, size_t count)
{
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count)
    {
        // Requests are capped at 1 GiB each, and the loop goes on until count bytes are read or
        // end of file.
        const size_t ask = std::min<size_t>(count - done, size_t(1) << 30);
        const ssize_t got = ::read(mHandle, out + done, ask);
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            // Any error other than an interrupt throws, and bytes already read are not reported.
            FailFile(-1, "Unable to read file.", __LINE__);
        }
        if (got == 0)
        {
            break; // end of file: a short count, not an error
        }
        done += static_cast<size_t>(got);
    }
    return done;
}

size_t ZFile::WriteRaw(const void* buffer, size_t count)
{
    const char* in = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count)
    {
        const size_t ask = std::min<size_t>(count - done, size_t(1) << 30);
        const ssize_t put = ::write(mHandle, in + done, ask);
        if (put < 0 && errno == EINTR)
        {
            continue;
        }
        // A write of 0 bytes is treated as failure too, since retrying it would make no progress.
        if (put <= 0)
        {
            FailFile(-1, "Unable to write to file.", __LINE__);
        }
        done += static_cast<size_t>(put);
    }
    return done;
}

size_t ZFile::Read(void* buffer, size_t count)
{
    // Only a write-only open is refused; a closed file goes on to read, which fails on descriptor
    // -1 and throws.
    if (mHandle >= 0 && mMode == kFileModeWrite)
    {
        FailFile(-1, "Unable to read file open write-only.", __LINE__);
    }
    return ReadRaw(buffer, count);
}

size_t ZFile::ReadInt32(int32_t& out)
{
    // Raw bytes in host byte order, with no conversion; a short count means end of file.
    return ReadRaw(&out, sizeof out);
}

size_t ZFile::ReadInt16(int16_t& out)
{
    return ReadRaw(&out, sizeof out);
}

size_t ZFile::Write(const void* buffer, size_t count)
{
    // No mode check here: a write on a read-only descriptor fails in write and throws.
    return WriteRaw(buffer, count);
}

size_t ZFile::WriteInt32(int32_t value)
{
    return WriteRaw(&value, sizeof value);
}

size_t ZFile::WriteInt16(int16_t value)
{
    return WriteRaw(&value, sizeof value);
}

bool ZFile::MatchesFileType(const ZFileTypePtr& fileType) const
{
    // The comparison ignores case for ASCII letters only.
    return fileType && AsciiUpper(ToUtf8(mExtension)) == AsciiUpper(fileType->GetWinExt());
}

void ZFile::SetFileType(const ZFileTypePtr& fileType)
{
    mFileType = fileType;
}

ZFileTypePtr ZFile::GetFileType() const
{
    return mFileType;
}

bool ZFile::CopyTo(const ZFileBasePtr& target, bool overwrite)
{
    // A null target counts as EINVAL; the error is only logged to stderr.
    const int err = target ? CopyPath(GetPathUtf8(), ToUtf8(target->GetPath()), overwrite) : EINVAL;
    if (err != 0)
    {
        std::fprintf(stderr, "Last Error = %d\n", err);
        return false;
    }
    return true;
}

bool ZFile::MoveTo(const ZFileBasePtr& target)
{
    if (!target)
    {
        return false;
    }
    try
    {
        // Both ends are closed before the move, since the target is replaced on disk.
        if (target->IsOpen())
        {
            target->Close();
        }
        if (IsOpen())
        {
            Close();
        }
        const int err = MovePath(GetPathUtf8(), ToUtf8(target->GetPath()));
        if (err != 0)
        {
            std::fprintf(stderr, "Last Error = %d\n", err);
            return false;
        }
        return true;
    }
    catch (const ZException&)
    {
    }
    catch (const std::exception&)
    {
    }
    // Reached only when closing or moving threw.
    AlertFileProblem("File Open", "Problem when writing file");
    return false;
}

bool ZFile::Swap(const ZFileBasePtr& other)
{
    if (!other)
    {
        return false;
    }
    // Both files are closed first, so their descriptors are lost even when the swap fails.
    Close();
    other->Close();
    ZFilePtr temp;
    try
    {
        // The temporary gets A's extension and is marked for deletion when temp goes away.
        temp = CreateTempFile(boost::make_shared<ZString>(mExtension));
    }
    catch (const ZException&)
    {
        return false;
    }
    temp->Close();
    const std::string a = GetPathUtf8();
    const std::string b = ToUtf8(other->GetPath());
    const std::string t = temp->GetPathUtf8();

    // The temporary holds A's data until the end; when a failed step cannot be undone it is
    // kept on disk rather than deleted with its object.
    auto keepTemp = [&]()
    {
        temp->SetDeleteOnClose(false);
        std::fprintf(stderr, "Swap failed: the data of %s is kept in %s\n", a.c_str(), t.c_str());
    };

    // The three moves run in turn, A to T, B to A, then T to B; each failure undoes the steps
    // before it.
    const Moved aToT = MoveOrCopy(a, t);
    if (aToT == Moved::Failed)
    {
        return false;
    }
    const Moved bToA = MoveOrCopy(b, a);
    if (bToA == Moved::Failed)
    {
        // A is untouched when it was only copied; otherwise bring it back.
        if (aToT == Moved::ByMove && MoveOrCopy(t, a) == Moved::Failed)
        {
            keepTemp();
        }
        return false;
    }
    if (MoveOrCopy(t, b) != Moved::Failed)
    {
        return true;
    }
    // Undo: A now holds B's data and A's own data lives only in T.
    if (bToA == Moved::ByMove && MoveOrCopy(a, b) == Moved::Failed)
    {
        keepTemp();
        return false;
    }
    if (MoveOrCopy(t, a) == Moved::Failed)
    {
        keepTemp();
    }
    return false;
}

ZFilePtr ZFile::CreateTempFile(const boost::shared_ptr<ZString>& directory,
                               const boost::shared_ptr<ZString>& prefix,
                               const boost::shared_ptr<ZString>& extension)
{
    // A missing or empty directory falls back to TMPDIR or /tmp; trailing slashes are trimmed, but
    // "/" stays.
    std::string dir = directory ? ToUtf8(*directory) : std::string();
    if (dir.empty())
    {
        dir = TempFolder();
    }
    while (dir.size() > 1 && dir.back() == '/')
    {
        dir.pop_back();
    }
    if (dir.empty())
    {
        FailFile(-1, "Unable to GetTempPath.", __LINE__);
    }
    // Example: the defaults give "/tmp/vqmXXXXXX"; with extension "wav" the pattern ends in
    // "XXXXXX.wav", and mkostemps keeps the 4-character suffix.
    const std::string pre = prefix ? ToUtf8(*prefix) : std::string("vqm");
    const std::string ext = extension ? ToUtf8(*extension) : std::string();
    const std::string suffix = ext.empty() ? std::string() : "." + ext;
    const std::string pattern = (dir == "/" ? dir : dir + "/") + pre + "XXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int handle = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (handle < 0)
    {
        FailFile(-1, "Unable to GetTempFileName.", __LINE__);
    }
    // The descriptor is closed here, and the name is reopened by path below.
    CloseHandle(handle);

    // The name field is always "tempfile"; the path holds the real name.
    ZFilePtr file = boost::make_shared<ZFile>(ZString("tempfile", 0), FromUtf8(name.data()), FromUtf8(ext));
    file->SetDeleteOnClose(true);
    try
    {
        // The name was created exclusively above; never follow a link put in its place.
        file->OpenWithFlags(kFileModeRead, true, O_NOFOLLOW);
    }
    catch (const ZException&)
    {
        // A failed open only returns false, without an alert; either way the file is returned,
        // open or closed.
        AlertFileProblem("File Open", "Problem when opening temp file");
    }
    return file;
}

ZFilePtr ZFile::CreateTempFile(const boost::shared_ptr<ZString>& extension)
{
    // Uses the default folder and the prefix "vqm".
    return CreateTempFile(boost::shared_ptr<ZString>(), boost::shared_ptr<ZString>(), extension);
}

void ZFile::SetFaultHook(FaultHook hook)
{
    // An empty hook turns fault injection off.
    FaultHookSlot() = std::move(hook);
}

} // namespace osmy
