#pragma once

#include <string>

namespace osmy
{

// A document file type record. Only the Windows extension is held here so far; the
// document managers add the rest of the record (class, MIME and Mac types, description)
// and its construction from a "filetype" element.
class ZFileType
{
public:
    ZFileType() = default;

    // Extension without the dot, for example "wav". A null text stores an empty string.
    void SetWinExt(const char* ext) { mWinExt = ext ? ext : ""; }
    const std::string& GetWinExt() const { return mWinExt; }

private:
    std::string mWinExt;
};

} // namespace osmy
