/*
 * Keeps the bet rows of a dialog and works out stakes that give an even result over the included
 * selections. A refresh first gives each row a base price and a price; RecalcDutching then takes
 * the book from the included prices, checks it against the rule for the side, computes exact
 * stakes and settles them in cents. Those cents are written back into the items, and the totals,
 * outcomes, placed columns and what-if bets are read from there, so they must come after the
 * stakes. Prices and stakes pass through MoneyCents, which lets the loss checks run in whole
 * numbers.
 */
#include "core/exchange/BFParseUtils.h"
#include "core/trading/DutchingUtils.h"

#include "core/exchange/OddsRangeUtils.h"
#include "core/trading/MatLib.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace torvex {

const char* const DutchingExceededText =
    "Book Value exceeded!\nPlease, adjust Odds to make it less than %s or unselect some contender(s).";
// RecalcDutching copies this text straight into the notice and does not pass it through Format, so
// its percent sign stands unescaped. It would have to be doubled if the text ever became a format
// string.
const char* const DutchingTooSmallText =
    "Lay Dutching is not available! Please, adjust Odds to make Book Value\n"
    "greater than 100% or unselect some contender(s).";
const char* const StakeBelowMinimumText = "The stake on %s is below the minimum stake of %s.";
const char* const RoundingLossText =
    "The stakes cannot be rounded to cents without a loss. Please, adjust the stake or unselect some "
    "contender(s).";
const char* const NothingToStakeText = "Please, enter an amount above 0.";
const char* const NoValidPriceText = "Please, adjust Odds: %s has no valid price.";

