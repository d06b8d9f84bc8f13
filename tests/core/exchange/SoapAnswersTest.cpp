// The answer readers on canned answers: the cases the practice exchange does
// not easily produce.

#include "core/exchange/BFParseUtils.h"
#include "core/exchange/SoapAnswers.h"
#include "core/exchange/SoapCodec.h"
#include "core/exchange/StubExchange.h"

#include <gtest/gtest.h>

using namespace torvex;
using torvex::test::TStubExchange;

namespace {

// Wraps the given Selections in a MarketPrices element. `extra` is attribute text pasted inside
// the start tag, not child content. TotalMatchedAmount is left out unless `extra` supplies it, so
// a plain call also covers the missing-attribute case.
std::string MarketPrices(const std::string& selections, const std::string& extra = "") {
    return "<MarketPrices Id=\"7001\" Name=\"Match Odds\" Type=\"3\" IsPlayMarket=\"false\" "
           "Status=\"2\" NumberOfWinningSelections=\"1\" "
           "StartTime=\"2024-05-01T15:00:00.0000000+00:00\" WithdrawalSequenceNumber=\"2\" "
           "DisplayOrder=\"0\" IsEnabledForMultiples=\"false\" IsInRunningAllowed=\"true\" "
           "IsManagedWhenInRunning=\"true\" IsCurrentlyInRunning=\"true\" "
           "InRunningDelaySeconds=\"5\" " + extra + ">" + selections + "</MarketPrices>";
}

// The three texts ReadMarketPrices fills, copied out so that they outlive the parsed answer, which
// is local to Read.
struct TPrices {
    std::string Selections, Market, Prices;
};

// Runs the whole path from envelope text to price lines. `inner` must not mention ReturnStatus, or
// Envelope leaves out the success status it otherwise puts in front. The check is an EXPECT
// because a gtest ASSERT cannot be used in a function that returns a value.
TPrices Read(const std::string& inner, bool full) {
    TSoapAnswer a;
    a.ParseText(TStubExchange::Envelope("GetPrices", inner), "GetPrices");
    TPrices p;
    EXPECT_TRUE(ReadMarketPrices(a.Result(), full, "EUR", p.Selections, p.Market, p.Prices));
    return p;
}

// Four selections, each for a different path: 9001 has two For prices and one Against price, 9002
// has status 3 and no price, 9003 has status 4 and a ';' in its name, 9004 is open but has no
// price at all. Only 9001 and 9004 come out as price lines.
const std::string Selections =
    "<Selections Id=\"9001\" Name=\"Home\" Status=\"2\" ResetCount=\"1\" DeductionFactor=\"0\" "
    "MatchedSelectionForStake=\"100.5\" MatchedSelectionAgainstStake=\"20\" LastMatchedPrice=\"2.10\">"
    "<ForSidePrices Price=\"2.1\" Stake=\"40\"/><ForSidePrices Price=\"2.08\" Stake=\"12.555\"/>"
    "<AgainstSidePrices Price=\"2.14\" Stake=\"25\"/></Selections>"
    "<Selections Id=\"9002\" Name=\"Draw\" Status=\"3\" ResetCount=\"0\" DeductionFactor=\"0\"/>"
    "<Selections Id=\"9003\" Name=\"Away; B\" Status=\"4\" ResetCount=\"0\" DeductionFactor=\"12.5\"/>"
    "<Selections Id=\"9004\" Name=\"Nobody\" Status=\"2\" ResetCount=\"0\" DeductionFactor=\"0\" "
    "MatchedSelectionForStake=\"0\"/>";

}  // namespace

TEST(SoapAnswers, PriceLinesWithMissingDepthsSuspendedAndWithdrawnSelections) {
    const TPrices p = Read(MarketPrices(Selections, "TotalMatchedAmount=\"1520.5\""), false);
    // The For side takes three price and stake pairs with the best last, so the missing depth is
    // the empty pair in front: empty, then 2.08 with 12.56, then 2.1 with 40. The Against side
    // starts with its best, 2.14 with 25, and its empty pairs follow. The stake 12.555 is rounded
    // to 12.56, and 120.5 is the sum of the two matched stakes, 100.5 + 20. For 9004 the twelve
    // depth fields stay empty, while the last price and the total read 0.
    EXPECT_EQ(p.Prices,
              "9001;0;;;2.08;12.56;2.1;40;2.14;25;;;;;2.1;120.5;0;1;0\r\n"
              "9004;0;;;;;;;;;;;;;0;0;0;0;0");
    // The two lists name the same selections in the same order; 9002 and 9003 are missing from
    // both.
    EXPECT_EQ(p.Selections, "9001;0;Home;0\r\n9004;0;Nobody;0");
    TMarketRecord rec;
    ASSERT_TRUE(ParseMarketRecord(p.Market, rec)) << p.Market;
    EXPECT_EQ(rec.MarketId, 7001);
    // Status 2 in the answer becomes the word ACTIVE in the record.
    EXPECT_EQ(rec.Status, "ACTIVE");
    // The withdrawn 9003 is reported here instead of in the lists. The ';' in its name becomes a
    // ',', and 12.5 is its deduction factor.
    EXPECT_EQ(rec.RemovedSelections, "Away, B,n/a,12.5");
    // The answer carries no currency, so this is the one handed to ReadMarketPrices by Read.
    EXPECT_EQ(rec.Currency, "EUR");
    EXPECT_EQ(rec.InRunningDelay, 5);
    EXPECT_EQ(rec.WithdrawalSequenceNumber, 2);
    EXPECT_DOUBLE_EQ(rec.TotalMatched, 1520.5);

    const TPrices none = Read(MarketPrices(""), false);  // no total matched: 0
    // `rec` still holds 1520.5 from the first market, so the 0 below shows that parsing overwrites
    // the field.
    ASSERT_TRUE(ParseMarketRecord(none.Market, rec));
    EXPECT_DOUBLE_EQ(rec.TotalMatched, 0);
    EXPECT_EQ(none.Prices, "");
}

