/*
 * Builds a file-type record from a "filetype" XML element, passing each attribute that is present
 * to its setter and leaving absent ones at their defaults; SetMacType packs a four-character code
 * into one integer.
 */
#include "ZFileType.h"

#include "ZException.h"
#include "ZXMLElement.h"

#include <cstring>

namespace osmy
{

ZFileType::ZFileType(const boost::shared_ptr<ZXMLElement>& element)
{
    // A null element throws the same exception as a tag with another name.
    if (!element || !element->IsTag("filetype"))
        throw ZException(ZException::kFailed, ZString("ZFileType::ZFileType,  XML tag is not a <filetype>."),
                         ZString("common/ZFiletype"), 0);
    if (const char* text = element->GetAttribute("docclass"))
        SetDocClass(text);
    if (const char* text = element->GetAttribute("mimetype"))
        SetMimeType(text);
    if (const char* text = element->GetAttribute("mactype"))
        SetMacType(text);
    if (const char* text = element->GetAttribute("winext"))
        SetWinExt(text);
    if (const char* text = element->GetAttribute("description"))
        SetDescription(text);
}

void ZFileType::SetMacType(const char* code)
{
    if (code == nullptr || std::strlen(code) != 4)
        return;
    uint32_t packed = 0;
    // Each character shifts the earlier ones up a byte, so "WAVE" packs to 0x57415645.
    for (int i = 0; i < 4; ++i)
        packed = (packed << 8) | static_cast<unsigned char>(code[i]);
    mMacType = packed;
}

} // namespace osmy
