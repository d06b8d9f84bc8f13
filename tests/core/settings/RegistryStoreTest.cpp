/*
 * Exercises a settings store that keeps registry-style keys and typed values in one REGEDIT4 text
 * file, and the window placement helpers built on it. Most tests write values into a store, commit
 * them, and then check the raw text of the file or what a second store reads from the same path.
 * The second store matters because the first also answers from changes it has not saved yet.
 * Failures are staged through the BeforeRename hook, which runs inside a commit once the temporary
 * file is written and before it takes the real name.
 */
#include "core/settings/RegistryStore.h"
#include "core/settings/FormPlacement.h"

#include "core/platform/Errors.h"
#include "core/platform/Paths.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace torvex;

namespace {

// The path carries no hive name; the store puts HKEY_CURRENT_USER in front when it writes the
// section header.
const std::string Key = std::string(TorvexRegistryKey) + "\\Settings";

std::string Slurp(const std::string& path) {
    std::string text;
    ReadFile(path, text);
    return text;
}

}  // namespace

TEST(RegistryStore, EveryValueTypeSurvivesTheFile) {
    const std::string dir = test::TempDir("store-roundtrip");
    const std::string path = dir + "/torvex.reg";
    // The explicit length keeps the zero bytes at both ends, where a plain C string would stop.
    const std::string binary("\x00\x01\xff\x7f\x80\x00", 6);
    // The zero byte is appended separately because a literal converted to std::string ends at its
    // first zero.
    const std::string awkward =
        std::string("quote \" backslash \\ tab\t new\nline \xff\xfe end") + std::string(1, '\0') + "x";
    {
        TRegistryStore s(path);
        s.WriteInteger(Key, "Int", -7);
        s.WriteFloat(Key, "Double", 1.01);
        s.WriteString(Key, "Plain", "C:\\sounds\\\"bell\".wav");
        s.WriteString(Key, "Awkward", awkward);
        s.WriteString(Key, "Empty", "");
        s.Set(Key, "Bytes", TRegValue::FromBinary(binary));
        s.WriteString(std::string(TorvexRegistryKey) + "\\fmMain", "NormPos", "1,2,3,4");
        s.Commit();
    }
    const std::string text = Slurp(path);
    EXPECT_EQ(text.rfind("REGEDIT4\n", 0), 0u);
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Melqara Software\\Torvex\\Common\\Settings]"),
              std::string::npos);
    // A negative integer is stored as its 32-bit two's complement: 0x100000000 - 7 = 0xfffffff9.
    EXPECT_NE(text.find("\"Int\"=dword:fffffff9"), std::string::npos);
    // A double is stored as its eight raw bytes, lowest first: 1.01 is 0x3ff028f5c28f5c29, so the
    // list starts with 29 and ends with 3f.
    EXPECT_NE(text.find("\"Double\"=hex:29,5c,8f,c2,f5,28,f0,3f"), std::string::npos);
    // Quotes and backslashes each gain a backslash in the file, so this value grows by four
    // characters.
    EXPECT_NE(text.find("\"Plain\"=\"C:\\\\sounds\\\\\\\"bell\\\".wav\""), std::string::npos);

    TRegistryStore s(path);
    EXPECT_EQ(s.ReadInteger(Key, "Int", 0), -7);
    // Exact equality is fair here because the bits were stored, not a decimal text.
    EXPECT_EQ(s.ReadFloat(Key, "Double", 0), 1.01);
    EXPECT_EQ(s.ReadString(Key, "Plain", ""), "C:\\sounds\\\"bell\".wav");
    EXPECT_EQ(s.ReadString(Key, "Awkward", ""), awkward);
    // The default "x" tells a stored empty string apart from an absent value.
    EXPECT_EQ(s.ReadString(Key, "Empty", "x"), "");
    TRegValue v;
    ASSERT_TRUE(s.Get(Key, "bytes", v));  // names compare case-insensitively
    EXPECT_EQ(v, TRegValue::FromBinary(binary));
    // Key paths ignore case too; this one was written as fmMain with NormPos.
    EXPECT_EQ(s.ReadString(std::string(TorvexRegistryKey) + "\\FMMAIN", "normpos", ""), "1,2,3,4");
    EXPECT_EQ(s.TakeStatusMessage(), "");
}

