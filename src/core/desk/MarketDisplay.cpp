/*
 * Keeps one market on screen up to date. A choice is stored in Requested, RefreshMarket copies it
 * to Loading and fetches on a job thread, and Completed makes it Displayed and writes the answer
 * into the model and the header. Only one fetch runs at a time; if the choice changed meanwhile,
 * the answer is dropped and the new market is fetched. Timer ticks repeat the cycle, while
 * CheckStale reports when answers stop coming. The free functions at the top turn names, times,
 * amounts and runner rows into the texts and fields used along the way.
 */
#include "core/desk/MarketDisplay.h"

#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/platform/Clock.h"
#include "core/platform/Errors.h"
#include "core/platform/RunJob.h"
#include "core/platform/Text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

namespace torvex {

namespace {

// Times are day fractions in floating point, so they are compared as whole milliseconds to keep
// rounding noise from making equal times differ.
std::int64_t Ms(TDateTime t) { return std::llround(t.Value * TDateTime::MsPerDay); }

// Accepts exactly five characters, such as 14:30 or 14.30. The cast is needed because isdigit is
// undefined for negative char values.
bool ValidHhMm(std::string_view t) {
    if (t.size() != 5 || (t[2] != ':' && t[2] != '.'))
        return false;
    for (int i : {0, 1, 3, 4})
        if (!std::isdigit(static_cast<unsigned char>(t[static_cast<std::size_t>(i)])))
            return false;
    const int h = (t[0] - '0') * 10 + (t[1] - '0');
    const int m = (t[3] - '0') * 10 + (t[4] - '0');
    return h < 24 && m < 60;
}

std::string Two(std::int64_t v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

constexpr const char* kRulesStyle =
    "<style type=\"text/css\">body, table { font-family: Verdana; font-size: 11px; "
    "font-weight: normal; color: #000000; }</style>";

}  // namespace

// The name and EventId take no part, so an item that differs only in those is the same market, and
// ChooseMarket will not load it again.
bool TBFMenuItem::operator==(const TBFMenuItem& o) const {
    return MarketId == o.MarketId && MarketKey == o.MarketKey && MarketType == o.MarketType &&
           MarketVariant == o.MarketVariant && Ms(StartTime) == Ms(o.StartTime) &&
           Ms(ListedTime) == Ms(o.ListedTime);
}

// Strips a leading bracket or clock time from the event: "(GB) Ascot" and "14:30 Ascot" with
// market "Win" both give "Ascot - Win". A bracket that never closes leaves no event, and then the
// market name stands alone.
std::string MarketNameWithEvent(const std::string& parentName, const std::string& marketName) {
    std::string event = parentName;
    if (!event.empty() && event[0] == '(') {
        const auto close = event.find(')');
        event = close == std::string::npos ? std::string() : event.substr(close + 1);
    } else if (event.size() >= 3 && std::isdigit(static_cast<unsigned char>(event[0])) &&
               (event[2] == '.' || event[2] == ':')) {
        const auto blank = event.find(' ');
        const std::string_view head =
            std::string_view(event).substr(0, blank == std::string::npos ? event.size() : blank);
        // Only a real time is cut off. A name starting "99:99" fails the range test and stays
        // whole.
        if (ValidHhMm(head))
            event = blank == std::string::npos ? std::string() : event.substr(blank + 1);
    }
    event = Trim(event);
    return event.empty() ? marketName : event + " - " + marketName;
}

TStartTimeText StartTimeText(TDateTime reference, TDateTime now, bool inPlay) {
    TStartTimeText r;
    double d = reference - now;
    const bool started = d < 0;
    // Rounds to milliseconds before cutting down to seconds, so that a difference held as 59.99999
    // s does not lose a second.
    std::int64_t ms = std::llround(std::fabs(d) * TDateTime::MsPerDay);
    std::int64_t secs = ms / 1000;
    const std::int64_t days = secs / 86400;
    // What is left after the days fills the clock part: 90061 seconds become "1 day, 01:01:01".
    secs %= 86400;
    std::string text;
    if (days == 1)
        text = "1 day, ";
    else if (days > 1)
        text = std::to_string(days) + " days, ";
    text += Two(secs / 3600) + ":" + Two(secs / 60 % 60) + ":" + Two(secs % 60);
    if (started) {
        r.Caption = "Time from Start:";
        // Once the start has passed, a market in play counts up in green without a sign. One not
        // yet in play is late and gets a minus and red.
        if (inPlay) {
            r.Colour = TStartTimeColour::Green;
        } else {
            text = "-" + text;
            r.Colour = TStartTimeColour::Red;
        }
    } else {
        r.Caption = "Time until Start:";
    }
    r.Text = text;
    return r;
}

// The fraction is cut, not rounded. With a symbol the digits are grouped and the sign goes in
// front of the symbol, so -1234.9 with "$" reads "-$1,234"; without one there is no grouping.
std::string TotalMatchedText(double amount, const std::string& currencySymbol) {
    const double whole = std::trunc(amount);
    if (currencySymbol.empty())
        return FormatFloat("0.##", whole);
    std::string digits = std::to_string(static_cast<long long>(std::fabs(whole)));
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in when the digits still to come are a multiple of three: for 1234567 that
        // is before the 2 and before the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return (whole < 0 ? "-" : "") + currencySymbol + out;
}

// One second is lime, two to five yellow and six or more red with white text. Zero or less returns
// a hidden label with its default colours.
TDelayLabel DelayLabelFor(int delaySeconds) {
    TDelayLabel l;
    l.Visible = delaySeconds > 0;
    if (!l.Visible)
        return l;
    l.Text = Format("In-play delay: %d sec.", delaySeconds);
    if (delaySeconds == 1) {
        l.Background = 0x00FF00;  // lime
    } else if (delaySeconds <= 5) {
        l.Background = 0x00FFFF;  // yellow
    } else {
        l.Background = 0x0000FF;  // red
        l.TextColour = 0xFFFFFF;
    }
    return l;
}

// Commas inside quotes do not split, so 1,'a,b',2 makes three fields. An unclosed quote swallows
// the rest of the row, and an empty row still gives one empty field.
std::vector<std::string> SplitCommaQuoted(std::string_view row) {
    std::vector<std::string> out;
    std::string cur;
    char quote = 0;
    for (char c : row) {
        if (quote) {
            if (c == quote)
                quote = 0;
            // The quote marks are collected with the text because Unquote is given the whole
            // field, not just its inside.
            cur += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            cur += c;
        } else if (c == ',') {
            out.push_back(Unquote(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(Unquote(cur));
    return out;
}

// The first row with the selection's number in field 1 wins. `out` is left alone when none
// matches.
bool FindRunnerDetails(const std::string& orderInfo, std::int64_t selectionId, TRunnerDetails& out) {
    const std::string id = std::to_string(selectionId);
    bool found = false;
    ForEachLine(orderInfo, [&](std::string_view line) {
        // The callback has no way to stop the iteration, so the remaining lines are passed over
        // here.
        if (found)
            return;
        const auto v = SplitCommaQuoted(line);
        // Field 29 is the last one read, so a row needs at least 30 fields. Shorter lines, which
        // may be other text, are skipped.
        if (v.size() <= 29 || v[1] != id)
            return;
        out.SaddleclothNumber = v[19];
        out.StallDraw = v[20];
        out.RunnerText1 = v[21];
        out.RunnerText2 = v[22];
        out.JockeyName = v[23];
        out.Trainer = v[24];
        out.AgeWeight = v[25];
        out.Form = v[26];
        std::int64_t days = 0;
        // Text that is not a number becomes -1, which keeps "unknown" apart from a real 0 days.
        out.DaysSinceLastRun = TryStrToInt64(v[27], days) ? static_cast<int>(days) : -1;
        out.JockeyClaim = v[28];
        out.Wearing = v[29];
        found = true;
    });
    return found;
}

// What the fetch thread and the UI thread share: the last fetch's memory.
// Only one fetch runs at a time, so the worker's writes and the completion's
// reads never overlap; the lock is for the benefit of a destroyed display.
struct TMarketDisplay::TShared {
    std::mutex Lock;
    bool Alive = true;
    // Moved only once prices have arrived. If the first try at a new market fails or finds it not
    // open, the next try still counts as its first load.
    std::int64_t LastFetchedMarket = 0;
    TDateTime LastInfoTime;
};

// The fetchers start out as the exchange calls and can be replaced one by one. The two price calls
// differ only in the flag asking for full depth.
TMarketDisplay::TMarketDisplay(TMarketModel& model, IDeskEvents& events)
    : GetPrices([](std::int64_t key, std::int64_t id, TMarketPrices& prices) {
          return ExchangeGetPriceRows(key, id, false, prices);
      }),
      GetPricesFull([](std::int64_t key, std::int64_t id, TMarketPrices& prices) {
          return ExchangeGetPriceRows(key, id, true, prices);
      }),
      GetOrderInfo(ExchangeGetOrderInfo),
      GetMarketStatus(ExchangeGetMarketStatus),
      Model(model),
      Events(events),
      Shared(std::make_shared<TShared>()) {}

// A job can outlive the display. It holds Shared by its own pointer, and its completion finds
// Alive false and returns before touching any member.
TMarketDisplay::~TMarketDisplay() {
    std::scoped_lock l(Shared->Lock);
    Shared->Alive = false;
}

void TMarketDisplay::Changed() {
    Events.MarketHeaderChanged();
}

// Wraps a fetch that returns raw texts so that it fits the typed price call. An unset or failing
// fetch returns false and leaves `prices` as it was.
TMarketDisplay::TPricesFn TMarketDisplay::PricesFromTexts(TPriceTextsFn fn, bool full) {
    return [fn = std::move(fn), full](std::int64_t key, std::int64_t id, TMarketPrices& prices) {
        std::string selections, market, text;
        if (!fn || !fn(key, id, selections, market, text))
            return false;
        prices = MarketPricesFromTexts(selections, market, text, full);
        return true;
    };
}

// Requested has to be set before the refresh, which reads it. If a fetch is already running, the
// refresh only turns on the busy cursor, and Completed later sees that the choice has moved on and
// loads it.
void TMarketDisplay::ChooseMarket(const TBFMenuItem& market, const std::string& captionPath) {
    if (Requested && *Requested == market)
        return;
    Events.MarketChosen(Trim(captionPath));
    Requested = market;
    FinishedFlag = false;
    Model.MarketTitle = Trim(captionPath);
    NewShown = true;
    RefreshMarket(true, false);
}

// Ends only what was begun: a second call finds both flags down and fires nothing, so busy begin
// and end stay paired.
void TMarketDisplay::UndoSwitches() {
    // The flags first: whoever the calls reach reads them.
    const bool cursor = RefreshWaitCursor, button = RefreshButtonDisabled;
    RefreshWaitCursor = RefreshButtonDisabled = false;
    if (cursor)
        Events.BusyEnded();
    if (button)
        Events.MarketRefreshStateChanged();
}

// The switches are handled before the Running test so that a user's request made during a
// background refresh still shows as busy. Requests arriving while a fetch runs start no second
// one.
void TMarketDisplay::RefreshMarket(bool waitCursor, bool disableButton) {
    if (waitCursor && !RefreshWaitCursor) {
        RefreshWaitCursor = true;
        Events.BusyBegan();
    }
    if (disableButton && !RefreshButtonDisabled) {
        RefreshButtonDisabled = true;
        Events.MarketRefreshStateChanged();
    }
    if (Running)
        return;  // the running refresh restores cursor and button
    Running = true;
    try {
        if (!Requested) {
            Running = false;
            UndoSwitches();
            return;
        }
        // These are optionals, so an empty Displayed differs from any chosen market and the event
        // fires before the first load too.
        if (!(Requested == Displayed))
            Events.MarketLeft();
        Loading = Requested;
        // Full depth costs the exchange's allowance: only for a ladder on screen,
        // and only odds markets have the ladder tab.
        const bool full = EnhancedLadder && LadderTabActive && Loading->MarketType == mtOdds;
        // The job gets copies of the market and the fetchers, because the members can change on
        // the UI thread while it runs.
        const TBFMenuItem m = *Loading;
        auto shared = Shared;
        auto result = std::make_shared<TFetchResult>();
        result->Full = full;
        auto prices = full ? GetPricesFull : GetPrices;
        auto info = GetOrderInfo;
        auto status = GetMarketStatus;
        ++Fetches;
        RunJob(
            [m, shared, result, prices, info, status, full] {
                const TDateTime now = Clock().Now();
                const bool same = m.MarketId == shared->LastFetchedMarket;
                if (!full) {
                    if (!same || (now - shared->LastInfoTime) * TDateTime::SecondsPerDay >= 60)
                        shared->LastInfoTime = now;
                } else if (!same ||
                           (now - shared->LastInfoTime) * TDateTime::SecondsPerDay >= 60) {
                    try {
                        std::string text;
                        if (info && info(m.MarketId, text))
                            result->OrderInfo = text;
                    } catch (...) {
                        // The runner details are a nicety; prices come anyway.
                        result->OrderInfo.clear();
                    }
                    shared->LastInfoTime = now;
                }
                try {
                    // An unset fetcher and a false answer both become an exception, so either ends
                    // as a failed refresh instead of an empty market.
                    if (!prices || !prices(m.MarketKey, m.MarketId, result->Prices))
                        throw ETorvexError("The market's prices could not be fetched.");
                } catch (const EExchangeError& e) {
                    // An answer, not a silence: the market does not trade. Its
                    // event's tree tells a market yet to open from one that is over.
                    if (e.Code() != MarketNeitherSuspendedNorActiveCode)
                        throw;
                    // Returned as a result, not an error, so that Completed goes on to
                    // ApplyNotOpen. Without an EventId or a status call the status stays 0.
                    result->NotOpen = true;
                    try {
                        result->Status = status && m.EventId ? status(m.EventId, m.MarketId) : 0;
                    } catch (const std::exception&) {
                        result->Status = 0;  // said as "Not trading"
                    }
                    return;  // its first load is still to come
                }
                result->FirstLoad = !same;
                shared->LastFetchedMarket = m.MarketId;
            },
            [this, shared, result](const std::string& error) {
                {
                    // The lock is let go before Completed, which calls out to Events. The
                    // destructor takes this same non-recursive mutex, so holding it would deadlock
                    // if a listener destroyed the display.
                    std::scoped_lock l(shared->Lock);
                    if (!shared->Alive)
                        return;
                }
                Completed(error, result);
            });
    } catch (...) {
        // Reached when the fetch could not even be started. Running must drop here, or every later
        // refresh would return early.
        Running = false;
        UndoSwitches();
        throw;
    }
}

// Cursor, button and Running are reset before anything else, for failures as well. The refresh
// further down would otherwise return at once because Running was still set.
void TMarketDisplay::Completed(const std::string& error, const std::shared_ptr<TFetchResult>& r) {
    UndoSwitches();
    Running = false;
    if (LoggedIn)
        Events.MarketRefreshDue();
    if (!error.empty())
        return;  // silent: the old data stays and the next tick retries; CheckStale tells
    // Any answer counts as a sign of life, even "not open" or one for a market no longer wanted.
    LastGoodRefresh = Clock().Now();
    if (Model.Stale || !Head.StaleText.empty()) {
        Model.Stale = false;
        Head.StaleText.clear();
    }
    // Another market was chosen, or the user logged out, while this fetch ran. The answer is
    // thrown away; after a logout Requested is empty and the new refresh just undoes its own
    // switches.
    if (!(Loading == Requested)) {
        RefreshMarket(true, false);
        return;
    }
    // Both apply methods read Displayed, so it has to be set before them.
    Displayed = Loading;
    if (r->NotOpen)
        ApplyNotOpen(*r);
    else
        ApplyData(*r);
    ShowPanels(Requested && LoggedIn);
    // Cleared only after the data is applied, so listeners to MarketApplied can still tell that
    // the market is new.
    NewShown = false;
    Changed();
}

// Hiding also turns off the delay and in-play marks. Showing does not bring them back; the next
// price answer with a market record does.
void TMarketDisplay::ShowPanels(bool visible) {
    Head.PanelsVisible = visible;
    if (!visible) {
        Head.Delay.Visible = false;
        Head.InPlayVisible = false;
        Head.CaptionName = "Untitled";
    } else if (Displayed) {
        Head.CaptionName = Displayed->Name;
    }
}

// The caption names what a press would do, so a market already in the list shows "-". With nothing
// chosen it is "+".
void TMarketDisplay::UpdateMyMarketsButton() {
    const bool mine = Requested && Events.IsMyMarket(Requested->MarketId, Requested->MarketKey);
    Head.MyMarketsCaption = mine ? "-" : "+";
    Head.MyMarketsHint = mine ? "Remove from My Markets" : "Add to My Markets";
}

// Makes the selections of a newly loaded market without prices; ApplyPrices fills those in
// afterwards. It reads Displayed unchecked, so the caller must have made sure that it is set.
void TMarketDisplay::BuildRows(const TFetchResult& r) {
    const std::optional<TMarketRecord>& rec = r.Prices.Market;
    const TBFMenuItem& m = *Displayed;
    std::string name = m.Name;
    // A start time up to the year 2000 is taken as not set and leaves the name without a clock
    // time.
    if (m.StartTime > TDateTime::Encode(2000, 1, 1))
        name = FormatDateTime("hh:nn", m.StartTime) + " " + name;
    Head.EventName = name;
    Model.EventName = name;
    Model.AHMarket = m.MarketType == mtAH;
    if (rec) {
        Model.PlaceMarket = rec->NumberOfWinners > 1;
        Model.NumberOfWinners = rec->NumberOfWinners;
        Model.Comission = rec->Commission;
        Model.WithdrawalSequenceNumber = rec->WithdrawalSequenceNumber;
    }
    Model.ComissionDiscount = 0;
    Model.MarketTypeVariant = 0;
    FirstLoadOrderInfo = r.OrderInfo;
    StartLocal = m.StartTime;
    // The offset is the present difference between the two clocks: with local time two hours ahead
    // of UTC, a 14:30 start becomes 12:30.
    StartUtc = m.StartTime + (Clock().NowUtc() - Clock().Now());
    Model.ClearContenders();
    for (const TSelectionLine& s : r.Prices.Selections) {
        std::unique_ptr<TContender> c;
        TRunnerDetails d;
        // Only a selection with a matching runner row gets the extended type; the others stay
        // plain contenders.
        if (!r.OrderInfo.empty() && FindRunnerDetails(r.OrderInfo, s.SelectionId, d)) {
            auto e = std::make_unique<TExtContender>();
            e->SaddleclothNumber = d.SaddleclothNumber;
            e->StallDraw = d.StallDraw;
            e->RunnerText1 = d.RunnerText1;
            e->RunnerText2 = d.RunnerText2;
            e->JockeyName = d.JockeyName;
            e->Trainer = d.Trainer;
            e->AgeWeight = d.AgeWeight;
            e->Form = d.Form;
            e->DaysSinceLastRun = d.DaysSinceLastRun;
            e->JockeyClaim = d.JockeyClaim;
            e->Wearing = d.Wearing;
            c = std::move(e);
        } else {
            c = std::make_unique<TContender>();
        }
        c->SelectionId = s.SelectionId;
        c->SetAsianLineId(s.AsianLineId);
        c->Name = s.Name;
        Model.AddContender(std::move(c));
    }
}

// Brings the model in line with the latest rows in two passes: selections missing from the answer
// are deleted, then the rest are updated.
void TMarketDisplay::ApplyPrices(const TFetchResult& r) {
    const std::vector<TPriceRow>& rows = r.Prices.Rows;
    // Runs backwards so that a deletion does not shift the entries still to be visited.
    for (int i = Model.ContenderCount() - 1; i >= 0; --i) {
        const TContender* c = Model.Contenders(i);
        const bool present = std::any_of(rows.begin(), rows.end(), [c](const TPriceRow& row) {
            return row.SelectionId == c->SelectionId && row.AsianLineId == c->AsianLineId();
        });
        if (!present)
            Model.DeleteContender(i);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TPriceRow& row = rows[i];
        TContender* c = Model.FindContender(row.SelectionId, row.AsianLineId);
        // A row without a contender is passed over, because contenders are created only in
        // BuildRows.
        if (!c)
            continue;
        // The index is the row's place in the exchange's answer, which can differ from the
        // contender's place in the model.
        c->RowIndex = static_cast<int>(i);
        c->SetOffers(row.Back, row.Lay);
        c->TotalMatched = row.TotalMatched;
        c->LastMatchedPrice = row.LastMatchedPrice;
        c->DeductionFactor = row.DeductionFactor;
        // Outside Asian handicap markets the row's handicap is ignored and 0 is stored.
        c->SetHandicap(Model.AHMarket ? row.Handicap : 0);
        c->ResetCount = row.ResetCount;
    }
}

void TMarketDisplay::UpdateRules() {
    if (StartUtc.Value > 0)
        Head.RulesStartTime = FormatDateTime("yyyy-mm-dd hh:nn", StartUtc) + " (GMT+0.00)";
    static const char* const kTypeNames[] = {"Unknown", "Asian Handicap Betting", "Line Betting",
                                             "Odds Betting", "Range Betting"};
    const TMarketType type = Displayed ? Displayed->MarketType : mtUnknown;
    if (type != mtOdds) {
        // The type is used as an index into the names, so their order must follow the enum;
        // anything above 4 is read as the last entry.
        Head.RulesMarketType = kTypeNames[std::min<int>(type, 4)];
    } else if (Model.NumberOfWinners == 1) {
        Head.RulesMarketType = "Win Only Market";
    } else if (Model.NumberOfWinners > 1) {
        Head.RulesMarketType = std::to_string(Model.NumberOfWinners) + " to be placed";
    }
    const std::string html = std::string(kRulesStyle) + FirstLoadOrderInfo;
    // This runs on every refresh that brings a market record. The load counter moves only when the
    // text differs, so a view that watches it need not reload the same page each time.
    if (html != LastRulesHtml) {
        LastRulesHtml = html;
        Head.RulesHtml = html;
        ++Head.RulesHtmlLoads;
    }
}

// Handles the answer that the market does not trade. Statuses 4, 6 and 7 mean it is over and make
// it unavailable; everything else counts as not open yet and keeps being polled at the normal
// pace.
void TMarketDisplay::ApplyNotOpen(const TFetchResult& r) {
    // TimerTick measures the slow polling of a finished market from this moment.
    LastNotOpenAnswer = Clock().Now();
    const bool finished = r.Status == 4 || r.Status == 6 || r.Status == 7;
    FinishedFlag = finished;
    Model.UnAvailable = finished;
    Model.NotOpenYet = !finished;
    Model.Suspended = false;
    Head.MarketStatusText = r.Status == 4   ? "Completed"
                            : r.Status == 6 ? "Settled"
                            : r.Status == 7 ? "Voided"
                            : r.Status == 1 ? "Not open yet"
                                            : "Not trading";
    // Runs only when the model still holds a different market. If this one was showing already,
    // its last rows and totals stay on screen.
    if (Model.MarketId != Displayed->MarketId) {
        // Nothing of the market shown before stays under this one's name.
        std::string name = Displayed->Name;
        if (Displayed->StartTime > TDateTime::Encode(2000, 1, 1))
            name = FormatDateTime("hh:nn", Displayed->StartTime) + " " + name;
        Head.EventName = name;
        Model.EventName = name;
        Model.ClearContenders();
        Model.MarketId = Displayed->MarketId;
        Model.MarketKey = Displayed->MarketKey;
        StartLocal = Displayed->StartTime;
        StartUtc = Displayed->StartTime + (Clock().NowUtc() - Clock().Now());
        Head.SelectionCount = "(0)";
        Head.BackBook.clear();
        Head.LayBook.clear();
        Head.TotalMatched.clear();
    }
    Head.Delay.Visible = false;
    Head.InPlayVisible = false;
    Head.LadderTabVisible = Displayed->MarketType == mtOdds;
    UpdateStartTime();
    Events.MarketApplied();
}

// The order matters: rows are built first on a first load, then the market's state is set, then
// prices, and the book percentages are worked out from those. MarketApplied comes last so that
// listeners find it all in place.
void TMarketDisplay::ApplyData(const TFetchResult& r) {
    if (!Displayed)
        Displayed = Requested;
    if (!Displayed)
        return;
    // Trading: whatever an earlier answer said of its status is over.
    FinishedFlag = false;
    Model.NotOpenYet = false;
    Head.MarketStatusText.clear();
    if (r.FirstLoad && r.Prices.HasMarket) {
        UpdateMyMarketsButton();
        BuildRows(r);
    }
    // An answer without a market record says nothing about in-play, so the delay label of the
    // previous refresh stands in for it.
    bool inPlay = Head.Delay.Visible;
    if (r.Prices.Market) {
        const TMarketRecord& rec = *r.Prices.Market;
        // Upper-cased so that the comparisons do not depend on how the status is written.
        const std::string status = UpperCase(rec.Status);
        const bool closed = status == "CLOSED";
        const bool suspended = status == "SUSPENDED";
        inPlay = rec.InRunningDelay > 0;
        Head.Delay = DelayLabelFor(rec.InRunningDelay);
        Model.Suspended = suspended;
        Model.UnAvailable = closed;
        Model.InplayDelay = rec.InRunningDelay;
        // Set again on every refresh, not just the first, so a change in winners or withdrawals
        // reaches the model while the market is on screen.
        Model.PlaceMarket = rec.NumberOfWinners > 1;
        Model.NumberOfWinners = rec.NumberOfWinners;
        Model.WithdrawalSequenceNumber = rec.WithdrawalSequenceNumber;
        Model.AHMarket = Displayed->MarketType == mtAH;
        Head.InPlayVisible = inPlay;
        Head.TotalMatched = "Total Matched: " + TotalMatchedText(rec.TotalMatched, CurrencySymbol);
        Model.TotalMatched = rec.TotalMatched;
        // Has to follow the winners' count above, which decides between "Win Only Market" and,
        // say, "3 to be placed".
        UpdateRules();
    }
    ApplyPrices(r);
    Head.SelectionCount = "(" + std::to_string(Model.ContenderCount()) + ")";
    const TBookPercentages book = BookPercentages(Model.ContenderList());
    Head.BackBook = BookPercentText(book.Back);
    Head.LayBook = BookPercentText(book.Lay);
    if (Displayed->MarketId > 0)
        Model.AddPriceSnapshot(Displayed->MarketId, Displayed->MarketKey);
    UpdateStartTime();
    Head.LadderTabVisible = Displayed->MarketType == mtOdds;
    // The in-play moment: the same market as last time, in play now and not then.
    if (Displayed->MarketId == PrevRefreshMarket && inPlay && !PrevRefreshInPlay) {
        // Each market keeps one entry, and going in play again overwrites its time. A market
        // already in play when first shown gets no entry here, as the change was not seen.
        auto it = std::find_if(StartInfos.begin(), StartInfos.end(), [this](const TStartTimeInfo& s) {
            return s.MarketId == Displayed->MarketId && s.MarketKey == Displayed->MarketKey;
        });
        if (it == StartInfos.end())
            StartInfos.push_back({Displayed->MarketId, Displayed->MarketKey, Clock().Now()});
        else
            it->InPlayAt = Clock().Now();
    }
    // Written after the comparison above, which needs the values of the previous refresh.
    PrevRefreshMarket = Displayed->MarketId;
    PrevRefreshInPlay = inPlay;
    Events.MarketApplied();
}

// Counts to the scheduled start until the market has been seen going in play, and from then on
// measures from that moment. With no start time the label is hidden.
void TMarketDisplay::UpdateStartTime() {
    if (!Displayed || StartLocal.Value <= 0) {
        Head.StartTimeVisible = false;
        return;
    }
    TDateTime reference = StartLocal;
    for (const auto& s : StartInfos)
        if (s.MarketId == Displayed->MarketId && s.MarketKey == Displayed->MarketKey)
            reference = s.InPlayAt;
    Head.StartTimeVisible = true;
    Head.StartTime = StartTimeText(reference, Clock().Now(), Model.InplayDelay > 0);
}

// Returns whether the text changed, so the caller knows when to repaint. The limit is three
// refresh intervals but at least 3 seconds: an interval of 0.5 s gives 3, one of 5 s gives 15.
bool TMarketDisplay::CheckStale(double refreshSeconds, bool held) {
    const std::string before = Head.StaleText;
    const double limit = std::max(3.0, 3 * refreshSeconds);
    // Whole milliseconds first: 10 s of day fractions reads 9.999... otherwise.
    const double age =
        static_cast<double>(std::llround((Clock().Now() - LastGoodRefresh) * TDateTime::MsPerDay)) / 1000.0;
    // A finished market is asked once a minute on purpose: not silence.
    const bool stale = Displayed && LastGoodRefresh.Value > 0 && age >= limit && !FinishedFlag;
    // Set from the age alone, even during a hold, when the header shows the hold text instead.
    Model.Stale = stale;
    if (held && Displayed)
        Head.StaleText = HeldText;  // one text for the whole hold: said once
    else
        Head.StaleText = stale ? Format("Old prices: no answer for %d s", static_cast<int>(age))
                               : std::string();
    return Head.StaleText != before;
}

void TMarketDisplay::TimerTick() {
    // The pauses below apply only while the chosen market is the one on screen. A new choice is
    // fetched whatever state the old market was in.
    if (Displayed && Requested && *Displayed == *Requested) {
        // Tested before UnAvailable because a finished market has both set and would otherwise
        // never be asked again.
        if (FinishedFlag) {
            // Over: looked at once a minute ("Refresh" fetches it at once).
            const auto ms = std::llround((Clock().Now() - LastNotOpenAnswer) * TDateTime::MsPerDay);
            if (ms < FinishedPollSeconds * 1000LL)
                return;
        } else if (Model.UnAvailable) {
            return;  // closed: only "Refresh" fetches it again
        }
    }
    RefreshMarket(false, false);
}

// The session's market goes with it: after the next login the same market
// chosen again is a new choice, and the rules of the old one are not shown.
void TMarketDisplay::Logout() {
    // Emptying Requested also disposes of a fetch still under way: its completion finds that
    // Loading no longer matches and drops the answer.
    Requested.reset();
    Displayed.reset();
    FinishedFlag = false;
    Model.NotOpenYet = false;
    Head.MarketStatusText.clear();
    LastGoodRefresh = TDateTime();
    Model.Stale = false;
    Head.StaleText.clear();
    FirstLoadOrderInfo.clear();
    // Forgotten so that the same rules text after the next login counts as a change and is loaded
    // again.
    LastRulesHtml.clear();
    Head.RulesStartTime.clear();
    Head.RulesMarketType.clear();
    Head.RulesHtml.clear();
    // The counter moves here as well, so the view loads the now empty page instead of keeping the
    // old rules.
    ++Head.RulesHtmlLoads;
    ShowPanels(false);
    Changed();
}

}  // namespace torvex
