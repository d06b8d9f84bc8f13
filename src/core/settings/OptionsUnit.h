#pragma once

#include "core/platform/Color.h"
#include "core/settings/OptionUtils.h"
#include "core/settings/PasswordCipher.h"

#include <cstdint>
#include <memory>
#include <string>

namespace torvex {

class IPasswordVault;

inline constexpr const char* DefaultProductWebSite = "https://www.melqara.com/torvex/";

enum TTradeConsecutively : std::uint8_t {
    tcPlaceLayIfBackMatched,
    tcPlaceBackIfLayMatched,
    tcPlaceOppositeIfMatched
};
enum TDutchingType : std::uint8_t { dtRequiredProfit, dtStakeAvailable };
enum TWoMType : std::uint8_t { wmType1, wmType2, wmType3, wmType4, wmType5, wmType6, wmType7 };
enum TDuration : std::uint8_t { durMilliseconds, durSeconds, durMinutes, durHours, durDays, durWeeks };
enum TSoundKind : std::uint8_t { skBeeps, skSoundFn };
enum TGreeningUpPrice : std::uint8_t { gpAvailable, gpTheBestPossible };

// The exchange records and the chart series define these two enumerations
// for themselves (and settings may not depend on them); the options keep
// their own copies here, with the same members in the same order, so that a
// static_cast of the ordinal converts between them.
namespace opt {
enum TWithdrawalBehaviour : std::uint8_t { wbReprice, wbCancel, wbDoNothing };
enum TMyChartCandleStyle : std::uint8_t { csCandleBar, csCandleStick, csLine };
}  // namespace opt

// An integer that every assignment keeps within [Lo, Hi].
template <int Lo, int Hi>
class TClampedInt final {
public:
    constexpr TClampedInt(int v = Lo) : V(Clamp(v)) {}
    constexpr TClampedInt& operator=(int v) {
        V = Clamp(v);
        return *this;
    }
    constexpr operator int() const { return V; }

private:
    static constexpr int Clamp(int v) { return v < Lo ? Lo : (v > Hi ? Hi : v); }
    int V;
};

// The exchange site: 0 the international site, 1 the UK site; any other
// value, on load or assignment, becomes 0.
class TSiteNumber final {
public:
    constexpr TSiteNumber(int v = 0) : V(v == 1 ? 1 : 0) {}
    constexpr TSiteNumber& operator=(int v) {
        V = v == 1 ? 1 : 0;
        return *this;
    }
    constexpr operator int() const { return V; }

private:
    int V;
};

// The published options in published order: X(kind, type, name, default).
// Kinds: INT and COLOR are stored as integers, BOOL and ENUM as ordinals,
// FLOAT as 8-byte doubles, STR as text.
#define TORVEX_PUBLISHED_OPTIONS(X)                                            \
    X(FLOAT, double, ManualTimeInterval, 3.0)                                  \
    X(INT, int, ManualOffset, 1)                                               \
    X(BOOL, bool, ManualTrading, false)                                        \
    X(BOOL, bool, StopLoss, false)                                             \
    X(INT, int, Safety, 2)                                                     \
    X(BOOL, bool, AutoSLSmartBets, false)                                      \
    X(INT, int, PlaceStopAt, 5)                                                \
    X(BOOL, bool, TrailingSL, false)                                           \
    X(BOOL, bool, ManualConfirm, true)                                         \
    X(BOOL, bool, ManualSmartBets, true)                                       \
    X(BOOL, bool, ConfirmGreeningUp, true)                                     \
    X(BOOL, bool, ManualBetInfo, false)                                        \
    X(BOOL, bool, ManualMatchedBets, true)                                     \
    X(BOOL, bool, ManualConsolidated, true)                                    \
    X(BOOL, bool, ManualShowPL, true)                                          \
    X(BOOL, bool, ManualShowJointCoFavs, false)                                \
    X(BOOL, bool, DisplayWhatIf, true)                                         \
    X(BOOL, bool, ManualSwap, false)                                           \
    X(BOOL, bool, LockOffset, true)                                            \
    X(INT, int, Splitter1Pos, 157)                                             \
    X(INT, int, Splitter2Pos, 134)                                             \
    X(INT, int, Splitter3Pos, 272)                                             \
    X(BOOL, bool, ShowDualBetDlgPriceData, true)                               \
    X(BOOL, bool, ShowSingleBetDlgPriceData, true)                             \
    X(BOOL, bool, ShowStopLossDlgPriceData, false)                             \
    X(BOOL, bool, PlaceBetsConsecutively, true)                                \
    X(ENUM, TTradeConsecutively, ConsecutivelyOption, tcPlaceOppositeIfMatched) \
    X(BOOL, bool, ShowGrid, true)                                              \
    X(BOOL, bool, ShowPoints, true)                                            \
    X(INT, int, PageIndex, 0)                                                  \
    X(ENUM, TDutchingType, DutchingType, dtStakeAvailable)                     \
    X(FLOAT, double, RequiredProfit, 2.0)                                      \
    X(FLOAT, double, StakeAvailable, 100.0)                                    \
    X(BOOL, bool, DisplayFavPos, true)                                         \
    X(INT, TPosCount, PosCount, 3)                                             \
    X(BOOL, bool, DutchingLiveOdds, false)                                     \
    X(BOOL, bool, TradingConsolidated, true)                                   \
    X(BOOL, bool, SLSmartBets, true)                                           \
    X(BOOL, bool, ShowWoM, true)                                               \
    X(COLOR, TColor, WoMColorIfPriceLengthens, 0x6AFF6A)                       \
    X(COLOR, TColor, WoMColorIfPriceShortens, 0x6A6AFF)                        \
    X(ENUM, TWoMType, WoMType, wmType1)                                        \
    X(BOOL, bool, WoMHighlightIfExceeds, false)                                \
    X(INT, int, WoMHighlightThreshold, 200)                                    \
    X(BOOL, bool, WoMOldStyle, false)                                          \
    X(BOOL, bool, ConfirmStopLoss, true)                                       \
    X(COLOR, TColor, PriceColor, 0xFF0000)                                     \
    X(COLOR, TColor, PricePointsColor, 0x800000)                               \
    X(FLOAT, double, PricePenWidth, 1.0)                                       \
    X(COLOR, TColor, UpCloseBodyColor, 0x00FF00)                               \
    X(COLOR, TColor, UpCloseBorderColor, 0x000000)                             \
    X(COLOR, TColor, UpCloseShadowColor, 0x000000)                             \
    X(COLOR, TColor, DownCloseBodyColor, 0x0000FF)                             \
    X(COLOR, TColor, DownCloseBorderColor, 0x000000)                           \
    X(COLOR, TColor, DownCloseShadowColor, 0x000000)                           \
    X(COLOR, TColor, UpCloseBarColor, 0x008000)                                \
    X(COLOR, TColor, DownCloseBarColor, 0x0000FF)                              \
    X(COLOR, TColor, SmallGraphColor, 0xF0A0A0)                                \
    X(COLOR, TColor, SmallGraphInPlayColor, 0xF04040)                          \
    X(COLOR, TColor, BackColor, 0xE9E1D2)                                      \
    X(COLOR, TColor, LayColor, 0xDBCBEA)                                       \
    X(BOOL, bool, MultiBetLiveOdds, false)                                     \
    X(FLOAT, double, MultiBetOdds, 1.01)                                       \
    X(FLOAT, double, MultiBetStake, 0.0)                                       \
    X(BOOL, bool, PlaySoundBeforeEventStart, true)                             \
    X(INT, int, BeforeTimeValue, 1)                                            \
    X(ENUM, TDuration, BeforeTimeKind, durMinutes)                             \
    X(ENUM, TSoundKind, SoundKind1, skBeeps)                                   \
    X(STR, std::string, SoundFn1, "")                                          \
    X(BOOL, bool, PlaySoundOnInPlay, true)                                     \
    X(ENUM, TSoundKind, SoundKind2, skBeeps)                                   \
    X(STR, std::string, SoundFn2, "")                                          \
    X(BOOL, bool, PlaySoundOnSuspended, false)                                 \
    X(ENUM, TSoundKind, SoundKind3, skBeeps)                                   \
    X(STR, std::string, SoundFn3, "")                                          \
    X(BOOL, bool, UseKeepBets, false)                                          \
    X(BOOL, bool, ReverseLadder, true)                                         \
    X(ENUM, TGreeningUpPrice, GreeningUpPrice, gpTheBestPossible)              \
    X(BOOL, bool, EnhancedLadder, false)                                       \
    X(BOOL, bool, FillOrKill, false)                                           \
    X(INT, int, FillOrKillDelay, 10)                                           \
    X(BOOL, bool, StakeButtons1Visible, true)                                  \
    X(BOOL, bool, StakeButtons2Visible, true)                                  \
    X(BOOL, bool, StakeButtons3Visible, true)                                  \
    X(FLOAT, double, Stake1, 2.0)                                              \
    X(FLOAT, double, Stake2, 5.0)                                              \
    X(FLOAT, double, Stake3, 10.0)                                             \
    X(FLOAT, double, Stake4, 20.0)                                             \
    X(FLOAT, double, Stake5, 50.0)                                             \
    X(FLOAT, double, Stake6, 100.0)                                            \
    X(BOOL, bool, ShowPriceChartsOnTheGrid, true)                              \
    X(ENUM, opt::TWithdrawalBehaviour, WithdrawalBackBets, opt::wbCancel)      \
    X(ENUM, opt::TWithdrawalBehaviour, WithdrawalLayBets, opt::wbCancel)       \
    X(BOOL, bool, VertAutoScale, false)                                        \
    X(FLOAT, double, ChartWidth, 1.0 / 2880.0)                                 \
    X(BOOL, bool, TradedVolumeLadder1, true)                                   \
    X(BOOL, bool, TradedVolumeLadder2, false)                                  \
    X(BOOL, bool, TradedVolumeLadder3, false)                                  \
    X(BOOL, bool, ChartShowVolume, true)                                       \
    X(COLOR, TColor, ChartVolumeColor, 0xC89600)                               \
    X(BOOL, bool, ChartVolumeVerticalAutoScale, true)                          \
    X(COLOR, TColor, BackgroundColor, 0xFFFFFF)                                \
    X(COLOR, TColor, GridColor, 0xC0C0C0)                                      \
    X(COLOR, TColor, FrameColor, 0x000000)                                     \
    X(COLOR, TColor, BorderColor, 0xFFFFFF)                                    \
    X(COLOR, TColor, AxisColor, 0x000000)                                      \
    X(COLOR, TColor, AxisLabelColor, 0x000000)                                 \
    X(COLOR, TColor, AxisTickColor, 0x808080)                                  \
    X(INT, int, TimeScale, 0)                                                  \
    X(ENUM, opt::TMyChartCandleStyle, LineStyle, opt::csCandleStick)

// How many first positions are marked: always 1..9.
using TPosCount = TClampedInt<1, 9>;

// Every user setting of the program. Published options are fields named after
// the option; the values that are not published (login, proxy, site, manual
// stakes, exchange endpoints) are fields too, read and written by hand.
// Windows read and write the fields and call Save after a change. Not
// thread-safe: the UI thread owns it, other threads get copies.
class TOptions : public TCustomOptions {
public:
    // Key "Software\Melqara Software\Torvex\Common", published section "Settings".
    // Null store and vault: the profile's store and the desktop's keyring.
    explicit TOptions(std::shared_ptr<TRegistryStore> store = nullptr,
                      std::shared_ptr<IPasswordVault> vault = nullptr);
    TOptions(std::string keyPath, std::string section, std::shared_ptr<TRegistryStore> store = nullptr,
             std::shared_ptr<IPasswordVault> vault = nullptr);
    ~TOptions() override;

