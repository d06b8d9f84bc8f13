/*
 * Checks where TOptions keeps Password and ProxyPassword: in the vault when it answers, otherwise
 * enciphered in the registry file. The cipher functions are tested alone first; after that whole
 * options objects are saved and a second object reads them back. TNoVault plays a system without a
 * keyring and the in-memory vault one that has it, while the last test talks to the real service.
 * A new store reads only the file, so the tests flush the old one before they create it.
 */
#include "core/settings/OptionsUnit.h"
#include "core/settings/PasswordCipher.h"
#include "core/settings/PasswordVault.h"

#include "core/platform/Paths.h"
#include "support/MemoryVault.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/stat.h>

using namespace torvex;

namespace {

const std::string Options = std::string(TorvexRegistryKey) + "\\Options";

std::string Hex(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    // The loop variable must be unsigned: where char is signed, a byte such as 0xBB would be
    // negative and the shift would give an index outside the digits.
    for (unsigned char b : bytes) {
        out += d[b >> 4];
        out += d[b & 15];
    }
    return out;
}

}  // namespace

TEST(CipherString, MatchesRc4AndRoundTripsEveryByte) {
    // Published RC4 test vectors.
    EXPECT_EQ(Hex(CipherString("Plaintext", "Key")), "BBF316E8D940AF0AD3");
    EXPECT_EQ(Hex(CipherString("Attack at dawn", "Secret")), "459448701A190F4FA514250A38D4");
    // With an empty key the result is empty; the text is not passed through unenciphered.
    EXPECT_EQ(CipherString("anything", ""), "");

    std::string all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // RC4 combines the text with a key stream by XOR, so enciphering twice with the same key gives
    // the text back.
    EXPECT_EQ(CipherString(CipherString(all, DefaultPasswordCipherKey), DefaultPasswordCipherKey), all);
    EXPECT_EQ(std::string(DefaultPasswordCipherKey).size(), 11u);

    // The stored form keeps every byte, and raw enciphered bytes still read.
    for (const std::string& pw : {all, std::string("demo"), std::string(1, '\0'), std::string("p\xc3\xa4ss w:rd")}) {
        const std::string stored = EncodeStoredPassword(pw, "Key");
        // Holds even for the samples that contain a zero byte themselves.
        EXPECT_EQ(stored.find('\0'), std::string::npos);
        EXPECT_EQ(DecodeStoredPassword(stored, "Key"), pw);
        EXPECT_EQ(DecodeStoredPassword(CipherString(pw, "Key"), "Key"), pw);
    }
    // An empty password gets no prefix and stays empty, so it can be told apart from an enciphered
    // one.
    EXPECT_EQ(EncodeStoredPassword("", "Key"), "");
    EXPECT_EQ(DecodeStoredPassword("", "Key"), "");
}

