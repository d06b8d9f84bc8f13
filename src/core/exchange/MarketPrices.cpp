#include "core/exchange/MarketPrices.h"

#include "core/exchange/SoapCodec.h"
#include "core/platform/Text.h"

#include <climits>
#include <cmath>
#include <string_view>

namespace torvex {

namespace {

int AttrInt(pugi::xml_node n, const char* name) {
    const std::int64_t v = AttrInt64(n, name, 0);
    return v < INT32_MIN || v > INT32_MAX ? 0 : static_cast<int>(v);
}

// A name compared without a call: stops at the first difference, so never
// past the end of a shorter name.
template <std::size_t N>
bool Named(const char* name, const char (&literal)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (name[i] != literal[i])
            return false;
    return true;
}

std::string_view LocalPart(const char* qualified) {
    const std::string_view n(qualified);
    const std::size_t colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// A ladder price as the full price line carries it: the exchange's text,
// trimmed and made safe for the record, read leniently.
double LadderPrice(const char* text) {
    // The usual text, digits with up to two decimals: one correctly rounded
    // division gives what the lenient reader would.
    long long hundredths = 0;
    const char* q = text;
    while (q - text < 13 && *q >= '0' && *q <= '9')
        hundredths = hundredths * 10 + (*q++ - '0');
    if (q != text && (*q == '.' || *q == 0)) {
        int decimals = 0;
        if (*q == '.')
            for (++q; decimals < 2 && *q >= '0' && *q <= '9'; ++q, ++decimals)
                hundredths = hundredths * 10 + (*q - '0');
        if (*q == 0) {
            for (; decimals < 2; ++decimals)
                hundredths *= 10;
            return static_cast<double>(hundredths) / 100;
        }
    }
    std::string t = Trim(text);
    for (char& c : t) {
        if (c == ';')
            c = ',';
        else if (c == '\r' || c == '\n' || c == '~')
            c = ' ';
    }
    return StrToFloatLenient(t);
}

// Whole units of an amount as the full price line carries it ("0.##"),
// from the exchange's text: for the usual digits with up to two decimals the
// digits before the point (the double of the text never reaches the next
// unit, nor falls below this one); else the long way.
double WholeUnits(pugi::xml_node p, const char* text) {
    long long units = 0;
    const char* q = text;
    while (q - text < 13 && *q >= '0' && *q <= '9')
        units = units * 10 + (*q++ - '0');
    if (q != text) {
        const char* point = q;
        if (*q == '.')
            for (++q; q - point <= 2 && *q >= '0' && *q <= '9'; ++q) {
            }
        if (*q == 0)
            return static_cast<double>(units);
    }
    return std::trunc(DecimalFieldValue(AttrDouble(p, "Stake")));
}

// The selection's lists as the display fills them: each level in turn on
// cleared lists (a repeated price key replaces the earlier amount). Levels
// come mostly in rising order, where the end is the place.
void AddLevel(TPriceItems& list, double price, double amount) {
    if (amount >= 0 && price > 1) {
        const int key = PriceKey(price);
        if (list.empty() || list.back().Key < key) {
            list.push_back(TPriceItem{key, price, amount});
            return;
        }
    }
    SetPriceItem(list, price, amount);
}

TPriceRow RowOf(std::int64_t id, std::int64_t line, double last, double total, double deduction,
                double handicap, int reset) {
    TPriceRow row;
    row.SelectionId = id;
    row.AsianLineId = line;
    row.LastMatchedPrice = last;
    row.TotalMatched = total;
    row.DeductionFactor = deduction;
    row.Handicap = handicap;
    row.ResetCount = reset;
    return row;
}

}  // namespace

bool ReadMarketPrices(pugi::xml_node result, bool full, const std::string& currency,
                      TMarketPrices& out) {
    out = TMarketPrices();
    auto market = Child(result, "MarketPrices");
    if (!market)
        return false;
    std::string removed;
    std::vector<std::pair<double, double>> backs;  // reused from selection to selection
    for (auto s : Children(market, "Selections")) {
        const int status = AttrInt(s, "Status");
        if (status == 4) {
            AddRemovedSelection(removed, AttrText(s, "Name"), AttrDouble(s, "DeductionFactor"));
            continue;
        }
        if (status != 2)
            continue;
        const std::int64_t id = AttrInt64(s, "Id");
        TPriceRow row = RowOf(
            id, 0, DecimalFieldValue(AttrDouble(s, "LastMatchedPrice")),
            DecimalFieldValue(AttrDouble(s, "MatchedSelectionForStake") +
                              AttrDouble(s, "MatchedSelectionAgainstStake")),
            DecimalFieldValue(AttrDouble(s, "DeductionFactor")), 0, AttrInt(s, "ResetCount"));
        if (full) {
            // Backs from the worst to the best (the answer lists the best
            // first), then lays as listed; only whole units of money count.
            backs.clear();
            for (auto p = s.first_child(); p; p = p.next_sibling()) {
                if (p.type() != pugi::node_element)
                    continue;
                const std::string_view name = LocalPart(p.name());
                const bool back = name == "ForSidePrices";
                if (!back && name != "AgainstSidePrices")
                    continue;
                // One walk over the attributes; the first of a name counts.
                const char* priceText = nullptr;
                const char* stakeText = nullptr;
                for (auto a = p.first_attribute(); a && !(priceText && stakeText); a = a.next_attribute()) {
                    const char* n = a.name();
                    if (!priceText && Named(n, "Price"))
                        priceText = a.value();
                    else if (!stakeText && Named(n, "Stake"))
                        stakeText = a.value();
                }
                const double price = LadderPrice(priceText ? priceText : "");
                const double amount = WholeUnits(p, stakeText ? stakeText : "");
                if (back)
                    backs.emplace_back(price, amount);
                else if (price > 0 && amount > 0)
                    AddLevel(row.Lay, price, amount);
            }
            for (auto it = backs.rbegin(); it != backs.rend(); ++it)
                if (it->first > 0 && it->second > 0)
                    AddLevel(row.Back, it->first, it->second);
        } else {
            const auto back = Children(s, "ForSidePrices");
            const auto lay = Children(s, "AgainstSidePrices");
            for (std::size_t i = 0; i < 3 && i < back.size(); ++i) {
                const double price = DecimalFieldValue(AttrDouble(back[i], "Price"));
                if (price > 0)
                    AddLevel(row.Back, price, std::trunc(DecimalFieldValue(AttrDouble(back[i], "Stake"))));
            }
            for (std::size_t i = 0; i < 3 && i < lay.size(); ++i) {
                const double price = DecimalFieldValue(AttrDouble(lay[i], "Price"));
                if (price > 0)
                    AddLevel(row.Lay, price, std::trunc(DecimalFieldValue(AttrDouble(lay[i], "Stake"))));
            }
        }
        out.Rows.push_back(std::move(row));
        TSelectionLine sel;
        sel.SelectionId = id;
        sel.Name = Trim(FieldText(AttrText(s, "Name")));
        out.Selections.push_back(std::move(sel));
    }
    TMarketRecord rec;
    rec.MarketId = AttrInt64(market, "Id");
    rec.Status = MarketStatusText(AttrInt(market, "Status"));
    rec.NumberOfWinners = AttrInt(market, "NumberOfWinningSelections");
    rec.RemovedSelections = removed;
    rec.Currency = currency;
    rec.InRunningDelay =
        AttrBool(market, "IsCurrentlyInRunning") ? AttrInt(market, "InRunningDelaySeconds") : 0;
    rec.WithdrawalSequenceNumber = AttrInt(market, "WithdrawalSequenceNumber");
    rec.TotalMatched = DecimalFieldValue(AttrDouble(market, "TotalMatchedAmount"));
    out.HasMarket = true;
    out.Market = std::move(rec);
    return true;
}

TMarketPrices MarketPricesFromTexts(const std::string& selections, const std::string& market,
                                    const std::string& prices, bool full) {
    TMarketPrices out;
    out.HasMarket = !market.empty();
    try {
        TMarketRecord rec;
        if (ParseMarketRecord(Trim(market), rec))
            out.Market = std::move(rec);
    } catch (const EConvertError&) {
    }
    ForEachLine(selections, [&](std::string_view line) {
        TSelectionLine s;
        try {
            if (ParseSelectionLine(line, s))
                out.Selections.push_back(std::move(s));
        } catch (const EConvertError&) {
        }
    });
    ForEachLine(prices, [&](std::string_view text) {
        try {
            if (full) {
                TFullPriceLine f;
                if (!ParseFullPriceLine(text, f))
                    return;
                TPriceRow row = RowOf(f.SelectionId, f.AsianLineId, f.LastMatchedPrice,
                                      f.TotalMatched, f.DeductionFactor, f.Value6, f.ResetCount);
                for (const TLadderLevel& lv : ParsePriceLadder(f.Ladder)) {
                    if (lv.Price <= 0)
                        continue;
                    if (std::trunc(lv.BackAmount) > 0)
                        AddLevel(row.Back, lv.Price, std::trunc(lv.BackAmount));
                    if (std::trunc(lv.LayAmount) > 0)
                        AddLevel(row.Lay, lv.Price, std::trunc(lv.LayAmount));
                }
                out.Rows.push_back(std::move(row));
            } else {
                TPriceLine p;
                if (!ParsePriceLine(text, p))
                    return;
                TPriceRow row = RowOf(p.SelectionId, p.AsianLineId, p.LastMatchedPrice,
                                      p.TotalMatched, p.DeductionFactor, p.Value18, p.ResetCount);
                for (const TPriceLevel& lv : p.Back)
                    if (lv.Price > 0)
                        AddLevel(row.Back, lv.Price, std::trunc(lv.Stake));
                for (const TPriceLevel& lv : p.Lay)
                    if (lv.Price > 0)
                        AddLevel(row.Lay, lv.Price, std::trunc(lv.Stake));
                out.Rows.push_back(std::move(row));
            }
        } catch (const EConvertError&) {
        }
    });
    return out;
}

}  // namespace torvex
