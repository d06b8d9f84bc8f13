// Sets and shows values of the current settings profile: the store in
// $XDG_CONFIG_HOME/torvex and, for passwords, the keyring entries named after
// it. Values the options model knows are set through it, so they keep their
// types; other names are stored as text.

#include "core/platform/Errors.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/PasswordVault.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

using namespace torvex;

namespace {

// Returns the exit code as well as printing, so Run can end with `return Usage()`. The text goes
// to stderr, which keeps stdout for results.
int Usage() {
    std::fprintf(stderr,
                 "usage: torvex-profile path\n"
                 "       torvex-profile set SECTION NAME VALUE   (SECTION: Settings, Options, or a window)\n"
                 "       torvex-profile get SECTION NAME\n"
                 "       torvex-profile set-password [VALUE]      (no VALUE: read a line from stdin)\n"
                 "       torvex-profile set-proxy-password [VALUE]\n");
    return 2;
}

// The return value says whether the word was recognised; the flag itself goes to `out`, which
// stays untouched on failure. Matching is case-sensitive, so "True" is refused.
bool ParseBool(const std::string& v, bool& out) {
    if (v == "1" || v == "true" || v == "yes") {
        out = true;
        return true;
    }
    if (v == "0" || v == "false" || v == "no") {
        out = false;
        return true;
    }
    return false;
}

// Base 0 lets the prefix pick the radix: "16", "0x10" and "020" all give 16. Empty or non-numeric
// text makes std::stol throw by itself.
std::int32_t ParseInt(const std::string& v) {
    size_t used = 0;
    const long n = std::stol(v, &used, 0);
    // std::stol stops quietly at the first character it can't use: "80x" gives 80 with `used` 2
    // against a size of 3, and is refused here.
    if (used != v.size())
        throw ETorvexError("not a whole number: " + v);
    return static_cast<std::int32_t>(n);
}

double ParseFloat(const std::string& v) {
    size_t used = 0;
    const double d = std::stod(v, &used);
    if (used != v.size())
        throw ETorvexError("not a number: " + v);
    return d;
}

// The unpublished values of the options model, by section and name.
bool SetUnpublished(TOptions& o, const std::string& section, const std::string& name, const std::string& v) {
    // Both maps hold pointers into `o`, so a match below writes straight to the model's field. A
    // name listed under one section isn't found under another.
    std::map<std::string, std::string*> texts;
    std::map<std::string, bool*> flags;
    if (section == "Options") {
        texts = {{"UserName", &o.UserName},       {"ProxyServer", &o.ProxyServer},
                 {"ProxyUserName", &o.ProxyUserName}, {"ApiUrl0", &o.ApiUrl0},
                 {"ApiUrl1", &o.ApiUrl1},         {"WebUrl", &o.WebUrl},
                 {"DataUrl", &o.DataUrl},         {"CaFile", &o.CaFile}};
        flags = {{"RememberPassword", &o.RememberPassword}, {"UseProxy", &o.UseProxy}, {"ProxyAuth", &o.ProxyAuth}};
        if (name == "BetdaqSite") {
            o.BetdaqSite = ParseInt(v);
            return true;
        }
        if (name == "ProxyPort") {
            o.ProxyPort = ParseInt(v);
            return true;
        }
        if (name == "PasswordCipherKey") {
            if (v.empty())
                throw ETorvexError("the cipher key cannot be empty");
            o.PasswordCipherKey = v;
            // The key is written to the store here as well as to the model, so this write doesn't
            // hang on Save in Run.
            o.Store().WriteString(o.KeyPath() + "\\Options", name, v);
            return true;
        }
        // Throwing matters here: returning false would make Run store the password as plain text
        // under this name.
        if (name == "Password" || name == "ProxyPassword")
            throw ETorvexError("use set-password or set-proxy-password for " + name);
    } else if (section == "Settings") {
        flags = {{"StakeIsLiability", &o.StakeIsLiability}};
        if (name == "ManualBackStake" || name == "ManualLayStake") {
            (name == "ManualBackStake" ? o.ManualBackStake : o.ManualLayStake) = ParseFloat(v);
            return true;
        }
    }
    if (auto t = texts.find(name); t != texts.end()) {
        *t->second = v;
        return true;
    }
    if (auto f = flags.find(name); f != flags.end()) {
        if (!ParseBool(v, *f->second))
            throw ETorvexError(name + " takes 0 or 1");
        return true;
    }
    // False means the name is unknown here, not that the value is bad; bad values throw. Run then
    // stores the value as text.
    return false;
}

void SetPublished(TOptions& o, const TPropInfo& p, const std::string& v) {
    switch (p.Kind) {
    case TPropKind::Integer:
        p.SetOrd(o, ParseInt(v));
        break;
    case TPropKind::Enumeration: {
        bool b = false;
        // Boolean words are tried first, then numbers: "yes" gives 1, "false" gives 0, and "2"
        // falls through to ParseInt and gives 2.
        p.SetOrd(o, ParseBool(v, b) ? (b ? 1 : 0) : ParseInt(v));
        break;
    }
    case TPropKind::Float:
        p.SetFloat(o, ParseFloat(v));
        break;
    case TPropKind::String:
        p.SetStr(o, v);
        break;
    }
}

std::string Show(const TRegValue& v) {
    switch (v.Type) {
    case TRegType::Dword:
        // The cast shows the value as signed, so a stored 0xFFFFFFFF prints as -1.
        return "dword:" + std::to_string(static_cast<std::int32_t>(v.Dword));
    case TRegType::Binary:
        // Eight bytes are taken to be a double and printed with six decimals, 2.5 as "2.500000".
        // Binary data of another size shows only its length.
        if (v.Data.size() == 8) {
            double d;
            std::memcpy(&d, v.Data.data(), 8);
            return "binary(double):" + std::to_string(d);
        }
        return "binary:" + std::to_string(v.Data.size()) + " bytes";
    default:
        return "sz:" + v.Data;
    }
}

int Run(const std::vector<std::string>& args) {
    if (args.empty())
        return Usage();
    const std::string& cmd = args[0];
    TOptions options;
    if (cmd == "path" && args.size() == 1) {
        std::cout << options.Store().Path() << "\n";
        return 0;
    }
    if (cmd == "get" && args.size() == 3) {
        TRegValue v;
        // Reads the store directly, without Load, so a value that isn't stored is reported as not
        // set instead of showing a model default.
        if (!options.Store().Get(std::string(TorvexRegistryKey) + "\\" + args[1], args[2], v)) {
            std::fprintf(stderr, "torvex-profile: %s\\%s is not set\n", args[1].c_str(), args[2].c_str());
            return 1;
        }
        std::cout << Show(v) << "\n";
        return 0;
    }
    if (cmd == "set" && args.size() == 4) {
        const std::string &section = args[1], &name = args[2], &value = args[3];
        // Load comes before the change, so Save works from the stored settings and not from a
        // fresh model. A value that fails to parse throws before Save and Commit are reached.
        options.Load();
        // Lookup order is published property, then SetUnpublished, then plain text. Only
        // "Settings" is searched for published properties.
        const TPropInfo* p = section == "Settings" ? options.FindProperty(name) : nullptr;
        if (p) {
            SetPublished(options, *p, value);
        } else if (!SetUnpublished(options, section, name, value)) {
            options.Store().WriteString(std::string(TorvexRegistryKey) + "\\" + section, name, value);
        }
        options.Save();
        options.Store().Commit();  // on disk before we exit, or an error
        return 0;
    }
    if ((cmd == "set-password" || cmd == "set-proxy-password") && args.size() <= 2) {
        std::string secret;
        if (args.size() == 2) {
            secret = args[1];
        } else if (!std::getline(std::cin, secret)) {
            // End of input without a line counts as an empty secret, just like an empty line or
            // argument, and is reported as "cleared".
            secret.clear();
        }
        // The secret is assigned after Load, so nothing read from the profile can replace it.
        options.Load();
        (cmd == "set-password" ? options.Password : options.ProxyPassword) = secret;
        options.Save();
        options.Store().Commit();  // on disk before we exit, or an error
        // Fetched after Save so that a message left by saving is shown in place of "stored in the
        // keyring".
        const std::string notice = options.TakeStatusMessage();
        std::cout << (secret.empty() ? "cleared" : notice.empty() ? "stored in the keyring" : notice) << "\n";
        return 0;
    }
    // Unknown commands and known ones with the wrong number of arguments both end here.
    return Usage();
}

}  // namespace

int main(int argc, char** argv) {
    // The keyring's jobs need an application object and its event loop.
    QCoreApplication app(argc, argv);
    // Drops the program name, so args[0] is the command.
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return Run(args);
    } catch (const std::exception& e) {
        // Also catches what std::stol and std::stod throw for unparsable or out-of-range numbers.
        // Failures exit with 1, wrong usage with 2.
        std::fprintf(stderr, "torvex-profile: %s\n", e.what());
        return 1;
    }
}
