#pragma once

#include "ZString.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace osmy {

class ZPrivateFontCollection;
class ZXMLElement;

// A font by typeface name, pixel height and style. It holds no system font:
// the drawing context resolves it each time it draws or measures text.
class ZFont
{
public:
    // "Arial", 12 pixels, no style.
    ZFont();
    // The "typeface" attribute (empty when absent) and the integer "height"
    // (-1 when absent, which draws nothing).
    explicit ZFont(const boost::shared_ptr<ZXMLElement>& element);
    ZFont(const ZString& typeface, int height);
    virtual ~ZFont();

    virtual ZString GetTypeface() const { return mTypeface; }
    virtual bool IsUnderline() const { return mUnderline; }
    virtual bool IsBold() const { return mBold; }
    virtual bool IsItalic() const { return mItalic; }
    virtual int GetHeight() const { return mHeight; }
    virtual void SetBold(bool bold);
    virtual void SetHeight(int height);
    // Called after every change; nothing here.
    virtual void Changed() {}

    // A new `font` element with "typeface" and "height".
    boost::shared_ptr<ZXMLElement> ExtractElement() const;

    // The user-interface typeface of the layouts.
    static const char* const kUserInterfaceTypeface; // "Vosk 5pt"
    // The free pixel face that stands in for it (Debian's fonts-atarismall).
    static std::string FindUserInterfaceFontFile();
    // Adds the stand-in face to the module's private fonts under the
    // user-interface typeface; what each application does when it starts.
    // False when the face file is missing (that text is then not drawn).
    static bool AddUserInterfaceFont(const boost::shared_ptr<ZPrivateFontCollection>& collection);

private:
    int mHeight = 12;
    bool mBold = false;
    bool mItalic = false;
    bool mUnderline = false;
    ZString mTypeface;
};

ZFont* NewZFontFromXML(const boost::shared_ptr<ZXMLElement>& element);

} // namespace osmy