namespace {

constexpr double Tolerance = 0.001;
// Outcomes are whole 1/10000 units: a price in hundredths times a stake in cents.
constexpr double UnitsPerMoney = 10000.0;

// The pointer leads into the vector's own storage and holds only until an item is added. With
// duplicate keys the first item wins.
TBetItem* FindItem(TBetItems& Items, std::int64_t SelectionId, std::int64_t AsianLineId) {
    for (TBetItem& item : Items)
        if (item.SelectionId == SelectionId && item.AsianLineId == AsianLineId) return &item;
    return nullptr;
}

// "0.#": one decimal at most, halves away from zero.
std::string FormatOneDecimal(double Value) {
    // Works in whole tenths. The small push away from zero lets a half that binary stores slightly
    // low still round outward: 105.25 becomes 1052.5, then 1053, and reads "105.3".
    const long long tenths = std::llround(Value * 10.0 + std::copysign(1e-7, Value));
    const long long whole = std::llabs(tenths) / 10;
    const long long frac = std::llabs(tenths) % 10;
    // The sign comes from the rounded tenths, so -0.04 reads "0" and not "-0".
    std::string text = tenths < 0 ? "-" : "";
    text += std::to_string(whole);
    if (frac != 0) text += "." + std::to_string(frac);
    return text;
}

// Counts characters, not bytes, by skipping UTF-8 continuation bytes, whose top two bits are 10.
// "€5" takes four bytes but counts as 2.
std::size_t Utf8Length(const std::string& Text) {
    std::size_t n = 0;
    for (const char c : Text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Rounds up for either sign; B must be above 0. 7 / 2 gives 4, and -7 / 2 gives -3, because
// integer division already cuts toward zero.
long long CeilDiv(long long A, long long B) {
    return A >= 0 ? (A + B - 1) / B : -((-A) / B);
}

// The result if selection i wins, in 1/10000 units, from the stakes in cents.
long long WinOutcomeUnits(const std::vector<long long>& Hundredths, const std::vector<long long>& Cents,
                          TBidType Side, std::size_t i) {
    // Back 4.00 at 3.00 and 6.00 at 2.00: if the first wins, own is 200 x 400 = 80000 and others
    // 100 x 600 = 60000, which leaves 20000 units, or 2.00. Laying the same bets gives -2.00.
    long long total = 0;
    for (const long long c : Cents) total += c;
    const long long own = (Hundredths[i] - 100) * Cents[i];
    const long long others = 100 * (total - Cents[i]);
    return Side == btBack ? own - others : others - own;
}

// The test is on whole units, so an outcome of exactly 0 does not count as a loss and no tolerance
// is needed.
bool AnyLoss(const std::vector<long long>& Hundredths, const std::vector<long long>& Cents, TBidType Side) {
    for (std::size_t i = 0; i < Cents.size(); ++i)
        if (WinOutcomeUnits(Hundredths, Cents, Side, i) < 0) return true;
    return false;
}

// The least total whose stakes each return at least the profit plus the
// total; outcomes are then never below the profit asked for.
bool RequiredProfitCents(const std::vector<long long>& Hundredths, long long ProfitCents,
                         std::vector<long long>& Cents) {
    long long total = 0;
    // Starts a cent per stake below the rounded stakes, so that the search climbs to the least
    // total from underneath instead of starting beyond it.
    for (const long long c : Cents) total += std::max(0LL, c - 1);
    auto needed = [&](long long t, std::size_t i) { return CeilDiv(100 * (ProfitCents + t), Hundredths[i]); };
    // A larger total raises what each stake must return, so the sum is worked out again until it
    // no longer exceeds the total it was based on. For a profit of 100 at 300 and 300 hundredths,
    // 198 needs 100 + 100 = 200, and 200 needs 200 again, which ends the search. The guard bounds
    // a climb that hardly moves.
    for (int guard = 0; guard < 1000000; ++guard) {
        long long sum = 0;
        for (std::size_t i = 0; i < Hundredths.size(); ++i) sum += needed(total, i);
        if (sum <= total) {
            for (std::size_t i = 0; i < Hundredths.size(); ++i) Cents[i] = needed(total, i);
            return true;
        }
        total = sum;
        if (total > 100000000000LL) return false;  // a book this close to 100% has no cent solution
    }
    return false;
}

// Exactly the total, a cent at a time to the selection whose result is the
// worst, starting from the exact stakes cut down to cents.
void SpreadTotalCents(const std::vector<long long>& Hundredths, const std::vector<double>& Exact, long long TotalCents,
                      TBidType Side, std::vector<long long>& Cents) {
    long long sum = 0;
    for (std::size_t i = 0; i < Exact.size(); ++i) {
        // Cutting down keeps the sum from passing the total, so the loop below only has to add
        // cents. The 1e-7 saves amounts such as 0.29, which times 100 is 28.999999999999996 in
        // binary and would otherwise lose a cent.
        Cents[i] = std::max(0LL, static_cast<long long>(std::floor(Exact[i] * 100.0 + 1e-7)));
        sum += Cents[i];
    }
    // 100.00 over three equal prices starts as 3333 cents each, and the one cent left goes to the
    // first, since a tie keeps the lower index. Cents needs at least one entry here.
    for (long long left = TotalCents - sum; left > 0; --left) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < Cents.size(); ++i) {
            // Back: raise the lowest return; lay: the smallest liability after the cent.
            const long long a = Side == btBack ? Hundredths[i] * Cents[i] : Hundredths[i] * (Cents[i] + 1);
            const long long b = Side == btBack ? Hundredths[best] * Cents[best] : Hundredths[best] * (Cents[best] + 1);
            if (a < b) best = i;
        }
        ++Cents[best];
    }
}

// The prices are divided by, so callers check them with AllBettable first or pass prices that
// BookValue has already accepted.
double BookOf(std::span<const double> Prices) {
    double b = 0;
    for (const double p : Prices) b += 1.0 / p;
    return b;
}

bool AllBettable(std::span<const double> Prices) {
    return std::all_of(Prices.begin(), Prices.end(), IsBettablePrice);
}

}  // namespace

// ---- Bet rows

