/*
 * Keeps the settings as a tree of keys and typed values in memory and saves it as REGEDIT4 text.
 * Reads are answered from Cache; Set and Delete change Cache at once and queue the same operation
 * in Pending. Commit replays the queue on the last known file contents, or on a fresh reading if
 * the file has changed, and replaces the file by a rename. It runs on the caller's thread or,
 * through CommitAsync, on a writer thread. Lock guards the data and is not held during Commit's
 * disk work; CommitLock keeps commits apart, and WriterMutex guards the request counters.
 */
#include "core/settings/RegistryStore.h"

#include "core/platform/Errors.h"
#include "core/platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvex {

namespace {

// Stands in the file only: Serialize puts it before each key and Parse takes it off again.
constexpr const char* Hive = "HKEY_CURRENT_USER\\";

// Changes ASCII letters only and ignores the locale, so bytes of UTF-8 sequences pass unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Tab and line breaks count as control characters too; bytes from 0x80 up do not, thanks to the
// unsigned char.
bool HasControl(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// The lead byte sets the number n of continuation bytes that must follow. For C3 A9, C3 gives n =
// 1, A9 has the top bits 10, and i moves on by 2.
bool ValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int n = 0;
        if (c < 0x80)
            n = 0;
        else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
            n = 1;
        else if ((c & 0xF0) == 0xE0)
            n = 2;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
            n = 3;
        else
            return false;
        for (int k = 1; k <= n; ++k) {
            // The length test comes first, so a sequence cut off at the end of the text fails
            // without a read past it.
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += n + 1;
    }
    return true;
}

// Escapes just the backslash and the quote, which is what ParseQuoted undoes: a\b is written as
// "a\\b".
std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + '"';
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            out += ',';
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Takes pairs of hex digits parted by commas, with blanks allowed around each pair: "0a, ff" gives
// the bytes 10 and 255. A blank text is a valid empty list. On failure, bytes may hold the pairs
// read so far.
bool ParseHexList(const std::string& text, std::string& bytes) {
    bytes.clear();
    size_t i = 0;
    auto skipSpace = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    skipSpace();
    if (i == text.size())
        return true;
    // After a comma the loop asks for another pair, so a trailing comma is refused.
    while (true) {
        skipSpace();
        const int hi = i < text.size() ? HexDigit(text[i]) : -1;
        const int lo = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (hi < 0 || lo < 0)
            return false;
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        skipSpace();
        if (i == text.size())
            return true;
        if (text[i] != ',')
            return false;
        ++i;
    }
}

// Reads a quoted string starting at text[i] == '"'; leaves i after the closing quote.
bool ParseQuoted(const std::string& text, size_t& i, std::string& out) {
    if (i >= text.size() || text[i] != '"')
        return false;
    ++i;
    out.clear();
    while (i < text.size()) {
        const char c = text[i++];
        if (c == '"')
            return true;
        if (c == '\\') {
            if (i >= text.size())
                return false;
            // The character after a backslash is taken literally: \n gives the letter n, not a
            // line break.
            out += text[i++];
        } else {
            out += c;
        }
    }
    return false;
}

// Accepts blanks at both ends, a sign, and decimal or hex digits, the latter after "$" or "0x".
// The result is written only on success.
bool ParseInt32(const std::string& text, std::int32_t& out) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        --e;
    if (b == e)
        return false;
    bool neg = false;
    if (text[b] == '+' || text[b] == '-') {
        neg = text[b] == '-';
        ++b;
    }
    int base = 10;
    if (b < e && text[b] == '$') {
        base = 16;
        ++b;
    } else if (b + 1 < e && text[b] == '0' && Lower(text[b + 1]) == 'x') {
        base = 16;
        b += 2;
    }
    if (b == e)
        return false;
    std::int64_t v = 0;
    for (size_t i = b; i < e; ++i) {
        const int d = HexDigit(text[i]);
        // The second test refuses the digits a to f in a decimal number.
        if (d < 0 || d >= base)
            return false;
        v = v * base + d;
        // Checked at each digit, so v cannot overflow 64 bits however long the text is.
        if (v > 0xFFFFFFFFLL)
            return false;
    }
    if (neg)
        v = -v;
    // "0xFFFFFFFF" is 4294967295 here and becomes -1. The same number in decimal is left alone and
    // fails the range check below.
    if (base == 16 && !neg && v > std::numeric_limits<std::int32_t>::max())
        v -= 0x100000000LL;  // hex spells the bit pattern
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

// Key names are written between brackets without escaping, so a line break in one would split its
// line and make the file unreadable to Parse.
void CheckName(const std::string& what, const std::string& s) {
    if (HasControl(s))
        throw ETorvexError("Invalid settings " + what + ": control characters are not allowed.");
}

std::mutex GlobalStoreLock;
std::shared_ptr<TRegistryStore> GlobalStore;

}  // namespace

