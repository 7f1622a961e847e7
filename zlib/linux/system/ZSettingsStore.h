#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace osmy {

// A small typed key store per application identifier, standing in for the
// per-user registry key "Software\Osmy\<identifier>". It lives in one file,
// $XDG_CONFIG_HOME/Osmy/<sanitised identifier> (or ~/.config when the variable
// is unset or relative); folders are made only below the home (or the folder
// above $XDG_CONFIG_HOME), never a home that is not there. Every write
// rewrites the file through a temporary and a rename, so a crash never leaves
// a half-written store, under an exclusive lock (flock) on "<file>.lock"
// beside it, so two processes writing at once never lose each other's
// updates. A setter waits at most kLockWaitMs for that lock (and not at all
// again while another process keeps it): without it the value is not
// written, and a line on stderr says so, so what the other process writes is
// never overwritten. Getters take no lock.
//
// Value names compare case-insensitively (ASCII), as registry value names do.
// Failures are otherwise silent: a setter that cannot write leaves nothing behind and a
// getter that cannot read reports false. Only a regular file of at most
// kMaxFileBytes is read; anything else at the store's name (a FIFO, a device,
// a folder, an oversized file) is ignored, and the next write moves it aside
// to "<file>.set-aside" (never deleting it) before it writes a new store. A
// setter that changes nothing does not rewrite the file. The new content is
// written to an unnamed file that gets a name only to be renamed over the
// store; a temporary file left by a writer that ended mid-way is removed by
// the next writer.
class ZSettingsStore
{
public:
    enum class Type { Dword, Qword, Text };

    // A store is a few hundred bytes: anything larger is not one.
    static constexpr long kMaxFileBytes = 64 * 1024;
    // The longest a setter waits for another process's lock on the store.
    static constexpr int kLockWaitMs = 1500;

    explicit ZSettingsStore(const std::string& appIdentifier);

    // The identifier made safe as one file name: letters, digits, '-' and '_'
    // stay, everything else (and a leading '.') is percent-encoded, so distinct
    // identifiers never share a file.
    static std::string SanitiseIdentifier(const std::string& identifier);

    // Full path of the backing file; empty when no configuration folder is known.
    const std::string& GetFilePath() const { return mPath; }

    void SetDword(const std::string& name, int32_t value);
    void SetQword(const std::string& name, int64_t value);
    void SetText(const std::string& name, const std::string& value);

    // True only when the value exists with that type; the output is untouched otherwise.
    bool GetDword(const std::string& name, int32_t& value) const;
    bool GetQword(const std::string& name, int64_t& value) const;
    bool GetText(const std::string& name, std::string& value) const;

private:
    struct Value
    {
        std::string name; // as first written
        Type type;
        std::string data; // decimal for numbers
    };
    using Values = std::map<std::string, Value>; // keyed by lower-cased name

    void Set(const std::string& name, Type type, const std::string& data);
    bool Get(const std::string& name, Type type, std::string& data) const;
    enum class Loaded { Read, Missing, Unusable };
    Loaded Load(Values& values) const;
    bool Save(const Values& values) const;
    bool SetAside() const;
    void RemoveStaleTemporaries() const;

    std::string mPath;
    std::string mBase; // the home (or the folder above $XDG_CONFIG_HOME): made by no setter
};

} // namespace osmy
