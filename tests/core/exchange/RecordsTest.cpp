/*
 * Checks how record types turn into ";"-separated text lines and back, from the bottom up. The
 * first tests cover single values (decimals, integers, UTC times) and the splitters, whose rules
 * for quotes and trailing separators the later expectations lean on. The record tests then write a
 * filled record, compare the exact text, read it back and try short or malformed lines. A line
 * with too few fields makes a reader return false, while bad content in a strict field throws. The
 * last test feeds one shared pool of odd inputs to the readers and requires that what a reader
 * accepts settles into stable text after one write.
 */
#include "core/exchange/BFParseUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace torvex;

namespace {

// ---- values ----

TEST(RecordValues, DecimalsAreWrittenWithAtMostTwoDecimals) {
    // 2.675 and 1.005 have no exact binary form and are stored slightly below the tie, so plain
    // rounding of the stored value would give 2.67 and 1. The expected 2.68 and 1.01 hold the
    // writer to rounding the decimal number as typed. Values that round to zero lose their sign:
    // -0.004 and -0.0 both become "0".
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2.5, "2.5"},       {3, "3"},          {1000, "1000"},     {1.01, "1.01"},
        {2.675, "2.68"},    {1.005, "1.01"},   {-1.005, "-1.01"},  {0.1 + 0.2, "0.3"},
        {0.004, "0"},       {-0.004, "0"},     {-0.0, "0"},        {9.999, "10"},
        {-12.5, "-12.5"},   {123456789.129, "123456789.13"},       {1e-300, "0"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDecimal(c.value), c.text) << c.value;
    EXPECT_EQ(FormatDecimal(std::nan("")), "NAN");
    // 1e300 has 301 digits before the point, so this length rules out both an exponent form and
    // added decimals.
    EXPECT_EQ(FormatDecimal(1e300).size(), 301u);
}

// A single comma or a single point serves as the decimal mark, and there is no thousands
// separator, so "1,234.5" is refused. Strict and lenient readers agree on good text and differ
// only in failure: the strict one throws, the lenient one gives 0.
TEST(RecordValues, StrictDecimalsAcceptCommaAndRejectJunk) {
    const struct {
        const char* text;
        double value;
    } good[] = {{"2,5", 2.5}, {"2.5", 2.5}, {" 3 ", 3}, {"-0,01", -0.01}, {"+4", 4},
                {"1e2", 100}, {".5", 0.5},  {"5.", 5},  {"1000", 1000}};
    for (const auto& c : good) {
        EXPECT_DOUBLE_EQ(StrToFloatStrict(c.text), c.value) << c.text;
        EXPECT_DOUBLE_EQ(StrToFloatLenient(c.text), c.value) << c.text;
    }
    // "1e999" is well formed but overflows a double, and it counts as an error rather than as
    // infinity. "inf" and "nan" are refused too, so a field that may hold an infinity needs
    // handling beyond these readers.
    for (const char* bad : {"", " ", "abc", "1.2.3", "1,234.5", "inf", "nan", "0x10", "1e999",
                            "1e", "--1", "2.5x", ".", "+"}) {
        EXPECT_THROW(StrToFloatStrict(bad), EConvertError) << bad;
        EXPECT_EQ(StrToFloatLenient(bad), 0.0) << bad;
    }
    // The message quotes the offending input. FAIL() is reached only if nothing was thrown, which
    // would otherwise pass unnoticed.
    try {
        StrToFloatStrict("abc");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid floating point value");
    }
}

