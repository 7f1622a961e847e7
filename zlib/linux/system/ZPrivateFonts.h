#pragma once

#include <boost/shared_ptr.hpp>

#include <mutex>
#include <string>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;

namespace osmy {

class ZFreeTypeLibrary;

// One face of a privately added font file. It keeps the FreeType library it
// was made with alive, so a font made from it may outlive the collection.
// FreeType faces are not thread-safe: hold GetMutex() while using the face.
class ZPrivateFace
{
public:
    // A non-empty family registers the face under that name instead of the file's own.
    ZPrivateFace(boost::shared_ptr<ZFreeTypeLibrary> library, FT_Face face, std::string path,
                 std::string family = std::string());
    ~ZPrivateFace();
    ZPrivateFace(const ZPrivateFace&) = delete;
    ZPrivateFace& operator=(const ZPrivateFace&) = delete;

    FT_Face GetFace() const { return mFace; }
    std::mutex& GetMutex() { return mMutex; }
    const std::string& GetFamily() const { return mFamily; }
    const std::string& GetStyle() const { return mStyle; }
    const std::string& GetPath() const { return mPath; }
    bool IsBold() const;
    bool IsItalic() const;

private:
    boost::shared_ptr<ZFreeTypeLibrary> mLibrary;
    FT_Face mFace;
    std::string mFamily;
    std::string mStyle;
    std::string mPath;
    std::mutex mMutex;
};

// The module's private fonts: faces added from files, found by family name.
// It is separate from fontconfig, whose configuration the host process shares.
//
// One collection exists per module while anyone holds it: each application
// object holds a reference, and so does every face handed out, so the
// collection is freed only when the last of them is gone (not by whichever
// application ends first). The next Acquire after that makes a fresh one.
class ZPrivateFontCollection
{
public:
    // The module-wide collection, made on first use; thread-safe.
    static boost::shared_ptr<ZPrivateFontCollection> Acquire();
    // The collection when one exists, else null; never makes one.
    static boost::shared_ptr<ZPrivateFontCollection> Current();

    ~ZPrivateFontCollection();

    // Adds every face of the file. The FreeType result is kept as the status
    // and not reported: a missing or unreadable file is not an error. Adding a
    // file already present does nothing. Returns 0.
    int AddFontFile(const std::string& path);
    // The same, registering the file's faces under the given family name: a
    // free stand-in face can then answer for the typeface the layout names.
    int AddFontFile(const std::string& path, const std::string& family);
    int GetStatus() const;

    // A face of the family (ASCII case-insensitive), preferring the asked
    // style; null when the family is unknown.
    boost::shared_ptr<ZPrivateFace> FindFace(const std::string& family, bool bold = false,
                                             bool italic = false) const;
    std::vector<std::string> GetFamilies() const;

private:
    ZPrivateFontCollection();

    boost::shared_ptr<ZFreeTypeLibrary> mLibrary;
    mutable std::mutex mMutex;
    int mStatus = 0;
    std::vector<std::string> mFiles;
    std::vector<boost::shared_ptr<ZPrivateFace>> mFaces;
};

} // namespace osmy