TEST(SoapAnswers, FullPriceLineKeepsTheExchangesPriceText) {
    // The same selections as in the short form, now with `full` set, which moves the ladder to the
    // end of the line.
    const TPrices p = Read(MarketPrices(Selections), true);
    const auto lines = SplitLines(p.Prices);
    ASSERT_EQ(lines.size(), 2u);
    // Each price takes five parts joined by '~': the price, the For stake, the Against stake and
    // two zeros. So 2.08 gives 2.08~12.56~0~0~0, and 2.14, an Against price, gives 2.14~0~25~0~0.
    EXPECT_EQ(lines[0], "9001;0;2.1;120.5;0;1;0;2.08~12.56~0~0~0~2.1~40~0~0~0~2.14~0~25~0~0");
    // rfind with position 0 can match only at the start of the line, which makes this a prefix
    // test.
    EXPECT_EQ(lines[1].rfind("9004;0;0;0;0;0;0;", 0), 0u);  // empty ladder
}

TEST(SoapAnswers, AnswerWithoutAMarketGivesNothing) {
    TSoapAnswer a;
    // The call itself succeeded, since Envelope adds a success status, but it holds no
    // MarketPrices element. That is told by the false return, not by an exception.
    a.ParseText(TStubExchange::Envelope("GetPrices", ""), "GetPrices");
    std::string s = "x", m = "x", pr = "x";
    EXPECT_FALSE(ReadMarketPrices(a.Result(), false, "GBP", s, m, pr));
}

// The trade at 1.0 is skipped. The other two, written 2.5 and 2.50, are one price and are added
// up, each with both sides of the trade: (10 + 15) + (2 + 3) = 30. Their trade types differ, and
// both count.
TEST(SoapAnswers, TradesAboveOneAreCountedAndAMissingSelectionIsReported) {
    TSoapAnswer a;
    a.ParseText(TStubExchange::Envelope(
                    "ListSelectionTrades",
                    "<SelectionTrades selectionId=\"9001\" maxTradeId=\"40\" maxTradeIdReturned=\"12\">"
                    "<TradeItems occurredAt=\"2024-05-01T12:00:00Z\" price=\"2.5\" backersStake=\"10\" "
                    "layersLiability=\"15\" tradeType=\"1\"/>"
                    "<TradeItems occurredAt=\"2024-05-01T12:00:00Z\" price=\"1.0\" backersStake=\"10\" "
                    "layersLiability=\"0\" tradeType=\"1\"/>"
                    "<TradeItems occurredAt=\"2024-05-01T12:00:00Z\" price=\"2.50\" backersStake=\"2\" "
                    "layersLiability=\"3\" tradeType=\"2\"/></SelectionTrades>"),
                "ListSelectionTrades");
    TPriceList into;
    const TTradesPage page = ReadSelectionTrades(a.Result(), into);
    EXPECT_TRUE(page.HasSelection);
    // The two ids differ in the canned answer, so reading one attribute for the other would show.
    EXPECT_EQ(page.MaxTradeId, 40);
    EXPECT_EQ(page.MaxTradeIdReturned, 12);
    ASSERT_EQ(into.Count(), 1);
    EXPECT_DOUBLE_EQ(into.Get(2.5), 30);

    TSoapAnswer empty;
    empty.ParseText(TStubExchange::Envelope("ListSelectionTrades", ""), "ListSelectionTrades");
    // A missing SelectionTrades element is reported through the flag and does not throw.
    EXPECT_FALSE(ReadSelectionTrades(empty.Result(), into).HasSelection);
}