void RefreshBetItemPrices(TBetItems& Items, std::span<const TBetItemRow> Rows, TBidType Side,
                          TBetItemsDialog Dialog) {
    for (const TBetItemRow& row : Rows) {
        TBetItem* item = FindItem(Items, row.SelectionId, row.AsianLineId);
        const bool created = item == nullptr;
        // Adding an item may move the whole vector, so the pointer is taken again from the back
        // after the insertion.
        if (created) {
            TBetItem fresh;
            fresh.SelectionId = row.SelectionId;
            fresh.AsianLineId = row.AsianLineId;
            fresh.Name = row.Name;
            fresh.Side = Side;
            fresh.Included = Side == btBack;
            Items.push_back(fresh);
            item = &Items.back();
        }
        // Negative prices and NaN both fail the comparison and become 0, which the branches below
        // treat as a missing price.
        const double back = row.BestBack > 0 ? row.BestBack : 0;
        const double lay = row.BestLay > 0 ? row.BestLay : 0;
        bool missing = false;
        if (Side == btBack) {
            item->BasePrice = back;
            if (back >= 1) {
                item->Price = item->Swap ? NextTick(false, back) : back;
            } else {
                missing = true;
                // With no back price, dutching offers one tick below the best lay when that lay
                // lies strictly between 1 and 1000. Otherwise the price falls back to 1000, the
                // top of the range.
                if (Dialog == TBetItemsDialog::Dutching && lay > 1 && lay < 1000)
                    item->Price = PrevTick(false, lay);
                else
                    item->Price = 1000;
            }
        } else {
            item->BasePrice = lay;
            if (lay >= 1) {
                item->Price = item->Swap ? PrevTick(false, lay) : lay;
            } else {
                missing = true;
                // The lay side falls back the other way: 1.01 for a multi-bet, else one tick above
                // the best back. With no usable back it is 1.01 too, except that a back of 1000
                // gives 1000, as there is no higher rung to step to.
                if (Dialog == TBetItemsDialog::MultiBet)
                    item->Price = 1.01;
                else if (back > 1 && back < 1000)
                    item->Price = NextTick(false, back);
                else
                    item->Price = CompareOdds(back, 1000) != 0 ? 1.01 : 1000;
            }
        }
        // Only a new item is excluded for want of a price. An existing one keeps the choice made
        // in the dialog even when its price disappears.
        if (created && missing) item->Included = false;
    }
}

void SetItemSwap(TBetItem& Item, bool Swap) {
    Item.Swap = Swap;
    if (!(Item.BasePrice >= 1)) return;  // no base to step from: keep the refresh's fallback price
    if (!Swap)
        Item.Price = Item.BasePrice;
    else
        Item.Price = Item.Side == btBack ? NextTick(false, Item.BasePrice) : PrevTick(false, Item.BasePrice);
}

TSwapAllState SwapAllState(const TBetItems& Items) {
    const auto swapped = std::count_if(Items.begin(), Items.end(), [](const TBetItem& i) { return i.Swap; });
    // Must be tested before the comparison with the size: in an empty list both counts are 0, and
    // the answer would otherwise be All.
    if (swapped == 0) return TSwapAllState::None;
    return swapped == static_cast<std::ptrdiff_t>(Items.size()) ? TSwapAllState::All : TSwapAllState::Some;
}

void SetAllSwap(TBetItems& Items, bool Swap) {
    for (TBetItem& item : Items) SetItemSwap(item, Swap);
}

void SetAllIncluded(TBetItems& Items, bool Included) {
    for (TBetItem& item : Items) item.Included = Included;
}

bool SelectAllEnabled(const TBetItems& Items) {
    return std::any_of(Items.begin(), Items.end(), [](const TBetItem& i) { return !i.Included; });
}

bool SelectNoneEnabled(const TBetItems& Items) {
    return AnyIncluded(Items);
}

bool AnyIncluded(const TBetItems& Items) {
    return std::any_of(Items.begin(), Items.end(), [](const TBetItem& i) { return i.Included; });
}

// Takes the amount through its written form and back, so that cents agree with the text shown.
// Amounts that are not finite, reach 1e15 in size or cannot be read back count as 0, which callers
// then treat as no stake or no price.
long long MoneyCents(double Amount) {
    if (!std::isfinite(Amount) || std::fabs(Amount) >= 1e15) return 0;
    double written = 0;
    if (!TryStrToFloat(FormatDecimal(Amount), written)) return 0;
    // Reading 0.29 back and multiplying by 100 gives slightly less than 29, so the product is
    // rounded, not cut.
    return std::llround(written * 100.0);
}