// Surrounding spaces and one sign are accepted. Twenty nines exceed the 64-bit range and must
// throw instead of wrapping or stopping at the maximum.
TEST(RecordValues, StrictIntegersCheckRange) {
    EXPECT_EQ(StrToInt64Strict(" 12 "), 12);
    EXPECT_EQ(StrToInt64Strict("+5"), 5);
    EXPECT_EQ(StrToInt64Strict("-7"), -7);
    EXPECT_EQ(StrToInt64Strict("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    for (const char* bad : {"", "1.0", "12a", "99999999999999999999", "+-1", "++1", "0x1F"})
        EXPECT_THROW(StrToInt64Strict(bad), EConvertError) << bad;
    EXPECT_EQ(StrToIntStrict("2147483647"), 2147483647);
    // 3000000000 fits in 64 bits but exceeds 2147483647, so the narrower reader needs a range
    // check of its own and may not just cut the value down.
    EXPECT_THROW(StrToIntStrict("3000000000"), EConvertError);
}

TEST(RecordValues, XsDateTimesReadAsUtcOrLocal) {
    const TDateTime utc = TDateTime::Encode(2018, 4, 16, 16, 10);
    // Each text names an instant, and the expected value is that instant in UTC. An offset is
    // taken off: 18:10 at +02:00 is 16:10, and 11:10 at -05:00 is 16:10 as well. Text with no
    // offset counts as UTC. A fraction may have any of the lengths shown and is kept to the
    // millisecond, so .8372299 gives 837 and .5 gives 500.
    const struct {
        const char* text;
        TDateTime utc;
    } cases[] = {
        {"2018-04-16T16:10:00.0000000+00:00", utc},
        {"2018-04-16T16:10:00Z", utc},
        {"2018-04-16T16:10:00", utc},
        {"2018-04-16T18:10:00+02:00", utc},
        {"2018-04-16T11:10:00-05:00", utc},
        {"2018-04-16T16:10:00.8372299Z", TDateTime::Encode(2018, 4, 16, 16, 10, 0, 837)},
        {"2018-04-16T16:10:00.5Z", TDateTime::Encode(2018, 4, 16, 16, 10, 0, 500)},
        {"2000-02-29T00:00:00Z", TDateTime::Encode(2000, 2, 29)},
    };
    for (const auto& c : cases) {
        // The flag picks the form of the result: false leaves it in UTC, true moves it to local
        // time. Expecting UtcToLocal() of the same instant keeps the test independent of the time
        // zone of the machine.
        EXPECT_EQ(ReadXsDateTime(c.text, false).ToUnixMs(), c.utc.ToUnixMs()) << c.text;
        EXPECT_EQ(ReadXsDateTime(c.text, true).ToUnixMs(), c.utc.UtcToLocal().ToUnixMs()) << c.text;
    }
    // 2000 is a leap year and 1900 is not, so February 29 passes above and fails here. The other
    // cases cover a date alone, hour 24, a one-digit offset hour, a point with no digits after it,
    // a space in place of "T", year 0, month 13 and text after the "Z".
    for (const char* bad : {"", "2018-04-16", "2018-02-30T00:00:00Z", "1900-02-29T00:00:00Z",
                            "2018-04-16T24:00:00Z", "2018-04-16T16:10:00+1:00",
                            "2018-04-16T16:10:00.Z", "2018-04-16 16:10:00", "0000-01-01T00:00:00Z",
                            "2018-04-16T16:10:00Zjunk", "2018-13-01T00:00:00Z"})
        EXPECT_THROW(ReadXsDateTime(bad, false), EConvertError) << bad;

    EXPECT_EQ(WriteXsDateTime(TDateTime::Encode(2000, 1, 1)), "2000-01-01T00:00:00Z");
    // The fraction appears only when there are milliseconds, and is then padded to three digits:
    // 42 ms is ".042", since ".42" would read back as 420 ms.
    EXPECT_EQ(WriteXsDateTime(TDateTime::Encode(2018, 4, 16, 16, 10, 5, 42)),
              "2018-04-16T16:10:05.042Z");
}

// ---- splitting ----

TEST(RecordSplitting, FieldsEndAtEverySeparatorButATrailingOne) {
    using V = std::vector<std::string>;
    // A separator ends a field instead of standing between two, so "a;" holds one field and "a;;"
    // holds two. A writer whose last field is empty therefore has to add one more ";" for that
    // field to survive.
    EXPECT_EQ(SplitFields("a;;b"), (V{"a", "", "b"}));
    EXPECT_EQ(SplitFields("a;"), (V{"a"}));
    EXPECT_EQ(SplitFields("a;;"), (V{"a", ""}));
    // Empty text has no fields at all, while a lone ";" ends one empty field.
    EXPECT_EQ(SplitFields(""), V{});
    EXPECT_EQ(SplitFields(";"), (V{""}));
    EXPECT_EQ(SplitFields(" a ; b "), (V{" a ", " b "}));
}

TEST(RecordSplitting, QuotedSplitterKeepsSeparatorsInsideQuotes) {
    using V = std::vector<std::string>;
    // Quotes stay in the result and have to be taken off with Unquote. Unlike SplitFields, this
    // splitter trims the spaces around a field, as the last one shows.
    EXPECT_EQ(SplitQuoted("a;'b;c';\"d;e\"; f "), (V{"a", "'b;c'", "\"d;e\"", "f"}));
    // Here a trailing separator does open another, empty field, and empty text gives one empty
    // field. The counts therefore differ from SplitFields, and the two splitters can't be swapped
    // without changing which lines count as complete.
    EXPECT_EQ(SplitQuoted("a;"), (V{"a", ""}));
    EXPECT_EQ(SplitQuoted(""), (V{""}));
    // A quote of the other kind inside quotes is a plain character.
    EXPECT_EQ(SplitQuoted("\"O'Brien;Sea\";x"), (V{"\"O'Brien;Sea\"", "x"}));
    // An escaped quote opens nothing.
    EXPECT_EQ(SplitQuoted("a\\';b;c"), (V{"a\\'", "b", "c"}));
    // An unterminated quote swallows the rest.
    EXPECT_EQ(SplitQuoted("a;'b;c"), (V{"a", "'b;c"}));
    // Unquote trims first and then takes off both layers, the single quotes and the double quotes
    // inside them.
    EXPECT_EQ(Unquote(" '\"x y\"' "), "x y");
    EXPECT_EQ(Unquote("''"), "");
}

TEST(RecordSplitting, LinesSplitLikeAStringList) {
    using V = std::vector<std::string>;
    // "\r\n", "\n" and "\r" each end a line, with "\r\n" counted once. An ending at the very end
    // opens no further line.
    EXPECT_EQ(SplitLines("a\r\nb\r\n"), (V{"a", "b"}));
    EXPECT_EQ(SplitLines("a\nb\rc"), (V{"a", "b", "c"}));
    EXPECT_EQ(SplitLines("\r\n\r\n"), (V{"", ""}));
    EXPECT_EQ(SplitLines(""), V{});
    // The last line gets an ending too, which SplitLines drops again, so joining and splitting
    // give back the same list.
    EXPECT_EQ(JoinLines({"a", "b"}), "a\r\nb\r\n");
}

TEST(RecordSplitting, FreeTextCannotShiftFields) {
    // ";" becomes a comma, and "\r" and "\n" become one space each, which is why two spaces stand
    // before the X.
    EXPECT_EQ(FieldText("Man Utd; Res\r\nX"), "Man Utd, Res  X");
    TSelectionLine s{5, 0, "A;B", 0};
    TSelectionLine back;
    // Had the ";" in the name been written as it is, "B" would have landed in the place of the
    // field after the name. Value3 is checked below for that reason.
    ASSERT_TRUE(ParseSelectionLine(WriteSelectionLine(s), back));
    EXPECT_EQ(back.Name, "A,B");
    EXPECT_EQ(back.Value3, 0);
}

// ---- records ----

TEST(Records, OrderLineWritesAndReads) {
    const TOrderLine line{123, 2.5, 3, btLay, 2, bpIP, wbCancel, true};
    EXPECT_EQ(WriteOrderLine(line), "123;2.5;3;L;2;IP;CANCEL;1");
    // Stake goes through the two-decimal rule on the way out: 10.456 is written as 10.46.
    EXPECT_EQ(WriteOrderLine({7, 1.01, 10.456, btBack, 0, bpSP, wbDoNothing, false}),
              "7;1.01;10.46;B;0;SP;NONE;0");

    TOrderLine r;
    // Fields may carry spaces, a decimal comma and lower-case keywords, and a ninth field is
    // ignored. Readers thus set a minimum number of fields, not an exact one.
    ASSERT_TRUE(ParseOrderLine(" 123 ;2,5;3;b;0; ip ;reprice; 1 ;extra", r));
    EXPECT_EQ(r.SelectionId, 123);
    EXPECT_EQ(r.Price, 2.5);
    EXPECT_EQ(r.Stake, 3);
    EXPECT_EQ(r.Side, btBack);  // upper-cased before the test
    EXPECT_EQ(r.Persistence, bpIP);
    EXPECT_EQ(r.WithdrawalBehaviour, wbReprice);
    EXPECT_TRUE(r.CancelIfSelectionReset);

    // An unknown side is no error: "X" reads as lay. The record is reused on purpose, so the
    // checks below also show that "NONE" and "0" overwrite the reprice and true left by the
    // previous line.
    ASSERT_TRUE(ParseOrderLine("1;2;3;X;0;NONE;NONE;0", r));
    EXPECT_EQ(r.Side, btLay);
    EXPECT_EQ(r.WithdrawalBehaviour, wbDoNothing);
    EXPECT_FALSE(r.CancelIfSelectionReset);
}

TEST(Records, OrderLineErrorsLeaveTheOutputAlone) {
    // Values that appear in none of the lines below, so that a partial write would show.
    const TOrderLine before{99, 9, 9, btLay, 9, bpSP, wbCancel, true};
    TOrderLine r = before;
    // Seven fields are one too few, which is answered with false. A full line with a bad number or
    // keyword throws instead, so callers have to handle both outcomes.
    EXPECT_FALSE(ParseOrderLine("1;2;3;B;0;NONE;NONE", r));
    EXPECT_EQ(r.SelectionId, 99);
    EXPECT_THROW(ParseOrderLine("1;x;3;B;0;NONE;NONE;0", r), EConvertError);
    EXPECT_EQ(r.SelectionId, 99);
    try {
        ParseOrderLine("1;2;3;B;0;FOREVER;NONE;0", r);
        FAIL();
    } catch (const ETorvexError& e) {
        EXPECT_STREQ(e.what(), "Unknown BetPersistance type.");
    }
    try {
        // Persistence is valid here and only the later withdrawal field fails. The record must
        // still hold bpSP afterwards, so a reader may not store fields as it goes; it has to
        // finish the whole line before touching the output.
        ParseOrderLine("1;2;3;B;0;NONE;KEEP;0", r);
        FAIL();
    } catch (const ETorvexError& e) {
        EXPECT_STREQ(e.what(), "Unknown BetWithdrawal type.");
    }
    EXPECT_EQ(r.SelectionId, 99);
    EXPECT_EQ(r.Persistence, bpSP);
}

TEST(Records, AmendLineKeepsUnknownPersistence) {
    // The bet id lies above the 32-bit range, so a narrower field anywhere on the way would change
    // it.
    const TAmendLine a{5000000000LL, 42, 2.5, 10, bpNone, btLay, 2.6, 12, bpIP, 1};
    EXPECT_EQ(WriteAmendLine(a), "5000000000;42;2.5;10;NONE;L;2.6;12;IP;1");
    TAmendLine r;
    // Preset to a value the line does not name, so that "left alone" can be told apart from "set
    // to none". An order line throws on an unknown persistence word; an amend line keeps what the
    // caller had.
    r.CurrentPersistence = bpSP;
    r.NewPersistence = bpSP;
    ASSERT_TRUE(ParseAmendLine("1;2;3;4;what;B;5;6;?;7", r));
    EXPECT_EQ(r.CurrentPersistence, bpSP);
    EXPECT_EQ(r.NewPersistence, bpSP);
    EXPECT_EQ(r.Side, btBack);
    EXPECT_EQ(r.NewStake, 6);
    // The same record again: known words do replace the bpSP kept above.
    ASSERT_TRUE(ParseAmendLine(WriteAmendLine(a), r));
    EXPECT_EQ(r.BetId, 5000000000LL);
    EXPECT_EQ(r.NewPersistence, bpIP);
    EXPECT_FALSE(ParseAmendLine("1;2;3;4;NONE;B;5;6;NONE", r));
}

TEST(Records, PlacedBetLineReadsLowerCaseBAsLay) {
    EXPECT_EQ(WritePlacedBetLine({9001, 123, 2.5, 3, btBack, 0}), "9001;123;2.5;3;B;0");
    TPlacedBetLine r;
    // Side is compared without changing case, so "b" is not "B" and reads as lay, whereas an order
    // line accepts "b" as back. Sharing one side reader between the two would flip the side of
    // such lines. Spaces are still trimmed, as the next line shows.
    ASSERT_TRUE(ParsePlacedBetLine("9001;123;2.5;3;b;0", r));
    EXPECT_EQ(r.Side, btLay);
    ASSERT_TRUE(ParsePlacedBetLine(" 9001;123;2,5;3; B ;77", r));
    EXPECT_EQ(r.Side, btBack);
    EXPECT_EQ(r.Price, 2.5);
    EXPECT_EQ(r.AsianLineId, 77);
    EXPECT_FALSE(ParsePlacedBetLine("9001;123;2.5;3;B", r));
}

TEST(Records, CancelResultLineWithoutRequestLineKeepsItsFields) {
    const TCancelResultLine found{11, true, "", true, 2.5, 3, btBack};
    EXPECT_EQ(WriteCancelResultLine(found), "11;TRUE;;2.5;3;B");
    // HasRequestLine is false, so price and side are written empty, while the stake is kept.
    TCancelResultLine unknown{12, true, "", false, 0, 4.5, btLay};
    const std::string text = WriteCancelResultLine(unknown);
    // The doubled ";" at the end is needed. By SplitFields' rule this text has six fields, the
    // last one empty; with a single ";" it would have five, and the empty side would be lost.
    EXPECT_EQ(text, "12;TRUE;;;4.5;;");

    TCancelResultLine r;
    ASSERT_TRUE(ParseCancelResultLine(text, r));
    EXPECT_EQ(r.BetId, 12);
    EXPECT_TRUE(r.Cancelled);
    // The reader tells the two forms apart by the text alone: empty price and side give false
    // here, filled ones give true below.
    EXPECT_FALSE(r.HasRequestLine);
    EXPECT_EQ(r.Price, 0);
    EXPECT_EQ(r.Stake, 4.5);
    EXPECT_EQ(r.Side, btLay);
    // The TRUE word is accepted in lower case and with spaces around it.
    ASSERT_TRUE(ParseCancelResultLine(" 11 ; true ; done ;2,5;3;B", r));
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.ResultText, "done");
    EXPECT_TRUE(r.HasRequestLine);
    EXPECT_EQ(r.Side, btBack);
    ASSERT_TRUE(ParseCancelResultLine("11;FALSE;;2.5;3;B", r));
    EXPECT_FALSE(r.Cancelled);

    TCancelAnswerLine a{77, true, "", 5.25, 0};
    EXPECT_EQ(WriteCancelAnswerLine(a), "77;TRUE;;5.25;0");
    TCancelAnswerLine ra;
    ASSERT_TRUE(ParseCancelAnswerLine("77;TRUE;;5.25;0", ra));
    EXPECT_EQ(ra.OrderHandle, 77);
    EXPECT_EQ(ra.CancelledStake, 5.25);
    // Four fields out of five: the amount alone, without the field after it, is not a whole line.
    EXPECT_FALSE(ParseCancelAnswerLine("77;TRUE;;5.25", ra));
}

TEST(Records, BetRecordTimesAreLocal) {
    const TDateTime placedUtc = TDateTime::Encode(2026, 3, 1, 14, 30, 5, 250);
    TBetRecord b;
    b.BetId = 5;
    b.SelectionId = 6;
    b.Price = 3.5;
    b.Stake = 2;
    b.Side = btLay;
    // The record holds local times, but its text is in UTC. The writer converts one way and the
    // reader the other, so the text below is the same in any time zone.
    b.PlacedTime = placedUtc.UtcToLocal();
    b.SecondTime = b.PlacedTime;
    b.MarketId = 900;
    b.Persistence = bpIP;
    const std::string text = WriteBetRecord(b);
    EXPECT_EQ(text, "5;6;3.5;2;L;0;2026-03-01T14:30:05.250Z;2026-03-01T14:30:05.250Z;900;0;IP");
    TBetRecord r;
    ASSERT_TRUE(ParseBetRecord(text, r));
    EXPECT_EQ(r.PlacedTime.ToUnixMs(), b.PlacedTime.ToUnixMs());
    EXPECT_EQ(r.Side, btLay);
    EXPECT_EQ(r.Persistence, bpIP);
    EXPECT_EQ(r.MarketId, 900);
    // The market id is not a strict field.
    ASSERT_TRUE(ParseBetRecord("5;6;3.5;2;B;1;2026-03-01T14:30:05Z;2026-03-01T14:30:05Z;x;0.5;NONE", r));
    // The "x" gave 0 and the rest of the line was still accepted.
    EXPECT_EQ(r.MarketId, 0);
    EXPECT_EQ(r.Handicap, 0.5);
    EXPECT_EQ(r.AsianLineId, 1);
    // A time is strict, so unreadable text throws even though the market id next to it would be
    // let through.
    EXPECT_THROW(ParseBetRecord("5;6;3.5;2;B;1;yesterday;2026-03-01T14:30:05Z;x;0;NONE", r),
                 EConvertError);
    // Ten fields, one short of the eleven a bet record has.
    EXPECT_FALSE(ParseBetRecord("5;6;3.5;2;B;1;2026-03-01T14:30:05Z;2026-03-01T14:30:05Z;x;0", r));
}

TEST(Records, ProfitLossLineReadsInfinities) {
    const double inf = std::numeric_limits<double>::infinity();
    const TProfitLossLine p{8, "Runner", 12.5, 0, 0, -3, inf, -inf};
    const std::string text = WriteProfitLossLine(p);
    // The infinities come back from INF and -INF below, although the plain number readers refuse
    // "inf".
    EXPECT_EQ(text, "8;Runner;12.5;0;0;-3;INF;-INF");
    TProfitLossLine r;
    ASSERT_TRUE(ParseProfitLossLine(text, r));
    EXPECT_EQ(r.ProfitLoss, 12.5);
    EXPECT_EQ(r.NotPlaced, -3);
    EXPECT_EQ(r.Value6, inf);
    EXPECT_EQ(r.Value7, -inf);
    // The last three fields are lenient. The record still holds -3 and infinity from the line
    // before, so the zeros below show that junk overwrites the old value instead of leaving it.
    // Junk in the third field throws, as the last check shows.
    ASSERT_TRUE(ParseProfitLossLine("8;Runner;1;2;3;junk;junk;4,5", r));
    EXPECT_EQ(r.NotPlaced, 0);
    EXPECT_EQ(r.Value6, 0);
    EXPECT_EQ(r.Value7, 4.5);
    EXPECT_THROW(ParseProfitLossLine("8;Runner;junk;2;3;0;0;0", r), EConvertError);
}

TEST(Records, PriceLineWritesAbsentLevelsEmpty) {
    TPriceLine p;
    p.SelectionId = 31;
    p.Back[0] = {4.5, 10};
    p.Back[1] = {4.4, 20.5};
    p.Lay[0] = {5, 7};
    p.Lay[1] = {5.1, 8};
    p.Lay[2] = {5.2, 9};
    p.LastMatchedPrice = 4.6;
    p.TotalMatched = 1234.567;
    p.ResetCount = 3;
    const std::string text = WritePriceLine(p);
    // Back levels run from the deepest to the best, then lay levels from the best to the deepest,
    // so the two best prices stand side by side. Back[2] was never set and leaves two empty
    // fields; Back[1] follows as 4.4;20.5 and Back[0] as 4.5;10. Dropping the empty fields would
    // shift everything after them.
    EXPECT_EQ(text, "31;0;;;4.4;20.5;4.5;10;5;7;5.1;8;5.2;9;4.6;1234.57;0;3;0");
    TPriceLine r;
    ASSERT_TRUE(ParsePriceLine(text, r));
    EXPECT_EQ(r.Back[0].Price, 4.5);
    EXPECT_EQ(r.Back[1].Stake, 20.5);
    EXPECT_EQ(r.Back[2].Price, 0);
    EXPECT_EQ(r.Lay[2].Price, 5.2);
    // Two-decimal writing already rounded 1234.567, so the value read back is the rounded one.
    EXPECT_EQ(r.TotalMatched, 1234.57);
    EXPECT_EQ(r.ResetCount, 3);
    // Eighteen fields of nineteen: only the last is gone.
    EXPECT_FALSE(ParsePriceLine("31;0;;;4.4;20.5;4.5;10;5;7;5.1;8;5.2;9;4.6;1234.57;0;3", r));
}

TEST(Records, FullPriceLineCarriesTheLadder) {
    const std::string ladder =
        MakePriceLadder({{"4.5", 10}, {"4.40", 20}}, {{"5", 7}, {"5.1", 8.125}});
    // Each level takes five values: price, back amount, lay amount and two zeros. Levels are
    // ordered by price whatever the input order, so 4.40 precedes 4.5. The price text is copied as
    // given, which keeps the zero of "4.40", while amounts are rounded, 8.125 to 8.13.
    EXPECT_EQ(ladder, "4.40~20~0~0~0~4.5~10~0~0~0~5~0~7~0~0~5.1~0~8.13~0~0");
    TFullPriceLine f{31, 0, 4.6, 100, 0, 2, 0, ladder};
    const std::string text = WriteFullPriceLine(f);
    EXPECT_EQ(text, "31;0;4.6;100;0;2;0;" + ladder);
    TFullPriceLine r;
    ASSERT_TRUE(ParseFullPriceLine(text, r));
    EXPECT_EQ(r.Ladder, ladder);
    const auto levels = ParsePriceLadder(r.Ladder);
    // Twenty values make four levels. This must be an ASSERT, since the lines below index into the
    // list.
    ASSERT_EQ(levels.size(), 4u);
    EXPECT_EQ(levels[0].Price, 4.4);
    EXPECT_EQ(levels[0].BackAmount, 20);
    EXPECT_EQ(levels[3].LayAmount, 8.13);
    // Four values fall short of one level and are dropped without an error.
    EXPECT_EQ(ParsePriceLadder("1~2~3~0").size(), 0u);

    // Without field 7 the ladder stays as it was; an empty ladder is written as such.
    r.Ladder = "kept";
    ASSERT_TRUE(ParseFullPriceLine("31;0;4.6;100;0;2;0", r));
    EXPECT_EQ(r.Ladder, "kept");
    f.Ladder.clear();
    // The record still holds "kept", so this passes only if the reader sees an empty ladder field.
    // By SplitFields' rule a line ending in one ";" would look as if it had no such field, and the
    // old ladder would stay.
    ASSERT_TRUE(ParseFullPriceLine(WriteFullPriceLine(f), r));
    EXPECT_EQ(r.Ladder, "");
}

TEST(Records, MarketRecordKeepsRemovedSelectionsInOneField) {
    TMarketRecord m;
    m.MarketId = 777;
    m.Status = MarketStatusText(2);
    m.NumberOfWinners = 1;
    // Entries are appended to one string as name, "n/a" and number, with ";" between entries. A
    // ";" inside a name turns into a comma so that it can't be taken for the start of another
    // entry.
    AddRemovedSelection(m.RemovedSelections, "O'Brien's Gold", 12.5);
    AddRemovedSelection(m.RemovedSelections, "Sea;Star", 4);
    m.Currency = "GBP";
    m.InRunningDelay = 5;
    m.WithdrawalSequenceNumber = 2;
    m.TotalMatched = 15000.5;
    const std::string text = WriteMarketRecord(m);
    // The removed selections stand in double quotes, which keeps their ";" from splitting the
    // record; the apostrophes of O'Brien's are plain characters inside them. Both quoted fields
    // lose their quotes on reading.
    EXPECT_EQ(text,
              "777;ACTIVE;1;0;'';\"O'Brien's Gold,n/a,12.5;Sea,Star,n/a,4\";GBP;5;0;2;15000.5");
    TMarketRecord r;
    ASSERT_TRUE(ParseMarketRecord(text, r));
    EXPECT_EQ(r.RemovedSelections, "O'Brien's Gold,n/a,12.5;Sea,Star,n/a,4");
    EXPECT_EQ(r.HandicapUnit, "");
    EXPECT_EQ(r.Currency, "GBP");
    EXPECT_EQ(r.WithdrawalSequenceNumber, 2);
    EXPECT_EQ(r.TotalMatched, 15000.5);

    ASSERT_TRUE(ParseMarketRecord(
        "1;SUSPENDED;2;5,5;'Goals';\"A,n/a,1;B,n/a,2\";EUR;0;3;4;0", r));
    EXPECT_EQ(r.RemovedSelections, "A,n/a,1;B,n/a,2");
    EXPECT_EQ(r.HandicapUnit, "Goals");
    EXPECT_EQ(r.Commission, 5.5);
    // The 3 in field 8, counted from 0, reads as true: the flag is not limited to 0 and 1.
    EXPECT_TRUE(r.Flag8);
    // Without the quotes the ";" splits and the record no longer fits.
    EXPECT_THROW(ParseMarketRecord("1;SUSPENDED;2;5,5;'Goals';A,n/a,1;B,n/a,2;EUR;0;3;4;0", r),
                 EConvertError);
    EXPECT_FALSE(ParseMarketRecord("1;ACTIVE;1;0;'';\"\";GBP;0;0;2", r));
    EXPECT_STREQ(MarketStatusText(6), "CLOSED");
    // A number without a text gives an empty string, not a null pointer; EXPECT_STREQ would fail
    // on null.
    EXPECT_STREQ(MarketStatusText(5), "");
}

TEST(Records, EventMenuLines) {
    TTopEventLine t{100000000001LL, "Soccer", 0, 0};
    EXPECT_EQ(WriteTopEventLine(t), "100000000001;Soccer;0;0");
    TTopEventLine rt;
    // "junk" in the third field does not stop the line from being read.
    ASSERT_TRUE(ParseTopEventLine("5;Horse Racing;junk;9", rt));
    EXPECT_EQ(rt.Name, "Horse Racing");
    EXPECT_EQ(rt.ProductId, 9);

    TMenuEventLine e{12, "Premier League", 5, 0, 3, TDateTime::Encode(2000, 1, 1).UtcToLocal(), "none"};
    const std::string et = WriteMenuEventLine(e);
    EXPECT_EQ(et, "12;Premier League;5;0;3;2000-01-01T00:00:00Z;none");
    TMenuEventLine re;
    ASSERT_TRUE(ParseMenuEventLine(et, re));
    EXPECT_EQ(re.ParentId, 5);
    EXPECT_EQ(re.DisplayOrder, 3);
    EXPECT_EQ(re.Time.ToUnixMs(), e.Time.ToUnixMs());
    EXPECT_EQ(re.Text, "none");
    // The previous text was "none", so the reader has to see the empty last field and overwrite
    // it.
    e.Text.clear();
    ASSERT_TRUE(ParseMenuEventLine(WriteMenuEventLine(e), re));
    EXPECT_EQ(re.Text, "");

    TMenuMarketLine m;
    m.MarketId = 55;
    m.EventId = 12;
    m.Name = "Match Odds";
    m.ExchangeMarketType = 3;
    m.MarketType = MarketTypeFromExchange(3);
    m.DisplayOrder = 1;
    m.StartTimeUtc = TDateTime::Encode(2026, 5, 2, 15);
    m.InRunningDelay = 5;
    m.NumberOfWinners = 1;
    m.Status = 4;
    const std::string mt = WriteMenuMarketLine(m);
    EXPECT_EQ(mt, "55;12;Match Odds;O;3;3;0;0;1;2026-05-02T15:00:00Z;;;5;1;4");
    TMenuMarketLine rm;
    rm.Variant = mvCOUP;  // a number in field 4 leaves the variant alone
    ASSERT_TRUE(ParseMenuMarketLine(mt, rm));
    EXPECT_EQ(rm.Variant, mvCOUP);
    EXPECT_EQ(rm.MarketType, mtOdds);
    // One time in the text fills two members: StartTimeUtc as written, and StartTime as the same
    // instant moved to local time.
    EXPECT_EQ(rm.StartTimeUtc.ToUnixMs(), m.StartTimeUtc.ToUnixMs());
    EXPECT_EQ(rm.StartTime.ToUnixMs(), m.StartTimeUtc.UtcToLocal().ToUnixMs());
    EXPECT_EQ(rm.NumberOfWinners, 1);
    EXPECT_EQ(rm.Status, 4);
    // Fourteen fields are a whole line: no status.
    ASSERT_TRUE(ParseMenuMarketLine("1;2; AH ;A;ASL;7;0;0;0;2026-05-02T15:00:00Z;;;0;2", rm));
    // The record held status 4 from the line before, so a line that ends before the status must
    // reset it to 0 and not just skip it.
    EXPECT_EQ(rm.Status, 0);
    EXPECT_EQ(rm.Name, "AH");
    EXPECT_EQ(rm.MarketType, mtAH);
    EXPECT_EQ(rm.Variant, mvAsianSingleLine);
    // Two exchange numbers, 3 and 22, lead to the same type, so the number can't be recovered from
    // the type; that is why the line above carries both.
    EXPECT_EQ(MarketTypeFromExchange(22), mtOdds);
    EXPECT_EQ(MarketTypeFromExchange(5), mtUnknown);
    EXPECT_EQ(MarketTypeFromText("X"), mtUnknown);
}

TEST(Records, LadderAndTradedVolumeLines) {
    EXPECT_EQ(WriteLadderLine(1.5, "1.5"), "1.5;1.5");
    double price = 0, amount = 0;
    std::string rep;
    // Price is read as a number and accepts the comma, while the second field is kept as text
    // exactly as it stands.
    ASSERT_TRUE(ParseLadderLine("2,02;2.02", price, rep));
    EXPECT_EQ(price, 2.02);
    EXPECT_EQ(rep, "2.02");
    EXPECT_EQ(WriteTradedVolumeLine(3.45, 100.004), "3.45;100");
    ASSERT_TRUE(ParseTradedVolumeLine("3.45;100", price, amount));
    EXPECT_EQ(amount, 100);
    EXPECT_FALSE(ParseTradedVolumeLine("3.45", price, amount));
    EXPECT_THROW(ParseTradedVolumeLine("3.45;x", price, amount), EConvertError);
}

// A reader given any text either reads a record, and then writing that record
// and reading it back gives the same text again, or says no, or throws a
// reader's error with a message; never anything else.
template <class R>
std::function<std::string(std::string_view)> ReadsBackWhatItWrites(bool (*parse)(std::string_view, R&),
                                                                   std::string (*write)(const R&)) {
    // An empty result means no fault, which includes input the reader turned down. Exceptions are
    // not caught here but pass to the loop of the test, which judges them.
    return [=](std::string_view in) -> std::string {
        R r;
        if (!parse(in, r))
            return {};
        // The written text is not compared with the input, as writing may tidy it: "2,5" turns
        // into "2.5", and 1e-300 into "0". Only the second text has to equal the first.
        const std::string written = write(r);
        // A fresh record, because some readers leave a member alone when its field is unknown or
        // absent; reusing the first one would hide a value that the text failed to carry.
        R again;
        if (!parse(written, again))
            return "its own text does not read back: " + written;
        const std::string rewritten = write(again);
        return rewritten == written ? std::string() : "wrote " + written + ", read back as " + rewritten;
    };
}

// The same for the two-value lines.
template <class A, class B, class W>
std::function<std::string(std::string_view)> PairReadsBack(bool (*parse)(std::string_view, A&, B&), W write) {
    return [=](std::string_view in) -> std::string {
        // Value-initialised, since a plain double would otherwise start out indeterminate.
        A a{};
        B b{};
        if (!parse(in, a, b))
            return {};
        const std::string written = write(a, b);
        if (!parse(written, a, b))
            return "its own text does not read back: " + written;
        const std::string rewritten = write(a, b);
        return rewritten == written ? std::string() : "wrote " + written + ", read back as " + rewritten;
    };
}

TEST(Records, HostileTextReadsBackTheSameOrGivesAClearError) {
    // Extremes chosen by hand. The string with a zero byte passes its length, or it would end
    // after the first character. The last line has the eleven fields of a bet record, with times
    // whose offsets push them out of the four-digit years: 23:59:59 on the last day of 9999 at
    // -14:00 is already in year 10000 in UTC.
    std::vector<std::string> inputs = {
        std::string(100000, ';'), std::string(5000, '\''), std::string("1\0;2;3", 6),
        "99999999999999999999999;1e308;1e309;B;0;NONE;NONE;1", "\"\\\"\\';;;;;;;;;;;;;;",
        "1;2;3;4;5;6;9999-12-31T23:59:59.9999999-14:00;0001-01-01T00:00:00+14:00;8;9;10"};
    // A fixed seed makes each run use the same inputs, so a failure can be repeated. The engine's
    // numbers are set by the standard, and taking them with "%" avoids the library distributions,
    // whose results may differ between platforms.
    std::mt19937 rng(7);
    const std::string alphabet = "0123456789;,.-+eE'\"\\ BLNIPSTRUEZ:T~\r\n";
    for (int i = 0; i < 2000; ++i) {
        std::string s;
        // Between 0 and 79 characters, so empty text turns up as well.
        const int n = rng() % 80;
        for (int k = 0; k < n; ++k)
            s += alphabet[rng() % alphabet.size()];
        inputs.push_back(s);
    }
    // Random text seldom makes a record: also every record as written, with
    // one field at a time replaced by an odd value, so that most readers
    // accept many inputs and their writing is put to the test.
    const std::string seeds[] = {
        WriteOrderLine({123, 2.5, 3, btLay, 2, bpIP, wbCancel, true}),
        "5000000000;42;2.5;10;NONE;L;2.6;12;IP;1",
        WritePlacedBetLine({9001, 123, 2.5, 3, btBack, 0}),
        "11;TRUE;;2.5;3;B",
        "77;TRUE;;5.25;0",
        WriteBetRecord(TBetRecord{}),
        WriteProfitLossLine(TProfitLossLine{}),
        WritePriceLine(TPriceLine{}),
        WriteFullPriceLine(TFullPriceLine{}),
        WriteSelectionLine(TSelectionLine{}),
        WriteMarketRecord(TMarketRecord{}),
        "100000000001;Soccer;0;0",
        WriteMenuEventLine(TMenuEventLine{}),
        WriteMenuMarketLine(TMenuMarketLine{}),
        WriteLadderLine(1.5, "1.5"),
        WriteTradedVolumeLine(3.45, 100),
    };
    const char* odd[] = {"",     "0",    "7",   "-1",    "2.5", "2,5",      " 3 ",    "1e309",
                         "1e-300", "99999999999999999999", "x",   "B",        "l",      "TRUE",
                         "'a;b'", "\"",  "NaN", "2026-05-02T12:00:00Z",     "-0.005", "NONE"};
    for (const std::string& seed : seeds) {
        inputs.push_back(seed);
        const auto fields = SplitFields(seed);
        // One field is swapped at a time, so the rest of the line stays valid and the reader gets
        // as far as the odd value. For the seed "3.45;100" with f = 1 and the value "x", the line
        // is "3.45;x".
        for (std::size_t f = 0; f < fields.size(); ++f)
            for (const char* value : odd) {
                std::string line;
                for (std::size_t k = 0; k < fields.size(); ++k)
                    line += (k ? ";" : "") + (k == f ? std::string(value) : fields[k]);
                inputs.push_back(line);
            }
    }
    // Readers of different record types share one table because each is wrapped into the same
    // function type, text in and fault out.
    const std::pair<const char*, std::function<std::string(std::string_view)>> readers[] = {
        {"order line", ReadsBackWhatItWrites(ParseOrderLine, WriteOrderLine)},
        {"amend line", ReadsBackWhatItWrites(ParseAmendLine, WriteAmendLine)},
        {"placed bet line", ReadsBackWhatItWrites(ParsePlacedBetLine, WritePlacedBetLine)},
        {"cancel result line", ReadsBackWhatItWrites(ParseCancelResultLine, WriteCancelResultLine)},
        {"cancel answer line", ReadsBackWhatItWrites(ParseCancelAnswerLine, WriteCancelAnswerLine)},
        {"bet record", ReadsBackWhatItWrites(ParseBetRecord, WriteBetRecord)},
        {"profit and loss line", ReadsBackWhatItWrites(ParseProfitLossLine, WriteProfitLossLine)},
        {"price line", ReadsBackWhatItWrites(ParsePriceLine, WritePriceLine)},
        {"full price line", ReadsBackWhatItWrites(ParseFullPriceLine, WriteFullPriceLine)},
        {"selection line", ReadsBackWhatItWrites(ParseSelectionLine, WriteSelectionLine)},
        {"market record", ReadsBackWhatItWrites(ParseMarketRecord, WriteMarketRecord)},
        {"top event line", ReadsBackWhatItWrites(ParseTopEventLine, WriteTopEventLine)},
        {"menu event line", ReadsBackWhatItWrites(ParseMenuEventLine, WriteMenuEventLine)},
        {"menu market line", ReadsBackWhatItWrites(ParseMenuMarketLine, WriteMenuMarketLine)},
        {"ladder line", PairReadsBack(ParseLadderLine, WriteLadderLine)},
        {"traded volume line", PairReadsBack(ParseTradedVolumeLine, WriteTradedVolumeLine)},
        // These read leniently: any text is something, and only an exception would be wrong.
        {"price ladder",
         [](std::string_view in) {
             ParsePriceLadder(in);
             return std::string();
         }},
        {"splitters",
         [](std::string_view in) {
             SplitLines(in);
             SplitQuoted(in);
             Unquote(in);
             FieldText(in);
             return std::string();
         }},
    };
    for (const auto& [name, read] : readers) {
        // Adds the reader's name to failures reported inside the loop, which otherwise would not
        // say which of the readers failed.
        SCOPED_TRACE(name);
        int faults = 0;
        for (const auto& in : inputs) {
            std::string fault;
            try {
                fault = read(in);
            } catch (const ETorvexError& e) {
                // Refusing by exception is allowed as long as it says why. Conversion errors have
                // to arrive here as well, or the many seeds with a bad number would count as
                // faults below.
                if (std::string(e.what()).empty())
                    fault = "an error without a message";
            } catch (const std::exception& e) {
                fault = std::string("not a reader's error: ") + e.what();
            }
            // Faults are all counted, but only the first three of each reader are printed, and the
            // input is cut to 200 characters, because one of them is 100000 long.
            if (!fault.empty() && ++faults <= 3)
                ADD_FAILURE() << fault << "\n  from: " << in.substr(0, 200);
        }
        // Gives the full count, including faults that were not printed.
        EXPECT_EQ(faults, 0);
    }
}

}  // namespace
