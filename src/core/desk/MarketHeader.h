#pragma once

// What the window shows about the market on display, as plain values: the
// view interface and the window include it without the market display.

#include <cstdint>
#include <string>

namespace torvex {

// The start-time label: its caption, text and colour.
enum class TStartTimeColour { WindowText, Green, Red };
struct TStartTimeText final {
    std::string Caption;  // "Time until Start:" or "Time from Start:"
    std::string Text;
    TStartTimeColour Colour = TStartTimeColour::WindowText;
};

// Colours as 0x00BBGGRR; clWindowTextMark stands for the system's window text colour.
constexpr std::uint32_t clWindowTextMark = 0xFF000000;
struct TDelayLabel final {
    bool Visible = false;
    std::string Text;
    std::uint32_t Background = 0;
    std::uint32_t TextColour = clWindowTextMark;
};

// What the window shows about the market; rebuilt as the data comes in.
struct TMarketHeader final {
    bool PanelsVisible = false;  // event name, "+", "Refresh", grid, "Total Matched"
    std::string CaptionName = "Untitled";
    std::string EventName;
    std::string MyMarketsCaption = "+";
    std::string MyMarketsHint = "Add to My Markets";
    bool MyMarketsEnabled = false;  // filled by the desk: panels shown and a market chosen
    TDelayLabel Delay;
    bool InPlayVisible = false;
    std::string TotalMatched;
    bool StartTimeVisible = false;
    TStartTimeText StartTime;
    bool LadderTabVisible = false;
    std::string RulesStartTime;  // "2026-01-01 13:00 (GMT+0.00)"
    std::string RulesMarketType;
    std::string RulesHtml;
    int RulesHtmlLoads = 0;  // times the browser was given a new document
    // Set while no refresh has succeeded for three refresh periods: the
    // prices shown are old and the page bar says for how long.
    std::string StaleText;
    // Set by the desk while the request budget cannot refresh every guarded
    // market at the refresh time: "Guarding 6 markets every 1.2 s".
    std::string GuardingText;
    // "Completed", "Settled", "Voided" for a finished market; "Not open yet"
    // (or "Not trading" when its status is not known) for one the exchange
    // does not trade yet; empty while it trades.
    std::string MarketStatusText;
    std::string SelectionCount;  // "(3)"
    std::string BackBook, LayBook;
};

}  // namespace torvex