long long ItemStakeCents(const TBetItem& Item) {
    if (!Item.Included) return 0;
    return std::max(0LL, MoneyCents(Item.Stake));
}

long long PriceHundredths(double Price) {
    return MoneyCents(Price);
}

bool IsBettablePrice(double Price) {
    // Judged as written: 1.004 goes out as "1", which is no price.
    return std::isfinite(Price) && Price < 1e9 && PriceHundredths(Price) > 100;
}

// Prices of 2.00 and 4.00 give 100 / 200 + 100 / 400 = 0.75, shown as "75%". With nothing included
// the book is computed as 0; that is not the same as "n/a", where one unusable price leaves
// Computed false.
TBookValue BookValue(const TBetItems& Items) {
    TBookValue book;
    double b = 0;
    for (const TBetItem& item : Items) {
        if (!item.Included) continue;
        if (!IsBettablePrice(item.Price)) {
            book.Text = "n/a";
            return book;
        }
        b += 100.0 / static_cast<double>(PriceHundredths(item.Price));
    }
    book.Computed = true;
    book.Value = b;
    book.Text = FormatOneDecimal(b * 100.0) + "%";
    return book;
}

long long TotalStakeCents(const TBetItems& Items) {
    long long total = 0;
    for (const TBetItem& item : Items) total += ItemStakeCents(item);
    return total;
}

std::string TotalStakeText(const TBetItems& Items, const std::string& CurrencySign) {
    return FormatMoneyShort(static_cast<double>(TotalStakeCents(Items)) / 100.0, CurrencySign);
}

// Excluded items stay in the list with a stake of 0, so indexes match Items. In a win market such
// a row shows the result if that outsider wins: minus the total stake for back, plus the total for
// lay. Each row applies its own side to every stake, so the items must share one side.
std::vector<TItemOutcome> ItemOutcomes(const TBetItems& Items, bool PlaceMarket, const std::string& CurrencySign) {
    std::vector<long long> hundredths, cents;
    for (const TBetItem& item : Items) {
        hundredths.push_back(PriceHundredths(item.Price));
        cents.push_back(ItemStakeCents(item));
    }
    std::vector<TItemOutcome> outcomes(Items.size());
    for (std::size_t i = 0; i < Items.size(); ++i) {
        TItemOutcome& o = outcomes[i];
        if (PlaceMarket) {
            if (Items[i].Included)
                o.Place = BetPL(Items[i].Side, static_cast<double>(hundredths[i]) / 100.0,
                                static_cast<double>(cents[i]) / 100.0);
            o.Place.IfWins = CleanMoney(o.Place.IfWins);
            o.Place.IfLoses = CleanMoney(o.Place.IfLoses);
            continue;
        }
        o.IfWins = static_cast<double>(WinOutcomeUnits(hundredths, cents, Items[i].Side, i)) / UnitsPerMoney;
        o.Text = FormatMoneyShort(o.IfWins, CurrencySign);
        o.Colour = o.IfWins > 0 ? TPLColour::Green : o.IfWins < 0 ? TPLColour::Red : TPLColour::WindowText;
    }
    return outcomes;
}

