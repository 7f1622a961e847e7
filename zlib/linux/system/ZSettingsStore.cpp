#include "ZSettingsStore.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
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

bool Unescape(const std::string& text, std::string& out)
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

std::string ConfigFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config";
    return std::string();
}

} // namespace

ZSettingsStore::ZSettingsStore(const std::string& appIdentifier)
{
    std::string folder = ConfigFolder();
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
    // Other processes (a second host, another plug-in instance's module) write the same file:
    // the read-modify-write holds an exclusive lock on a file beside it, so no update is lost.
    const size_t slash = mPath.rfind('/');
    if (slash == std::string::npos || !MakeFolders(mPath.substr(0, slash)))
        return;
    const int lockFd = ::open((mPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0)
        return;
    while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); } // closing releases the lock
    } unlock{lockFd};
    Values values;
    Load(values); // a missing or unreadable store starts empty, as a created key would
    std::string key = LowerAscii(name);
    auto it = values.find(key);
    if (it == values.end())
        values.emplace(key, Value{name, type, data});
    else {
        it->second.type = type;
        it->second.data = data;
    }
    Save(values);
}

bool ZSettingsStore::Get(const std::string& name, Type type, std::string& data) const
{
    if (mPath.empty() || name.empty())
        return false;
    std::lock_guard<std::mutex> lock(StoreMutex());
    Values values;
    if (!Load(values))
        return false;
    auto it = values.find(LowerAscii(name));
    if (it == values.end() || it->second.type != type)
        return false;
    data = it->second.data;
    return true;
}

bool ZSettingsStore::Load(Values& values) const
{
    FILE* file = std::fopen(mPath.c_str(), "rb");
    if (!file)
        return false;
    std::string content;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        content.append(buffer, got);
    std::fclose(file);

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
        if (!Unescape(line.substr(s1 + 1, s2 - s1 - 1), name) || name.empty() ||
            !Unescape(line.substr(s2 + 1), data))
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
    return true;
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

    std::string temp = mPath + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = true;
    size_t written = 0;
    while (ok && written < content.size()) {
        ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += size_t(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temp.c_str(), mPath.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

} // namespace osmy
