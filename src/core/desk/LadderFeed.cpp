/*
 * Builds the rows of each ladder from the market model, the bet lists, the profit figures and the
 * options, and hands them to the view. A refresh first settles which selection each frame shows,
 * then fills and shows the frames, and last considers one traded volume fetch, whose result goes
 * to the contender and is shown by another fill. Chosen selections and stake buttons are
 * remembered by market id and key, so a market shown again gets them back until the next login.
 */
#include "core/desk/LadderFeed.h"

#include "core/desk/BetsRefresh.h"
#include "core/desk/MarketDisplay.h"
#include "core/desk/ProfitFigures.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/DataRequestManager.h"
#include "core/exchange/OddsRangeUtils.h"
#include "core/platform/Clock.h"
#include "core/platform/Errors.h"
#include "core/platform/RunJob.h"
#include "core/settings/OptionsUnit.h"

#include <algorithm>
#include <cmath>

namespace torvex {

namespace {

// The small chart draws at most one value per pixel; a frame is never this wide.
constexpr std::size_t kChartPoints = 400;

double RowPrice(const TListedBet& r) { return StrToFloatLenient(r.PriceText); }
double RowStake(const TListedBet& r) { return StrToFloatLenient(DigitsOnly(r.StakeText)); }

// The rung of a price in the descending rung prices; -1 when off the ladder.
int RungOf(const std::vector<double>& prices, double price) {
    // The comparison is turned round because the prices fall: the search stops at the first rung
    // that is not above the price. With rungs 3, 2 and 1.5, a price of 2 stops at index 1 and
    // matches, while 1.7 stops at 1.5 and gives -1.
    const auto it = std::lower_bound(prices.begin(), prices.end(), price,
                                     [](double r, double p) { return CompareOdds(r, p) > 0; });
    if (it == prices.end() || CompareOdds(*it, price) != 0)
        return -1;
    return static_cast<int>(it - prices.begin());
}

}  // namespace

const TLadderFeed::TLadderFlags TLadderFeed::TradedVolumeFlags = {
    &TOptions::TradedVolumeLadder1, &TOptions::TradedVolumeLadder2, &TOptions::TradedVolumeLadder3};
const TLadderFeed::TLadderFlags TLadderFeed::StakeButtonsFlags = {
    &TOptions::StakeButtons1Visible, &TOptions::StakeButtons2Visible, &TOptions::StakeButtons3Visible};

TLadderFeed::TLadderFeed(TMarketModel& model, TOptions& options, TProfitFigures* figures)
    : GetTradedVolume([](std::int64_t key, std::int64_t id, std::int64_t selectionId,
                         std::string& text) {
          return ExchangeGetTradedVolume(key, id, selectionId, "", text);
      }),
      DataRequestsThisSecond([] {
          // Without a request manager the count reads 0, so ScheduleTradedVolume sees no load.
          const TDataRequestManager* m = ExchangeRequestManager();
          return m ? m->DataRequestsThisSecond() : 0;
      }),
      Model(model), FOptions(options), Figures(figures), RungPrices(LadderRungPrices()),
      Alive(std::make_shared<bool>(true)) {}

// A volume completion holds only a weak pointer to this flag, so one that arrives after the feed
// is gone returns before it touches any member.
TLadderFeed::~TLadderFeed() { *Alive = false; }

void TLadderFeed::SetView(ILadderView* view) { View = view; }

// The closures keep a reference to the display, which must therefore outlive the feed's last
// refresh.
void TLadderFeed::FollowDisplay(const TMarketDisplay& display) {
    LadderTabActive = [&display] { return display.LadderTabActive; };
    NewMarketShown = [&display] { return display.NewMarketShown(); };
}

// The lists are asked for anew at each fill through a kept reference, so the object must stay
// alive as long as the feed is refreshed.
void TLadderFeed::FollowBets(const TBetsRefresh& bets) {
    UnmatchedBets = [&bets] { return bets.Listed(TBetList::Unmatched); };
    MatchedBets = [&bets] { return bets.Listed(TBetList::Matched); };
}

// The ladder number indexes the table unchecked and must lie between 0 and LadderCount - 1.
bool TLadderFeed::ShowTraded(int ladder) const { return Options().*TradedVolumeFlags[ladder]; }

bool TLadderFeed::StakeButtonsShown(int ladder) const { return Options().*StakeButtonsFlags[ladder]; }

const TLadderRows& TLadderFeed::Rows(int ladder) const {
    // A number out of range gets this shared empty set, so the returned reference is valid for any
    // argument.
    static const TLadderRows none;
    return ladder >= 0 && ladder < LadderCount ? Frames[ladder].Rows : none;
}

// ---- Which selection each ladder shows

TLadderEvent* TLadderFeed::CurrentEvent() {
    for (auto& e : Events)
        if (e.MarketId == Model.MarketId && e.MarketKey == Model.MarketKey)
            return &e;
    return nullptr;
}

// The pointer leads into Events and goes stale once AssignFrames or SelectionChosen changes the
// market's selections.
const TSelectionInfo* TLadderFeed::Assignment(int ladder) const {
    for (const auto& e : Events) {
        if (e.MarketId != Model.MarketId || e.MarketKey != Model.MarketKey)
            continue;
        for (const auto& s : e.Selections)
            if (s.LadderFrame == ladder)
                return &s;
    }
    return nullptr;
}

TContender* TLadderFeed::AssignedContender(int ladder) const {
    const TSelectionInfo* s = Assignment(ladder);
    return s ? Model.FindContender(s->SelectionId, s->AsianLineId) : nullptr;
}

int TLadderFeed::ModelRow(int ladder) const {
    const TContender* c = AssignedContender(ladder);
    return c ? Model.IndexOfContender(c) : -1;
}

// Gives the market an entry and as many frames a selection as there are contenders for. A market
// seen for the first time gets its first contenders in model order. A known one loses the
// selections the model no longer has, and only the freed frames are given out again: if the
// selection of frame 1 is gone, frames 0 and 2 keep theirs and frame 1 takes the first contender
// not yet shown.
TLadderEvent& TLadderFeed::AssignFrames() {
    const int rows = Model.ContenderCount();
    const int wanted = std::min(rows, LadderCount);
    TLadderEvent* e = CurrentEvent();
    if (!e) {
        Events.push_back({Model.MarketId, Model.MarketKey, {}});
        // Taken after the push, which may move the entries of Events.
        e = &Events.back();
        for (int i = 0; i < wanted; ++i) {
            const TContender* c = Model.Contenders(i);
            e->Selections.push_back({c->AsianLineId(), c->SelectionId, i});
        }
        return *e;
    }
    std::erase_if(e->Selections, [this](const TSelectionInfo& s) {
        return !Model.FindContender(s.SelectionId, s.AsianLineId);
    });
    auto shown = [e](const TContender* c) {
        return std::any_of(e->Selections.begin(), e->Selections.end(), [c](const TSelectionInfo& s) {
            return s.SelectionId == c->SelectionId && s.AsianLineId == c->AsianLineId();
        });
    };
    auto assigned = [e](int frame) {
        return std::any_of(e->Selections.begin(), e->Selections.end(),
                           [frame](const TSelectionInfo& s) { return s.LadderFrame == frame; });
    };
    while (static_cast<int>(e->Selections.size()) < wanted) {
        int frame = 0;
        while (frame < LadderCount && assigned(frame))
            ++frame;
        const TContender* next = nullptr;
        for (int i = 0; i < rows && !next; ++i)
            if (!shown(Model.Contenders(i)))
                next = Model.Contenders(i);
        // Contenders with equal ids count as one in the shown test, so there can be fewer to give
        // out than wanted; without this exit the loop would not end.
        if (frame == LadderCount || !next)
            break;
        e->Selections.push_back({next->AsianLineId(), next->SelectionId, frame});
    }
    return *e;
}

// Looks only under the current market's id and key; a selection whose button was never chosen
// there gets sb1.
TStakeButton TLadderFeed::RememberedButton(std::int64_t selectionId, std::int64_t asianLineId) const {
    for (const auto& m : Stakes) {
        if (m.MarketId != Model.MarketId || m.MarketKey != Model.MarketKey)
            continue;
        for (const auto& s : m.Stakes)
            if (s.SelectionId == selectionId && s.AsianLineId == asianLineId)
                return s.StakeButton;
    }
    return sb1;
}

// The serial rises with every request, so two requests for the same price still differ. A missing
// contender or one without a matched price gives a centre price of 0. The rows receive both values
// only at the next Fill.
void TLadderFeed::Centre(int ladder, const TContender* c) {
    TFrame& f = Frames[ladder];
    ++f.CentreSerial;
    f.CentrePrice = c && c->LastMatchedPrice > 0 ? c->LastMatchedPrice : 0;
}

// ---- Feeding

void TLadderFeed::Fill(int ladder, TContender& c, const std::vector<TListedBet>& unmatched,
                       const std::vector<TListedBet>& matched) {
    // The rows are reused from one fill to the next, so the lists below are emptied before they
    // are filled; otherwise entries of the selection shown before would remain.
    TFrame& f = Frames[ladder];
    TLadderRows& r = f.Rows;
    const TOptions& o = Options();
    const std::int64_t sel = c.SelectionId, line = c.AsianLineId();
    const int row = Model.IndexOfContender(&c);

    // The chooser lists the market's selections; a new market restores the
    // frame's stake button for its selection.
    if (f.ShownMarketId != Model.MarketId || f.ShownMarketKey != Model.MarketKey) {
        // Noted so that the button is restored once per market; later fills keep the one the user
        // has picked since.
        f.ShownMarketId = Model.MarketId;
        f.ShownMarketKey = Model.MarketKey;
        f.Button = RememberedButton(sel, line);
    }
    const std::vector<TContender*> all = Model.ContenderList();
    const std::vector<int> ranks = Model.FavouritePositions(o.ManualShowJointCoFavs);
    r.Choices.clear();
    r.ChoiceIndex = -1;
    for (std::size_t i = 0; i < all.size(); ++i) {
        TContender* x = all[i];
        // The ranks are matched to the contenders by index, so both lists must come from the same
        // state of the model. A suspended market gives -1 for each choice.
        r.Choices.push_back({x->DisplayName(), x->SelectionId, x->AsianLineId(),
                             Model.Suspended ? -1 : ranks[i]});
        if (x == &c)
            r.ChoiceIndex = static_cast<int>(i);
    }

    r.Visible = true;
    r.MarketId = Model.MarketId;
    r.MarketKey = Model.MarketKey;
    r.SelectionId = sel;
    r.AsianLineId = line;
    r.Name = c.DisplayName();
    r.Suspended = Model.Suspended;
    r.Reversed = o.ReverseLadder;
    r.ShowTraded = ShowTraded(ladder);
    r.LastPriceMatched = c.LastMatchedPrice;
    r.Info = {c.LastMatchedPrice, c.TotalMatched, c.BackAmount(3), c.BackAmount(2), c.BackAmount(1),
              c.LayAmount(1),     c.LayAmount(2), c.LayAmount(3)};

    // Rungs: every price of the odds ladder with what waits and was matched there.
    r.Rungs.assign(RungPrices.size(), TLadderRung{});
    for (std::size_t i = 0; i < RungPrices.size(); ++i)
        r.Rungs[i].Price = RungPrices[i];
    const TPriceItems& backs = c.BackPrices();
    const TPriceItems& lays = c.LayPrices();
    // The three best of each side: the highest backs, the lowest lays.
    const double thirdBack = backs.empty() ? 0 : backs[backs.size() - std::min<std::size_t>(3, backs.size())].Price;
    // With five lays the third best is index 2; with only two the minimum gives index 1, so both
    // count as best. The backs mirror this from the end of their list, 5 - 3 = 2 and 2 - 2 = 0.
    // Both lists must therefore be sorted by rising price.
    const double thirdLay = lays.empty() ? 0 : lays[std::min<std::size_t>(3, lays.size()) - 1].Price;
    for (const TPriceItem& p : backs) {
        const int k = RungOf(RungPrices, p.Price);
        if (k < 0 || p.Amount <= 0)
            continue;
        r.Rungs[static_cast<std::size_t>(k)].Back = p.Amount;
        r.Rungs[static_cast<std::size_t>(k)].BestBack = CompareOdds(p.Price, thirdBack) >= 0;
    }
    for (const TPriceItem& p : lays) {
        const int k = RungOf(RungPrices, p.Price);
        if (k < 0 || p.Amount <= 0)
            continue;
        r.Rungs[static_cast<std::size_t>(k)].Lay = p.Amount;
        r.Rungs[static_cast<std::size_t>(k)].BestLay = CompareOdds(p.Price, thirdLay) <= 0;
    }
    // Several own bets at one price add up in their rung, which works because the rungs were reset
    // above.
    for (const TListedBet& b : unmatched) {
        if (b.Kind != TListedBetKind::Unmatched || b.SelectionId != sel || b.AsianLineId != line)
            continue;
        const double price = RowPrice(b);
        const int k = price > 1 ? RungOf(RungPrices, price) : -1;
        if (k < 0)
            continue;
        (b.Side == btBack ? r.Rungs[static_cast<std::size_t>(k)].OwnBack
                          : r.Rungs[static_cast<std::size_t>(k)].OwnLay) += RowStake(b);
    }
    // Volume at a price off the ladder counts in neither figure, and both stay 0 while the
    // ladder's traded volume is switched off.
    r.TradedTotal = r.TradedMax = 0;
    if (r.ShowTraded) {
        for (const TPriceItem& p : c.TradedVolume()) {
            const int k = RungOf(RungPrices, p.Price);
            if (k < 0 || p.Amount <= 0)
                continue;
            r.Rungs[static_cast<std::size_t>(k)].Traded = p.Amount;
            r.TradedTotal += p.Amount;
            r.TradedMax = std::max(r.TradedMax, p.Amount);
        }
    }

    r.PL.clear();
    r.GreenUpVisible = false;
    r.GreenUpFuturePL = 0;
    r.GreenUpSign = SingleCharSymbol(CurrencySymbol);
    // The figures are optional and the row is -1 when the model does not hold the contender; in
    // either case the profit part stays empty and hidden.
    if (Figures && row >= 0) {
        r.PL = Figures->PLRuns(row);
        TGreenUpInfo info;
        if (Figures->GreenUpInfo(row, info)) {
            r.GreenUpVisible = true;
            // As the grid's green-up cell shows it.
            r.GreenUpFuturePL = Figures->NetPL
                                    ? NetAmount(info.FuturePL, Model.Comission, Model.ComissionDiscount)
                                    : info.FuturePL;
        }
    }

    r.Chart.clear();
    if (const TEventPriceData* h = Model.CurrentHistory())
        if (const TPriceData* d = h->Find(sel, line))
            for (const TPriceValue& v : d->Values) {
                if (!r.Chart.empty() && r.Chart.back().Price == v.Price)
                    continue;  // the chart draws a value once, however long it stood
                r.Chart.push_back({v.Price, v.InPlay});
                // Counted after repeats are dropped, so the points can span far more recorded
                // values: 1,000 values in 300 runs of equal prices give 300 points. The count
                // starts from the front of the recorded values.
                if (r.Chart.size() >= kChartPoints)
                    break;
            }

    r.StakeButton = f.Button;
    r.StakeValues = {o.Stake1, o.Stake2, o.Stake3, o.Stake4, o.Stake5, o.Stake6};
    r.StakeButtonsVisible = StakeButtonsShown(ladder);
    r.NetCaption = NetButtonCaption(matched, sel, line);
    r.Stake.PanelExpanded = r.StakeButtonsVisible;
    // Depends on the button, the stake options and the net stake of the matched bets, so a change
    // to one of them shows only after another fill.
    r.Stake.ButtonStake = StakeButtonValue(f.Button, o, NetStake(matched, sel, line));
    r.CentreSerial = f.CentreSerial;
    r.CentrePrice = f.CentrePrice;
}

// The common end of a refresh, a login, a changed option and an arrived volume. Only
// RefreshLadders goes on to look for a volume to fetch, so a finished fetch does not start the
// next one by itself.
void TLadderFeed::FillAndShow() {
    PageState.Unavailable = Model.UnAvailable;
    PageState.FullDepthVisible = !Model.UnAvailable;
    const bool market = Model.MarketId != 0;
    if (market)
        AssignFrames();
    // Both lists are taken once for all frames, so every ladder of this pass shows the same bets.
    // They are empty until FollowBets has been called.
    const std::vector<TListedBet> unmatched = UnmatchedBets ? UnmatchedBets() : std::vector<TListedBet>{};
    const std::vector<TListedBet> matched = MatchedBets ? MatchedBets() : std::vector<TListedBet>{};
    const bool newMarket = NewMarketShown && NewMarketShown();
    for (int i = 0; i < LadderCount; ++i) {
        TContender* c = market ? AssignedContender(i) : nullptr;
        if (!c) {
            // Carried over the reset, so that blanking a ladder does not alter the serial that
            // marks a request to centre.
            const int serial = Frames[i].Rows.CentreSerial;
            Frames[i].Rows = TLadderRows{};
            Frames[i].Rows.CentreSerial = serial;
            continue;
        }
        // Must come before Fill, which copies the new serial and price into the rows.
        if (newMarket)
            Centre(i, c);
        Fill(i, *c, unmatched, matched);
    }
    ShowAgain();
}

// Sends the rows as they were last filled, without reading the model again.
void TLadderFeed::ShowAgain() {
    if (!View)
        return;
    View->LadderPageChanged(PageState);
    for (int i = 0; i < LadderCount; ++i)
        View->LadderChanged(i, Frames[i].Rows);
}

void TLadderFeed::RefreshLadders() {
    FillAndShow();
    ScheduleTradedVolume();
}

// Starts the session without remembered selections or buttons and reads the rung prices again. The
// zeroed ids make the next Fill take any market as new and look its button up in the emptied
// Stakes, which yields sb1.
void TLadderFeed::Login() {
    Events.clear();
    Stakes.clear();
    RungPrices = LadderRungPrices();
    for (TFrame& f : Frames) {
        f.ShownMarketId = f.ShownMarketKey = 0;
        f.Button = sb1;
    }
    FillAndShow();
}

// ---- The user's choices

void TLadderFeed::SelectionChosen(int ladder, std::int64_t selectionId, std::int64_t asianLineId) {
    if (ladder < 0 || ladder >= LadderCount || Model.MarketId == 0)
        return;
    TContender* c = Model.FindContender(selectionId, asianLineId);
    if (!c)
        return;
    // Called first so that the market is sure to have an entry, even if no fill has run for it
    // yet.
    TLadderEvent& e = AssignFrames();
    // The frame's old selection goes before the new one takes its number, since Assignment returns
    // the first match. The other frames are not searched, so two ladders may show the same
    // selection.
    std::erase_if(e.Selections, [ladder](const TSelectionInfo& s) { return s.LadderFrame == ladder; });
    e.Selections.push_back({asianLineId, selectionId, ladder});
    Frames[ladder].Button = RememberedButton(selectionId, asianLineId);
    Centre(ladder, c);
    // A full refresh instead of a mere fill, so that the new selection can get its traded volume
    // without waiting for the next one.
    RefreshLadders();
}

// Sets the frame's button at once and remembers it for the selection in this market, where
// RememberedButton finds it when the market or the selection is shown again. A ladder without a
// selection ignores the choice.
void TLadderFeed::StakeButtonChosen(int ladder, TStakeButton button) {
    const TSelectionInfo* s = ladder >= 0 && ladder < LadderCount ? Assignment(ladder) : nullptr;
    if (!s)
        return;
    Frames[ladder].Button = button;
    auto m = std::find_if(Stakes.begin(), Stakes.end(), [this](const TMarketStakeInfo& x) {
        return x.MarketId == Model.MarketId && x.MarketKey == Model.MarketKey;
    });
    if (m == Stakes.end()) {
        Stakes.push_back({Model.MarketKey, Model.MarketId, {}});
        // The push may have moved the entries, so the iterator from the search cannot be used any
        // more.
        m = Stakes.end() - 1;
    }
    auto it = std::find_if(m->Stakes.begin(), m->Stakes.end(), [s](const TStakeInfo& x) {
        return x.SelectionId == s->SelectionId && x.AsianLineId == s->AsianLineId;
    });
    if (it == m->Stakes.end())
        m->Stakes.push_back({s->SelectionId, s->AsianLineId, button});
    else
        it->StakeButton = button;
    FillAndShow();
}

// The option stores visible while the caller reports collapsed, hence the negation.
void TLadderFeed::StakeButtonsCollapsed(int ladder, bool collapsed) {
    StoreFlag(StakeButtonsFlags, ladder, !collapsed);
}

void TLadderFeed::TradedVolumeToggled(int ladder, bool checked) {
    StoreFlag(TradedVolumeFlags, ladder, checked);
}

void TLadderFeed::StoreFlag(const TLadderFlags& flags, int ladder, bool value) {
    if (ladder < 0 || ladder >= LadderCount)
        return;
    TOptions& o = Options();
    // Set before the fill below, so that the rows carry the new value when they reach the view.
    o.*flags[ladder] = value;
    o.Save();  // a change made in the window is kept at once
    FillAndShow();
}

// ---- Traded volume

void TLadderFeed::ScheduleTradedVolume() {
    // One fetch runs at a time, and only while the ladder tab is open on a market. Until
    // FollowDisplay has been called there is no tab to ask and nothing is fetched.
    if (VolumeRunning || !GetTradedVolume || !LadderTabActive || !LadderTabActive() ||
        Model.MarketId == 0)
        return;
    const TDateTime now = Clock().Now();
    // The gap counts from the start of the last fetch, not from its end. Differences of dates are
    // in days, hence the factor, and a start of 0 means that no fetch was made yet.
    if (LastVolumeStart.Value > 0 &&
        (now - LastVolumeStart) * TDateTime::SecondsPerDay < TradedVolumeGap)
        return;
    if (DataRequestsThisSecond && DataRequestsThisSecond() >= TradedVolumeBusy)
        return;  // prices and bets come first; the next refresh asks again
    const TContender* due = nullptr;
    // The lowest ladder that is due wins; the others wait for a later refresh.
    for (int i = 0; i < LadderCount && !due; ++i) {
        const TContender* c = AssignedContender(i);
        if (!c || !ShowTraded(i))
            continue;
        const bool old = c->TradedUpdated.Value <= 0 ||
                         (now - c->TradedUpdated) * TDateTime::SecondsPerDay > TradedVolumeMaxAge;
        const double cached = c->TradedSum();
        // Age alone is not enough: the matched total must also exceed the cached sum by more than
        // one percent. With 10,000 cached, a total of 10,080 waits and 10,200 is fetched. With
        // nothing cached the limit is 0, so any matched amount will do.
        if (old && c->TotalMatched - cached > cached * 0.01)
            due = c;
    }
    if (!due)
        return;
    VolumeRunning = true;
    LastVolumeStart = now;
    ++VolumeFetches;
    // Copied now because the model may show another market by the time the fetch ends. The
    // completion compares these ids with the model's again.
    const std::int64_t key = Model.MarketKey, id = Model.MarketId, sel = due->SelectionId;
    // The job works on copies and never on the feed itself, so it can outlast it. The text is
    // shared with the completion, which reads it afterwards.
    auto fetch = GetTradedVolume;
    auto text = std::make_shared<std::string>();
    std::weak_ptr<bool> alive = Alive;
    try {
        RunJob(
            [fetch, key, id, sel, text] {
                if (!fetch(key, id, sel, *text))
                    throw ETorvexError("The traded volume could not be fetched.");
            },
            [this, alive, key, id, sel, text](const std::string& error) {
                const auto flag = alive.lock();
                if (flag && *flag)
                    VolumeDone(error, key, id, sel, *text);
            });
    } catch (...) {
        // When the start fails, the completion cannot be relied on to reset the flag, and a flag
        // left set would block every later fetch.
        VolumeRunning = false;
        throw;
    }
}

void TLadderFeed::VolumeDone(const std::string& error, std::int64_t key, std::int64_t id,
                             std::int64_t selectionId, const std::string& text) {
    // Reset ahead of all the returns below, because ScheduleTradedVolume does nothing while it is
    // set.
    VolumeRunning = false;
    if (!error.empty())
        return;  // ignored: the next refresh may fetch again
    // The market may have changed during the fetch; the volume of the old one must not land in the
    // new one.
    if (Model.MarketId != id || Model.MarketKey != key)
        return;
    TContender* c = nullptr;
    for (TContender* x : Model.ContenderList())
        if (x->SelectionId == selectionId)
            c = x;
    if (!c)
        return;
    // The answer replaces the cached volumes; without this, a price missing from the text would
    // keep its old amount.
    c->ClearTraded();
    for (const std::string& line : SplitLines(text)) {
        double price = 0, amount = 0;
        try {
            if (!ParseTradedVolumeLine(line, price, amount))
                continue;
        } catch (const EConvertError&) {
            // A line that cannot be converted is passed over, so the rest of the answer still
            // counts.
            continue;
        }
        if (price > 1 && amount > 0)
            c->SetTraded(price, amount);
    }
    // Stamped even when no line was usable, so the contender is not due again before
    // TradedVolumeMaxAge has passed. A failed fetch returned earlier without a stamp and may be
    // repeated once the gap is over.
    c->TradedUpdated = Clock().Now();
    FillAndShow();
}

}  // namespace torvex