TRegValue TRegValue::FromDword(std::uint32_t v) {
    TRegValue r;
    r.Type = TRegType::Dword;
    r.Dword = v;
    return r;
}

TRegValue TRegValue::FromString(std::string s) {
    TRegValue r;
    r.Type = TRegType::Sz;
    r.Data = std::move(s);
    return r;
}

TRegValue TRegValue::FromBinary(std::string bytes) {
    TRegValue r;
    r.Type = TRegType::Binary;
    r.Data = std::move(bytes);
    return r;
}

// Compares without regard to ASCII case, so "Options" and "OPTIONS" are equal: neither is less
// than the other. If one name is the start of the other, the shorter comes first.
bool TRegistryStore::TNameLess::operator()(const std::string& a, const std::string& b) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char x = Lower(a[i]), y = Lower(b[i]);
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
}

// Writes what Parse reads back, with each value on a single line, however long.
std::string TRegistryStore::Serialize(const TKeys& keys) {
    std::string out = "REGEDIT4\n";
    for (const auto& [key, values] : keys) {
        out += "\n[";
        out += Hive;
        out += key;
        out += "]\n";
        for (const auto& [name, v] : values) {
            // The value with the empty name is a bare @; one really named "@" is quoted and so
            // stays distinct.
            out += name.empty() ? std::string("@") : Quote(name);
            out += '=';
            switch (v.Type) {
            case TRegType::Dword: {
                // The prefix, eight digits and the closing NUL take 15 of the 16 bytes.
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", v.Dword);
                out += buf;
                break;
            }
            case TRegType::Binary:
                out += "hex:" + Hex(v.Data);
                break;
            case TRegType::Sz:
            default:
                // Text that would not survive a quoted line (control bytes,
                // invalid UTF-8) is kept as its bytes, NUL-terminated as regedit does.
                if (HasControl(v.Data) || !ValidUtf8(v.Data))
                    out += "hex(1):" + Hex(v.Data + std::string(1, '\0'));
                else
                    out += Quote(v.Data);
                break;
            }
            out += '\n';
        }
    }
    return out;
}

