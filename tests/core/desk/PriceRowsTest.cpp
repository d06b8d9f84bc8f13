// The market display fed the same GetPrices answers two ways: through the
// records (selection lines, market record, price lines written on the fetch
// thread and read back), as it went before the typed rows, and through the
// rows read straight from the answer. Whatever an answer holds (odd
// decimals, prices the records had to clean, names with separators,
// repeated keys, runners that come and go), the market model and the header
// must end up the same, value for value.
#include "DeskEventsStub.h"
#include "core/desk/MarketDisplay.h"

#include "core/exchange/MarketPrices.h"
#include "core/exchange/SoapAnswers.h"
#include "core/exchange/SoapCodec.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace torvex;
using namespace torvex::test;

namespace {

// One price element of the "for" side. Price and stake go in as raw text, so a case can pass
// something that is no number, and an entity such as "&#13;" reaches the XML parser unescaped.
std::string F(const char* price, const char* stake) {
    return std::string("<ForSidePrices Price=\"") + price + "\" Stake=\"" + stake + "\"/>";
}
// The same for the "against" side, with the same raw text.
std::string A(const char* price, const char* stake) {
    return std::string("<AgainstSidePrices Price=\"") + price + "\" Stake=\"" + stake + "\"/>";
}

// Cases fill this by position: Id, Name, Status, More, Prices. An empty More means the stock
// attributes that Sel writes; any other text replaces them all, so what it leaves out is absent
// from the answer.
struct TSel {
    std::string Id, Name, Status = "2", More, Prices;
};

// Writes the selection with its price elements as children, in the order the case lists them. That
// order matters where a key is repeated, since the later amount has to stand.
std::string Sel(const TSel& s) {
    return "<Selections Id=\"" + s.Id + "\" Name=\"" + s.Name + "\" Status=\"" + s.Status +
           "\" " + (s.More.empty() ? std::string("ResetCount=\"0\" DeductionFactor=\"0\" "
                                                 "MatchedSelectionForStake=\"100.5\" "
                                                 "MatchedSelectionAgainstStake=\"20\" "
                                                 "LastMatchedPrice=\"2.5\"")
                                   : s.More) +
           ">" + s.Prices + "</Selections>";
}

// Attributes of an ordinary market, not in running. The Id is the one Fetch chooses, so the answer
// belongs to the market on display.
const char* const kMarket =
    "Id=\"11000031\" Status=\"2\" NumberOfWinningSelections=\"1\" WithdrawalSequenceNumber=\"0\" "
    "IsCurrentlyInRunning=\"false\" InRunningDelaySeconds=\"5\" TotalMatchedAmount=\"1520.5\"";

// A whole GetPrices answer; no market attributes: an answer without a market.
std::string Answer(const std::string& marketAttrs, const std::vector<TSel>& sels) {
    // The envelope reports code 0, which lets the answer pass CheckReturnStatus in the fetch, so a
    // case tests the reading of prices and not the error path.
    std::string x =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<GetPricesResponse xmlns=\"http://www.GlobalBettingExchange.com/ExternalAPI/\">"
        "<GetPricesResult><ReturnStatus Code=\"0\" Description=\"Success\"/>";
    // Without attributes the whole MarketPrices element is left out, and the selections with it,
    // even if some were passed.
    if (!marketAttrs.empty()) {
        x += "<MarketPrices " + marketAttrs + ">";
        for (const auto& s : sels)
            x += Sel(s);
        x += "</MarketPrices>";
    }
    return x + "</GetPricesResult></GetPricesResponse></soap:Body></soap:Envelope>";
}

std::string Three(const char* id, const char* name) {
    return Sel({id, name, "2", "", F("2.5", "10") + F("2.48", "20") + A("2.52", "30")});
}

// One display and its model, fed by one of the two routes.
struct TSide {
    TMarketModel Model;
    TDeskEventsStub Events;
    // Holds references to the two members above, so they have to stay declared before it: members
    // are built in order of declaration and destroyed in reverse.
    TMarketDisplay Display{Model, Events};
    std::mutex Lock;
    std::string Body;  // the answer the next fetch gets

