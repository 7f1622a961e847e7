/*
 * Keeps a module-wide set of FreeType faces loaded from font files and finds them by family and
 * style. Acquire hands out one shared ZPrivateFontCollection that is held only through a weak
 * pointer, so it lives while some shared_ptr holds it. AddFontFile opens every face of a file into
 * ZPrivateFace objects, and each of those shares ownership of the ZFreeTypeLibrary, so the library
 * lasts as long as any face. The collection's own mutex guards its lists and status, and the
 * library's mutex guards FT_New_Face and FT_Done_Face. AddFontFile takes the collection mutex
 * first and the library mutex second.
 */
#include "ZPrivateFonts.h"

#include <boost/weak_ptr.hpp>

#include <algorithm>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace osmy {

// FreeType's library object; making and freeing faces must not run
// concurrently on one library, hence the mutex.
class ZFreeTypeLibrary
{
public:
    ZFreeTypeLibrary()
    {
        // A failed init leaves the handle null. AddFontFile then records
        // FT_Err_Invalid_Library_Handle instead of loading anything.
        if (FT_Init_FreeType(&mLibrary) != 0)
            mLibrary = nullptr;
    }
    ~ZFreeTypeLibrary()
    {
        if (mLibrary)
            FT_Done_FreeType(mLibrary);
    }
    FT_Library Get() const { return mLibrary; }
    std::mutex& GetMutex() { return mMutex; }

private:
    FT_Library mLibrary = nullptr;
    std::mutex mMutex;
};

namespace {

std::mutex gCollectionMutex;
boost::weak_ptr<ZPrivateFontCollection> gCollection;

// Folds only ASCII A–Z, so "DejaVu Sans" matches "dejavu sans" but other bytes must match exactly.
// Lengths are compared first, so std::equal never reads past the end of b.
bool SameFamily(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

} // namespace

ZPrivateFace::ZPrivateFace(boost::shared_ptr<ZFreeTypeLibrary> library, FT_Face face, std::string path,
                           std::string family)
    : mLibrary(std::move(library)), mFace(face), mFamily(std::move(family)), mPath(std::move(path))
{
    // A given family (an alias) wins over the file's own name. When FreeType reports no family
    // name, the family stays empty.
    if (mFamily.empty() && mFace->family_name)
        mFamily = mFace->family_name;
    if (mFace->style_name)
        mStyle = mFace->style_name;
}

ZPrivateFace::~ZPrivateFace()
{
    // FT_Done_Face works on the shared library, so it must not overlap FT_New_Face in AddFontFile,
    // which holds this same mutex.
    std::lock_guard<std::mutex> lock(mLibrary->GetMutex());
    FT_Done_Face(mFace);
}

bool ZPrivateFace::IsBold() const
{
    return (mFace->style_flags & FT_STYLE_FLAG_BOLD) != 0;
}

bool ZPrivateFace::IsItalic() const
{
    return (mFace->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
}

ZPrivateFontCollection::ZPrivateFontCollection() : mLibrary(new ZFreeTypeLibrary) {}

ZPrivateFontCollection::~ZPrivateFontCollection() = default;

boost::shared_ptr<ZPrivateFontCollection> ZPrivateFontCollection::Acquire()
{
    std::lock_guard<std::mutex> lock(gCollectionMutex);
    // lock() yields null once the last holder has let go, and a fresh collection is made then.
    boost::shared_ptr<ZPrivateFontCollection> collection = gCollection.lock();
    if (!collection) {
        collection.reset(new ZPrivateFontCollection);
        gCollection = collection;
    }
    return collection;
}

boost::shared_ptr<ZPrivateFontCollection> ZPrivateFontCollection::Current()
{
    std::lock_guard<std::mutex> lock(gCollectionMutex);
    return gCollection.lock();
}

int ZPrivateFontCollection::AddFontFile(const std::string& path)
{
    return AddFontFile(path, std::string());
}

int ZPrivateFontCollection::AddFontFile(const std::string& path, const std::string& family)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // A file may be registered once under its own family and once under each alias.
    const std::string key = family.empty() ? path : path + '\n' + family;
    if (std::find(mFiles.begin(), mFiles.end(), key) != mFiles.end())
        return 0;
    if (!mLibrary->Get()) {
        mStatus = FT_Err_Invalid_Library_Handle;
        return 0;
    }
    std::lock_guard<std::mutex> libraryLock(mLibrary->GetMutex());
    // Starting at 1 opens face 0. Its num_faces then sets the real count, so for a collection file
    // with 3 faces the loop goes on to open indices 1 and 2.
    FT_Long count = 1;
    for (FT_Long index = 0; index < count; ++index) {
        FT_Face face = nullptr;
        FT_Error error = FT_New_Face(mLibrary->Get(), path.c_str(), index, &face);
        mStatus = error;
        // On an error the key is not recorded, so the file does not count as present.
        if (error != 0)
            return 0;
        count = face->num_faces;
        mFaces.push_back(boost::shared_ptr<ZPrivateFace>(new ZPrivateFace(mLibrary, face, path, family)));
    }
    mFiles.push_back(key);
    return 0;
}

int ZPrivateFontCollection::GetStatus() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mStatus;
}

boost::shared_ptr<ZPrivateFace> ZPrivateFontCollection::FindFace(const std::string& family, bool bold,
                                                                 bool italic) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    boost::shared_ptr<ZPrivateFace> fallback;
    // Faces are scanned in the order they were added. The first face matching both bold and italic
    // wins; otherwise the first face of the family is returned. For example, asking for bold
    // italic when only regular and then bold were added returns regular.
    for (const auto& face : mFaces) {
        if (!SameFamily(face->GetFamily(), family))
            continue;
        if (face->IsBold() == bold && face->IsItalic() == italic)
            return face;
        if (!fallback)
            fallback = face;
    }
    return fallback;
}

std::vector<std::string> ZPrivateFontCollection::GetFamilies() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::string> families;
    // Duplicates are removed by exact comparison, unlike FindFace, so "Arial" and "arial" both
    // appear. Families come out in order of first appearance.
    for (const auto& face : mFaces)
        if (std::find(families.begin(), families.end(), face->GetFamily()) == families.end())
            families.push_back(face->GetFamily());
    return families;
}

} // namespace osmy