std::vector<TPlacedColumn> PlacedTotals(const TBetItems& Items, int NumberOfWinners, const std::string& CurrencySign) {
    std::vector<TPlacedColumn> columns;
    const int all = static_cast<int>(Items.size());
    int included = 0;
    for (const TBetItem& item : Items) included += item.Included ? 1 : 0;
    for (int k = 0; k <= NumberOfWinners; ++k) {
        TPlacedColumn col;
        col.Caption = std::to_string(k) + (k == 1 ? " selection placed" : " selections placed");
        // The excluded items must be able to fill the places the included ones leave. With 3
        // winners and 4 of 5 items included, 3 + 4 - 5 = 2, so columns 0 and 1 show "-", because
        // the single excluded item can take only one place.
        if (included == 0 || included < k || k < NumberOfWinners + included - all) {
            col.Text = "-";
        } else {
            long long units = 0;
            int placed = 0;
            for (const TBetItem& item : Items) {
                if (!item.Included) continue;
                const long long p = PriceHundredths(item.Price);
                const long long c = ItemStakeCents(item);
                // Between placed and not placed an item differs by price x stake. Dutching makes
                // that product nearly equal for all included items, so taking the first k stands
                // for any k of them.
                const long long win = item.Side == btBack ? (p - 100) * c : -(p - 100) * c;
                const long long lose = item.Side == btBack ? -100 * c : 100 * c;
                units += placed < k ? win : lose;
                ++placed;
            }
            col.Text = FormatMoneyShort(static_cast<double>(units) / UnitsPerMoney, CurrencySign);
        }
        // The length test has to come first: a lone "-" is one character and would otherwise be
        // found as a minus sign and painted red.
        col.Colour = Utf8Length(col.Text) < 2                  ? TPLColour::WindowText
                     : col.Text.find('-') != std::string::npos ? TPLColour::Red
                                                               : TPLColour::Green;
        columns.push_back(col);
    }
    return columns;
}

std::vector<TWhatIfBet> ItemWhatIfBets(const TBetItems& Items) {
    std::vector<TWhatIfBet> bets;
    for (const TBetItem& item : Items)
        if (item.Included)
            bets.push_back({item.SelectionId, item.Side, static_cast<double>(PriceHundredths(item.Price)) / 100.0,
                            static_cast<double>(ItemStakeCents(item)) / 100.0});
    return bets;
}

// Uses the same cents and hundredths as the totals and outcomes, so the order carries the amounts
// those were worked from.
std::string BetItemsOrderText(const TBetItems& Items, const TOrderWords& Words) {
    std::string text;
    for (const TBetItem& item : Items) {
        const long long cents = ItemStakeCents(item);
        if (cents <= 0) continue;
        TOrderLine line;
        line.SelectionId = item.SelectionId;
        line.Price = static_cast<double>(PriceHundredths(item.Price)) / 100.0;
        line.Stake = static_cast<double>(cents) / 100.0;
        line.Side = item.Side;
        // Field 4 carries the Asian line until submission puts the reset count there.
        line.ExpectedSelectionResetCount = static_cast<int>(item.AsianLineId);
        line.Persistence = Words.Persistence;
        line.WithdrawalBehaviour = item.Side == btBack ? Words.WithdrawalBack : Words.WithdrawalLay;
        line.CancelIfSelectionReset = Words.InPlay;
        if (!text.empty()) text += "\r\n";
        text += WriteOrderLine(line);
    }
    return text;
}

// ---- Dutching

std::string ExceededNotice(bool PlaceMarket, int NumberOfWinners) {
    // Three winners in a place market give "300%", which matches the rule in RecalcDutching that
    // the book must stay below the number of winners.
    const std::string limit = (PlaceMarket ? std::to_string(NumberOfWinners * 100) : std::string("100")) + "%";
    return Format(DutchingExceededText, limit.c_str());
}

bool RequiredProfitChosen(TDutchingType Stored, TBidType Side, bool PlaceMarket) {
    return Stored == dtRequiredProfit && Side == btBack && !PlaceMarket;
}

// RequiredProfit should be the answer from RequiredProfitChosen and not the raw stored setting.
// Passing true for a place market would disable both edits.
TDutchingTypeControls DutchingTypeControls(bool RequiredProfit, TBidType Side, bool PlaceMarket) {
    TDutchingTypeControls c;
    c.RequiredProfitEnabled = Side == btBack && !PlaceMarket;
    c.RequiredProfitEditEnabled = RequiredProfit && !PlaceMarket;
    c.StakeAvailableEditEnabled = !RequiredProfit;
    return c;
}

