#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "ZString.h"

namespace osmy
{

class ZFileType;
class ZFileBase;

typedef boost::shared_ptr<ZFileBase> ZFileBasePtr;
typedef boost::shared_ptr<ZFileType> ZFileTypePtr;

// Open modes of every framework file.
enum
{
    kFileModeClosed = 0,
    kFileModeRead = 1,
    kFileModeWrite = 2,
    kFileModeReadWrite = 3
};

// The framework's abstract file: a named file on disk with open modes, raw and typed
// transfers, seeking, and whole-file operations (copy, move, swap). Positions and sizes
// are 64-bit byte offsets. Typed values travel in native (little-endian) order.
class ZFileBase
{
public:
    virtual ~ZFileBase() = default;

    virtual int GetMode() const = 0;
    virtual void SetMode(int mode) = 0;
    virtual void SetDeleteOnClose(bool deleteOnClose) = 0;
    virtual bool GetDeleteOnClose() const = 0;
    virtual bool Exists() const = 0;
    virtual bool IsOpen() const = 0;
    // The native descriptor, -1 while closed.
    virtual int GetHandle() const = 0;
    virtual ZString GetName(bool withoutExtension = false) const = 0;
    virtual ZString GetPath() const = 0;
    virtual ZString GetExtension() const = 0;
    virtual bool Equals(const ZFileBasePtr& other) const = 0;
    virtual bool Open(int mode, bool truncate) = 0;
    virtual void Close() = 0;
    virtual bool Delete() = 0;
    virtual bool Rename(const ZString& newName) = 0;
    virtual int64_t GetSize() const = 0;
    virtual int64_t Seek(int64_t position) = 0;
    virtual int64_t GetPosition() const = 0;
    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual size_t ReadInt32(int32_t& out) = 0;
    virtual size_t ReadInt16(int16_t& out) = 0;
    virtual size_t Write(const void* buffer, size_t count) = 0;
    virtual size_t WriteInt32(int32_t value) = 0;
    virtual size_t WriteInt16(int16_t value) = 0;
    virtual bool MatchesFileType(const ZFileTypePtr& fileType) const = 0;
    virtual void SetFileType(const ZFileTypePtr& fileType) = 0;
    virtual ZFileTypePtr GetFileType() const = 0;
    virtual bool CopyTo(const ZFileBasePtr& target, bool overwrite) = 0;
    virtual bool MoveTo(const ZFileBasePtr& target) = 0;
    virtual bool Swap(const ZFileBasePtr& other) = 0;
};

} // namespace osmy