// Where no keyring answers the passwords go into the owner-only file,
// enciphered, and the status bar is told once.
TEST(Passwords, WithoutKeyringAreStoredEncipheredInTheFile) {
    const std::string dir = test::TempDir("pw-fallback");
    auto store = std::make_shared<TRegistryStore>(dir + "/torvex.reg");
    auto none = std::make_shared<TNoVault>();
    TOptions o(store, none);
    o.Load();
    o.UserName = "demo";
    // The length is needed: without it the string would end at the zero byte and hold only "de".
    o.Password = std::string("de\0mo", 5);
    o.ProxyPassword = "proxy secret";
    o.RememberPassword = true;
    o.Save();
    store->Flush();

    const std::string stored = store->ReadString(Options, "Password", "");
    // Searching backwards from position 0 can match only at the start, so this asks for the
    // prefix.
    EXPECT_EQ(stored.rfind("rc4:", 0), 0u);
    EXPECT_EQ(stored.find("de"), std::string::npos);
    std::string text;
    ReadFile(dir + "/torvex.reg", text);
    EXPECT_EQ(text.find("proxy secret"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/torvex.reg").c_str(), &st), 0);
    // 0077 covers all rights of group and others: mode 0600 leaves 0, while 0644 would leave 044.
    EXPECT_EQ(st.st_mode & 0077, 0u);

    // The notice comes once, not at every save.
    EXPECT_EQ(o.TakeStatusMessage(), NoKeyringNotice);
    o.ProxyPassword = "changed";
    o.Save();
    EXPECT_EQ(o.TakeStatusMessage(), "");
    store->Flush();

    TOptions fresh(std::make_shared<TRegistryStore>(dir + "/torvex.reg"), none);
    fresh.Load();
    EXPECT_EQ(fresh.Password, std::string("de\0mo", 5));
    EXPECT_EQ(fresh.UserName, "demo");
    EXPECT_EQ(fresh.ProxyPassword, "changed");
    EXPECT_TRUE(fresh.RememberPassword);

    // Forgetting the password stores it empty.
    fresh.Password.clear();
    fresh.Save();
    fresh.Store().Flush();
    // The fallback "?" would show a missing value, so this proves that the password is stored and
    // empty.
    EXPECT_EQ(TRegistryStore(dir + "/torvex.reg").ReadString(Options, "Password", "?"), "");
}

using TCountingVault = test::TMemoryVault;

TEST(Passwords, WithKeyringStayOutOfTheFileAndApartPerProfile) {
    // Both profiles share one vault, as they would share one user's keyring, so only the VaultKey
    // can keep their passwords apart.
    auto vault = std::make_shared<TCountingVault>();
    const std::string real = test::TempDir("pw-real"), practice = test::TempDir("pw-practice");
    auto realStore = std::make_shared<TRegistryStore>(real + "/torvex.reg");
    auto practiceStore = std::make_shared<TRegistryStore>(practice + "/torvex.reg");

    TOptions user(realStore, vault);
    user.Load();
    user.Password = "users real password";
    user.RememberPassword = true;
    user.Save();
    EXPECT_EQ(realStore->ReadString(Options, "Password", "?"), "");
    EXPECT_EQ(vault->Entries.at(user.VaultKey("Password")), "users real password");

    TOptions demo(practiceStore, vault);
    demo.Load();
    EXPECT_EQ(demo.Password, "");
    demo.Password = "demo";
    demo.Save();
    EXPECT_NE(user.VaultKey("Password"), demo.VaultKey("Password"));
    EXPECT_EQ(vault->Entries.at(user.VaultKey("Password")), "users real password");

    // Saves of other options do not go back to the keyring.
    const int writes = vault->Writes;
    demo.ManualTrading = true;
    demo.Save();
    demo.Save();
    EXPECT_EQ(vault->Writes, writes);

    practiceStore->Flush();
    TOptions restarted(std::make_shared<TRegistryStore>(practice + "/torvex.reg"), vault);
    restarted.Load();
    // A new object on the same directory gets the same VaultKey and therefore finds the entry.
    EXPECT_EQ(restarted.Password, "demo");
    EXPECT_EQ(restarted.TakeStatusMessage(), "");

    // Unchecking "Remember my password": the login flow stores it empty.
    restarted.Password.clear();
    restarted.Save();
    // Saving an empty password removes the entry instead of keeping an empty one.
    EXPECT_EQ(vault->Entries.count(restarted.VaultKey("Password")), 0u);

    // A password left enciphered in the file by a run without keyring is the
    // newer one; the next save moves it into the keyring.
    realStore->WriteString(Options, "Password", EncodeStoredPassword("newer", DefaultPasswordCipherKey));
    TOptions moved(realStore, vault);
    moved.Load();
    // The vault still has "users real password" under this key, so Load must prefer the file's
    // value. Save then replaces the vault entry and empties the one in the file.
    EXPECT_EQ(moved.Password, "newer");
    moved.Save();
    EXPECT_EQ(vault->Entries.at(moved.VaultKey("Password")), "newer");
    EXPECT_EQ(realStore->ReadString(Options, "Password", "?"), "");
}

TEST(Passwords, CipherKeyIsAnInstallationSetting) {
    const std::string dir = test::TempDir("pw-key");
    auto store = std::make_shared<TRegistryStore>(dir + "/torvex.reg");
    // The key has to be in the store before Load, which takes it over; the Save below then
    // enciphers with it.
    store->WriteString(Options, "PasswordCipherKey", "another key");
    auto none = std::make_shared<TNoVault>();
    TOptions o(store, none);
    o.Load();
    EXPECT_EQ(o.PasswordCipherKey, "another key");
    o.Password = "pw";
    o.Save();
    EXPECT_EQ(DecodeStoredPassword(store->ReadString(Options, "Password", ""), "another key"), "pw");
    EXPECT_EQ(store->ReadString(Options, "PasswordCipherKey", ""), "another key");

    // An empty key is no key: the built-in one stays.
    store->WriteString(Options, "PasswordCipherKey", "");
    TOptions empty(store, none);
    empty.Load();
    EXPECT_EQ(empty.PasswordCipherKey, DefaultPasswordCipherKey);
}

// Against the desktop's real Secret Service (scripts/with-keyring.sh starts
// one for the test run); skipped where none can be reached.
TEST(Passwords, RealKeyringKeepsThePassword) {
    auto vault = std::make_shared<TKeychainVault>("Torvex", 5000);
    const std::string dir = test::TempDir("pw-keyring");
    const std::string probeKey = dir + ":probe";
    // The first write decides whether a keyring can be reached. Once it has succeeded, a failure
    // further down counts as an error and no longer as a reason to skip.
    if (vault->Write(probeKey, "probe") != TVaultResult::Ok)
        GTEST_SKIP() << "No Secret Service answered: " << vault->LastError();
    std::string probe;
    ASSERT_EQ(vault->Read(probeKey, probe), TVaultResult::Ok);
    EXPECT_EQ(probe, "probe");
    EXPECT_EQ(vault->Remove(probeKey), TVaultResult::Ok);
    // A removed entry must be reported as NotFound, which differs from a service that fails to
    // answer.
    EXPECT_EQ(vault->Read(probeKey, probe), TVaultResult::NotFound);

    auto store = std::make_shared<TRegistryStore>(dir + "/torvex.reg");
    TOptions o(store, vault);
    o.Load();
    // The literal is split because a hex escape takes in every hex digit that follows, and the c
    // of "cret" is one. The 8 bytes are s, two for the accented letter, four for "cret" and the
    // control character.
    o.Password = std::string("s\xc3\xa9" "cret\x01", 8);
    o.ProxyPassword = "proxy";
    o.Save();
    EXPECT_EQ(store->ReadString(Options, "Password", "?"), "");
    EXPECT_EQ(o.TakeStatusMessage(), "");

    store->Flush();
    TOptions again(std::make_shared<TRegistryStore>(dir + "/torvex.reg"), vault);
    again.Load();
    EXPECT_EQ(again.Password, o.Password);
    EXPECT_EQ(again.ProxyPassword, "proxy");

    TOptions other(std::make_shared<TRegistryStore>(test::TempDir("pw-keyring-other") + "/torvex.reg"), vault);
    other.Load();
    // Same keyring but another directory, so the password saved above must not turn up here.
    EXPECT_EQ(other.Password, "");

    // Clearing both and saving tests the removal and also takes this test's entries out of the
    // real keyring.
    again.Password.clear();
    again.ProxyPassword.clear();
    again.Save();
    std::string gone;
    EXPECT_EQ(vault->Read(again.VaultKey("Password"), gone), TVaultResult::NotFound);
    EXPECT_FALSE(vault->GaveUp());
}
