#pragma once

// The ";"-separated text records in which exchange data travels through the
// program: one record per line, CR LF between lines. Each record has a
// struct with its fields in field order, a writer (Write...) and a reader
// (Parse...). A reader returns false and leaves its output untouched when the
// record has too few fields; extra fields are ignored. A strict field that
// does not convert throws EConvertError and also leaves the output untouched.
// Readers never read outside their input, whatever it holds.

#include "core/exchange/ExchangeTypes.h"
#include "core/platform/DateTime.h"
#include "core/platform/Errors.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvex {

// A strict field (decimal, integer, date) that does not convert.
class EConvertError : public ETorvexError {
public:
    using ETorvexError::ETorvexError;
};

// ---- Splitting and joining ----

// Lines of a text as a string list splits them: at CR LF, CR or LF; a final
// line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);
// The same lines, each handed to `f` as a view into `text`.
template <class F>
void ForEachLine(std::string_view text, F&& f);
// Each line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

// Fields up to each ";": "a;;b" has three fields, "a;" one, "" none.
std::vector<std::string> SplitFields(std::string_view record);
std::string JoinFields(const std::vector<std::string>& fields);

// Quote-aware splitting: a ";" inside '...' or "..." (a quote preceded by a
// backslash does not count, nor one of the other kind inside quotes) does not
// split; every field is trimmed; text after the last ";" is the last field,
// so "a;" has two fields and "" one.
std::vector<std::string> SplitQuoted(std::string_view record);
// Trims, then drops every leading and trailing ' and " character.
std::string Unquote(std::string_view field);

// A free text made safe for a record field: ";" becomes "," and line breaks
// become spaces, so that a name never shifts the fields after it.
std::string FieldText(std::string_view text);

// ---- Values ----

// Decimals: "," is read as "."; leading and trailing blanks are allowed.
double StrToFloatStrict(std::string_view text);   // throws EConvertError
double StrToFloatLenient(std::string_view text);  // 0 on bad text
bool TryStrToFloat(std::string_view text, double& value);
std::int64_t StrToInt64Strict(std::string_view text);  // throws EConvertError
int StrToIntStrict(std::string_view text);             // throws EConvertError (32-bit)
bool TryStrToInt64(std::string_view text, std::int64_t& value);

// "0.##": at most two decimals, no trailing zeros, "." as separator; halves
// round away from zero on the shortest decimal form ("2.675" -> "2.68").
// Infinities are "INF" and "-INF", NaN "NAN".
std::string FormatDecimal(double value);
// What a field written with FormatDecimal reads back as (leniently): the
// value rounded as the text rounds it; infinities and NaN read as 0. Typed
// rows hold their decimals so, to agree with the records.
double DecimalFieldValue(double value);

// XML Schema dateTime. Writing takes a UTC time and gives
// "yyyy-mm-ddThh:nn:ss[.zzz]Z". Reading accepts any offset or "Z" (no offset
// is UTC) and up to any number of fraction digits (kept to the millisecond),
// and returns the local wall-clock time or the UTC time.
std::string WriteXsDateTime(TDateTime utc);
TDateTime ReadXsDateTime(std::string_view text, bool asLocal);  // throws EConvertError
bool TryReadXsDateTime(std::string_view text, bool asLocal, TDateTime& value);

// Words of the records.
const char* SideText(TBidType side);                      // "B" / "L"
TBidType SideFromText(std::string_view text);             // "B" back, else lay (exact)
const char* PersistenceText(TBetPersistence p);           // "NONE" / "IP" / "SP"
bool PersistenceFromText(std::string_view text, TBetPersistence& p);  // trimmed, upper-cased
const char* WithdrawalText(TWithdrawalBehaviour w);       // "REPRICE" / "CANCEL" / "NONE"
bool WithdrawalFromText(std::string_view text, TWithdrawalBehaviour& w);
const char* MarketTypeText(TMarketType t);                // "O" "L" "R" "A", "" unknown
TMarketType MarketTypeFromText(std::string_view text);
const char* MarketTypeVariantText(TMarketTypeVariant v);  // "D" "ASL" "ADL" "COUP"
bool MarketTypeVariantFromText(std::string_view text, TMarketTypeVariant& v);
// mtOdds for the exchange's market types 1 to 4, 10 to 18 and 22, else mtUnknown.
TMarketType MarketTypeFromExchange(int exchangeType);
// "INACTIVE" (1), "ACTIVE" (2), "SUSPENDED" (3), "CLOSED" (4, 6, 7), else "".
const char* MarketStatusText(int exchangeStatus);