    void Load() override;
    // Writes the published options that changed and every unpublished value;
    // remembered passwords go to the keyring, or, where none answers, into the
    // owner-only store enciphered. The file is written by the store's background
    // writer within moments (and at exit); a failed write shows up in
    // TakeStatusMessage. Store().Flush() waits for it.
    void Save() override;
    const std::vector<TPropInfo>& Properties() const override;

#define TORVEX_DECLARE_OPTION(kind, type, name, def) type name = def;
    TORVEX_PUBLISHED_OPTIONS(TORVEX_DECLARE_OPTION)
#undef TORVEX_DECLARE_OPTION

    // Unpublished, section "Options".
    TSiteNumber BetdaqSite = 0;
    std::string UserName;
    std::string Password;  // kept only while RememberPassword (the login flow clears it)
    bool RememberPassword = false;
    bool UseProxy = false;
    std::string ProxyServer;
    int ProxyPort = 80;
    bool ProxyAuth = false;
    std::string ProxyUserName;
    std::string ProxyPassword;
    // Where the exchange is: API by site (0 international, 1 UK), web site, data
    // site, and an extra CA bundle file (empty: the system's).
    std::string ApiUrl0 = "https://api.betdaq.com";
    std::string ApiUrl1 = "https://api.betdaq.com";
    std::string WebUrl = "https://www.betdaq.com";
    std::string DataUrl = "https://data.betdaq.com";
    std::string CaFile;
    // The program's own web page ("Visit Torvex Web site...").
    std::string ProductWebSite = DefaultProductWebSite;
    // Installation setting: the key of the passwords enciphered in the store.
    // Read from "Options", never written by Save.
    std::string PasswordCipherKey = DefaultPasswordCipherKey;
    // Unpublished, section "Settings".
    double ManualBackStake = 10.0;
    double ManualLayStake = 10.0;
    bool StakeIsLiability = false;
    // "Keep guarding markets that are not displayed": the stop loss,
    // fill-or-kill and pending legs go on for markets the trader has left.
    bool KeepGuarding = true;

