// The market navigation against the practice exchange: the real client, the
// real wire, the practice tree, with both clocks at the same moment.
#include "core/desk/MarketMenuModel.h"

#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "support/PracticeServer.h"
#include "support/TestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

using namespace torvex;
using namespace torvex::test;

namespace {

// Members are destroyed in reverse order of declaration, so the menu goes before the client it was
// given and the client before the server it talks to. Keep Server first and Menu after Api.
class MarketMenuPracticeTest : public ::testing::Test {
protected:
    std::unique_ptr<TPracticeServer> Server;
    TBetfairAPI Api;
    std::unique_ptr<TMarketMenuModel> Menu;
    // Points at a node passed in by OnMarketChanged and owns nothing. It stays null until a market
    // is clicked, so it must not be used once Menu has been reset.
    TNewBFMenuItem* Chosen = nullptr;
    std::string Dir = TempDir("market-menu-practice");

    void SetUp() override {
#ifndef TORVEX_PRACTICE_BIN
        // The skip returns from SetUp and the test body does not run, but TearDown still does.
        // Menu is null in that case, and resetting a null unique_ptr does nothing.
        GTEST_SKIP() << "torvex-practice is not built";
#endif
        Server = std::make_unique<TPracticeServer>();
        TEndpoints e;
        // Both address slots get the same local server, so a request through either one ends up at
        // the practice exchange.
        e.ApiUrl[0] = e.ApiUrl[1] = Server->BaseUrl();
        Api.SetEndpoints(e);
        Menu = std::make_unique<TMarketMenuModel>();
        Menu->SetMyMarketsPath(Dir + "/MyMarkets.dat");
        Menu->SetBFAPI(&Api);
        Menu->OnMarketChanged = [this](TNewBFMenuItem& n) { Chosen = &n; };
    }
    void TearDown() override {
        // Background jobs are given time to end before the menu is freed, because a load started
        // by the test may still be reporting to it.
        WaitFor([] { return RunningJobCount() == 0; });
        Menu.reset();
        // Takes away the manual clock that SetBothClocks installed, so that a frozen time does not
        // carry over into the next test.
        SetClock(nullptr);
    }

    // The exchange's clock and ours at the same UTC moment; ours keeps the
    // machine's offset so that start times read as local match it.
    void SetBothClocks(TDateTime utc) {
        Server->Control("clock/set", "{\"unixMs\":" + std::to_string(utc.ToUnixMs()) + "}");
        const TDateTime local = utc.UtcToLocal();
        // TDateTime counts days, so the difference times 1440 is in minutes: one hour ahead of UTC
        // is 1/24, which gives 60. Rounding matters because the fraction is inexact and a plain
        // cast could turn 59.9999 into 59.
        const int offset = static_cast<int>(std::lround((local - utc) * 1440));
        SetClock(std::make_shared<TManualClock>(local, offset));
    }

    // Loading runs in the background, so rows may be read only after this has seen both loading
    // flags down. The ASSERT macros return without a value, which is why this helper and Open must
    // be void.
    void Settle() {
        ASSERT_TRUE(WaitFor([this] { return !Menu->LoadingTop() && !Menu->LoadingSubTree(); }, 20000));
    }
    std::vector<std::string> RowTexts() const {
        std::vector<std::string> out;
        for (const auto& r : Menu->Rows())
            out.push_back(r.Text);
        return out;
    }
    // Finds the first row whose shown text matches exactly. ASSERT cannot be used in a function
    // that returns a value, so a missing row is recorded as a failure and null goes back to the
    // caller.
    TNewBFMenuItem* Row(const std::string& text) const {
        for (const auto& r : Menu->Rows())
            if (r.Text == text)
                return r.Node;
        ADD_FAILURE() << "no row " << text;
        return nullptr;
    }
    void Open(const std::string& text) {
        TNewBFMenuItem* n = Row(text);
        ASSERT_NE(n, nullptr);
        Menu->ItemClick(n);
        Settle();
    }
    // Asks the server directly, past the client and the menu, so that expected values do not come
    // from the code under test. An event id of 0 sends an empty object and puts no filter on the
    // markets; 7 would send {"eventId":7}.
    QJsonArray Markets(std::int64_t eventId = 0) const {
        const std::string body = eventId ? "{\"eventId\":" + std::to_string(eventId) + "}" : "{}";
        return QJsonDocument::fromJson(QByteArray::fromStdString(Server->Control("markets", body))).array();
    }
};

using Rows = std::vector<std::string>;

}  // namespace

TEST_F(MarketMenuPracticeTest, LoggedOutLoadsNothingAndLoginListsTheTopLevel) {
    Menu->LoadTopLevel();
    // Checked without Settle on purpose: while logged out the call must not even start a load.
    EXPECT_FALSE(Menu->LoadingTop());
    EXPECT_TRUE(Menu->Rows().empty());

    ASSERT_TRUE(Api.Login("demo", "demo", 0));
    Menu->LoadTopLevel();
    Settle();
    EXPECT_EQ(RowTexts(), (Rows{"Horse Racing", "Football", "Tennis"}));
    EXPECT_EQ(Row("Horse Racing")->ItemId, 100004);
}

