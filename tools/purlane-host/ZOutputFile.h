#pragma once

// Where the hosts' outputs go (rendered audio, states, chunks, pictures), so that no output ever
// damages what its name points at.
//
// A regular file, or a name that does not exist yet, is written to a temporary file beside it that
// replaces it only once complete and flushed; the replacement keeps the old file's owner, group and
// mode (also in a folder whose set-group-id bit would give it the folder's group). A symbolic link
// stays: the file it leads to is written (a link that leads nowhere makes its file; a loop is
// refused). A file the user may not write is refused, as cp refuses it. A file the user may write
// but cannot replace with one of the same owner, or in a folder the user may not write, is written
// in place once the content is whole (gathered beside it, or in $TMPDIR). Such a file is locked
// (flock) from the start, so a second run writing it in place is refused. Once its first byte is
// written, or the temporary file is about to be renamed over it, a signal no longer ends the
// process: the writing is finished, the run goes on to its end (a later output is refused) and the
// host says the signal came (Interruption). Until then, a failed write removes the temporary file
// and leaves the old one as it was; so do SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE (the process
// then ends by the signal as it would have). So an exit status other than 0 means the old file is
// as it was. The temporary
// file is made, renamed and removed through its folder's descriptor, so a folder renamed meanwhile
// keeps none. The files Protect names (a loaded module) are refused as outputs, whatever name leads
// to them.
//
// An output that is one of this process's own descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N,
// a link to one of them, or the very file standard output is open on) is written through that
// descriptor at its position, in order as into a pipe (Streams()), never replaced: what a `>>`
// redirection held stays, and what the shell writes there afterwards follows it. One of
// descriptors 0-2 that was closed when the process started is refused ("standard output is
// closed").
//
// Anything else that exists (a character device such as /dev/null, a FIFO, a pipe named through
// /proc/self/fd) is never replaced but written through, as cp would, the content going through as
// it is written. A pipe takes no seeks (Streams()): its writer writes in order. While one is open,
// SIGPIPE is held on the opening thread, so a reader that stops is a write error to report.
// Folders, sockets and block devices are refused.

#include "ZHostError.h"

#include <csignal>
#include <cstddef>

#include <sys/stat.h>
#include <string>
#include <string_view>

namespace osmy
{

class ZOutputFile
{
public:
    // Opens the temporary file (and a device or FIFO to write through). Throws ZHostError when the
    // output cannot be written, naming why; nothing has changed then.
    explicit ZOutputFile(const std::string& path);
    // Without Commit the temporary file is removed and the output is left as it was.
    ~ZOutputFile();
    ZOutputFile(const ZOutputFile&) = delete;
    ZOutputFile& operator=(const ZOutputFile&) = delete;

    // Where the content goes, positioned at its start: a regular file open for reading and writing,
    // a device that takes seeks, or a pipe (Streams()).
    int Descriptor() const { return mFd; }
    // Appends size bytes to the content. Throws ZHostError (and discards) on failure.
    void Write(const void* data, std::size_t size);
    // Flushes the content and puts it in place. Throws ZHostError (and discards) on failure.
    void Commit();
    // Removes the temporary file; the output stays as it was. Safe to call more than once.
    void Discard();

    // "cannot write PATH: WHY", with what became of the output.
    ZHostError Failure(const std::string& why) const;
    // Failure of a write: one into the copy gathered in $TMPDIR names $TMPDIR and its path, as
    // the output's own disk may have room.
    ZHostError WriteFailure(const std::string& why) const;
    const std::string& Path() const { return mPath; }
    // The output is a device or FIFO written through, not a file that is replaced.
    bool WritesThrough() const { return mDevice >= 0 || mDirect; }
    // The output is a pipe, FIFO or descriptor: written in order, never seeked.
    bool Streams() const { return mStream; }
    // How a failed write is told ("the program reading it stopped" for a pipe's EPIPE).
    std::string WriteError(int error) const;

    // What the host says at the end of a run when a signal came once a file had begun to be written
    // in place or replaced (the signal then ends the process no more: the writing is finished
    // first); empty when none came.
    static std::string Interruption();

    // An unnamed file in $TMPDIR (or /tmp), gone when closed; -1 with errno when none can be made.
    static int UnnamedTemporary();
    // The folder UnnamedTemporary uses: $TMPDIR, else /tmp.
    static std::string TemporaryFolder();
    // Refuses, from now until Unprotect(token), any output that is the file at path (by device and
    // inode): "PATH is WHAT; choose another output file". Returns the token, -1 when path is not
    // there to look at.
    static int Protect(const std::string& path, const std::string& what);
    static void Unprotect(int token);
    // Throws that ZHostError now when path leads to a protected file: for a command that would
    // otherwise find out only after its work.
    static void RefuseProtected(const std::string& path);

    // Writes data as the whole content of path.
    static void WriteWhole(const std::string& path, std::string_view data);
    // The name of a temporary file beside a file called name: hidden, marked by the suffix, and cut
    // (at a character boundary) so that it stays within maxName bytes.
    static std::string TemporaryName(const std::string& name, unsigned suffix, std::size_t maxName);

    // Where a signal handler finds a temporary file: its folder's descriptor and its name there.
    struct Temporary
    {
        int folder = -1;
        const char* name = nullptr;
    };

private:
    // An output that is one of this process's own descriptors (/dev/stdout, /dev/fd/N, the file
    // standard output is open on) is written through it; false when it is none.
    bool OpenDescriptor();
    // Opens the file written in place and takes its lock (flock), or refuses: another program is
    // writing it in place.
    void LockTarget();
    void CopyInPlace();
    static void CheckNotProtected(const std::string& path, const struct stat& st);
    void HoldPipeSignal();
    void ReleasePipeSignal();

    std::string mPath;   // as the caller named it, for messages
    std::string mTarget; // the file replaced (a link followed)
    std::string mName;   // its name in mFolder
    std::string mTemp;   // the named temporary file in mFolder, if any
    std::string mGathered; // the folder ($TMPDIR) the content is gathered in, if not beside the target
    Temporary mRegistration;
    int mFolder = -1; // the target's folder (O_PATH)
    int mFd = -1;
    int mDevice = -1;     // the device or FIFO written through
    int mTargetFd = -1;   // the file written in place, locked from the start
    int mSlot = -1;       // where mTemp is registered for removal on a signal
    bool mDirect = false; // mFd is the device itself
    bool mExisted = false;
    bool mInPlace = false; // Commit writes the content over the target in place
    int mMode = -1;        // the old file's mode, given to the replacement at Commit
    bool mTouched = false; // the device has been written to
    bool mStream = false;  // mFd is a pipe
    bool mPipeHeld = false;    // SIGPIPE is blocked on this thread for the pipe
    bool mPipePending = false; // one was pending before
    sigset_t mSavedMask{};
};

} // namespace osmy
