#pragma once

#include "core/platform/DateTime.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace torvex {

// The program's key below the current user; sections are subkeys of it.
inline constexpr const char* TorvexRegistryKey = "Software\\Melqara Software\\Torvex\\Common";

// The registry value types the program stores; reading rules depend on them.
enum class TRegType { None = 0, Sz = 1, Binary = 3, Dword = 4 };

struct TRegValue final {
    TRegType Type = TRegType::None;
    std::uint32_t Dword = 0;
    std::string Data;  // REG_SZ text or REG_BINARY bytes

    static TRegValue FromDword(std::uint32_t v);
    static TRegValue FromString(std::string s);
    static TRegValue FromBinary(std::string bytes);
    bool operator==(const TRegValue&) const = default;
};

// Stands in for the registry of the current user: one REGEDIT4-style text file
// per user, owner-only, replaced atomically. Reads are served from memory;
// writes change memory at once and reach the file on Commit (synchronous) or
// CommitAsync (a background writer that coalesces, so that an order call never
// waits for the disk). Each commit re-reads the file if someone else changed
// it and applies this process's changes on top, under one lock. Key paths and
// value names compare case-insensitively, as in the registry. Thread-safe.
class TRegistryStore final {
public:
    explicit TRegistryStore(std::string path);
    ~TRegistryStore();  // writes what is still pending, errors ignored
    TRegistryStore(const TRegistryStore&) = delete;
    TRegistryStore& operator=(const TRegistryStore&) = delete;

    const std::string& Path() const { return FilePath; }

    // Raw access. `key` is the path below HKEY_CURRENT_USER.
    bool Get(const std::string& key, const std::string& name, TRegValue& out) const;
    void Set(const std::string& key, const std::string& name, TRegValue value);
    void Delete(const std::string& key, const std::string& name);
    bool KeyExists(const std::string& key) const;
    std::vector<std::string> ValueNames(const std::string& key) const;

    // Typed reads. Integers: REG_DWORD, or REG_SZ holding a decimal number;
    // anything else (absent, other text, other type) gives `def`.
    std::int32_t ReadInteger(const std::string& key, const std::string& name, std::int32_t def) const;
    // Flags: any integer form, non-zero is true.
    bool ReadBool(const std::string& key, const std::string& name, bool def) const;
    // Doubles: an 8-byte REG_BINARY (IEEE 754, little-endian); else `def`.
    double ReadFloat(const std::string& key, const std::string& name, double def) const;
    TDateTime ReadDateTime(const std::string& key, const std::string& name, TDateTime def) const;
    // Strings: REG_SZ; else `def`.
    std::string ReadString(const std::string& key, const std::string& name, const std::string& def) const;

    void WriteInteger(const std::string& key, const std::string& name, std::int32_t v);
    void WriteFloat(const std::string& key, const std::string& name, double v);
    void WriteDateTime(const std::string& key, const std::string& name, TDateTime v);
    void WriteString(const std::string& key, const std::string& name, const std::string& v);
    void WriteBool(const std::string& key, const std::string& name, bool v);  // REG_SZ "0"/"1"

    // Writes the pending changes to the file now; throws ETorvexError when it
    // cannot (the changes stay pending for the next commit).
    void Commit();
    // Asks the background writer to commit soon; returns at once.
    void CommitAsync();
    // Waits until everything asked of the background writer is on disk.
    void Flush();
    bool HasPendingChanges() const;

    // A problem with the file (set aside as corrupt, or a failed background
    // write) as a text for the status bar; taking it clears it.
    std::string TakeStatusMessage();

    // Test hook: runs after the temporary file is written, before the rename.
    std::function<void(const std::string& tmpPath)> BeforeRename;

    // The REGEDIT4 text of a set of keys, and its parser (false when malformed).
    struct TNameLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using TValues = std::map<std::string, TRegValue, TNameLess>;
    using TKeys = std::map<std::string, TValues, TNameLess>;
    static std::string Serialize(const TKeys& keys);
    static bool Parse(const std::string& text, TKeys& keys);

private:
    struct TOp {
        std::string Key, Name;
        bool Remove = false;
        TRegValue Value;
    };
    struct TStamp {
        bool Exists = false;
        std::uint64_t Ino = 0, Size = 0;
        std::int64_t MtimeNs = 0;
        bool operator==(const TStamp&) const = default;
    };

    void LoadFromDisk();  // under Lock
    bool ReadDisk(TKeys& keys, TStamp& stamp, std::string& problem);
    static void Apply(TKeys& keys, const TOp& op);
    void WriteAtomic(const std::string& text);
    void WriterLoop();

    const std::string FilePath;
    mutable std::mutex Lock;      // Cache, Disk, DiskStamp, Pending, Message
    std::mutex CommitLock;        // one read-modify-write of the file at a time
    TKeys Cache;                  // what readers see: the file plus pending changes
    TKeys Disk;                   // the file as last read or written
    TStamp DiskStamp;
    std::vector<TOp> Pending;
    std::string Message;

    std::mutex WriterMutex;
    std::condition_variable WriterWake, WriterIdle;
    std::thread Writer;
    std::uint64_t Requested = 0, Done = 0;
    bool Stopping = false;
};

// The store of the current settings profile: ConfigDir()/torvex.reg, opened on
// first use. Tests and tools may install another.
std::shared_ptr<TRegistryStore> SettingsStore();
void SetSettingsStore(std::shared_ptr<TRegistryStore> store);  // nullptr: back to the default

// The file name of the settings store inside ConfigDir().
inline constexpr const char* SettingsFileName = "torvex.reg";

}  // namespace torvex