TEST(SoapAnswers, OrdersKeepEveryFieldAsText) {
    TSoapAnswer a;
    a.ParseText(
        TStubExchange::Envelope(
            "ListOrdersChangedSince",
            "<Orders><Order Id=\"3000000001\" MarketId=\"11000001\" SelectionId=\"50000001\" "
            "SequenceNumber=\"17\" IssuedAt=\"2026-01-01T12:00:00.0000000+00:00\" Polarity=\"2\" "
            "UnmatchedStake=\"3.50\" RequestedPrice=\"4.1\" MatchedPrice=\"4.1\" MatchedStake=\"1.5\" "
            "TotalForSideMakeStake=\"0\" TotalForSideTakeStake=\"1.5\" MatchedAgainstStake=\"4.65\" "
            "Status=\"1\" PunterReferenceNumber=\"2\" CancelOnInRunning=\"true\" "
            "CancelIfSelectionReset=\"false\" IsCurrentlyInRunning=\"false\" "
            "PunterCommissionBasis=\"1\" MakeCommissionRate=\"2\" TakeCommissionRate=\"5\">"
            "<OrderCommissionInformation GrossSettlementAmount=\"0\"/></Order></Orders>"),
        "ListOrdersChangedSince");
    const auto orders = ReadOrders(a.Result());
    ASSERT_EQ(orders.size(), 1u);
    const auto& o = orders[0];
    // Larger than a signed 32-bit number can hold (2147483647), so the id has to be read as 64
    // bits.
    EXPECT_EQ(o.Id, 3000000001LL);
    EXPECT_EQ(o.SequenceNumber, 17);
    EXPECT_EQ(o.Polarity, 2);
    // The trailing zero must survive: the stake is kept as the exchange wrote it and not passed
    // through a number.
    EXPECT_EQ(o.UnmatchedStake, "3.50");
    EXPECT_EQ(o.MatchedAgainstStake, "4.65");
    EXPECT_TRUE(o.CancelOnInRunning);
    // Set from the nested OrderCommissionInformation element, which also supplies the gross amount
    // below.
    EXPECT_TRUE(o.HasCommissionInformation);
    EXPECT_EQ(o.GrossSettlementAmount, "0");

    TSoapAnswer none;
    none.ParseText(TStubExchange::Envelope("ListOrdersChangedSince", ""), "ListOrdersChangedSince");
    EXPECT_TRUE(ReadOrders(none.Result()).empty());
}

// The handle appears twice in the answer, as an element and as an attribute of Order, yet one line
// comes out. Unlike the order fields above, the stake is rewritten here: 7.50 becomes 7.5.
TEST(SoapAnswers, CancelAnswerLines) {
    TSoapAnswer a;
    a.ParseText(TStubExchange::Envelope(
                    "CancelOrders",
                    "<CancelledOrdersHandles><OrderHandle>3000000001</OrderHandle>"
                    "</CancelledOrdersHandles><Orders><Order OrderHandle=\"3000000001\" "
                    "cancelledForSideStake=\"7.50\" PunterReferenceNumber=\"0\"/></Orders>"),
                "CancelOrders");
    std::string text;
    ReadCancelAnswer(a.Result(), text);
    EXPECT_EQ(text, "3000000001;TRUE;;7.5;0");
}

// Envelope declares a default namespace, so the other tests cover unprefixed names. This answer is
// written out by hand to put a prefix on the elements of the result, which the readers must find
// all the same.
TEST(SoapAnswers, PrefixedAndDefaultNamespacesAreBothRead) {
    const std::string xml =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
        "<e:GetOddsLadderResponse xmlns:e=\"http://www.GlobalBettingExchange.com/ExternalAPI/\">"
        "<e:GetOddsLadderResult><e:ReturnStatus Code=\"0\" Description=\"Success\"/>"
        "<e:Ladder price=\"1.01\" representation=\"1.01\"/></e:GetOddsLadderResult>"
        "</e:GetOddsLadderResponse></s:Body></s:Envelope>";
    TSoapAnswer a;
    a.ParseText(xml, "GetOddsLadder");
    EXPECT_NO_THROW(CheckReturnStatus(a.Result()));
    std::string text;
    ReadLadder(a.Result(), text);
    EXPECT_EQ(text, "1.01;1.01");
}

TEST(SoapAnswers, MissingOrUnreadableReturnStatusIsNotASuccess) {
    // In turn: no status element, a status without a code, and a code that is not a number. Each
    // must throw, since a code read as 0 by default would pass for a success.
    for (const char* status : {"", "<ReturnStatus Description=\"x\"/>",
                               "<ReturnStatus Code=\"abc\" Description=\"x\"/>"}) {
        TSoapAnswer a;
        // The ReturnStatusX element keeps Envelope from adding its own success status, because
        // Envelope looks for the text ReturnStatus anywhere in `inner`. Without it the first case
        // would carry Code 0 and not throw.
        a.ParseText(TStubExchange::Envelope("GetOddsLadder", std::string(status) + "<ReturnStatusX/>"),
                    "GetOddsLadder");
        EXPECT_THROW(CheckReturnStatus(a.Result()), EExchangeError) << status;
    }
}
