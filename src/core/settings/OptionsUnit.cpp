/*
 * Loads and saves the program's settings through a registry-like store. Published options go
 * through a table of per-option getters and setters generated from the option list; the other
 * values are read and written by hand in Load and Save. The two passwords take their own path:
 * LoadSecret tries the store, then the keyring, and SaveSecret tries the keyring and falls back to
 * enciphered text in the store. What LoadSecret learns is kept in a TSecretState per password,
 * which lets a later SaveSecret leave the keyring alone. Load finishes by forcing the time
 * interval and chart width into usable ranges.
 */
#include "core/settings/OptionsUnit.h"

#include "core/settings/PasswordVault.h"

#include <atomic>
#include <utility>

namespace torvex {

namespace {

// Also part of the keyring entry name built by VaultKey, so renaming this section would lose both
// the stored values and the remembered passwords.
constexpr const char* OptionsSection = "Options";
constexpr const char* SettingsSection = "Settings";

// Without a specialisation the count is 0, the range test in the ENUM setter fails for each value,
// and the option falls back to its default. A new enumeration needs its line here.
template <class E>
constexpr int EnumCount = 0;
// Each count must equal the number of members in the header, whose ordinals run from 0. A member
// added there but not counted here would turn into the option's default when set through the
// table.
template <> constexpr int EnumCount<TTradeConsecutively> = 3;
template <> constexpr int EnumCount<TDutchingType> = 2;
template <> constexpr int EnumCount<TWoMType> = 7;
template <> constexpr int EnumCount<TDuration> = 6;
template <> constexpr int EnumCount<TSoundKind> = 2;
template <> constexpr int EnumCount<TGreeningUpPrice> = 2;
template <> constexpr int EnumCount<opt::TWithdrawalBehaviour> = 3;
template <> constexpr int EnumCount<opt::TMyChartCandleStyle> = 3;

// An unchecked downcast: the table's accessors may be given only objects that really are TOptions.
TOptions& Self(TCustomOptions& o) { return static_cast<TOptions&>(o); }
const TOptions& Self(const TCustomOptions& o) { return static_cast<const TOptions&>(o); }

// Property-table entries per kind. An ordinal outside an enumeration's range
// becomes the option's default, so no reader indexes past its tables.
#define TORVEX_PROP_INT(type, name, def)                                                     \
    TPropInfo{#name, TPropKind::Integer, true,                                               \
              [](const TCustomOptions& o) { return static_cast<std::int32_t>(Self(o).name); }, \
              [](TCustomOptions& o, std::int32_t v) { Self(o).name = v; }, {}, {}, {}, {}}
// Colours share the Integer kind with plain numbers; the setter casts the signed value back to
// TColor.
#define TORVEX_PROP_COLOR(type, name, def)                                                   \
    TPropInfo{#name, TPropKind::Integer, true,                                               \
              [](const TCustomOptions& o) { return static_cast<std::int32_t>(Self(o).name); }, \
              [](TCustomOptions& o, std::int32_t v) { Self(o).name = static_cast<TColor>(v); }, \
              {}, {}, {}, {}}
// A bool shares the Enumeration kind with the real enumerations and is read as 0 or 1; any
// non-zero ordinal sets it to true.
#define TORVEX_PROP_BOOL(type, name, def)                                                    \
    TPropInfo{#name, TPropKind::Enumeration, true,                                           \
              [](const TCustomOptions& o) { return static_cast<std::int32_t>(Self(o).name ? 1 : 0); }, \
              [](TCustomOptions& o, std::int32_t v) { Self(o).name = v != 0; }, {}, {}, {}, {}}
// For WoMType, with 7 members, ordinal 6 is accepted as wmType7, while 7 or -1 gives the default
// wmType1.
#define TORVEX_PROP_ENUM(type, name, def)                                                    \
    TPropInfo{#name, TPropKind::Enumeration, true,                                           \
              [](const TCustomOptions& o) { return static_cast<std::int32_t>(Self(o).name); }, \
              [](TCustomOptions& o, std::int32_t v) {                                        \
                  Self(o).name = (v >= 0 && v < EnumCount<type>) ? static_cast<type>(v) : (def); \
              },                                                                             \
              {}, {}, {}, {}}
// The integer accessors stay empty here, as the unused ones do for the other kinds, so a caller
// must look at the kind before calling one.
#define TORVEX_PROP_FLOAT(type, name, def)                                                   \
    TPropInfo{#name, TPropKind::Float, true, {}, {},                                         \
              [](const TCustomOptions& o) { return Self(o).name; },                          \
              [](TCustomOptions& o, double v) { Self(o).name = v; }, {}, {}}
#define TORVEX_PROP_STR(type, name, def)                                                     \
    TPropInfo{#name, TPropKind::String, true, {}, {}, {}, {},                                \
              [](const TCustomOptions& o) { return Self(o).name; },                          \
              [](TCustomOptions& o, const std::string& v) { Self(o).name = v; }}
// Pastes the kind onto the macro name, so INT picks TORVEX_PROP_INT; the trailing comma separates
// the entries in the initialiser list.
#define TORVEX_PROP(kind, type, name, def) TORVEX_PROP_##kind(type, name, def),

TOptions GlobalOptions;

}  // namespace

// The address is a compile-time constant, so the pointer is set before any constructor runs; the
// object behind it is not, so other static initialisers must not rely on it.
TOptions* AppOptions = &GlobalOptions;

TOptions::TOptions(std::shared_ptr<TRegistryStore> store, std::shared_ptr<IPasswordVault> vault)
    : TOptions(TorvexRegistryKey, SettingsSection, std::move(store), std::move(vault)) {}

TOptions::TOptions(std::string keyPath, std::string section, std::shared_ptr<TRegistryStore> store,
                   std::shared_ptr<IPasswordVault> vault)
    : TCustomOptions(std::move(keyPath), std::move(section), std::move(store)),
      VaultPtr(std::move(vault)) {}

TOptions::~TOptions() = default;

// Built once, at the first call, and shared by all instances: the accessors take the object as an
// argument and hold no state.
const std::vector<TPropInfo>& TOptions::Properties() const {
    static const std::vector<TPropInfo> props = {TORVEX_PUBLISHED_OPTIONS(TORVEX_PROP)};
    return props;
}

// The desktop's keyring is fetched only when a password first needs it, so constructing the
// options does not involve it. A vault passed to the constructor is used instead.
IPasswordVault& TOptions::Vault() {
    if (!VaultPtr)
        VaultPtr = PasswordVault();
    return *VaultPtr;
}

// For a store path P the name "Password" gives P:Options\Password. Changing this format would
// leave passwords already in the keyring unfindable.
std::string TOptions::VaultKey(const std::string& valueName) const {
    return Store().Path() + ":" + OptionsSection + "\\" + valueName;
}

// A password enciphered in the store is the newest one (the keyring is
// preferred on every save and clears it there), so it wins over the keyring.
std::string TOptions::LoadSecret(const std::string& name, TSecretState& state) {
    const std::string key = KeyPath() + "\\" + OptionsSection;
    const std::string stored = Store().ReadString(key, name, "");
    // An empty string counts as no stored password. InFile also makes the next SaveSecret try the
    // keyring again, even for an unchanged value, which moves the password out of the store.
    state.InFile = !stored.empty();
    if (state.InFile)
        return DecodeStoredPassword(stored, PasswordCipherKey);
    std::string secret;
    switch (Vault().Read(VaultKey(name), secret)) {
    case TVaultResult::Ok:
        state.KeyringKnown = true;
        state.KeyringValue = secret;
        return secret;
    // A missing entry is remembered as a known empty value, so saving an empty password later
    // needs no keyring call.
    case TVaultResult::NotFound:
        state.KeyringKnown = true;
        state.KeyringValue.clear();
        return {};
    case TVaultResult::Unavailable:
        break;
    }
    // With the keyring's content unknown, the next save must ask it again.
    state.KeyringKnown = false;
    return {};
}

void TOptions::SaveSecret(const std::string& name, const std::string& value, TSecretState& state) {
    const std::string key = KeyPath() + "\\" + OptionsSection;
    // Every save writes the value; the keyring is asked only when it would change.
    if (!(state.KeyringKnown && state.KeyringValue == value && !state.InFile)) {
        // An empty password removes the entry instead of storing an empty one. Any result but
        // Unavailable counts as done, including NotFound from a removal.
        const TVaultResult r = value.empty() ? Vault().Remove(VaultKey(name)) : Vault().Write(VaultKey(name), value);
        if (r != TVaultResult::Unavailable) {
            state.KeyringKnown = true;
            state.KeyringValue = value;
            state.InFile = false;
        } else {
            state.KeyringKnown = false;
            state.InFile = !value.empty();
            // The exchange runs only for a non-empty password, so saving an empty one does not use
            // up the single notice.
            if (state.InFile && !std::exchange(NoticeGiven, true))
                PendingNotice = NoKeyringNotice;
            Store().WriteString(key, name, EncodeStoredPassword(value, PasswordCipherKey));
            // Going on to the last line would erase the enciphered text just written.
            return;
        }
    }
    // Clears any older enciphered copy; LoadSecret would otherwise prefer it to the keyring's
    // newer value.
    Store().WriteString(key, name, "");
}

void TOptions::Load() {
    // Outside the try block, so an exception from here reaches the caller.
    TCustomOptions::Load();
    try {
        TRegistryStore& store = Store();
        const std::string options = KeyPath() + "\\" + OptionsSection;
        const std::string settings = KeyPath() + "\\" + SettingsSection;
        // An empty key would turn every stored password into nothing.
        const std::string cipherKey = store.ReadString(options, "PasswordCipherKey", PasswordCipherKey);
        // Must be settled before the LoadSecret calls below, which decode with it.
        if (!cipherKey.empty())
            PasswordCipherKey = cipherKey;
        BetdaqSite = store.ReadInteger(options, "BetdaqSite", BetdaqSite);
        // Falls back to an empty name, not to the current one as most values here do, so a reload
        // without a stored name clears it.
        UserName = store.ReadString(options, "UserName", "");
        Password = LoadSecret("Password", PasswordState);
        RememberPassword = store.ReadBool(options, "RememberPassword", RememberPassword);
        UseProxy = store.ReadBool(options, "UseProxy", UseProxy);
        ProxyServer = store.ReadString(options, "ProxyServer", ProxyServer);
        ProxyPort = store.ReadInteger(options, "ProxyPort", ProxyPort);
        ProxyAuth = store.ReadBool(options, "ProxyAuth", ProxyAuth);
        ProxyUserName = store.ReadString(options, "ProxyUserName", ProxyUserName);
        ProxyPassword = LoadSecret("ProxyPassword", ProxyPasswordState);
        ApiUrl0 = store.ReadString(options, "ApiUrl0", ApiUrl0);
        ApiUrl1 = store.ReadString(options, "ApiUrl1", ApiUrl1);
        WebUrl = store.ReadString(options, "WebUrl", WebUrl);
        DataUrl = store.ReadString(options, "DataUrl", DataUrl);
        CaFile = store.ReadString(options, "CaFile", CaFile);
        ProductWebSite = store.ReadString(options, "ProductWebSite", ProductWebSite);
        ManualBackStake = store.ReadFloat(settings, "ManualBackStake", ManualBackStake);
        ManualLayStake = store.ReadFloat(settings, "ManualLayStake", ManualLayStake);
        StakeIsLiability = store.ReadBool(settings, "StakeIsLiability", StakeIsLiability);
        KeepGuarding = store.ReadBool(settings, "KeepGuarding", KeepGuarding);

        if (ManualTimeInterval < 0.2)
            ManualTimeInterval = 0.2;
        constexpr double secondsPerDay = 86400.0;
        // ChartWidth is a span in days. Without a time scale it is held between 10 seconds and 20
        // minutes (1/72 day); the default 1/2880, 30 seconds, passes unchanged.
        if (TimeScale <= 0) {
            if (ChartWidth > 1.0 / 72.0)
                ChartWidth = 1.0 / 72.0;
            if (ChartWidth < 10.0 / secondsPerDay)
                ChartWidth = 10.0 / secondsPerDay;
        } else {
            // With a time scale in seconds per bar, the limit is on the number of bars. At 60, a
            // width of 30 seconds is 0.5 bars, below 2.25, and becomes 3 bars, or 180 seconds.
            double bars = ChartWidth * secondsPerDay / TimeScale;
            if (bars < 2.25)
                ChartWidth = 3.0 * TimeScale / secondsPerDay;
            // Counted again because the width may just have changed. At a scale of 60, a width of
            // 36000 seconds is 600 bars and is cut to 300, or 18000 seconds; exactly 400 bars
            // stays.
            bars = ChartWidth * secondsPerDay / TimeScale;
            if (bars > 400.0)
                ChartWidth = 300.0 * TimeScale / secondsPerDay;
        }
    } catch (...) {
        // A value that cannot be read leaves the rest as they were; start-up goes on.
    }
}

void TOptions::Save() {
    WritePublished();
    TRegistryStore& store = Store();
    const std::string options = KeyPath() + "\\" + OptionsSection;
    const std::string settings = KeyPath() + "\\" + SettingsSection;
    store.WriteInteger(options, "BetdaqSite", BetdaqSite);
    store.WriteString(options, "UserName", UserName);
    // RememberPassword is not consulted here, so a password that should not be kept must be
    // cleared before Save is called.
    SaveSecret("Password", Password, PasswordState);
    store.WriteBool(options, "RememberPassword", RememberPassword);
    store.WriteBool(options, "UseProxy", UseProxy);
    store.WriteString(options, "ProxyServer", ProxyServer);
    store.WriteInteger(options, "ProxyPort", ProxyPort);
    store.WriteBool(options, "ProxyAuth", ProxyAuth);
    store.WriteString(options, "ProxyUserName", ProxyUserName);
    SaveSecret("ProxyPassword", ProxyPassword, ProxyPasswordState);
    store.WriteString(options, "ApiUrl0", ApiUrl0);
    store.WriteString(options, "ApiUrl1", ApiUrl1);
    store.WriteString(options, "WebUrl", WebUrl);
    store.WriteString(options, "DataUrl", DataUrl);
    store.WriteString(options, "CaFile", CaFile);
    store.WriteString(options, "ProductWebSite", ProductWebSite);
    store.WriteFloat(settings, "ManualBackStake", ManualBackStake);
    store.WriteFloat(settings, "ManualLayStake", ManualLayStake);
    store.WriteBool(settings, "StakeIsLiability", StakeIsLiability);
    store.WriteBool(settings, "KeepGuarding", KeepGuarding);
    // A synchronous write costs an fsync (tens of milliseconds on a busy disk)
    // on the UI thread at every click; the background writer takes it instead.
    store.CommitAsync();
    // Comes after the writes: taken earlier, the snapshot would already hold the new values and
    // hide what changed.
    TakeSnapshot();
}

// The store's messages go first; the keyring notice stays pending until a call finds none, and is
// emptied as it is returned.
std::string TOptions::TakeStatusMessage() {
    std::string m = Store().TakeStatusMessage();
    if (!m.empty())
        return m;
    return std::exchange(PendingNotice, std::string());
}

double DurationToDateTime(int count, TDuration kind) {
    // Stays 0 for a kind outside the enumeration, which makes the result 0. Otherwise 5 with
    // durMinutes gives 5/1440 of a day, and a negative count gives a negative span.
    double unit = 0.0;
    switch (kind) {
    case durMilliseconds: unit = 1.0 / 86400000.0; break;
    case durSeconds: unit = 1.0 / 86400.0; break;
    case durMinutes: unit = 1.0 / 1440.0; break;
    case durHours: unit = 1.0 / 24.0; break;
    case durDays: unit = 1.0; break;
    case durWeeks: unit = 7.0; break;
    }
    return count * unit;
}

}  // namespace torvex