    // Both routes share the fetch, the parsing and the status check; they part only at the reader
    // that turns the answer into texts or rows. A difference between two sides therefore comes
    // from reading or writing the values, not from the transport.
    TSide(bool throughText) {
        // Makes a fetch function from a reader. The trailing pack lets one body serve both shapes:
        // three strings for the text route, one TMarketPrices for the row route. The two ids are
        // ignored, as the answer is whatever Fetch last stored.
        auto answer = [this](bool full, auto read) {
            return [this, full, read](std::int64_t, std::int64_t, auto&... out) {
                std::string body;
                {
                    // The fetch may run on a job thread while the test thread owns Body, so it is
                    // copied under the lock; parsing then works on the copy with the lock already
                    // released.
                    std::scoped_lock l(Lock);
                    body = Body;
                }
                TSoapAnswer a;
                a.Parse(THttpAnswer{200, "text/xml; charset=utf-8", body}, "GetPrices");
                // Checked before anything is read, so a failed answer would never reach the
                // reader.
                CheckReturnStatus(a.Result());
                read(a.Result(), full, out...);
                return true;
            };
        };
        // The old route's reader: selection lines, market record and price lines, each into its
        // own string, still to be read back.
        auto texts = [](pugi::xml_node r, bool full, std::string& s, std::string& m, std::string& p) {
            ReadMarketPrices(r, full, "GBP", s, m, p);
        };
        auto rows = [](pugi::xml_node r, bool full, TMarketPrices& out) {
            ReadMarketPrices(r, full, "GBP", out);
        };
        if (throughText) {
            // PricesFromTexts wraps the three-string fetch so that it fits the same slot as the
            // typed one. Its flag has to match the one given to answer, or the lines would be
            // written for one depth of prices and read back for the other.
            Display.GetPrices = TMarketDisplay::PricesFromTexts(answer(false, texts), false);
            Display.GetPricesFull = TMarketDisplay::PricesFromTexts(answer(true, texts), true);
        } else {
            Display.GetPrices = answer(false, rows);
            Display.GetPricesFull = answer(true, rows);
        }
        // No order information on either side, so nothing but the price answers can feed the
        // model.
        Display.GetOrderInfo = [](std::int64_t, std::string&) { return false; };
        Display.LoggedIn = true;
        Display.CurrencySymbol = "\xC2\xA3";
    }
    // Stores the answer, starts one fetch and waits for it to end. The body must be in place
    // before the fetch starts, because the job picks it up on its own thread.
    void Fetch(const std::string& body, bool first) {
        {
            std::scoped_lock l(Lock);
            Body = body;
        }
        // The first answer of a case comes in through choosing the market, the later ones through
        // a refresh of the market already chosen, so both ways into the display are covered.
        if (first) {
            TBFMenuItem m;
            m.MarketId = 11000031;
            m.MarketKey = 1;
            m.Name = "Win";
            m.MarketType = mtOdds;
            m.StartTime = TDateTime::Encode(2026, 1, 1, 13, 30);
            Display.ChooseMarket(m, "Racing/Win");
        } else {
            Display.RefreshMarket(false, false);
        }
        // Comparing before the job is over would read a model that is half updated. A failed
        // ASSERT here leaves only this helper: the caller goes on to its comparison.
        ASSERT_TRUE(WaitFor([this] { return !Display.MarketRefreshRunning(); }));
    }
};

// Compares the ladder entries in order. The sizes are asserted first so that the index stays
// inside both lists, and the doubles are compared exactly, with no tolerance, since a last-digit
// difference between the routes is just what is looked for.
void ExpectSameItems(const TPriceItems& a, const TPriceItems& b, const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].Key, b[i].Key) << what << " " << i;
        EXPECT_EQ(a[i].Price, b[i].Price) << what << " " << i;
        EXPECT_EQ(a[i].Amount, b[i].Amount) << what << " " << i;
    }
}