// Stops with false at the first line it does not understand; keys may then hold what was read
// before it, which ReadDisk throws away.
bool TRegistryStore::Parse(const std::string& text, TKeys& keys) {
    keys.clear();
    // Split into logical lines; a trailing backslash continues a hex list.
    std::vector<std::string> lines;
    std::string current;
    bool continued = false;
    size_t pos = 0;
    // The <= lets a last line without a line break through; after it pos is size + 1 and the loop
    // ends.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (continued) {
            size_t b = line.find_first_not_of(" \t");
            current += b == std::string::npos ? std::string() : line.substr(b);
        } else {
            current = line;
        }
        continued = !current.empty() && current.back() == '\\' && current.find("=hex") != std::string::npos;
        if (continued) {
            current.pop_back();
            continue;
        }
        lines.push_back(current);
    }
    // The text ended in the middle of a hex list, so it was cut short.
    if (continued)
        return false;

    bool header = false;
    TValues* section = nullptr;
    for (const std::string& line : lines) {
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == ';')
            continue;
        if (!header) {
            if (line != "REGEDIT4")
                return false;
            header = true;
            continue;
        }
        if (line[0] == '[') {
            if (line.back() != ']')
                return false;
            std::string key = line.substr(1, line.size() - 2);
            const std::string hive = Hive;
            // Two names of which neither is less are equal, so the hive is matched in any case.
            // The length test also refuses the bare hive without a key.
            if (key.size() <= hive.size() || TNameLess{}(key.substr(0, hive.size()), hive) ||
                TNameLess{}(hive, key.substr(0, hive.size())))
                return false;
            // Creates the key even if no value follows, so empty keys survive a save; a section
            // that appears twice adds to the same key.
            section = &keys[key.substr(hive.size())];
            continue;
        }
        if (!section)
            return false;
        size_t i = 0;
        std::string name;
        if (line[0] == '@') {
            i = 1;
        } else if (!ParseQuoted(line, i, name)) {
            return false;
        }
        if (i >= line.size() || line[i] != '=')
            return false;
        ++i;
        const std::string data = line.substr(i);
        TRegValue v;
        if (!data.empty() && data[0] == '"') {
            size_t j = 0;
            std::string s;
            // Nothing may follow the closing quote, not even a blank.
            if (!ParseQuoted(data, j, s) || j != data.size())
                return false;
            v = TRegValue::FromString(std::move(s));
        } else if (data.rfind("dword:", 0) == 0) {
            const std::string digits = data.substr(6);
            // Eight hex digits are 32 bits, the most d can hold; fewer are fine, so dword:10 is
            // 16.
            if (digits.empty() || digits.size() > 8)
                return false;
            std::uint32_t d = 0;
            for (char c : digits) {
                const int h = HexDigit(c);
                if (h < 0)
                    return false;
                d = d * 16 + static_cast<std::uint32_t>(h);
            }
            v = TRegValue::FromDword(d);
        } else if (data.rfind("hex:", 0) == 0) {
            std::string bytes;
            if (!ParseHexList(data.substr(4), bytes))
                return false;
            v = TRegValue::FromBinary(std::move(bytes));
        } else if (data.rfind("hex(1):", 0) == 0) {
            std::string bytes;
            if (!ParseHexList(data.substr(7), bytes))
                return false;
            // Takes off the one NUL that Serialize added; a NUL that belongs to the text itself
            // stays.
            if (!bytes.empty() && bytes.back() == '\0')
                bytes.pop_back();
            v = TRegValue::FromString(std::move(bytes));
        } else {
            return false;
        }
        (*section)[name] = std::move(v);
    }
    return true;
}

TRegistryStore::TRegistryStore(std::string path) : FilePath(std::move(path)) {
    std::scoped_lock l(Lock);
    LoadFromDisk();
}

TRegistryStore::~TRegistryStore() {
    {
        std::scoped_lock l(WriterMutex);
        // Set under the mutex, so the writer cannot miss it between testing its condition and
        // going to sleep.
        Stopping = true;
    }
    WriterWake.notify_all();
    // The writer uses the members of this object, so it must have ended before they go. It serves
    // outstanding requests first.
    if (Writer.joinable())
        Writer.join();
    try {
        Commit();
    } catch (...) {
        // Nothing is left to tell at destruction; the previous file stays intact.
    }
}