// ---- 1. order line: a bet to place (minimum 8 fields) ----
struct TOrderLine {
    std::int64_t SelectionId = 0;
    double Price = 0;
    double Stake = 0;
    TBidType Side = btBack;  // read trimmed and upper-cased
    int ExpectedSelectionResetCount = 0;
    TBetPersistence Persistence = bpNone;  // unknown word: "Unknown BetPersistance type."
    TWithdrawalBehaviour WithdrawalBehaviour = wbReprice;  // "Unknown BetWithdrawal type."
    bool CancelIfSelectionReset = false;                   // "1"
};
std::string WriteOrderLine(const TOrderLine& r);
bool ParseOrderLine(std::string_view record, TOrderLine& out);

// ---- 2. amend line: a change to a bet (minimum 10 fields) ----
struct TAmendLine {
    std::int64_t BetId = 0;
    std::int64_t SelectionId = 0;
    double CurrentPrice = 0;
    double CurrentStake = 0;
    TBetPersistence CurrentPersistence = bpNone;  // unknown word: left as it was
    TBidType Side = btBack;
    double NewPrice = 0;
    double NewStake = 0;
    TBetPersistence NewPersistence = bpNone;  // unknown word: left as it was
    int ExpectedSelectionResetCount = 0;
};
std::string WriteAmendLine(const TAmendLine& r);
bool ParseAmendLine(std::string_view record, TAmendLine& out);

// ---- 3. placed-bet line (minimum 6 fields); also the lines of a cancel request ----
struct TPlacedBetLine {
    std::int64_t BetId = 0;
    std::int64_t SelectionId = 0;
    double Price = 0;
    double Stake = 0;
    TBidType Side = btBack;  // trimmed, not upper-cased: "b" is lay
    std::int64_t AsianLineId = 0;
};
std::string WritePlacedBetLine(const TPlacedBetLine& r);
bool ParsePlacedBetLine(std::string_view record, TPlacedBetLine& out);
// The readable placed-bet lines of a PlaceBets answer; the others are skipped.
std::vector<TPlacedBetLine> ParsePlacedBetLines(std::string_view text);

// ---- 4. cancel-result line (minimum 6 fields) ----
struct TCancelResultLine {
    std::int64_t BetId = 0;
    bool Cancelled = false;     // "TRUE", trimmed and upper-cased
    std::string ResultText;
    bool HasRequestLine = true;  // false: price and side written empty (read: price field empty)
    double Price = 0;            // lenient: empty reads 0
    double Stake = 0;
    TBidType Side = btLay;       // empty reads as lay
};
std::string WriteCancelResultLine(const TCancelResultLine& r);
bool ParseCancelResultLine(std::string_view record, TCancelResultLine& out);

// The cancel call's own answer, one per cancelled order (minimum 5 fields):
// order handle, "TRUE", text, cancelled stake, 0.
struct TCancelAnswerLine {
    std::int64_t OrderHandle = 0;
    bool Cancelled = false;
    std::string Text;
    double CancelledStake = 0;
    double Value4 = 0;
};
std::string WriteCancelAnswerLine(const TCancelAnswerLine& r);
bool ParseCancelAnswerLine(std::string_view record, TCancelAnswerLine& out);