// Checks the market's own fields, then the header computed from them, then every runner by
// position. Two models with the same runners in another order therefore count as different.
void ExpectSame(TSide& text, TSide& rows) {
    const TMarketModel& a = text.Model;
    const TMarketModel& b = rows.Model;
    EXPECT_EQ(a.Suspended, b.Suspended);
    EXPECT_EQ(a.UnAvailable, b.UnAvailable);
    EXPECT_EQ(a.PlaceMarket, b.PlaceMarket);
    EXPECT_EQ(a.NumberOfWinners, b.NumberOfWinners);
    EXPECT_EQ(a.InplayDelay, b.InplayDelay);
    EXPECT_EQ(a.WithdrawalSequenceNumber, b.WithdrawalSequenceNumber);
    EXPECT_EQ(a.Comission, b.Comission);
    EXPECT_EQ(a.TotalMatched, b.TotalMatched);
    EXPECT_EQ(a.EventName, b.EventName);
    const TMarketHeader& ha = text.Display.Header();
    const TMarketHeader& hb = rows.Display.Header();
    EXPECT_EQ(ha.TotalMatched, hb.TotalMatched);
    EXPECT_EQ(ha.SelectionCount, hb.SelectionCount);
    EXPECT_EQ(ha.BackBook, hb.BackBook);
    EXPECT_EQ(ha.LayBook, hb.LayBook);
    EXPECT_EQ(ha.Delay.Text, hb.Delay.Text);
    EXPECT_EQ(ha.InPlayVisible, hb.InPlayVisible);
    // Asserted, not expected: the loop takes its bound from one model and uses it to index the
    // other.
    ASSERT_EQ(a.ContenderCount(), b.ContenderCount());
    for (int i = 0; i < a.ContenderCount(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const TContender* x = a.Contenders(i);
        const TContender* y = b.Contenders(i);
        EXPECT_EQ(x->SelectionId, y->SelectionId);
        EXPECT_EQ(x->AsianLineId(), y->AsianLineId());
        EXPECT_EQ(x->Name, y->Name);
        EXPECT_EQ(x->RowIndex, y->RowIndex);
        EXPECT_EQ(x->TotalMatched, y->TotalMatched);
        EXPECT_EQ(x->LastMatchedPrice, y->LastMatchedPrice);
        EXPECT_EQ(x->DeductionFactor, y->DeductionFactor);
        EXPECT_EQ(x->ResetCount, y->ResetCount);
        EXPECT_EQ(x->Handicap(), y->Handicap());
        ExpectSameItems(x->BackPrices(), y->BackPrices(), "back");
        ExpectSameItems(x->LayPrices(), y->LayPrices(), "lay");
    }
}

class PriceRowsTest : public ::testing::Test {
protected:
    // A manual clock at noon, ahead of the 13:30 start that Fetch gives the market. It moves only
    // when the test moves it, so the two sides never differ because of elapsed time.
    std::shared_ptr<TManualClock> Clock_ =
        std::make_shared<TManualClock>(TDateTime::Encode(2026, 1, 1, 12));
    void SetUp() override { SetClock(Clock_); }
    void TearDown() override {
        // Jobs may still be finishing when the test body ends; they are waited for before the
        // clock they could be reading is taken away.
        WaitFor([] { return RunningJobCount() == 0; });
        SetClock(nullptr);
    }
};

}  // namespace

