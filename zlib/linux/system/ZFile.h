#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ZFileBase.h"

namespace osmy
{

class ZFile;
typedef boost::shared_ptr<ZFile> ZFilePtr;

// A file on disk over a POSIX descriptor. Paths are UTF-8 on the system side; name, path
// and extension are kept as the framework's strings. Offsets are 64-bit throughout.
class ZFile : public ZFileBase
{
public:
    ZFile();
    ZFile(const ZString& name, const ZString& path, const ZString& extension);
    // Copies own a duplicate of the other's descriptor (sharing its offset), so each
    // object closes only its own.
    ZFile(const ZFile& other);
    explicit ZFile(const ZFileBasePtr& other);
    ZFile& operator=(const ZFile& other);
    ~ZFile() override;

    int GetMode() const override;
    void SetMode(int mode) override;
    void SetDeleteOnClose(bool deleteOnClose) override;
    bool GetDeleteOnClose() const override;
    bool Exists() const override;
    bool IsOpen() const override;
    int GetHandle() const override;
    ZString GetName(bool withoutExtension = false) const override;
    ZString GetPath() const override;
    ZString GetExtension() const override;
    bool Equals(const ZFileBasePtr& other) const override;
    bool Open(int mode, bool truncate) override;
    void Close() override;
    bool Delete() override;
    bool Rename(const ZString& newName) override;
    int64_t GetSize() const override;
    int64_t Seek(int64_t position) override;
    int64_t GetPosition() const override;
    size_t Read(void* buffer, size_t count) override;
    size_t ReadInt32(int32_t& out) override;
    size_t ReadInt16(int16_t& out) override;
    size_t Write(const void* buffer, size_t count) override;
    size_t WriteInt32(int32_t value) override;
    size_t WriteInt16(int16_t value) override;
    bool MatchesFileType(const ZFileTypePtr& fileType) const override;
    void SetFileType(const ZFileTypePtr& fileType) override;
    ZFileTypePtr GetFileType() const override;
    bool CopyTo(const ZFileBasePtr& target, bool overwrite) override;
    bool MoveTo(const ZFileBasePtr& target) override;
    bool Swap(const ZFileBasePtr& other) override;

    // The path as the system sees it: its bytes, UTF-8 when the names are.
    std::string GetPathUtf8() const;

    // File names are bytes, not always UTF-8. A name as the framework's string keeps each byte
    // that is not part of UTF-8 as a lone surrogate (U+DC80 to U+DCFF), which no text holds
    // otherwise, so that FileNameBytes gives the very bytes back; shown, such a byte is U+FFFD.
    static ZString FileNameString(std::string_view bytes);
    static std::string FileNameBytes(const ZString& name);
    // Where the chain of symbolic links at path ends (path itself when it is no link): the file a
    // write through path reaches. The end need not exist. 0, or ELOOP for a loop.
    static int FollowLinks(const std::string& path, std::string& target);

    // A new, exclusively created file in the directory (default: $TMPDIR, else /tmp) named
    // prefix (default "vqm"), six random characters, "." and the extension. The file is
    // open for reading and is deleted when its object goes.
    static ZFilePtr CreateTempFile(const boost::shared_ptr<ZString>& directory,
                                   const boost::shared_ptr<ZString>& prefix,
                                   const boost::shared_ptr<ZString>& extension);
    static ZFilePtr CreateTempFile(const boost::shared_ptr<ZString>& extension);

    // Test seam: consulted before every move or copy of a whole file (CopyTo, MoveTo, Swap);
    // answering true makes that step fail as if the system had refused it.
    enum class Step
    {
        Move,
        Copy
    };
    typedef std::function<bool(Step step, const std::string& from, const std::string& to)> FaultHook;
    static void SetFaultHook(FaultHook hook);

private:
    bool OpenWithFlags(int mode, bool truncate, int extraFlags);
    size_t ReadRaw(void* buffer, size_t count);
    size_t WriteRaw(const void* buffer, size_t count);

    int mHandle;
    int mMode;
    ZFileTypePtr mFileType;
    bool mDeleteOnClose;
    ZString mName;
    ZString mPath;
    ZString mExtension;
};

} // namespace osmy