// ---- 5. bet record: one bet of the user (minimum 11 fields) ----
struct TBetRecord {
    std::int64_t BetId = 0;
    std::int64_t SelectionId = 0;
    double Price = 0;
    double Stake = 0;
    TBidType Side = btBack;
    std::int64_t AsianLineId = 0;
    TDateTime PlacedTime;  // local time
    TDateTime SecondTime;  // local time
    std::int64_t MarketId = 0;  // read leniently (0 when bad)
    double Handicap = 0;
    TBetPersistence Persistence = bpNone;  // unknown word: left as it was
    bool operator==(const TBetRecord&) const = default;
};
std::string WriteBetRecord(const TBetRecord& r);
bool ParseBetRecord(std::string_view record, TBetRecord& out);
// Every readable bet record of a text, in order; unreadable lines are skipped.
std::vector<TBetRecord> ParseBetRecords(std::string_view text);

// ---- 6. profit-and-loss line (minimum 8 fields) ----
struct TProfitLossLine {
    std::int64_t SelectionId = 0;
    std::string Name;
    double ProfitLoss = 0;  // win, or placed in a place market (strict)
    double Value3 = 0;      // strict
    double Value4 = 0;      // strict
    double NotPlaced = 0;   // lenient
    double Value6 = 0;      // "INF" / "-INF" or lenient
    double Value7 = 0;      // "INF" / "-INF" or lenient
};
std::string WriteProfitLossLine(const TProfitLossLine& r);
bool ParseProfitLossLine(std::string_view record, TProfitLossLine& out);

// ---- 7. price line: three prices a side (minimum 19 fields) ----
// A level with price 0 is absent and written as two empty fields; an empty
// field reads as 0.
struct TPriceLevel {
    double Price = 0;
    double Stake = 0;
};
struct TPriceLine {
    std::int64_t SelectionId = 0;
    std::int64_t AsianLineId = 0;
    TPriceLevel Back[3];  // [0] best (fields 6, 7), [1] fields 4, 5, [2] fields 2, 3
    TPriceLevel Lay[3];   // [0] best (fields 8, 9), [1] fields 10, 11, [2] fields 12, 13
    double LastMatchedPrice = 0;
    double TotalMatched = 0;
    double DeductionFactor = 0;
    int ResetCount = 0;
    double Value18 = 0;
};
std::string WritePriceLine(const TPriceLine& r);
bool ParsePriceLine(std::string_view record, TPriceLine& out);

// ---- 8. full price line: every price (minimum 7 fields; field 7 optional) ----
// The ladder field is a "~"-separated flat list of five-value groups: price,
// back amount, lay amount, 0, 0; back prices from the worst to the best, then
// lay prices from the best to the worst.
struct TLadderLevel {
    double Price = 0;
    double BackAmount = 0;
    double LayAmount = 0;
};
struct TFullPriceLine {
    std::int64_t SelectionId = 0;
    std::int64_t AsianLineId = 0;
    double LastMatchedPrice = 0;
    double TotalMatched = 0;
    double DeductionFactor = 0;
    int ResetCount = 0;
    double Value6 = 0;
    std::string Ladder;  // trimmed; left as it was when the record has no field 7
};
std::string WriteFullPriceLine(const TFullPriceLine& r);
bool ParseFullPriceLine(std::string_view record, TFullPriceLine& out);
// One exchange price as received (its decimal text) and its stake.
struct TExchangePrice {
    std::string PriceText;
    double Stake = 0;
};
// Builds the ladder field from the exchange's back prices (best first, as
// listed) and lay prices (best first).
std::string MakePriceLadder(const std::vector<TExchangePrice>& backPrices,
                            const std::vector<TExchangePrice>& layPrices);
// Reads the groups of a ladder field leniently; an incomplete last group is dropped.
std::vector<TLadderLevel> ParsePriceLadder(std::string_view ladder);

// ---- 9. selection line (minimum 4 fields) ----
struct TSelectionLine {
    std::int64_t SelectionId = 0;
    std::int64_t AsianLineId = 0;
    std::string Name;  // trimmed
    double Value3 = 0;  // strict
};
std::string WriteSelectionLine(const TSelectionLine& r);
bool ParseSelectionLine(std::string_view record, TSelectionLine& out);

