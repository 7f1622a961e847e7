#include "ZSettingsStore.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace osmy {

namespace {

// Several applications of one module may write the same store; the
// read-modify-write of one setter must not interleave with another's.
std::mutex& StoreMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Stores whose lock another process held past the wait: until it is free again, a setter there
// tries once and does not wait, so a host is held up once, briefly, not at every setting.
std::set<std::string>& BusyStores()
{
    static std::set<std::string> busy;
    return busy;
}

// The exclusive lock within the wait; false when another process holds it all that time (a
// stopped process, a home folder on a slow network).
bool LockWithin(int fd, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string LowerAscii(const std::string& text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

std::string Escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case ' ': out += "\\s"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

bool UnescapeValue(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: return false;
        }
    }
    return true;
}

const char* TypeName(ZSettingsStore::Type type)
{
    switch (type) {
    case ZSettingsStore::Type::Dword: return "dword";
    case ZSettingsStore::Type::Qword: return "qword";
    case ZSettingsStore::Type::Text: break;
    }
    return "text";
}

template <typename T>
bool ParseNumber(const std::string& text, T& value)
{
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// mkdir -p with private permissions; true when the folder exists afterwards.
bool MakeFolders(const std::string& path)
{
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/')
            continue;
        std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Names a temporary store takes beside the store: "<store>.~" and six letters or digits. No
// store's own name holds a '~' (SanitiseIdentifier encodes it), so none is ever taken for one.
bool IsTemporaryOf(const std::string& name, const std::string& store)
{
    if (name.size() != store.size() + 8 || name.compare(0, store.size(), store) != 0 ||
        name.compare(store.size(), 2, ".~") != 0)
        return false;
    for (size_t i = store.size() + 2; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

std::string TemporaryName(const std::string& path)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random(std::random_device{}());
    std::string name = path + ".~";
    for (int i = 0; i < 6; ++i)
        name += letters[random() % (sizeof letters - 1)];
    return name;
}

bool WriteAll(int fd, const std::string& content)
{
    size_t written = 0;
    while (written < content.size()) {
        ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += size_t(n);
    }
    return ::fsync(fd) == 0;
}

// The configuration folder, and the folder above it that must exist already: a home folder
// that is not there (a service account's, a HOME set wrongly) is never made.
std::string ConfigFolder(std::string& base)
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        std::string folder(xdg);
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        const size_t slash = folder.rfind('/');
        base = slash == 0 ? "/" : folder.substr(0, slash);
        return folder;
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        base = home;
        return std::string(home) + "/.config";
    }
    return std::string();
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

ZSettingsStore::ZSettingsStore(const std::string& appIdentifier)
{
    std::string folder = ConfigFolder(mBase);
    if (!folder.empty())
        mPath = folder + "/Osmy/" + SanitiseIdentifier(appIdentifier);
}

std::string ZSettingsStore::SanitiseIdentifier(const std::string& identifier)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < identifier.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(identifier[i]);
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || (c == '.' && i != 0);
        if (keep) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (out.empty())
        out.push_back('%');
    // Stay well inside NAME_MAX; a cut name can only collide with another over-long one.
    if (out.size() > 200)
        out.resize(200);
    return out;
}

void ZSettingsStore::SetDword(const std::string& name, int32_t value)
{
    Set(name, Type::Dword, std::to_string(value));
}

void ZSettingsStore::SetQword(const std::string& name, int64_t value)
{
    Set(name, Type::Qword, std::to_string(value));
}

void ZSettingsStore::SetText(const std::string& name, const std::string& value)
{
    Set(name, Type::Text, value);
}

bool ZSettingsStore::GetDword(const std::string& name, int32_t& value) const
{
    std::string data;
    int32_t parsed = 0;
    if (!Get(name, Type::Dword, data) || !ParseNumber(data, parsed))
        return false;
    value = parsed;
    return true;
}

bool ZSettingsStore::GetQword(const std::string& name, int64_t& value) const
{
    std::string data;
    int64_t parsed = 0;
    if (!Get(name, Type::Qword, data) || !ParseNumber(data, parsed))
        return false;
    value = parsed;
    return true;
}

bool ZSettingsStore::GetText(const std::string& name, std::string& value) const
{
    return Get(name, Type::Text, value);
}

void ZSettingsStore::Set(const std::string& name, Type type, const std::string& data)
{
    if (mPath.empty() || name.empty())
        return;
    std::lock_guard<std::mutex> lock(StoreMutex());
    // A value the store holds already needs no write, nor the lock: a host that only sets what
    // is there (an editor choosing the tab it was told) waits on no other process.
    {
        Values current;
        if (Load(current) == Loaded::Read) {
            auto it = current.find(LowerAscii(name));
            if (it != current.end() && it->second.type == type && it->second.data == data)
                return;
        }
    }
    // Other processes (a second host, another plug-in instance's module) write the same file:
    // the read-modify-write holds an exclusive lock on a file beside it, so no update is lost.
    const size_t slash = mPath.rfind('/');
    if (slash == std::string::npos || !IsFolder(mBase) || !MakeFolders(mPath.substr(0, slash)))
        return;
    const int lockFd =
        ::open((mPath + ".lock").c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (lockFd < 0)
        return;
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); } // closing releases the lock
    } unlock{lockFd};
    struct stat lockInfo;
    if (::fstat(lockFd, &lockInfo) != 0 || !S_ISREG(lockInfo.st_mode))
        return;
    // Never an endless wait: the store is written from hosts' threads, and a command that only
    // reads it must not hang on another's lock. Without the lock the value is not written at all
    // (a write would overwrite what the holder is writing), and that is said.
    const bool busy = BusyStores().count(mPath) != 0;
    if (!LockWithin(lockFd, busy ? std::chrono::milliseconds(0) : std::chrono::milliseconds(kLockWaitMs))) {
        BusyStores().insert(mPath);
        std::fprintf(stderr,
                     "Settings store %s: another process holds its lock; \"%s\" was not saved, so nothing that "
                     "process writes is lost\n",
                     mPath.c_str(), name.c_str());
        return;
    }
    BusyStores().erase(mPath);
    // Under the lock no other writer is between its temporary file and its rename: a temporary
    // file there now was left by a writer that ended mid-way.
    RemoveStaleTemporaries();
    Values values;
    // A missing store starts empty, as a created key would; one that is no store is kept aside.
    if (Load(values) == Loaded::Unusable && !SetAside())
        return;
    std::string key = LowerAscii(name);
    auto it = values.find(key);
    if (it == values.end())
        values.emplace(key, Value{name, type, data});
    else if (it->second.type == type && it->second.data == data)
        return; // unchanged: the file is not rewritten
    else {
        it->second.type = type;
        it->second.data = data;
    }
    Save(values);
}

