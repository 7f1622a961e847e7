#pragma once

#include "ZString.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace osmy
{

class ZXMLElement;

// A document file type record, from a "filetype" element or made in code.
class ZFileType
{
public:
    ZFileType() = default;
    // Throws ZException (-1) when the tag is not "filetype".
    explicit ZFileType(const boost::shared_ptr<ZXMLElement>& element);

    // Extension without the dot, for example "wav". A null text stores an empty string.
    void SetWinExt(const char* ext) { mWinExt = ext ? ext : ""; }
    const std::string& GetWinExt() const { return mWinExt; }
    // A null text stores an empty string.
    void SetMimeType(const char* type) { mMimeType = type ? type : ""; }
    const std::string& GetMimeType() const { return mMimeType; }
    void SetDescription(const char* text) { mDescription = ZString(text); }
    const ZString& GetDescription() const { return mDescription; }
    // Exactly four characters, packed first character highest; any other length changes nothing.
    void SetMacType(const char* code);
    uint32_t GetMacType() const { return mMacType; }
    void SetDocClass(const char* docClass) { mDocClass = docClass ? docClass : ""; }
    const std::string& GetDocClass() const { return mDocClass; }

private:
    std::string mDocClass;
    std::string mMimeType;
    uint32_t mMacType = 0;
    std::string mWinExt;
    ZString mDescription;
};


} // namespace osmy
