#pragma once

// Lets a window accept files dragged onto it: a drag is accepted only when it
// carries at least one file the application's file document manager can
// open, and a drop opens the first such file as a media document. The native
// side (XDND on X11) turns its events into the calls below; tests drive them
// with ZScriptedDropData.
//
// Dropped paths are UTF-8 file names of any length, taken whole.

#include "ZMessage.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace osmy {

class ZFile;
class ZFileDocumentManager;

// Drop effects, as drag sources and targets exchange them (a set of bits).
enum ZDropEffect : uint32_t {
    kDropEffectNone = 0,
    kDropEffectCopy = 1,
    kDropEffectMove = 2,
    kDropEffectLink = 4,
};

// Key state bits of a drag.
enum ZDropKeys : uint32_t {
    kDropKeyShift = 0x04,
    kDropKeyControl = 0x08,
};

// What a drag carries, as the target asks for it.
class ZDropData {
public:
    virtual ~ZDropData() = default;
    // Whether the drag offers a list of files at all.
    virtual bool OffersFiles() const = 0;
    // The files' paths in drop order (UTF-8); false when the data cannot be had.
    virtual bool GetFilePaths(std::vector<std::string>& paths) const = 0;
};

// A drag source for tests and for native layers that already hold the paths.
class ZScriptedDropData : public ZDropData {
public:
    explicit ZScriptedDropData(std::vector<std::string> paths, bool offersFiles = true, bool dataAvailable = true)
        : mPaths(std::move(paths)), mOffersFiles(offersFiles), mDataAvailable(dataAvailable)
    {
    }
    bool OffersFiles() const override { return mOffersFiles; }
    bool GetFilePaths(std::vector<std::string>& paths) const override
    {
        if (!mDataAvailable)
            return false;
        paths = mPaths;
        return true;
    }

private:
    std::vector<std::string> mPaths;
    bool mOffersFiles;
    bool mDataAvailable;
};

class ZWinDropTarget {
public:
    // Results of DragEnter, DragOver, DragLeave and Drop.
    static constexpr int32_t kOK = 0;
    static constexpr int32_t kFailed = static_cast<int32_t>(0x80004005u);

    // Without a manager no file is acceptable.
    ZWinDropTarget(ZWindowHandle window, ZFileDocumentManager* documentManager);
    virtual ~ZWinDropTarget();

    ZWinDropTarget(const ZWinDropTarget&) = delete;
    ZWinDropTarget& operator=(const ZWinDropTarget&) = delete;

    // effect: the source's allowed effects on entry, the chosen one on return.
    virtual int32_t DragEnter(const ZDropData& data, uint32_t keyState, ZPoint point, uint32_t& effect);
    virtual int32_t DragOver(uint32_t keyState, ZPoint point, uint32_t& effect);
    virtual int32_t DragLeave();
    // Opens the first acceptable file; kFailed (effect none) when nothing is acceptable.
    virtual int32_t Drop(const ZDropData& data, uint32_t keyState, ZPoint point, uint32_t& effect);

    // The dropped files the manager can open, in drop order.
    std::vector<boost::shared_ptr<ZFile>> CollectFiles(const ZDropData& data) const;
    // Chooses the effect from the keys and the allowed effects; true unless none.
    bool ChooseEffect(uint32_t keyState, uint32_t& effect) const;

    bool IsAcceptable() const { return mAcceptable; }
    ZWindowHandle GetWindow() const { return mWindow; }

    // A file for a dropped path: its name after the last '/', its extension
    // after the last '.' of that name (empty when the name has none).
    static boost::shared_ptr<ZFile> MakeFile(const std::string& path);
    // The local paths of a "text/uri-list" (file: URIs, percent-decoded, in
    // order); comments, other schemes and remote hosts are left out.
    static std::vector<std::string> PathsFromUriList(std::string_view list);

private:
    bool mAcceptable = false;
    ZWindowHandle mWindow;
    ZFileDocumentManager* mDocumentManager;
};

} // namespace osmy