// The text route is the reference, so a case needs only its answers and no expected figures. Take
// the repeated key: 2.5, 2.50 and 2.504 all come to 2.50 at two decimals, and both routes must end
// with the same single entry.
TEST_F(PriceRowsTest, TheRowsLeaveTheModelAsTheRecordsDid) {
    struct Case {
        const char* Name;
        std::vector<std::string> Answers;  // in turn: the first chooses the market
    } cases[] = {
        {"an ordinary market",
         {Answer(kMarket, {{"501", "One", "2", "", F("3", "12") + F("2.98", "7.5") + F("2.96", "2") +
                                                     F("2.94", "1") + A("3.05", "40") + A("3.1", "9")},
                           {"502", "Two", "2", "", F("5", "3") + A("5.1", "4")},
                           {"503", "Three", "2", "", ""}})}},
        {"decimals the records round: stakes near whole units, half cents, big and odd texts",
         {Answer(kMarket,
                 {{"501", "One", "2",
                   "ResetCount=\"3\" DeductionFactor=\"12.345\" MatchedSelectionForStake=\"0.005\" "
                   "MatchedSelectionAgainstStake=\"1e3\" LastMatchedPrice=\"2.675\"",
                   F("2.675", "2.999") + F("2.5", "0.995") + F("1.005", "50") + F("2,4", "10,5") +
                       A("2.7", "12345678901234.567") + A("2.705", "1e2") + A("2.8", "-5") +
                       A("-3", "5") + A("0", "5") + A("", "5")},
                  {"502", "Two", "2",
                   "ResetCount=\"2147483648\" DeductionFactor=\"x\" MatchedSelectionForStake=\"1e308\" "
                   "MatchedSelectionAgainstStake=\"1e308\" LastMatchedPrice=\"0.001\"",
                   F("4.0000000001", "3.0049999") + A(" 4.1 ", "+2") + A("4.2e0", "2.675")}})}},
        {"ladder prices the full price line had to clean",
         {Answer(kMarket, {{"501", "One", "2", "",
                            F("2;5", "10") + F("3~", "10") + F("+-1", "5") + F("abc", "5") +
                                A("4&#13;", "6") + A("5&#10;1", "7") + A("1e1", "8") + A(".5", "9")}})}},
        {"names with separators, line breaks and blanks",
         {Answer(kMarket, {{"501", "  A;B  ", "2", "", F("2", "5")},
                           {"502", "C&#13;&#10;D", "2", "", A("3", "5")},
                           {"503", "", "2", "", ""}})}},
        {"the same price key twice: the later amount stands",
         {Answer(kMarket, {{"501", "One", "2", "", F("2.5", "10") + F("2.50", "20") + F("2.504", "30") +
                                                     A("2.6", "5") + A("2.6", "0.4")}})}},
        {"withdrawn, inactive and repeated selections",
         {Answer(kMarket, {{"501", "One", "2", "", F("2", "5")},
                           {"502", "Gone", "4", "DeductionFactor=\"12.5\"", ""},
                           {"503", "Waiting", "3", "", F("9", "5")},
                           {"501", "One again", "2", "", A("2.2", "5")}})}},
        {"a suspended market, then closed",
         {Answer("Id=\"11000031\" Status=\"3\" NumberOfWinningSelections=\"3\" "
                 "WithdrawalSequenceNumber=\"4\" TotalMatchedAmount=\"99.999\"",
                 {{"501", "One", "2", "", F("2", "5")}}),
          Answer("Id=\"11000031\" Status=\"6\" NumberOfWinningSelections=\"1\"", {{"501", "One", "2", "", ""}})}},
        {"in running with its delay",
         {Answer("Id=\"11000031\" Status=\"2\" NumberOfWinningSelections=\"1\" IsCurrentlyInRunning=\"true\" "
                 "InRunningDelaySeconds=\"7\" TotalMatchedAmount=\"12\"",
                 {{"501", "One", "2", "", F("2", "5")}})}},
        {"runners come and go between refreshes",
         {Answer(kMarket, {{"501", "One", "2", "", F("2", "5")}, {"502", "Two", "2", "", F("3", "5")},
                           {"503", "Three", "2", "", F("4", "5")}}),
          Answer(kMarket, {{"503", "Three", "2", "", F("4.1", "6")}, {"501", "One", "2", "", A("2.1", "5")},
                           {"504", "Four", "2", "", F("5", "5")}}),
          Answer(kMarket, {})}},
        {"no market in the answer, then one",
         {Answer("", {}), Answer(kMarket, {{"501", "One", "2", "", F("2", "5")}}),
          Answer("", {})}},
    };
    // Each case runs twice, for the two depths of the ladder, because the full price line and the
    // short one are separate readers.
    for (const bool full : {false, true}) {
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(k.Name) + (full ? ", every price" : ", three a side"));
            // A new pair for every case and depth, so no runner, price or header is carried over
            // from the one before.
            TSide text(true), rows(false);
            for (TSide* side : {&text, &rows}) {
                side->Display.EnhancedLadder = full;
                side->Display.LadderTabActive = full;
            }
            for (std::size_t i = 0; i < k.Answers.size(); ++i) {
                SCOPED_TRACE("answer " + std::to_string(i));
                // Moves time once for both fetches: the sides see the same moment, while
                // successive answers do not share one.
                Clock_->Advance(0.2);
                text.Fetch(k.Answers[i], i == 0);
                rows.Fetch(k.Answers[i], i == 0);
                // Compared after each answer and not just at the end. A later answer can hide a
                // difference, as when the last one has no runners at all.
                ExpectSame(text, rows);
            }
        }
    }
}

// What the comparison rests on: a field of the records reads back as
// DecimalFieldValue says, for the values a price answer brings.
TEST(DecimalFieldValue, ReadsAsTheWrittenField) {
    // The left side takes the short way, the right side writes the number and reads it back.
    // Comparison is by value, so -0.0 and 0.0 count as equal.
    for (double v : {0.0, -0.0, 2.5, 2.675, 2.999, 0.995, 1.005, 1e-9, 12345678901234.567, 1e13, 1e300,
                     -3.3, 99.999, 0.125, 1.0 / 3})
        EXPECT_EQ(DecimalFieldValue(v), StrToFloatLenient(FormatDecimal(v))) << FormatDecimal(v);
    // Pins the result itself, which the loop cannot do as it only compares the two ways: at two
    // decimals 2.999 is written as 3.00 and so reads as 3.
    EXPECT_EQ(DecimalFieldValue(2.999), 3);
    // An infinity has no decimal text to read back; it counts as 0 and does not spread into sums.
    EXPECT_EQ(DecimalFieldValue(std::numeric_limits<double>::infinity()), 0);
}