// A reader returns the caller's default when the stored type does not suit it. ReadInteger takes a
// dword or a text that parses as a 32-bit number, ReadFloat takes only eight bytes of binary, and
// ReadString takes only text. Nothing is committed, since reads see pending changes.
TEST(RegistryStore, ReadingRulesFollowTheStoredType) {
    TRegistryStore s(test::TempDir("store-rules") + "/torvex.reg");
    s.Set(Key, "Dword", TRegValue::FromDword(5));
    s.Set(Key, "SzOne", TRegValue::FromString("1"));
    s.Set(Key, "SzSpacedNegative", TRegValue::FromString(" -12 "));
    s.Set(Key, "SzHex", TRegValue::FromString("$1F"));
    s.Set(Key, "SzText", TRegValue::FromString("yes"));
    s.Set(Key, "SzTooBig", TRegValue::FromString("99999999999"));
    // With the lowest byte first this is 0x4004000000000000, the double 2.5.
    s.Set(Key, "Bin8", TRegValue::FromBinary(std::string("\0\0\0\0\0\0\x04\x40", 8)));
    // As a single-precision float these bytes would be 1.0, but four bytes must satisfy neither
    // ReadFloat nor ReadInteger.
    s.Set(Key, "Bin4", TRegValue::FromBinary(std::string("\0\0\x80\x3f", 4)));

    // A row holds what the three readers must return for one value name. $1F is hexadecimal, 16 +
    // 15 = 31. Blanks around a number are skipped for the integer but kept in the text, and
    // 99999999999 is above 2147483647, so the default stands.
    struct TCase {
        const char* Name;
        std::int32_t Integer;
        double Float;
        const char* Text;
    };
    // Defaults: integer 42, float 9.5, text "def".
    const TCase cases[] = {
        {"Dword", 5, 9.5, "def"},
        {"SzOne", 1, 9.5, "1"},
        {"SzSpacedNegative", -12, 9.5, " -12 "},
        {"SzHex", 31, 9.5, "$1F"},
        {"SzText", 42, 9.5, "yes"},
        {"SzTooBig", 42, 9.5, "99999999999"},
        {"Bin8", 42, 2.5, "def"},
        {"Bin4", 42, 9.5, "def"},
        {"Absent", 42, 9.5, "def"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(s.ReadInteger(Key, c.Name, 42), c.Integer);
        EXPECT_EQ(s.ReadFloat(Key, c.Name, 9.5), c.Float);
        EXPECT_EQ(s.ReadString(Key, c.Name, "def"), c.Text);
    }
    // Truth follows the integer reading: 1 and 5 are true, while "yes" is not a number and yields
    // the default.
    EXPECT_TRUE(s.ReadBool(Key, "SzOne", false));
    EXPECT_TRUE(s.ReadBool(Key, "Dword", false));
    EXPECT_FALSE(s.ReadBool(Key, "SzText", false));
}

// A file that does not parse is renamed with .bad added as soon as a store opens it. Nothing is
// salvaged: the key is absent even where its header line was well formed and only the value after
// it was broken.
TEST(RegistryStore, DamagedFileIsSetAsideAndDefaultsAreUsed) {
    const std::string dir = test::TempDir("store-damaged");
    const std::string path = dir + "/torvex.reg";
    // In order: no header, a value before any key, a dword with non-hexadecimal letters, a byte of
    // one digit, a string without its closing quote, and the first bytes of a PNG image.
    const char* damaged[] = {
        "garbage",
        "REGEDIT4\n\"Orphan\"=dword:1\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\X]\n\"A\"=dword:zz\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\X]\n\"A\"=hex:0\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\X]\n\"A\"=\"unterminated\n",
        "\x89PNG\r\n\x1a\n",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        // Emptying the directory keeps a .bad file of the previous round from satisfying the
        // checks.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        WriteFileAtomic(path, text);
        TRegistryStore s(path);
        EXPECT_FALSE(s.KeyExists("Software\\X"));
        const std::string msg = s.TakeStatusMessage();
        EXPECT_NE(msg.find("torvex.reg.bad"), std::string::npos) << msg;
        EXPECT_EQ(Slurp(path + ".bad"), text);
        EXPECT_FALSE(std::filesystem::exists(path));
        // The next save starts a fresh file and leaves the bad one alone.
        s.WriteInteger(Key, "A", 1);
        s.Commit();
        EXPECT_EQ(TRegistryStore(path).ReadInteger(Key, "A", 0), 1);
        EXPECT_EQ(Slurp(path + ".bad"), text);
    }
    // An empty file and comments are not damage.
    WriteFileAtomic(path, "");
    EXPECT_EQ(TRegistryStore(path).TakeStatusMessage(), "");
    // CRLF line ends, a comment, a blank line and a hex list continued after a trailing backslash
    // are all valid; the two pieces join into the bytes 1 and 2.
    WriteFileAtomic(path, "REGEDIT4\r\n; note\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n\"A\"=hex:01,\\\r\n  02\r\n");
    TRegistryStore s(path);
    TRegValue v;
    ASSERT_TRUE(s.Get("Software\\X", "A", v));
    EXPECT_EQ(v.Data, std::string("\x01\x02", 2));
}

TEST(RegistryStore, FileIsReadableOnlyByItsOwner) {
    const std::string path = test::TempDir("store-mode") + "/torvex.reg";
    TRegistryStore s(path);
    s.WriteString(Key, "A", "b");
    s.Commit();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A writer killed between writing its temporary file and the rename leaves the
// previous file whole; the next start reads it and clears the leftover.
TEST(RegistryStore, WriterKilledMidSaveLeavesThePreviousFile) {
    const std::string dir = test::TempDir("store-kill");
    const std::string path = dir + "/torvex.reg";
    {
        TRegistryStore s(path);
        s.WriteInteger(Key, "Generation", 1);
        s.Commit();
    }
    const std::string before = Slurp(path);

    // SIGKILL cannot be caught, so it has to hit a child process; no destructor or cleanup runs
    // there.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TRegistryStore s(path);
        s.WriteInteger(Key, "Generation", 2);
        s.WriteString(Key, "Bulk", std::string(100000, 'x'));
        s.BeforeRename = [](const std::string&) { ::raise(SIGKILL); };
        // An exception must not leave this block, or the child would carry on as a second copy of
        // the test runner. For the same reason it ends with _exit, which skips the exit handlers
        // inherited from the parent.
        try {
            s.Commit();
        } catch (...) {
        }
        ::_exit(3);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Death by signal, rather than exit code 3, shows that the hook was reached.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    bool leftover = false;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        leftover |= e.path().filename().string().rfind("torvex.reg.tmp-", 0) == 0;
    EXPECT_TRUE(leftover) << "the child died before writing its temporary file";

    EXPECT_EQ(Slurp(path), before);
    // Opening the store is what removes the leftover, so the loop that looks for temporary files
    // has to come after it.
    TRegistryStore s(path);
    EXPECT_EQ(s.ReadInteger(Key, "Generation", 0), 1);
    EXPECT_EQ(s.TakeStatusMessage(), "");
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind("torvex.reg.tmp-", 0), std::string::npos);
}

TEST(RegistryStore, FailedWriteKeepsChangesPendingAndThrows) {
    const std::string dir = test::TempDir("store-fail");
    const std::string path = dir + "/torvex.reg";
    TRegistryStore s(path);
    s.WriteInteger(Key, "A", 1);
    // The hook makes the save fail at its last step, before the real file is touched.
    s.BeforeRename = [](const std::string&) { throw ETorvexError("disk full"); };
    EXPECT_THROW(s.Commit(), ETorvexError);
    EXPECT_TRUE(s.HasPendingChanges());
    EXPECT_EQ(s.ReadInteger(Key, "A", 0), 1);  // still what readers see
    // The value is not written again, so what the retry saves can only be the change kept after
    // the failure.
    s.BeforeRename = nullptr;
    s.Commit();
    EXPECT_FALSE(s.HasPendingChanges());
    EXPECT_EQ(TRegistryStore(path).ReadInteger(Key, "A", 0), 1);
}

// The bet counter saves from worker threads while the UI thread saves options:
// every change lands, none is lost to an interleaved read-modify-write.
TEST(RegistryStore, ConcurrentWritersAndAnotherProcessLoseNothing) {
    const std::string path = test::TempDir("store-threads") + "/torvex.reg";
    auto s = std::make_shared<TRegistryStore>(path);
    constexpr int Threads = 4, PerThread = 50;
    std::vector<std::thread> workers;
    // The thread number is captured by value because the loop changes it while the threads run.
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                // Each thread has its own key, so a lost value shows up as a count below 50.
                s->WriteInteger("Software\\T" + std::to_string(t), "V" + std::to_string(i), i);
                if (i % 2)
                    s->CommitAsync();
                else
                    s->Commit();
            }
        });
    // Meanwhile a second store on the same file (another process, say the
    // profile tool) writes its own value.
    {
        // This store may have read the file before the workers' values arrived. Its commit must
        // add its own value to what the file holds by then, not write back an older view.
        TRegistryStore other(path);
        other.WriteString("Software\\Other", "Name", "demo");
        other.Commit();
    }
    for (auto& w : workers)
        w.join();
    // The workers are joined first, so none of them can queue another save after the flush.
    s->Flush();
    s->Commit();
    TRegistryStore check(path);
    for (int t = 0; t < Threads; ++t)
        EXPECT_EQ(check.ValueNames("Software\\T" + std::to_string(t)).size(), size_t(PerThread));
    EXPECT_EQ(check.ReadString("Software\\Other", "Name", ""), "demo");
}

