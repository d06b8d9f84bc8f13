/*
 * Answers questions about one ladder from its filled rows: which row holds a price, what a cell
 * paints, what a click or a drag means. Every function works on the rows it is handed and keeps no
 * state between calls. The price search needs the rungs in descending order, which is the order
 * LadderRungPrices delivers. Own-stake cells, clicks and drags turn a column into a side through
 * LadderColumnSide, so what is painted and what a gesture acts on agree on a reversed ladder.
 */
#include "core/desk/LadderRows.h"

#include "core/charts/MyChartMath.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/OddsRangeUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace torvex {

// Climbs from 1.01 one tick at a time and returns the list turned round, because the ticks are
// found going up while row 0 has to be the top.
std::vector<double> LadderRungPrices() {
    std::vector<double> up;
    double p = 1.01;
    while (CompareOdds(p, 1000) <= 0) {
        up.push_back(p);
        const double next = NextTick(false, p);
        // Without this test a tick function that stays put at the top price would keep the loop
        // running for ever.
        if (CompareOdds(next, p) <= 0)
            break;  // the top of the ladder
        p = next;
    }
    return {up.rbegin(), up.rend()};
}

namespace {

// Null for a row outside the rungs, so callers can pass a row straight from a widget, -1 included.
const TLadderRung* RungAt(const TLadderRows& rows, int row) {
    if (row < 0 || row >= static_cast<int>(rows.Rungs.size()))
        return nullptr;
    return &rows.Rungs[static_cast<std::size_t>(row)];
}

}  // namespace

int LadderRowOfPrice(const TLadderRows& rows, double price) {
    // Descending prices: the first rung not above the price.
    const auto it = std::lower_bound(rows.Rungs.begin(), rows.Rungs.end(), price,
                                     [](const TLadderRung& r, double p) {
                                         return CompareOdds(r.Price, p) > 0;
                                     });
    // The search also lands on a rung when the price lies between two. For 1.015 it stops at 1.01,
    // and this second comparison turns that into -1.
    if (it == rows.Rungs.end() || CompareOdds(it->Price, price) != 0)
        return -1;
    return static_cast<int>(it - rows.Rungs.begin());
}

// Rows count downwards while prices fall, so with the best back at row 10 and the best lay at row
// 7 the answer is row 8.
int LadderBestPricesRow(const TLadderRows& rows) {
    int bestBack = -1, bestLay = -1;
    for (int i = 0; i < static_cast<int>(rows.Rungs.size()); ++i) {
        const TLadderRung& r = rows.Rungs[static_cast<std::size_t>(i)];
        if (bestBack < 0 && r.Back > 0 && r.Price > 1)
            bestBack = i;  // the highest back price is the first from the top
        if (r.Lay > 0 && r.Price > 1)
            bestLay = i;  // the lowest lay price is the last
    }
    if (bestBack >= 0 && bestLay >= 0)
        return (bestBack + bestLay) / 2;
    return bestBack >= 0 ? bestBack : bestLay;
}

bool LadderColumnSide(int column, bool reversed, TBidType& side) {
    if (column != 0 && column != 1 && column != 3 && column != 4)
        return false;
    // The inequality works as an exclusive or: column 0 is back normally and lay when reversed,
    // column 4 the other way round. On a false return `side` keeps what the caller put in it.
    const bool back = (column <= 1) != reversed;
    side = back ? btBack : btLay;
    return true;
}

TLadderCell LadderCell(const TLadderRows& rows, int row, int column) {
    TLadderCell cell;
    const TLadderRung* r = RungAt(rows, row);
    if (!r)
        return cell;
    switch (column) {
        case 0:
        case 4: {
            // The result can be ignored because columns 0 and 4 are both accepted, so `side` is
            // set in either case.
            TBidType side = btBack;
            LadderColumnSide(column, rows.Reversed, side);
            const double stake = side == btBack ? r->OwnBack : r->OwnLay;
            if (stake > 0) {
                cell.OwnStake = true;
                cell.Text = FormatDecimal(stake);
            }
            break;
        }
        case 1:
        case 3: {
            const bool backAmounts = column == 1;
            const double amount = backAmounts ? r->Back : r->Lay;
            // The amount is tested too, so a rung marked best but holding no money gets the
            // ordinary colour.
            const bool best = amount > 0 && (backAmounts ? r->BestBack : r->BestLay);
            // A reversed ladder paints each amount column in the other side's colours.
            const bool backColours = backAmounts != rows.Reversed;
            cell.Fill = backColours ? (best ? TLadderFill::BestBack : TLadderFill::Back)
                                    : (best ? TLadderFill::BestLay : TLadderFill::Lay);
            if (amount > 0)
                cell.Text = FormatDecimal(amount);
            break;
        }
        case 2:
            cell.Fill = TLadderFill::Price;
            cell.Bold = true;
            cell.Text = FormatDecimal(r->Price);
            break;
        case 5:
            if (rows.ShowTraded && r->Traded > 0) {
                cell.Volume = r->Traded;
                cell.Text = VolumeText(r->Traded);
            }
            break;
        default:
            break;
    }
    return cell;
}

std::string VolumeText(double volume) {
    if (volume >= 1000000)
        return FormatFloat("0.#", volume / 1000000) + "M";
    if (volume >= 1000)
        return FormatFloat("0.#", volume / 1000) + "K";
    return std::to_string(static_cast<long long>(std::trunc(volume)));
}