bool ZSettingsStore::SetAside() const
{
    for (int n = 1; n <= 100; ++n) {
        std::string aside = mPath + ".set-aside";
        if (n > 1)
            aside.append(1, '-').append(std::to_string(n));
        if (::renameat2(AT_FDCWD, mPath.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void ZSettingsStore::RemoveStaleTemporaries() const
{
    const size_t slash = mPath.rfind('/');
    const std::string folder = mPath.substr(0, slash), store = mPath.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat info;
        if (IsTemporaryOf(entry->d_name, store) &&
            ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

bool ZSettingsStore::Get(const std::string& name, Type type, std::string& data) const
{
    if (mPath.empty() || name.empty())
        return false;
    std::lock_guard<std::mutex> lock(StoreMutex());
    Values values;
    if (Load(values) != Loaded::Read)
        return false;
    auto it = values.find(LowerAscii(name));
    if (it == values.end() || it->second.type != type)
        return false;
    data = it->second.data;
    return true;
}

ZSettingsStore::Loaded ZSettingsStore::Load(Values& values) const
{
    // Only a regular file within the cap is read: a FIFO would block, a device never end.
    struct stat info;
    if (::stat(mPath.c_str(), &info) != 0)
        return errno == ENOENT ? Loaded::Missing : Loaded::Unusable;
    if (!S_ISREG(info.st_mode) || info.st_size > kMaxFileBytes)
        return Loaded::Unusable;
    const int fd = ::open(mPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Loaded::Missing : Loaded::Unusable;
    std::string content(kMaxFileBytes + 1, '\0');
    size_t got = 0;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    while (ok && got < content.size()) {
        const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        got += size_t(n);
    }
    ::close(fd);
    if (!ok || got > kMaxFileBytes)
        return Loaded::Unusable;
    content.resize(got);

    // Lines that do not parse are skipped: a damaged store loses only those values.
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        size_t s1 = line.find(' ');
        if (s1 == std::string::npos)
            continue;
        size_t s2 = line.find(' ', s1 + 1);
        if (s2 == std::string::npos)
            continue;
        std::string typeText = line.substr(0, s1);
        std::string name, data;
        if (!UnescapeValue(line.substr(s1 + 1, s2 - s1 - 1), name) || name.empty() ||
            !UnescapeValue(line.substr(s2 + 1), data))
            continue;
        Type type;
        if (typeText == "dword")
            type = Type::Dword;
        else if (typeText == "qword")
            type = Type::Qword;
        else if (typeText == "text")
            type = Type::Text;
        else
            continue;
        values[LowerAscii(name)] = Value{name, type, data};
    }
    return Loaded::Read;
}

bool ZSettingsStore::Save(const Values& values) const
{
    size_t slash = mPath.rfind('/');
    if (slash == std::string::npos || !MakeFolders(mPath.substr(0, slash)))
        return false;

    std::string content = "# Osmy settings\n";
    for (const auto& entry : values) {
        content += TypeName(entry.second.type);
        content += ' ';
        content += Escape(entry.second.name);
        content += ' ';
        content += Escape(entry.second.data);
        content += '\n';
    }

    // A store the user made readable to others stays so: the replacement takes the old file's
    // permission bits. A new store is the user's alone.
    mode_t mode = 0600;
    if (struct stat old; ::stat(mPath.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        mode = old.st_mode & 0777;

    // Written unnamed and given a name only once whole: a process ended meanwhile leaves nothing.
    std::string folder = mPath.substr(0, slash);
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    std::string temp;
    bool ok = fd >= 0 && ::fchmod(fd, mode) == 0 && WriteAll(fd, content);
    if (fd >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; ok && attempt < 100; ++attempt) {
            temp = TemporaryName(mPath);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
                break;
            temp.clear();
            ok = errno == EEXIST;
        }
        ok = (::close(fd) == 0) && ok && !temp.empty();
    } else {
        // A file system without unnamed files: a named temporary one, removed on failure.
        temp = mPath + ".~XXXXXX";
        fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0)
            return false;
        ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, content);
        ok = (::close(fd) == 0) && ok;
    }
    ok = ok && std::rename(temp.c_str(), mPath.c_str()) == 0;
    if (!ok && !temp.empty())
        ::unlink(temp.c_str());
    return ok;
}

} // namespace osmy
