// The synthetic flow's own switch: with it off a book set by hand stays
// exactly as set while the clock runs, on the manual and on the real clock,
// and the control interface and GetPrices show the same book at the same
// moment; with it on the book moves again.

#include "PracticeFixture.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace torvex::test {
namespace {

// A selection's book in cents, side by side: {"F:250@10000", "A:252@8000"}.
std::string Level(const char* side, int64_t priceC, int64_t stakeC) {
    return std::string(side) + std::to_string(priceC) + "@" + std::to_string(stakeC);
}
int64_t Cents(const char* text) { return std::llround(std::strtod(text, nullptr) * 100); }

// As GetPrices shows it.
std::vector<std::string> PricesOf(TSoapClient& soap, int64_t market, int64_t selection) {
    const TReply r = soap.ReadOnly("GetPrices",
                                   "<getPricesRequest ThresholdAmount=\"0\" NumberForPricesRequired=\"-1\" "
                                   "NumberAgainstPricesRequired=\"-1\"><MarketIds>" +
                                       std::to_string(market) + "</MarketIds></getPricesRequest>");
    EXPECT_EQ(r.Code, 0);
    std::vector<std::string> out;
    for (auto s : r.All("Selections")) {
        if (s.attribute("Id").as_llong() != selection)
            continue;
        for (auto p : s.children())
            out.push_back(Level(std::string(p.name()) == "ForSidePrices" ? "F:" : "A:",
                                Cents(p.attribute("Price").value()),
                                Cents(p.attribute("Stake").value())));
    }
    return out;
}

// As the control interface shows it.
std::vector<std::string> ControlBookOf(const TPracticeServer& server, int64_t selection) {
    const auto j = practice::TJson::Parse(
        server.Control("selection", "{\"selectionId\":" + std::to_string(selection) + "}"));
    std::vector<std::string> out;
    for (const auto& l : j.At("toBack").Items)
        out.push_back(Level("F:", l.Items[0].AsDecimal(2), l.Items[1].AsDecimal(2)));
    for (const auto& l : j.At("toLay").Items)
        out.push_back(Level("A:", l.Items[0].AsDecimal(2), l.Items[1].AsDecimal(2)));
    return out;
}

// An open market with a selection, on whatever day the exchange's clock is.
TMarketIds OpenMarket(const TPracticeServer& server) {
    for (const auto& m : practice::TJson::Parse(server.Control("markets")).Items)
        if (m.Long("status") == 2 && !m.At("selections").Items.empty())
            return {m.Long("id"), m.Long("eventId"), {m.At("selections").Items[0].Long("id")}};
    ADD_FAILURE() << "no open market";
    return {};
}

const std::vector<std::string> SetBook = {"F:250@10000", "A:252@8000"};

void SetTheBook(const TPracticeServer& server, int64_t selection) {
    server.Control("selection/book", "{\"selectionId\":" + std::to_string(selection) +
                                         ",\"toBack\":[[\"2.5\",\"100\"]],\"toLay\":[[\"2.52\",\"80\"]]}");
}

class FlowSwitchTest : public TPracticeFixture {};

TEST_F(FlowSwitchTest, BookHoldsWhileTheManualClockRunsWithTheFlowOff) {
    const TMarketIds m = OpenMarket(*Server);
    const int64_t sel = m.Selections.at(0);
    const auto config = practice::TJson::Parse(Control("config", "{\"flow\":false}"));
    EXPECT_FALSE(config.Boolean("flow", true));
    EXPECT_TRUE(config.Boolean("life", false));  // a switch of its own
    SetTheBook(*Server, sel);
    Control("clock/advance", "{\"seconds\":300}");
    EXPECT_EQ(PricesOf(*Soap, m.Market, sel), SetBook);
    EXPECT_EQ(ControlBookOf(*Server, sel), SetBook);

    Control("config", "{\"flow\":true}");
    Control("clock/advance", "{\"seconds\":300}");
    EXPECT_NE(PricesOf(*Soap, m.Market, sel), SetBook);
    EXPECT_EQ(ControlBookOf(*Server, sel), PricesOf(*Soap, m.Market, sel));
}

TEST(FlowSwitchRealClockTest, BookHoldsWhileTheRealClockRunsWithTheFlowOff) {
    TPracticeServer server({"--clock", "real", "--seed", "1", "--no-rate-limit"});
    TSoapClient soap(server.BaseUrl());
    server.Control("config", "{\"flow\":false,\"life\":false}");
    const TMarketIds m = OpenMarket(server);
    const int64_t sel = m.Selections.at(0);
    SetTheBook(server, sel);
    // Long enough for two steps of the flow, which would trade and refill the book.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(ControlBookOf(server, sel), SetBook);
    EXPECT_EQ(PricesOf(soap, m.Market, sel), SetBook);
}

}  // namespace
}  // namespace torvex::test