// The test calls neither Flush nor Commit: destroying the store must be enough to get queued saves
// into the file. The later value, 18, has to win over the 17 queued just before it.
TEST(RegistryStore, AsyncCommitReachesTheFileBeforeTheStoreIsGone) {
    const std::string path = test::TempDir("store-async") + "/torvex.reg";
    {
        TRegistryStore s(path);
        s.WriteInteger("Software\\Melqara Software\\Torvex\\Common\\BetCounter", "BetCount", 17);
        s.CommitAsync();
        s.WriteInteger("Software\\Melqara Software\\Torvex\\Common\\BetCounter", "BetCount", 18);
        s.CommitAsync();
    }
    EXPECT_EQ(TRegistryStore(path).ReadInteger("Software\\Melqara Software\\Torvex\\Common\\BetCounter",
                                               "BetCount", 0),
              18);
}

// The test makes no Commit call itself, so the placements must have reached the file by the time
// the first store is gone.
TEST(FormPlacement, WindowPositionsRoundTripUnderTheProgramsKey) {
    const std::string path = test::TempDir("placement") + "/torvex.reg";
    {
        TRegistryStore s(path);
        WriteWindowPlacement(s, "MainForm", {10, 20, 1016, 684, true});
        WriteWindowPlacement(s, "DutchingConfirm", {-5, 7, 300, 200, false});
    }
    TRegistryStore s(path);
    // The last two numbers are the far corner, not the size: 10 + 1016 = 1026 and 20 + 684 = 704.
    // The flag is not among them, yet it must come back below.
    EXPECT_EQ(s.ReadString(std::string(TorvexRegistryKey) + "\\MainForm", "NormPos", ""), "10,20,1026,704");
    TWindowPlacement p;
    ASSERT_TRUE(ReadWindowPlacement(s, "MainForm", p));
    EXPECT_EQ(p, (TWindowPlacement{10, 20, 1016, 684, true}));
    ASSERT_TRUE(ReadWindowPlacement(s, "DutchingConfirm", p));
    EXPECT_EQ(p, (TWindowPlacement{-5, 7, 300, 200, false}));
    EXPECT_FALSE(ReadWindowPlacement(s, "NeverSaved", p));
    // Three numbers, a rectangle of no width or height, five numbers, and no numbers at all.
    for (const char* bad : {"1,2,3", "5,5,5,5", "1,2,3,4,5", "a,b,c,d"}) {
        s.WriteString(std::string(TorvexRegistryKey) + "\\Bad", "NormPos", bad);
        EXPECT_FALSE(ReadWindowPlacement(s, "Bad", p)) << bad;
    }
}