// ---- 10. market record (minimum 11 fields, split with SplitQuoted) ----
struct TMarketRecord {
    std::int64_t MarketId = 0;
    std::string Status;  // "INACTIVE", "ACTIVE", "SUSPENDED", "CLOSED" or ""
    int NumberOfWinners = 0;
    double Commission = 0;     // percent, strict
    std::string HandicapUnit;  // written in single quotes, read unquoted
    std::string RemovedSelections;  // written in double quotes, read unquoted
    std::string Currency;
    int InRunningDelay = 0;  // seconds, when in running
    bool Flag8 = false;      // non-zero integer
    int WithdrawalSequenceNumber = 0;
    double TotalMatched = 0;  // strict
};
std::string WriteMarketRecord(const TMarketRecord& r);
bool ParseMarketRecord(std::string_view record, TMarketRecord& out);
// Appends one withdrawn selection ("name,n/a,factor") to a removed list,
// joining entries with ";".
void AddRemovedSelection(std::string& list, std::string_view name, double deductionFactor);

// ---- 11. top event line (minimum 4 fields) ----
struct TTopEventLine {
    std::int64_t Id = 0;
    std::string Name;
    int Value2 = 0;     // not read
    int ProductId = 0;  // field 3
};
std::string WriteTopEventLine(const TTopEventLine& r);
bool ParseTopEventLine(std::string_view record, TTopEventLine& out);

// ---- 12. menu event line (minimum 7 fields) ----
struct TMenuEventLine {
    std::int64_t Id = 0;
    std::string Name;
    std::int64_t ParentId = 0;
    int Value3 = 0;
    int DisplayOrder = 0;
    TDateTime Time;  // local time
    std::string Text;
};
std::string WriteMenuEventLine(const TMenuEventLine& r);
bool ParseMenuEventLine(std::string_view record, TMenuEventLine& out);

// ---- 13. menu market line (minimum 14 fields) ----
struct TMenuMarketLine {
    std::int64_t MarketId = 0;
    std::int64_t EventId = 0;
    std::string Name;  // trimmed
    TMarketType MarketType = mtUnknown;
    // Field 4: the variant word; an unknown word leaves it as it was. The
    // writer puts ExchangeMarketType there for mvDefault, as the exchange
    // client's lines carry.
    TMarketTypeVariant Variant = mvDefault;
    int ExchangeMarketType = 0;
    int ProductId = 0;
    int Value7 = 0;
    int DisplayOrder = 0;
    TDateTime StartTime;     // local time (written from StartTimeUtc)
    TDateTime StartTimeUtc;  // the same field read as UTC
    std::string Text10;
    std::string Text11;
    int InRunningDelay = 0;
    int NumberOfWinners = 0;
    // Field 15: the exchange's market status (1 Inactive, 2 Active, 3 Suspended,
    // 4 Completed, 6 Settled, 7 Voided); 0 when a line of 14 fields gives none.
    int Status = 0;
};
std::string WriteMenuMarketLine(const TMenuMarketLine& r);
bool ParseMenuMarketLine(std::string_view record, TMenuMarketLine& out);

// ---- 14. ladder line (price; representation) and traded-volume line (price; amount) ----
std::string WriteLadderLine(double price, std::string_view representation);
bool ParseLadderLine(std::string_view record, double& price, std::string& representation);
std::string WriteTradedVolumeLine(double price, double amount);
bool ParseTradedVolumeLine(std::string_view record, double& price, double& amount);

// Where the line starting at `from` ends: its CR or LF, or the end of the text.
std::size_t LineEnd(std::string_view text, std::size_t from);

template <class F>
void ForEachLine(std::string_view text, F&& f) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        i = LineEnd(text, i);
        f(text.substr(start, i - start));
        if (i < text.size() && text[i] == '\r')
            ++i;
        if (i < text.size() && text[i] == '\n')
            ++i;
    }
}

}  // namespace torvex
