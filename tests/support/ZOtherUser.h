#pragma once

// For tests that run a program as another user (the user nobody, when the test runs as root):
// that user must reach the program, the modules it loads and the files it is given. A clone in a
// folder only its owner may enter (mktemp -d makes one of mode 700; so is /root) holds the build
// and the tests' files, which nobody cannot reach. What such a test runs is then copied into a
// folder under /tmp that every user may enter, and its files are made there (ZFileTestDir's
// kReachableByOthers).

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace osmy::test
{

// The user and group a test runs programs as, when it runs as root.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// True when a user other than a path's owners may reach it: every folder on the way to it may be
// searched by others. Group and access lists are not looked at: a false answer only moves a copy.
inline bool OthersMayReach(const std::string& path)
{
    std::error_code error;
    std::filesystem::path at = std::filesystem::absolute(path, error);
    if (error)
        return false;
    for (at = at.parent_path(); !at.empty(); at = at.parent_path())
    {
        struct stat info{};
        if (::stat(at.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0)
            return false;
        if (at == at.root_path())
            break;
    }
    return true;
}

// A folder under /tmp that every user may enter, made once in this process and removed at its
// end; empty when none can be made.
inline const std::string& SharedFolder()
{
    static const struct Folder
    {
        std::string path;
        Folder()
        {
            char pattern[] = "/tmp/purlane-shared-XXXXXX";
            if (::mkdtemp(pattern) && ::chmod(pattern, 0755) == 0)
                path = pattern;
        }
        ~Folder()
        {
            std::error_code ignored;
            if (!path.empty())
                std::filesystem::remove_all(path, ignored);
        }
    } folder;
    return folder.path;
}

// path itself when others may reach it; else a copy in SharedFolder (same name, mode kept,
// readable and executable by all), made once. besides: files the program at path loads from its
// own folder (a host's libraries), copied beside it. Made before any fork: a child only uses the
// name.
inline std::string ReachableByOthers(const std::string& path, const std::vector<std::string>& besides = {})
{
    bool reached = OthersMayReach(path);
    for (const std::string& file : besides)
        reached = reached && OthersMayReach(file);
    if (reached || SharedFolder().empty())
        return path;
    static std::mutex lock;
    static std::map<std::string, std::string> copies;
    const std::lock_guard<std::mutex> held(lock);
    if (const auto found = copies.find(path); found != copies.end())
        return found->second;
    // Files of one name from different folders go to folders of their own.
    const std::string folder = SharedFolder() + "/" + std::to_string(copies.size());
    std::error_code error;
    std::filesystem::create_directory(folder, error);
    ::chmod(folder.c_str(), 0755);
    std::vector<std::string> files{path};
    files.insert(files.end(), besides.begin(), besides.end());
    for (const std::string& file : files)
    {
        const std::string copy = folder + "/" + std::filesystem::path(file).filename().string();
        if (!error)
            std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, error);
        if (error || ::chmod(copy.c_str(), 0755) != 0)
        {
            ADD_FAILURE() << "cannot copy " << file << " where other users may reach it: " << error.message();
            return path;
        }
    }
    const std::string copy = folder + "/" + std::filesystem::path(path).filename().string();
    copies.emplace(path, copy);
    return copy;
}

} // namespace osmy::test
