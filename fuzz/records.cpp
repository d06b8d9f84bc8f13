// Every record reader, the splitters, the value readers and the odds ladder
// on arbitrary text: they see every byte the exchange sends.
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/OddsRangeUtils.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

using namespace torvex;

namespace {

// Runs one reader call and swallows ETorvexError alone. Any other exception leaves the fuzz entry
// point and ends the run as a crash, and a failed Check is a trap, not an exception, so it cannot
// be swallowed here either.
template <class F>
void Guard(F&& fn) {
    try {
        fn();
    } catch (const ETorvexError&) {
        // Conversion errors and unknown words are the readers' normal answers.
    }
}

// A trap works in builds with NDEBUG too, where assert would vanish.
void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// A written value reads back to within half a cent.
void CheckDecimal(double v) {
    // Formatting comes before the range test, so the writer also meets NaN, infinities and huge
    // values; for those only the reading back is skipped.
    const std::string s = FormatDecimal(v);
    if (!std::isfinite(v) || std::fabs(v) > 1e12)
        return;
    double back = 0;
    Check(TryStrToFloat(s, back));
    // The fixed part is the half cent, the relative part leaves room for the rounding of large
    // doubles: 2.347 read back as 2.35 is 0.003 off and passes, while at 1e9 the limit is 1.005.
    Check(std::fabs(back - v) <= 0.005 + 1e-9 * std::fabs(v));
}

// One reader per input, chosen by its first byte: exceptions are costly
// under the sanitizers, and one reader per run keeps the fuzzer fast.
void Record(int which, const std::string& line) {
    switch (which) {
    case 0:
        Guard([&] {
            TOrderLine r;
            if (ParseOrderLine(line, r)) {
                CheckDecimal(r.Price);
                // A fresh record takes the second reading, so a field the reader failed to set
                // cannot pass by still holding the first reading's value.
                TOrderLine again;
                Check(ParseOrderLine(WriteOrderLine(r), again));
                Check(again.SelectionId == r.SelectionId && again.Side == r.Side &&
                      again.Persistence == r.Persistence &&
                      again.WithdrawalBehaviour == r.WithdrawalBehaviour);
            }
        });
        break;
    case 1:
        // The line is written in full before the call starts, so reading back into r itself is
        // sound. Only acceptance is checked here, not that the fields stayed the same.
        Guard([&] {
            TAmendLine r;
            if (ParseAmendLine(line, r))
                Check(ParseAmendLine(WriteAmendLine(r), r));
        });
        break;
    case 2:
        Guard([&] {
            TPlacedBetLine r;
            if (ParsePlacedBetLine(line, r)) {
                TPlacedBetLine again;
                Check(ParsePlacedBetLine(WritePlacedBetLine(r), again));
                Check(again.BetId == r.BetId && again.Side == r.Side &&
                      again.AsianLineId == r.AsianLineId);
            }
        });
        break;
    case 3:
        Guard([&] {
            TCancelResultLine r;
            if (ParseCancelResultLine(line, r)) {
                TCancelResultLine again;
                Check(ParseCancelResultLine(WriteCancelResultLine(r), again));
                Check(again.BetId == r.BetId && again.Cancelled == r.Cancelled);
            }
        });
        break;
    case 4:
        Guard([&] {
            TCancelAnswerLine r;
            if (ParseCancelAnswerLine(line, r))
                Check(ParseCancelAnswerLine(WriteCancelAnswerLine(r), r));
        });
        break;
    case 5:
        // An accepted record only has to be writable; the written line is not read again.
        Guard([&] {
            TBetRecord r;
            if (ParseBetRecord(line, r))
                WriteBetRecord(r);
        });
        break;
    case 6:
        Guard([&] {
            TProfitLossLine r;
            if (ParseProfitLossLine(line, r)) {
                TProfitLossLine again;
                Check(ParseProfitLossLine(WriteProfitLossLine(r), again));
                Check(again.SelectionId == r.SelectionId);
            }
        });
        break;
    case 7:
        Guard([&] {
            TPriceLine r;
            if (ParsePriceLine(line, r)) {
                TPriceLine again;
                Check(ParsePriceLine(WritePriceLine(r), again));
                Check(again.SelectionId == r.SelectionId && again.ResetCount == r.ResetCount);
            }
        });
        break;
    case 8:
        Guard([&] {
            TFullPriceLine r;
            if (ParseFullPriceLine(line, r)) {
                // The groups are thrown away: the call is there to run the ladder reader on
                // whatever text the line carried. If it throws ETorvexError, Guard ends the case
                // and the round trip below is not tried.
                ParsePriceLadder(r.Ladder);
                TFullPriceLine again;
                Check(ParseFullPriceLine(WriteFullPriceLine(r), again));
            }
        });
        break;
    case 9:
        Guard([&] {
            TSelectionLine r;
            if (ParseSelectionLine(line, r)) {
                TSelectionLine again;
                Check(ParseSelectionLine(WriteSelectionLine(r), again));
                Check(again.SelectionId == r.SelectionId);
            }
        });
        break;
    case 10:
        Guard([&] {
            TMarketRecord r;
            if (ParseMarketRecord(line, r)) {
                TMarketRecord again;
                Check(ParseMarketRecord(WriteMarketRecord(r), again));
                Check(again.MarketId == r.MarketId && again.WithdrawalSequenceNumber ==
                                                          r.WithdrawalSequenceNumber);
            }
        });
        break;
    case 11:
        Guard([&] {
            TTopEventLine r;
            if (ParseTopEventLine(line, r))
                Check(ParseTopEventLine(WriteTopEventLine(r), r));
        });
        break;
    case 12:
        Guard([&] {
            TMenuEventLine r;
            if (ParseMenuEventLine(line, r))
                WriteMenuEventLine(r);
        });
        break;
    case 13:
        Guard([&] {
            TMenuMarketLine r;
            if (ParseMenuMarketLine(line, r))
                WriteMenuMarketLine(r);
        });
        break;
    case 14:
        // Both readers get the same line. The first one's answer is ignored, and the decimals are
        // checked only if the second accepts the line.
        Guard([&] {
            double price = 0, amount = 0;
            std::string rep;
            ParseLadderLine(line, price, rep);
            if (ParseTradedVolumeLine(line, price, amount)) {
                CheckDecimal(price);
                CheckDecimal(amount);
            }
        });
        break;
    // Reached with 15 and 16. The three text helpers stand outside Guard, so even an ETorvexError
    // from them counts as a crash.
    default:
        Unquote(line);
        FieldText(line);
        SplitQuoted(line);
        // The low bit sets the flag, so 15 reads with true and 16 with false.
        Guard([&] { ReadXsDateTime(line, which & 1); });
        break;
    }
}

// Loads the whole text as an odds ladder, then steps about on it from a price taken from the first
// line. A load that throws ETorvexError does not end the run: the calls below go on with the
// ladder as the failed load left it.
void Ladder(const std::string& text, const std::string& line) {
    TOddsData ladder;
    Guard([&] { ladder.LoadFromText(text); });
    double p = 0;
    // Without a semicolon, find gives npos and substr takes the whole line; "2.5;x" gives 2.5. A
    // line that does not start with a number stops here.
    if (!TryStrToFloat(line.substr(0, line.find(';')), p))
        return;
    int count = 0;
    // The step count is the raw leading bytes of the line, so it can be huge or negative. The min
    // keeps the copy inside a short line, and the bytes not copied stay zero: on a little-endian
    // machine "2.5" gives 3485234.
    std::memcpy(&count, line.data(), std::min(line.size(), sizeof count));
    ladder.RoundToTick(p);
    ladder.PrevTick(false, p);
    ladder.NextTick(false, p);
    ladder.PrevTick(true, p);
    ladder.NextTick(true, p);
    ladder.StepUp(count, p);
    ladder.StepDown(count, p);
    // The two calls put p once in the first place and once in the second, so differences are asked
    // for in both directions.
    ladder.TickDiff(p, 1.01);
    ladder.TickDiff(1000, p);
    ladder.HasLadderRoom(count & 1, p, p * 2);
    ScaleStake(p, 1, 3);
    DigitsOnly(line);
}

}  // namespace

// The first byte picks the target and the rest is its text. Every input that gets through returns
// 0; a fault shows only as a trap, a sanitizer report or an escaping exception.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Must come first: data[0] and size - 1 below need at least one byte.
    if (size == 0)
        return 0;
    // 0 to 14 pick a record reader, 15 and 16 the helpers in the default case, 17 the ladder: a
    // first byte of 20 gives 2, one of 35 gives 17. A new case in Record needs this modulus and
    // the test for 17 moved along with it.
    const int which = data[0] % 18;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto lines = SplitLines(text);
    if (which == 17) {
        // front() on an empty list is undefined, so text without lines passes an empty string
        // instead.
        Ladder(text, lines.empty() ? std::string() : lines.front());
        return 0;
    }
    for (const auto& line : lines)
        Record(which, line);
    return 0;
}