TEST_F(MarketMenuPracticeTest, ClickingDownToAMarketChoosesThatMarket) {
    ASSERT_TRUE(Api.Login("demo", "demo", 0));
    SetBothClocks(TDateTime::Encode(2026, 1, 1, 12));
    Menu->LoadTopLevel();
    Settle();
    Open("Football");
    const Rows leagues{"English Premier League", "Scottish Premiership", "European Cup"};
    EXPECT_EQ(RowTexts(), leagues);  // and never "Coupons"
    Open("European Cup");
    ASSERT_EQ(Menu->Rows().size(), 4u);
    TNewBFMenuItem* match = Menu->Rows()[0].Node;
    // The name is read from the tree because the test does not fix which teams play. It is copied
    // since opening the match replaces the rows.
    const std::string matchName = match->ItemName;
    Open(matchName);
    ASSERT_EQ(Menu->PathNodes().size(), 4u);
    // Total goals (a line market) and the plain total-goals market carry no
    // type letter and do not show.
    EXPECT_EQ(RowTexts(), (Rows{"Match Odds", "Asian Handicap -0.5"}));

    std::int64_t expected = 0;
    // The id arrives as a JSON number, which Qt hands over as a double; whole numbers up to 2^53
    // survive the cast back unchanged. If the name is not found, expected stays 0 and the
    // assertion below stops the test.
    for (const auto& m : Markets(match->ItemId))
        if (m.toObject()["name"].toString() == "Asian Handicap -0.5")
            expected = static_cast<std::int64_t>(m.toObject()["id"].toDouble());
    ASSERT_NE(expected, 0);
    Menu->ItemClick(Row("Asian Handicap -0.5"));
    // There is no Settle after the click, because choosing a market must call OnMarketChanged
    // before ItemClick returns.
    ASSERT_NE(Chosen, nullptr);
    EXPECT_EQ(Chosen->ItemId, expected);
    EXPECT_EQ(Chosen->Parent()->ItemName, matchName);
    EXPECT_EQ(Chosen->MarketType, mtOdds);
    EXPECT_EQ(Menu->SelectedMarketId(), expected);
}

TEST_F(MarketMenuPracticeTest, TodaysRacingShowsTheRestOfTheDaysRacesInStartOrder) {
    ASSERT_TRUE(Api.Login("demo", "demo", 0));
    const TDateTime now = TDateTime::Encode(2026, 1, 1, 12, 15);
    SetBothClocks(now);
    Menu->LoadTopLevel();
    Settle();
    Open("Horse Racing");
    EXPECT_EQ(RowTexts(), (Rows{"GB && Irish Racing", "Today's racing"}));
    Open("Today's racing");
    EXPECT_EQ(Menu->Current()->ItemName, "Today's racing");

    // Every horse-racing market (win and place) from 11:45 on, to midnight.
    int expected = 0;
    for (const auto& v : Markets()) {
        const auto m = v.toObject();
        const int type = m["type"].toInt();
        if (type != 1 && type != 2)
            continue;
        TDateTime start;
        ASSERT_TRUE(TryReadXsDateTime(m["startTime"].toString().toStdString(), false, start));
        // A day is 1.0, so 30.0 / 1440 is half an hour and the window opens at 11:45 for a clock
        // at 12:15. Both ends are inclusive, so a race at exactly midnight counts.
        if (start >= now - 30.0 / 1440 && start <= TDateTime::Encode(2026, 1, 2))
            ++expected;
    }
    const auto& rows = Menu->Rows();
    // Guards against a pass on an empty or tiny list, and makes the reads of rows[0] and rows[1]
    // at the end valid.
    ASSERT_GT(expected, 4);
    ASSERT_EQ(static_cast<int>(rows.size()), expected);
    // Accepts texts such as "12:30 Ascot Win" or "12:30 Ascot Place (3)": a course of one word in
    // plain letters, and a single digit for the places.
    const QRegularExpression shape("^(\\d\\d:\\d\\d) ([A-Za-z]+) (Win|Place \\(\\d\\))$");
    for (size_t i = 0; i < rows.size(); ++i) {
        const TNewBFMenuItem& n = *rows[i].Node;
        const auto match = shape.match(QString::fromStdString(rows[i].Text));
        ASSERT_TRUE(match.hasMatch()) << rows[i].Text;
        // The time shown is the start, the course is the meeting's.
        EXPECT_EQ(match.captured(1).toStdString(), StartTimeText(n).substr(0, 5));
        EXPECT_GE(n.StartTime, now - 30.0 / 1440);
        if (i > 0) {
            const TNewBFMenuItem& p = *rows[i - 1].Node;
            ASSERT_LE(p.GMTStartTime, n.GMTStartTime);
            if (p.GMTStartTime == n.GMTStartTime) {
                // Names run backwards within one start time, so where the rest of the name is
                // equal "Win" comes before "Place". The strict comparison also rejects the same
                // name twice at one time.
                EXPECT_GT(p.ItemName, n.ItemName);  // the later name first
            }
        }
    }
    EXPECT_NE(rows[0].Text.find(" Win"), std::string::npos);
    EXPECT_NE(rows[1].Text.find(" Place ("), std::string::npos);
}
