/*
 * Copies, compares and interprets option values for the dialogs that edit them. A TOptionSet is a
 * list of named fields, each with its own Equal and Copy function, so one loop serves values of
 * different types. ApplyOptionsDialog writes the fields that differ from the edited options into
 * the target and collects their names, from which it works out whether the connection settings
 * changed. The other functions hold dialog rules that need no widgets: which controls are enabled,
 * when a sound preview may play, how text such as "30 minutes" becomes a count and a unit, and
 * what the colour resets assign.
 */
#include "core/settings/OptionsEditing.h"

#include <algorithm>
#include <cctype>

namespace torvex {

namespace {

// A published option, through the property table so that setters clamp.
TOptionSet::TField Published(const std::string& name) {
    const TPropInfo* p = TOptions().FindProperty(name);
    if (!p)
        throw ETorvexError("No option named " + name);
    // Copied because the lambdas below outlive this call, while the entry was found through a
    // temporary TOptions that no longer exists here.
    const TPropInfo info = *p;
    TOptionSet::TField f;
    f.Name = name;
    switch (info.Kind) {
    case TPropKind::Integer:
    case TPropKind::Enumeration:
        f.Equal = [info](const TOptions& a, const TOptions& b) { return info.GetOrd(a) == info.GetOrd(b); };
        f.Copy = [info](const TOptions& from, TOptions& to) { info.SetOrd(to, info.GetOrd(from)); };
        break;
    case TPropKind::Float:
        // As Save compares: only a value less or greater is a change.
        f.Equal = [info](const TOptions& a, const TOptions& b) {
            const double x = info.GetFloat(a), y = info.GetFloat(b);
            // A NaN on either side makes both comparisons false, so the pair counts as equal and
            // WriteChanged does not copy it.
            return !(x < y || x > y);
        };
        f.Copy = [info](const TOptions& from, TOptions& to) { info.SetFloat(to, info.GetFloat(from)); };
        break;
    case TPropKind::String:
        f.Equal = [info](const TOptions& a, const TOptions& b) { return info.GetStr(a) == info.GetStr(b); };
        f.Copy = [info](const TOptions& from, TOptions& to) { info.SetStr(to, info.GetStr(from)); };
        break;
    }
    return f;
}

// An unpublished value, straight through its field.
template <class T>
TOptionSet::TField Field(const char* name, T TOptions::*member) {
    TOptionSet::TField f;
    f.Name = name;
    f.Equal = [member](const TOptions& a, const TOptions& b) { return a.*member == b.*member; };
    f.Copy = [member](const TOptions& from, TOptions& to) { to.*member = from.*member; };
    return f;
}

std::vector<TOptionSet::TField> PublishedFields(std::initializer_list<const char*> names) {
    std::vector<TOptionSet::TField> out;
    for (const char* n : names)
        out.push_back(Published(n));
    return out;
}

// ApplyOptionsDialog looks these up in its list of changed names, so each must match a field name
// in OptionsDialog() exactly, or its change would not set ConnectionChanged.
const char* const ConnectionNames[] = {"BetdaqSite", "UserName", "Password", "UseProxy", "ProxyServer",
                                       "ProxyPort", "ProxyAuth", "ProxyUserName", "ProxyPassword"};

std::string Lower(std::string_view s) {
    std::string out;
    // The cast to unsigned char is required: std::tolower is undefined for negative values other
    // than EOF, and a plain char may be negative.
    for (char c : s)
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

}  // namespace

// ------------------------------------------------------------------ option sets

const TOptionSet& TOptionSet::OptionsDialog() {
    // Built once, on the first call. A name missing from the published table makes Published
    // throw, and the next call then tries to build the set again.
    static const TOptionSet set = [] {
        std::vector<TField> f;
        // These ten are assigned member to member, bypassing the property setters, while the names
        // further down go through the published table. The order here is also the order of Names()
        // and of the change lists.
        f.push_back(Field("BetdaqSite", &TOptions::BetdaqSite));
        f.push_back(Field("UserName", &TOptions::UserName));
        f.push_back(Field("Password", &TOptions::Password));
        f.push_back(Field("UseProxy", &TOptions::UseProxy));
        f.push_back(Field("ProxyServer", &TOptions::ProxyServer));
        f.push_back(Field("ProxyPort", &TOptions::ProxyPort));
        f.push_back(Field("ProxyAuth", &TOptions::ProxyAuth));
        f.push_back(Field("ProxyUserName", &TOptions::ProxyUserName));
        f.push_back(Field("ProxyPassword", &TOptions::ProxyPassword));
        f.push_back(Field("KeepGuarding", &TOptions::KeepGuarding));
        for (auto& p : PublishedFields({
                 "ShowSingleBetDlgPriceData", "ShowDualBetDlgPriceData", "ShowStopLossDlgPriceData",
                 "DisplayFavPos", "PosCount", "SmallGraphColor", "SmallGraphInPlayColor",
                 "WithdrawalBackBets", "WithdrawalLayBets",
                 "PlaceBetsConsecutively", "ConsecutivelyOption", "GreeningUpPrice",
                 "WoMType",
                 "PlaySoundBeforeEventStart", "BeforeTimeValue", "BeforeTimeKind", "SoundKind1", "SoundFn1",
                 "PlaySoundOnInPlay", "SoundKind2", "SoundFn2",
                 "PlaySoundOnSuspended", "SoundKind3", "SoundFn3",
                 "Stake1", "Stake2", "Stake3", "Stake4", "Stake5", "Stake6"}))
            f.push_back(std::move(p));
        return TOptionSet(std::move(f));
    }();
    return set;
}

const TOptionSet& TOptionSet::ViewSettings() {
    static const TOptionSet set(PublishedFields({
        "ManualShowPL", "ManualShowJointCoFavs", "DisplayWhatIf", "ShowPriceChartsOnTheGrid", "ShowWoM",
        "WoMColorIfPriceLengthens", "WoMColorIfPriceShortens", "WoMHighlightIfExceeds",
        "WoMHighlightThreshold", "WoMOldStyle", "BackColor", "LayColor", "ReverseLadder"}));
    return set;
}

std::vector<std::string> TOptionSet::Names() const {
    std::vector<std::string> out;
    for (const auto& f : Fields)
        out.push_back(f.Name);
    return out;
}

const TOptionSet::TField* TOptionSet::Find(std::string_view name) const {
    for (const auto& f : Fields)
        if (f.Name == name)
            return &f;
    return nullptr;
}

bool TOptionSet::Contains(std::string_view name) const { return Find(name) != nullptr; }

void TOptionSet::Copy(const TOptions& from, TOptions& to) const {
    for (const auto& f : Fields)
        f.Copy(from, to);
}

std::vector<std::string> TOptionSet::Changed(const TOptions& before, const TOptions& after) const {
    std::vector<std::string> out;
    for (const auto& f : Fields)
        if (!f.Equal(before, after))
            out.push_back(f.Name);
    return out;
}

std::vector<std::string> TOptionSet::WriteChanged(const TOptions& edited, TOptions& target) const {
    std::vector<std::string> out;
    for (const auto& f : Fields)
        if (!f.Equal(edited, target)) {
            // The comparison comes before the copy, so the name is reported even when a setter
            // clamps and the target ends up with something other than the edited value.
            f.Copy(edited, target);
            out.push_back(f.Name);
        }
    return out;
}

TOptionsDialogResult ApplyOptionsDialog(const TOptions& edited, TOptions& target) {
    TOptionsDialogResult r;
    r.Changed = TOptionSet::OptionsDialog().WriteChanged(edited, target);
    const auto changed = [&](std::string_view name) {
        return std::find(r.Changed.begin(), r.Changed.end(), name) != r.Changed.end();
    };
    // A changed, non-empty password switches RememberPassword on. That option is not in the
    // dialog's set, so it is assigned by hand and added to the list for the caller to see;
    // clearing the password leaves it alone.
    if (changed("Password") && !target.Password.empty() && !target.RememberPassword) {
        target.RememberPassword = true;
        r.Changed.push_back("RememberPassword");
    }
    for (const char* n : ConnectionNames)
        r.ConnectionChanged = r.ConnectionChanged || changed(n);
    return r;
}

// --------------------------------------------------------------- enabling rules

TSoundPageRefs SoundPage(TOptions& o, int page) {
    switch (page) {
    case 0: return {o.PlaySoundBeforeEventStart, o.SoundKind1, o.SoundFn1};
    case 1: return {o.PlaySoundOnInPlay, o.SoundKind2, o.SoundFn2};
    case 2: return {o.PlaySoundOnSuspended, o.SoundKind3, o.SoundFn3};
    }
    throw ETorvexError(Format("No sound page %d.", page));
}

TSoundPageValues SoundPageValues(const TOptions& o, int page) {
    switch (page) {
    case 0: return {o.PlaySoundBeforeEventStart, o.SoundKind1, o.SoundFn1};
    case 1: return {o.PlaySoundOnInPlay, o.SoundKind2, o.SoundFn2};
    case 2: return {o.PlaySoundOnSuspended, o.SoundKind3, o.SoundFn3};
    }
    throw ETorvexError(Format("No sound page %d.", page));
}

TOptionsEnabling OptionsEnabling(const TOptions& o) {
    TOptionsEnabling e;
    e.ProxyServer = o.UseProxy;
    e.ProxyAuth = o.UseProxy;
    e.ProxyCredentials = o.UseProxy && o.ProxyAuth;
    e.ConsecutiveChoices = o.PlaceBetsConsecutively;
    e.PosCount = o.DisplayFavPos;
    for (int page = 0; page < SoundPageCount; ++page) {
        const TSoundPageValues v = SoundPageValues(o, page);
        const bool on = v.Play;
        // The last two flags need both the page switched on and the kind skSoundFn. Page 1
        // switched on with another kind gives {false, true, false, false}; the first flag can be
        // true for page 0 alone.
        const bool wave = on && v.Kind == skSoundFn;
        e.Sound[static_cast<std::size_t>(page)] = {page == 0 && on, on, wave, wave};
    }
    return e;
}

bool PreviewSoundEnabled(int page, const std::array<bool, SoundPageCount>& soundOn,
                         const std::array<bool, SoundPageCount>& playing) {
    if (page < 0 || page >= SoundPageCount || !soundOn[static_cast<std::size_t>(page)])
        return false;
    // A sound playing on the page itself does not block it. With all pages on and only page 0
    // playing, page 0 gives true and the others give false.
    for (int other = 0; other < SoundPageCount; ++other)
        if (other != page && playing[static_cast<std::size_t>(other)])
            return false;
    return true;
}

// ------------------------------------------------------ the count-and-unit field

int TimeFrameUnitIndex(TDuration unit) { return unit == durSeconds ? 0 : unit == durHours ? 2 : 1; }

TDuration DurationFromUnitText(std::string_view text) {
    std::string t = Lower(Trim(text));
    // One ending is dropped: "Minutes" becomes "minute" and "hour(s)" becomes "hour". Singular
    // text passes unchanged, and whatever is not then one of the three words below throws.
    if (t.size() > 3 && t.ends_with("(s)"))
        t.resize(t.size() - 3);
    else if (t.size() > 1 && t.back() == 's')
        t.pop_back();
    if (t == "second")
        return durSeconds;
    if (t == "minute")
        return durMinutes;
    if (t == "hour")
        return durHours;
    throw EUnknownDuration();
}

TTimeFrame TimeFrameFromPreset(std::string_view caption) {
    std::string_view s = Trim(caption);
    std::size_t digits = 0;
    // Stopping at nine digits keeps the count at or below 999999999, which fits a 32-bit int, so
    // std::stoi cannot overflow. A tenth digit stays in the unit text, which is then rejected.
    while (digits < s.size() && digits < 9 && std::isdigit(static_cast<unsigned char>(s[digits])))
        ++digits;
    if (digits == 0)
        throw EUnknownDuration();
    TTimeFrame t;
    t.Count = std::stoi(std::string(s.substr(0, digits)));
    // For "30 Minutes" digits is 2 and Count is 30; the rest, " Minutes", is trimmed and reduced
    // to "minute" by this call.
    t.Unit = DurationFromUnitText(s.substr(digits));
    return t;
}

// ------------------------------------------------------------------ view settings

void ResetGridColours(TOptions& o) {
    // Assigned straight to the fields and not saved; storing the result is left to the caller.
    o.BackColor = 0xE9E1D2;
    o.LayColor = 0xDBCBEA;
}

void ResetWoMColours(TOptions& o) {
    o.WoMColorIfPriceLengthens = 0x6AFF6A;
    o.WoMColorIfPriceShortens = 0x6A6AFF;
}

}  // namespace torvex