std::vector<double> RequiredProfitStakes(std::span<const double> Prices, double Profit) {
    std::vector<double> stakes(Prices.size(), 0.0);
    if (!AllBettable(Prices)) return stakes;
    const double b = BookOf(Prices);
    // At a book of 1 or more no positive total can return the profit, and the division below would
    // give an infinite or negative one, so the stakes stay 0.
    if (!(b < 1)) return stakes;
    // Prices 4 and 4 with a profit of 10 have a book of 0.5, so the total is 10 x 0.5 / 0.5 = 10
    // and each stake (10 + 10) / 4 = 5. The winner returns 20, which is 10 above the total.
    const double total = Profit * b / (1 - b);
    for (std::size_t k = 0; k < Prices.size(); ++k) stakes[k] = (Profit + total) / Prices[k];
    return stakes;
}

std::vector<double> StakeAvailableStakes(std::span<const double> Prices, double Total) {
    // 1 / ok over the book rather than products of prices, which overflow
    // with many long prices.
    std::vector<double> stakes(Prices.size(), 0.0);
    if (Prices.empty() || !AllBettable(Prices)) return stakes;
    const double b = BookOf(Prices);
    // A total of 30 at prices 2 and 4 has a book of 0.75 and splits into 20 and 10, and both
    // return 40.
    for (std::size_t k = 0; k < Prices.size(); ++k) stakes[k] = Total / Prices[k] / b;
    return stakes;
}

std::vector<double> RequiredProfitStakesByCramer(std::span<const double> Prices, double Profit) {
    const int n = static_cast<int>(Prices.size());
    std::vector<double> stakes(Prices.size(), 0.0);
    if (n == 0) return stakes;
    TRealMatrix a(n, n);
    // Row r says that selection r wins: its own stake earns price - 1 and every other stake is
    // lost, which together must equal the profit. Above a book of 1 this can give negative stakes
    // where the closed form gives 0, so the two compare only below it.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) a.SetElement(r, c, r == c ? Prices[static_cast<std::size_t>(r)] - 1.0L : -1.0L);
    const long double det = Determinant(a);
    if (det == 0) return stakes;
    for (int k = 0; k < n; ++k) {
        TRealMatrix m = a;
        for (int r = 0; r < n; ++r) m.SetElement(r, k, Profit);
        stakes[static_cast<std::size_t>(k)] = static_cast<double>(Determinant(m) / det);
    }
    return stakes;
}

