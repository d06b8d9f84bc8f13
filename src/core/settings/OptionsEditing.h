#pragma once

// What the Options and view settings dialogs decide without a window: which
// options each edits, copying them to a working copy and back (only what
// changed), the enabling rules, and the count-and-unit field's presets.

#include "core/platform/Errors.h"
#include "core/settings/OptionsUnit.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace torvex {

// The options one dialog edits, by name: published options and the
// unpublished connection values alike.
class TOptionSet final {
public:
    // Every option the Options dialog binds (connection, appearance,
    // withdrawal, behaviour, WoM, sounds, stake buttons).
    static const TOptionSet& OptionsDialog();
    // Every option the view settings dialog binds.
    static const TOptionSet& ViewSettings();

    std::vector<std::string> Names() const;
    bool Contains(std::string_view name) const;

    // Copies the set's values of `from` into `to`; nothing else is touched.
    void Copy(const TOptions& from, TOptions& to) const;
    // The names of the set's options whose values differ, in the set's order.
    // Doubles compare as Save compares them (equal or unordered: unchanged).
    std::vector<std::string> Changed(const TOptions& before, const TOptions& after) const;
    // Writes into `target` only the options of the set that differ in
    // `edited` (through the clamping setters); returns their names.
    std::vector<std::string> WriteChanged(const TOptions& edited, TOptions& target) const;

    struct TField {
        std::string Name;
        std::function<bool(const TOptions&, const TOptions&)> Equal;
        std::function<void(const TOptions&, TOptions&)> Copy;
    };

private:
    explicit TOptionSet(std::vector<TField> fields) : Fields(std::move(fields)) {}
    const TField* Find(std::string_view name) const;
    std::vector<TField> Fields;
};

// What OK of the Options dialog did to the options.
struct TOptionsDialogResult final {
    std::vector<std::string> Changed;  // option names, RememberPassword included when set
    bool ConnectionChanged = false;    // site, login or proxy: used from the next login
};

// Writes the Options dialog's working copy back into `target` (only what
// changed). A password typed into the dialog is one the user wants kept, so
// "RememberPassword" is set with it; the caller then saves.
TOptionsDialogResult ApplyOptionsDialog(const TOptions& edited, TOptions& target);

// The notice when connection settings change while logged in.
inline constexpr const char* ConnectionNextLoginNotice =
    "The new connection settings take effect at the next login.";

// ----------------------------------------------------------- enabling rules

// One sound page of the Options dialog: 0 "Prestart Alert", 1 "In-Play
// Alert", 2 "Suspended Alert".
constexpr int SoundPageCount = 3;
struct TSoundPageRefs final {
    bool& Play;
    TSoundKind& Kind;
    std::string& FileName;
};
struct TSoundPageValues final {
    bool Play = false;
    TSoundKind Kind = skBeeps;
    std::string FileName;
};
TSoundPageRefs SoundPage(TOptions& o, int page);
TSoundPageValues SoundPageValues(const TOptions& o, int page);

struct TSoundPageEnabling final {
    bool TimeFrame = false;     // the count and unit (prestart page only)
    bool SoundChoices = false;  // "Play using PC speaker" / "Play specified Wave Audio (*.wav) file"
    bool FileName = false;      // the file name field
    bool Browse = false;        // "Browse..."
};

struct TOptionsEnabling final {
    bool ProxyServer = false;       // "Proxy Server", "Proxy Port"
    bool ProxyAuth = false;         // "Proxy Authentification"
    bool ProxyCredentials = false;  // the proxy's user name and password
    bool ConsecutiveChoices = false;
    bool PosCount = false;
    std::array<TSoundPageEnabling, SoundPageCount> Sound{};
};

// Which controls of the Options dialog are enabled for these values.
TOptionsEnabling OptionsEnabling(const TOptions& o);

// "Preview sound" of `page`: enabled while its sound box is checked and
// neither other page's player plays.
bool PreviewSoundEnabled(int page, const std::array<bool, SoundPageCount>& soundOn,
                         const std::array<bool, SoundPageCount>& playing);

// ------------------------------------------------ the count-and-unit field

// The units the field offers, in its list's order; other durations show as minutes.
inline constexpr std::array<const char*, 3> TimeFrameUnitTexts = {"second(s)", "minute(s)", "hour(s)"};
inline constexpr std::array<TDuration, 3> TimeFrameUnits = {durSeconds, durMinutes, durHours};
int TimeFrameUnitIndex(TDuration unit);  // 0 seconds, 2 hours, 1 anything else

// The unit of a unit text ("second(s)", "seconds", "minute", ...; case and
// surrounding blanks do not matter). Anything else: EUnknownDuration.
class EUnknownDuration final : public ETorvexError {
public:
    EUnknownDuration() : ETorvexError("Unknown duration") {}
};
TDuration DurationFromUnitText(std::string_view text);

struct TTimeFrame final {
    int Count = 5;  // the field's value before loading: 5 minutes
    TDuration Unit = durMinutes;
    bool operator==(const TTimeFrame&) const = default;
};

// The context menu's presets, in menu order.
inline constexpr std::array<const char*, 8> TimeFramePresets = {
    "5 seconds", "10 seconds", "20 seconds", "30 seconds",
    "5 minutes", "10 minutes", "15 minutes", "30 minutes"};
// A preset's value: the number at the start of the caption and the unit
// after it. A caption without a number or with an unknown unit: EUnknownDuration.
TTimeFrame TimeFrameFromPreset(std::string_view caption);

// The count's range in the Options dialog.
inline constexpr int TimeFrameMaxCount = 100;

// ----------------------------------------------------------- view settings

// "Reset to default" of the two colour groups.
void ResetGridColours(TOptions& o);  // back 0xE9E1D2, lay 0xDBCBEA
void ResetWoMColours(TOptions& o);   // 0x6AFF6A, 0x6A6AFF

}  // namespace torvex