// With 60 pixels, a volume of 50, a maximum of 200 and a total of 1000, the bar is 15 pixels wide
// when relative and 3 against the total. A volume above its base is held to the full width.
int VolumeBarWidth(double volume, double maximum, double total, bool relative, int width) {
    if (volume <= 0 || total <= 0 || width <= 0)
        return 0;
    const double base = relative ? maximum : total;
    if (base <= 0)
        return 0;
    return std::min(static_cast<int>(std::trunc(width * volume / base)), width);
}

TColor VolumeBarColour(TColor colour, double volume, double maximum) {
    // Volume 50 of maximum 200 gives 25, so each channel moves 75 percent of its way to 255 and a
    // channel of 0 becomes 191. The largest volume keeps the pure colour, and without a maximum
    // the result is white.
    const int p = maximum > 0 ? static_cast<int>(std::trunc(volume * 100 / maximum)) : 0;
    const int lighten = std::clamp(100 - p, 0, 100);
    TColor out = 0;
    for (int shift : {0, 8, 16}) {
        const int c = static_cast<int>((colour >> shift) & 0xFF);
        // MulDiv rounds to the nearest.
        const int lifted = c + static_cast<int>(std::lround((255.0 - c) * lighten / 100));
        out |= static_cast<TColor>(std::min(lifted, 255)) << shift;
    }
    return out;
}

TInfoPanelTexts InfoPanelTexts(const TInfoFigures& f, const TInfoPanelStyle& style) {
    TInfoPanelTexts t;
    double back = 0, lay = 0;
    // The back figures are stored worst first, so they are turned round here to let both arrays
    // start at the best price.
    const double backs[3] = {f.BackAmt3, f.BackAmt2, f.BackAmt1};  // best first
    const double lays[3] = {f.LayAmt1, f.LayAmt2, f.LayAmt3};
    WoMSums(backs, lays, style.WoMType, back, lay);
    bool hasValue = true;
    double w = 0;
    // The larger side is measured against the smaller, which makes the scale symmetric: back 300
    // to lay 100 gives +200, back 100 to lay 300 gives -200. Two equal sides, even both empty,
    // leave 0.
    if (back > lay && lay > 0)
        w = back * 100 / lay - 100;
    else if (lay > back && back > 0)
        w = -(lay * 100 / back - 100);
    else if (back != lay)
        hasValue = false;  // one side has money and the other none
    if (hasValue) {
        const long long rounded = std::llround(w);
        t.WoM = (w >= 0 ? "+" : "") + std::to_string(rounded) + "%";
        if (style.HighlightIfExceeds && std::fabs(w) < style.HighlightThreshold)
            t.WoMFill = TWoMFill::White;
        else
            t.WoMFill = w > 0 ? TWoMFill::Lengthens : w < 0 ? TWoMFill::Shortens : TWoMFill::White;
    }
    // Zero means no price has been matched yet. Both texts then stay empty and the division is
    // avoided; a price of 2.5 gives 40.00%.
    if (f.LastPriceMatched > 0) {
        t.Probability = FormatFloat("0.00", 100 / f.LastPriceMatched) + "%";
        t.LastPrice = FormatFloat("0.00", f.LastPriceMatched);
    }
    t.TotalMatched = FormatFloat("0,", f.TotalMatchedVolume);
    return t;
}

TLadderClick LadderClickOf(const TLadderRows& rows, int column, int row) {
    TLadderClick click;
    click.Column = column;
    click.Reversed = rows.Reversed;
    click.Stake = rows.Stake;
    const TLadderRung* r = RungAt(rows, row);
    // Column, stake and direction are already filled in, so a click outside the rungs still
    // carries them, only without price and selection.
    if (!rows.Visible || !r || column < 0 || column >= LadderColumns)
        return click;
    click.Price = r->Price;
    click.HasSelection = true;
    click.SelectionId = rows.SelectionId;
    click.AsianLineId = rows.AsianLineId;
    TBidType side = btBack;
    if ((column == 0 || column == 4) && LadderColumnSide(column, rows.Reversed, side))
        click.OwnAmountShown = (side == btBack ? r->OwnBack : r->OwnLay) > 0;
    return click;
}

bool LadderDragStarts(const TLadderRows& rows, int column, int row) {
    return rows.Visible && (column == 0 || column == 4) && LadderCell(rows, row, column).OwnStake;
}

bool LadderDropMove(const TLadderRows& rows, int startColumn, int startRow, int dropColumn,
                    int dropRow, TLadderMove& move) {
    const TLadderRung* from = RungAt(rows, startRow);
    const TLadderRung* to = RungAt(rows, dropRow);
    // The drag test comes first because it proves that `from` is not null before its price is
    // read. `move` is not touched when the drop is refused.
    if (!LadderDragStarts(rows, startColumn, startRow) || !to || dropColumn != startColumn ||
        CompareOdds(from->Price, to->Price) == 0)
        return false;
    LadderColumnSide(startColumn, rows.Reversed, move.Side);
    move.SelectionId = rows.SelectionId;
    move.AsianLineId = rows.AsianLineId;
    move.OldPrice = from->Price;
    move.NewPrice = to->Price;
    return true;
}

}  // namespace torvex