TDutchingResult RecalcDutching(TBetItems& Items, const TDutchingInput& Input, const TDutchingMarket& Market) {
    TDutchingResult r;
    const bool back = Input.Side == btBack;
    const bool anyIncluded = AnyIncluded(Items);
    r.Book = BookValue(Items);
    if (!r.Book.Computed) {
        // Valid stays false, so no stakes are computed, while the notice on screen is left as it
        // was until the prices can be judged again.
        r.Notice = TNotice::Unchanged;
    } else {
        const double b = r.Book.Value;
        if (back) {
            r.Valid = Market.PlaceMarket ? b < Market.NumberOfWinners : b < 1;
        } else {
            const auto included =
                std::count_if(Items.begin(), Items.end(), [](const TBetItem& i) { return i.Included; });
            const auto all = static_cast<std::ptrdiff_t>(Items.size());
            // While some selection is excluded, an outsider can win and every lay is kept, so any
            // book is accepted. With all of them laid, one must win, and the result amount x (1 -
            // 1 / b) is above 0 only for a book above 1.
            r.Valid = (included > 0 && included < all) || (included > 0 && included == all && b > 1);
        }
        // An empty lay selection is not valid either, but it raises no notice, since there is
        // nothing to adjust yet.
        const bool fails = !r.Valid && (back || anyIncluded);
        r.BookRed = fails;
        r.Notice = fails ? TNotice::Shown : TNotice::Hidden;
        if (fails)
            r.NoticeText = back ? ExceededNotice(Market.PlaceMarket, Market.NumberOfWinners) : DutchingTooSmallText;
    }

    if (anyIncluded && r.Valid) {
        std::vector<std::size_t> index;
        std::vector<double> prices;
        std::vector<long long> hundredths;
        for (std::size_t i = 0; i < Items.size(); ++i)
            if (Items[i].Included) {
                index.push_back(i);
                // The exact stakes are worked from the price as written, the same figure the loss
                // check uses; two versions of a price could make them disagree.
                hundredths.push_back(PriceHundredths(Items[i].Price));
                prices.push_back(static_cast<double>(hundredths.back()) / 100.0);
            }
        const bool requiredProfit = Input.RequiredProfit && back && !Market.PlaceMarket;
        const long long amountCents = MoneyCents(requiredProfit ? Input.RequiredProfitValue : Input.StakeAvailable);
        std::vector<long long> cents(index.size(), 0);
        // The cents are still all 0 here and are written to the included items below, so a refused
        // amount clears their earlier stakes.
        if (amountCents <= 0) {
            r.Refusal = NothingToStakeText;
        } else {
            const double amount = static_cast<double>(amountCents) / 100.0;
            const std::vector<double> exact =
                requiredProfit ? RequiredProfitStakes(prices, amount) : StakeAvailableStakes(prices, amount);
            for (std::size_t j = 0; j < exact.size(); ++j) cents[j] = std::max(0LL, MoneyCents(exact[j]));
            // What each included winner returns with the exact stakes; when
            // that is a profit, cents must not turn any of them into a loss.
            const double b = BookOf(prices);
            // For 100 backed at a book of 0.8 this is 100 x (1.25 - 1) = 25, and for 100 laid at
            // 1.25 it is 100 x (1 - 0.8) = 20. A lay below a book of 1 loses on any included
            // winner by its nature, so no cent placing is tried for it.
            const double exactOutcome = requiredProfit ? amount : back ? amount * (1 / b - 1) : amount * (1 - 1 / b);
            if (!Market.PlaceMarket && exactOutcome > 0 && AnyLoss(hundredths, cents, Input.Side)) {
                bool placed = true;
                if (requiredProfit)
                    placed = RequiredProfitCents(hundredths, amountCents, cents);
                else
                    SpreadTotalCents(hundredths, exact, amountCents, Input.Side, cents);
                // Checked again because spreading keeps the total fixed and may still leave a
                // winner at a loss.
                if (!placed || AnyLoss(hundredths, cents, Input.Side)) r.Refusal = RoundingLossText;
            }
        }
        // Written back even when refused, so the stakes shown and the totals below belong to the
        // refusal. Excluded items keep their own stake.
        for (std::size_t j = 0; j < index.size(); ++j) Items[index[j]].Stake = static_cast<double>(cents[j]) / 100.0;
        if (r.Refusal.empty())
            for (std::size_t j = 0; j < index.size(); ++j) {
                const double stake = static_cast<double>(cents[j]) / 100.0;
                // Within 0.001 of the minimum counts as the minimum; the 1e-9 keeps
                // a stake exactly on that edge from falling off it in binary.
                if (cents[j] <= 0 || stake < Market.MinStake - Tolerance - 1e-9) {
                    r.Refusal = Format(StakeBelowMinimumText, Items[index[j]].Name.c_str(),
                                       FormatMoneyShort(Market.MinStake, Market.CurrencySign).c_str());
                    break;
                }
            }
        // Set on a refusal too, which is why SubmitEnabled has to look at Refusal as well.
        r.StakesComputed = true;
    }

    r.TotalStakeCents = TotalStakeCents(Items);
    r.TotalStakeText = TotalStakeText(Items, Market.CurrencySign);
    r.Outcomes = ItemOutcomes(Items, Market.PlaceMarket, Market.CurrencySign);
    r.ShowPlacedTotals = Market.PlaceMarket && r.Valid;
    if (r.ShowPlacedTotals) r.PlacedTotals = PlacedTotals(Items, Market.NumberOfWinners, Market.CurrencySign);
    if (anyIncluded && r.Valid) r.WhatIf = ItemWhatIfBets(Items);
    r.SubmitEnabled = anyIncluded && r.Valid && r.StakesComputed && r.Refusal.empty();
    return r;
}

}  // namespace torvex
