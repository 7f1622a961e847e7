#pragma once

// Test helper: a private folder for file tests, removed afterwards. It also points $TMPDIR at a
// folder of its own, so tests can see which temporary files are left behind.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "ZFile.h"
#include "support/ZOtherUser.h"

namespace osmy
{

class ZFileTestDir
{
public:
    // For a test that runs programs as another user: as root, the folder is made where other
    // users may reach it, should the usual place be in a folder they may not enter.
    enum Reach { kOwnerOnly, kReachableByOthers };

    explicit ZFileTestDir(Reach reach = kOwnerOnly)
    {
        const char* base = std::getenv("PURLANE_TEST_TMP");
        std::filesystem::path root = (base && *base) ? base : std::filesystem::temp_directory_path().string();
        std::filesystem::create_directories(root);
        if (reach == kReachableByOthers && ::geteuid() == 0 && !test::OthersMayReach(root / "x") &&
            !test::SharedFolder().empty())
            root = test::SharedFolder();
        std::string pattern = (root / "files-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data()))
            ADD_FAILURE() << "mkdtemp failed under " << root;
        mDir = name.data();
        mTemp = mDir / "tmp";
        std::filesystem::create_directories(mTemp);
        const char* old = std::getenv("TMPDIR");
        mHadTmpDir = old != nullptr;
        if (old)
            mOldTmpDir = old;
        setenv("TMPDIR", mTemp.c_str(), 1);
    }
    ~ZFileTestDir()
    {
        if (mHadTmpDir)
            setenv("TMPDIR", mOldTmpDir.c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
    }
    ZFileTestDir(const ZFileTestDir&) = delete;
    ZFileTestDir& operator=(const ZFileTestDir&) = delete;

    std::string Path(const std::string& name) const { return (mDir / name).string(); }
    const std::filesystem::path& TempFolder() const { return mTemp; }

    std::vector<std::string> TempFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mTemp))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // A file object for a UTF-8 path, split into name and extension as the dialogs do.
    static ZFilePtr File(const std::string& path)
    {
        const std::string name = std::filesystem::path(path).filename().string();
        const size_t dot = name.rfind('.');
        const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
        return boost::make_shared<ZFile>(ZString(name.c_str(), kCodePageUTF8),
                                         ZString(path.c_str(), kCodePageUTF8),
                                         ZString(ext.c_str(), kCodePageUTF8));
    }

    static void Put(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    static std::string Get(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path mDir;
    std::filesystem::path mTemp;
    bool mHadTmpDir = false;
    std::string mOldTmpDir;
};

} // namespace osmy