namespace {

// Inode, size and time together tell whether the file is still the one last seen; a save by rename
// normally brings a new inode.
bool StatFile(const std::string& path, std::uint64_t& ino, std::uint64_t& size, std::int64_t& mtimeNs) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    ino = st.st_ino;
    size = static_cast<std::uint64_t>(st.st_size);
    mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

// Holds an exclusive advisory lock on "<file>.lock" so that another process
// (the profile tool) never interleaves its read-modify-write with ours.
class TFileLock final {
public:
    explicit TFileLock(const std::string& path) {
        // The lock sits on a file of its own because each save replaces the settings file, and a
        // lock on that would stay with the old inode.
        Fd = ::open((path + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        // A signal can interrupt the wait, which is then taken up again.
        if (Fd >= 0)
            while (::flock(Fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    // Closing the descriptor gives up the lock; the lock file itself stays.
    ~TFileLock() {
        if (Fd >= 0)
            ::close(Fd);
    }
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

private:
    int Fd = -1;
};

}  // namespace

// Both callers hold the file lock. On false, keys and stamp are empty and problem is a full
// sentence for the user.
bool TRegistryStore::ReadDisk(TKeys& keys, TStamp& stamp, std::string& problem) {
    keys.clear();
    stamp = {};
    problem.clear();
    // The stamp is taken before the contents, so a change in between makes the next Commit see a
    // difference and read again.
    if (!StatFile(FilePath, stamp.Ino, stamp.Size, stamp.MtimeNs))
        return true;  // no file yet: a fresh user
    stamp.Exists = true;
    std::string text;
    if (!ReadFile(FilePath, text)) {
        problem = "could not be read";
    } else if (!Parse(text, keys)) {
        problem = "is damaged";
    } else {
        return true;
    }
    keys.clear();
    // Keep the bad file for a look, out of the way of the next save.
    std::string aside = FilePath + ".bad";
    // Looks for a free name: .bad, then .bad1, .bad2 and so on. If all are taken up to .bad999,
    // that last one is replaced.
    for (int n = 1; std::filesystem::exists(aside) && n < 1000; ++n)
        aside = FilePath + ".bad" + std::to_string(n);
    const std::string shortName = std::filesystem::path(aside).filename().string();
    if (::rename(FilePath.c_str(), aside.c_str()) == 0) {
        problem = "The settings file " + problem + "; it was kept as \"" + shortName +
                  "\" and the default settings are in use.";
    } else {
        problem = "The settings file " + problem + " and could not be set aside (" +
                  std::strerror(errno) + "); the default settings are in use.";
    }
    // An empty stamp stands for no file, which is true after the rename. If the rename failed, the
    // next Commit finds a file and tries the reading again.
    stamp = {};
    return false;
}

void TRegistryStore::LoadFromDisk() {
    // Taken before the clean-up, because a temporary file seen under the lock cannot belong to a
    // Commit still at work in another process.
    TFileLock fileLock(FilePath);
    // Temporary files of a writer that died before its rename.
    std::error_code ec;
    const auto dir = std::filesystem::path(FilePath).parent_path();
    const std::string prefix = std::filesystem::path(FilePath).filename().string() + ".tmp-";
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            std::filesystem::remove(entry.path(), ec);
    std::string problem;
    if (!ReadDisk(Disk, DiskStamp, problem))
        Message = problem;
    Cache = Disk;
}

// Used for Cache and for the replay in Commit, so that both come to the same result. Removing a
// missing value does nothing, and a key that loses its last value remains.
void TRegistryStore::Apply(TKeys& keys, const TOp& op) {
    if (op.Remove) {
        auto k = keys.find(op.Key);
        if (k != keys.end())
            k->second.erase(op.Name);
    } else {
        keys[op.Key][op.Name] = op.Value;
    }
}

// Copies the value out under the lock; out is left alone if there is no such value.
bool TRegistryStore::Get(const std::string& key, const std::string& name, TRegValue& out) const {
    std::scoped_lock l(Lock);
    auto k = Cache.find(key);
    if (k == Cache.end())
        return false;
    auto v = k->second.find(name);
    if (v == k->second.end())
        return false;
    out = v->second;
    return true;
}

void TRegistryStore::Set(const std::string& key, const std::string& name, TRegValue value) {
    // Names are checked before anything changes, so a refused call leaves Cache and Pending as
    // they were.
    CheckName("key", key);
    CheckName("value name", name);
    std::scoped_lock l(Lock);
    TOp op{key, name, false, std::move(value)};
    // Must come before the push_back, which moves the contents out of op.
    Apply(Cache, op);
    Pending.push_back(std::move(op));
}

void TRegistryStore::Delete(const std::string& key, const std::string& name) {
    std::scoped_lock l(Lock);
    TOp op{key, name, true, {}};
    Apply(Cache, op);
    // Queued even if Cache has no such value, since another process may have put it in the file by
    // the time of the Commit.
    Pending.push_back(std::move(op));
}

bool TRegistryStore::KeyExists(const std::string& key) const {
    std::scoped_lock l(Lock);
    return Cache.count(key) != 0;
}

std::vector<std::string> TRegistryStore::ValueNames(const std::string& key) const {
    std::scoped_lock l(Lock);
    std::vector<std::string> names;
    auto k = Cache.find(key);
    if (k != Cache.end())
        for (const auto& [name, v] : k->second)
            names.push_back(name);
    return names;
}

std::int32_t TRegistryStore::ReadInteger(const std::string& key, const std::string& name,
                                         std::int32_t def) const {
    TRegValue v;
    if (!Get(key, name, v))
        return def;
    // The 32 bits are taken as signed: ffffffff reads as -1, which is how WriteInteger stored it.
    if (v.Type == TRegType::Dword)
        return static_cast<std::int32_t>(v.Dword);
    std::int32_t parsed = 0;
    if (v.Type == TRegType::Sz && ParseInt32(v.Data, parsed))
        return parsed;
    return def;
}

// WriteBool stores the text "1" or "0", which ReadInteger parses; a number written by WriteInteger
// works too. Text that is no number gives the default.
bool TRegistryStore::ReadBool(const std::string& key, const std::string& name, bool def) const {
    return ReadInteger(key, name, def ? 1 : 0) != 0;
}

double TRegistryStore::ReadFloat(const std::string& key, const std::string& name, double def) const {
    TRegValue v;
    if (!Get(key, name, v) || v.Type != TRegType::Binary || v.Data.size() != sizeof(double))
        return def;
    std::uint64_t bits = 0;
    // The bytes are stored lowest first, so they are gathered from the last one down. The value
    // 1.0 is stored as 00 00 00 00 00 00 f0 3f and gives 0x3FF0000000000000 on any byte order.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | static_cast<unsigned char>(v.Data[static_cast<size_t>(i)]);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

TDateTime TRegistryStore::ReadDateTime(const std::string& key, const std::string& name,
                                       TDateTime def) const {
    return TDateTime(ReadFloat(key, name, def.Value));
}

std::string TRegistryStore::ReadString(const std::string& key, const std::string& name,
                                       const std::string& def) const {
    TRegValue v;
    if (!Get(key, name, v) || v.Type != TRegType::Sz)
        return def;
    return v.Data;
}

void TRegistryStore::WriteInteger(const std::string& key, const std::string& name, std::int32_t v) {
    Set(key, name, TRegValue::FromDword(static_cast<std::uint32_t>(v)));
}

void TRegistryStore::WriteFloat(const std::string& key, const std::string& name, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    std::string bytes(8, '\0');
    for (size_t i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    Set(key, name, TRegValue::FromBinary(std::move(bytes)));
}

void TRegistryStore::WriteDateTime(const std::string& key, const std::string& name, TDateTime v) {
    WriteFloat(key, name, v.Value);
}

void TRegistryStore::WriteString(const std::string& key, const std::string& name, const std::string& v) {
    Set(key, name, TRegValue::FromString(v));
}

void TRegistryStore::WriteBool(const std::string& key, const std::string& name, bool v) {
    Set(key, name, TRegValue::FromString(v ? "1" : "0"));
}

// Writes a complete temporary file and renames it over the old one, so a reader sees either the
// old settings or the new ones, never a part. Commit calls it under the file lock.
void TRegistryStore::WriteAtomic(const std::string& text) {
    // In the same directory, because a rename cannot cross file systems. LoadFromDisk finds
    // leftovers by the ".tmp-" part.
    std::string tmp = FilePath + ".tmp-XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        throw ETorvexError("Cannot write the settings file " + FilePath + ": " + std::strerror(errno));
    // Takes the error number as an argument because close and unlink may change errno.
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw ETorvexError("Cannot write the settings file " + FilePath + ": " + std::strerror(err));
    };
    if (::fchmod(fd, 0600) != 0)
        fail(errno);
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text; done marks where the next one goes on.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        done += static_cast<size_t>(n);
    }
    // The data must be on the disk before the rename, or a power cut could leave the new name on
    // an empty file.
    if (::fsync(fd) != 0)
        fail(errno);
    // A close can still report a failed write. The descriptor must not be closed twice, so this
    // does not go through fail.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw ETorvexError("Cannot write the settings file " + FilePath + ": " + std::strerror(err));
    }
    // An optional hook, called when the temporary file is complete and the old settings file is
    // still in place.
    if (BeforeRename)
        BeforeRename(tmp);
    if (::rename(tmp.c_str(), FilePath.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw ETorvexError("Cannot write the settings file " + FilePath + ": " + std::strerror(err));
    }
    // The rename itself must reach the disk before we call the save done.
    const std::string dir = std::filesystem::path(FilePath).parent_path().string();
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Works on copies, so Get and Set need not wait for the disk. If the write throws, Pending has not
// been touched and the next Commit tries the same operations again.
void TRegistryStore::Commit() {
    std::scoped_lock commit(CommitLock);
    std::vector<TOp> ops;
    TKeys base;
    TStamp known;
    {
        std::scoped_lock l(Lock);
        if (Pending.empty())
            return;
        ops = Pending;
        base = Disk;
        known = DiskStamp;
    }
    TFileLock fileLock(FilePath);
    TStamp now;
    if (StatFile(FilePath, now.Ino, now.Size, now.MtimeNs))
        now.Exists = true;
    std::string problem;
    if (!(now == known)) {
        // Someone else wrote the file since we read it: start from their version.
        TKeys fresh;
        TStamp stamp;
        ReadDisk(fresh, stamp, problem);
        base = std::move(fresh);
    }
    // Only our own changes are laid over the file: if the other process wrote B and we set A, both
    // are kept. Where both changed the same value, ours wins.
    for (const TOp& op : ops)
        Apply(base, op);
    WriteAtomic(Serialize(base));
    // Stamped while the file lock is still held, so the next Commit recognises this file as our
    // own.
    TStamp written;
    if (StatFile(FilePath, written.Ino, written.Size, written.MtimeNs))
        written.Exists = true;
    std::scoped_lock l(Lock);
    // Set and Delete may have queued more during the write, and always at the end. With three
    // operations copied and one added since, the first three go and one stays.
    Pending.erase(Pending.begin(), Pending.begin() + static_cast<std::ptrdiff_t>(ops.size()));
    Disk = base;
    DiskStamp = written;
    // Cache also takes over what another process wrote; operations still pending are then applied
    // again so that they do not vanish from view.
    Cache = std::move(base);
    for (const TOp& op : Pending)
        Apply(Cache, op);
    if (!problem.empty())
        Message = problem;
}

void TRegistryStore::CommitAsync() {
    {
        std::scoped_lock l(WriterMutex);
        if (Stopping)
            return;
        // The thread is started by the first request, so a store that is never saved this way has
        // none.
        if (!Writer.joinable())
            Writer = std::thread([this] { WriterLoop(); });
        ++Requested;
    }
    WriterWake.notify_one();
}

// Serves requests by number: Requested counts those made, Done those served.
void TRegistryStore::WriterLoop() {
    std::unique_lock l(WriterMutex);
    while (true) {
        WriterWake.wait(l, [&] { return Stopping || Requested != Done; });
        if (Requested == Done)
            return;  // stopping with nothing asked; the destructor commits the rest
        // Noted before the Commit, so a request that arrives during it leads to another round.
        // Three requests waiting together are served by one Commit, which takes Done from 0 to 3.
        const std::uint64_t target = Requested;
        l.unlock();
        // An exception that left the thread would end the program; it becomes the status message
        // instead.
        try {
            Commit();
        } catch (const std::exception& e) {
            std::scoped_lock m(Lock);
            Message = e.what();
        }
        l.lock();
        // Counts as served after a failure too, or Flush would wait for ever; the unsaved
        // operations are still in Pending.
        Done = target;
        WriterIdle.notify_all();
    }
}

// Waits for the requests made through CommitAsync but saves nothing by itself. HasPendingChanges
// tells afterwards whether something is still unsaved.
void TRegistryStore::Flush() {
    std::unique_lock l(WriterMutex);
    WriterIdle.wait(l, [&] { return Done == Requested || !Writer.joinable(); });
}

bool TRegistryStore::HasPendingChanges() const {
    std::scoped_lock l(Lock);
    return !Pending.empty();
}

// Hands the message out once and clears it; a newer message replaces one that was not fetched.
std::string TRegistryStore::TakeStatusMessage() {
    std::scoped_lock l(Lock);
    return std::exchange(Message, std::string());
}

// The first call opens the settings file and reads it under the lock, so other callers wait for
// the finished store.
std::shared_ptr<TRegistryStore> SettingsStore() {
    std::scoped_lock l(GlobalStoreLock);
    if (!GlobalStore)
        GlobalStore = std::make_shared<TRegistryStore>(ConfigFile(SettingsFileName));
    return GlobalStore;
}

// After a null pointer the next SettingsStore call opens the file anew; holders of the old store
// keep it alive.
void SetSettingsStore(std::shared_ptr<TRegistryStore> store) {
    std::scoped_lock l(GlobalStoreLock);
    GlobalStore = std::move(store);
}

}  // namespace torvex