    const std::string& ApiUrl(int site) const { return site == 1 ? ApiUrl1 : ApiUrl0; }

    // Something the status bar should show once: a settings file set aside as
    // damaged, a failed background write, or the notice that a password is
    // stored without a keyring. Empty when there is nothing (more) to say.
    std::string TakeStatusMessage();

    // The keyring entry of a password value of this profile ("Password",
    // "ProxyPassword"): the store's path names the profile.
    std::string VaultKey(const std::string& valueName) const;

private:
    struct TSecretState {
        bool KeyringKnown = false;  // Keyring holds KeyringValue (or nothing when empty)
        std::string KeyringValue;
        bool InFile = false;  // the store holds it enciphered
    };
    std::string LoadSecret(const std::string& name, TSecretState& state);
    void SaveSecret(const std::string& name, const std::string& value, TSecretState& state);
    IPasswordVault& Vault();

    std::shared_ptr<IPasswordVault> VaultPtr;
    TSecretState PasswordState, ProxyPasswordState;
    std::string PendingNotice;
    bool NoticeGiven = false;  // the no-keyring notice is given once
};

// The single options object of the program, default-valued until loaded.
// Created without touching the disk; the program calls Load on it at start-up.
extern TOptions* AppOptions;

// Count units of Kind as a span of days; 0 for an unknown kind.
double DurationToDateTime(int count, TDuration kind);

// The notice shown once when a password had to be stored without a keyring.
inline constexpr const char* NoKeyringNotice =
    "No keyring answered: the password is stored enciphered in the settings file, readable only by you.";

}  // namespace torvex
