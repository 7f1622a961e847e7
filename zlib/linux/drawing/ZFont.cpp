/*
 * Holds a font's typeface, pixel height and bold flag, reads and writes them as a `font` XML
 * element, and finds the file of the pixel face that is registered under the user-interface
 * typeface. Each setter stores its value and then calls Changed, so subclasses hear of every
 * change. FindUserInterfaceFontFile is the lookup that AddUserInterfaceFont relies on before it
 * adds the face to a private collection.
 */
#include "ZFont.h"

#include "ZPrivateFonts.h"
#include "ZXMLElement.h"

#include <fontconfig/fontconfig.h>

#include <unistd.h>

namespace osmy {

const char* const ZFont::kUserInterfaceTypeface = "Vosk 5pt";

ZFont::ZFont() : mTypeface("Arial") {}

ZFont::ZFont(const boost::shared_ptr<ZXMLElement>& element)
{
    // A null element keeps the default height of 12 and a default-constructed typeface.
    if (!element)
        return;
    mHeight = element->GetIntAttribute("height");
    // The typeface is replaced only when the attribute is present.
    if (const char* typeface = element->GetAttribute("typeface"))
        mTypeface = ZString(typeface);
}

ZFont::ZFont(const ZString& typeface, int height) : mHeight(height), mTypeface(typeface) {}

ZFont::~ZFont() = default;

void ZFont::SetBold(bool bold)
{
    mBold = bold;
    Changed();
}

void ZFont::SetHeight(int height)
{
    mHeight = height;
    Changed();
}

boost::shared_ptr<ZXMLElement> ZFont::ExtractElement() const
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("font"));
    element->SetStringAttribute("typeface", mTypeface);
    element->SetIntAttribute("height", mHeight);
    return element;
}

std::string ZFont::FindUserInterfaceFontFile()
{
    // A readable file at the fixed Debian path wins without asking fontconfig.
    static const char* const kDebianPath = "/usr/share/fonts/truetype/fonts-atarismall/AtariSmall.ttf";
    if (access(kDebianPath, R_OK) == 0)
        return kDebianPath;
    // Elsewhere ask fontconfig where the face lives.
    std::string path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Atari:style=Small"));
    if (!pattern)
        return path;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    // FcFontMatch returns the nearest font even when its family differs, so the family is compared
    // without regard to case and any other face yields an empty path.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>("Atari")) == 0 &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        path = reinterpret_cast<const char*>(file);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return path;
}

bool ZFont::AddUserInterfaceFont(const boost::shared_ptr<ZPrivateFontCollection>& collection)
{
    if (!collection)
        return false;
    const std::string file = FindUserInterfaceFontFile();
    if (file.empty())
        return false;
    collection->AddFontFile(file, kUserInterfaceTypeface);
    // Success is judged by looking the face up again, so a file that fails to load also returns
    // false.
    return collection->FindFace(kUserInterfaceTypeface) != nullptr;
}

ZFont* NewZFontFromXML(const boost::shared_ptr<ZXMLElement>& element)
{
    return new ZFont(element);
}

} // namespace osmy
