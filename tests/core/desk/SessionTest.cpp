/*
 * Drives a login session through a scripted backend and checks the events, getters and call counts
 * that come out of it. Login and Logout start jobs and return, so the session tests wait with
 * WaitFor until an event, a flag or a job count shows the outcome. TFakeExchange answers the
 * backend calls, while TEvents turns the session's callbacks into one ordered log. A login has two
 * steps, the exchange login and then the time zone query, and the tests follow which of them runs
 * again after a failure or a logout. The last test uses a practice server instead and is skipped
 * when that is not built.
 */
#include "core/desk/Session.h"

#include "core/platform/Clock.h"
#include "core/platform/Errors.h"
#include "core/platform/RunJob.h"
#include "support/ClockScope.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using namespace torvex;
using torvex::test::WaitFor;

TEST(TimeZoneText, BiasBecomesGmtOffsetWithInvertedSign) {
    const struct {
        int Bias;
        const char* Text;
    } cases[] = {
        {0, "GMT-00:00"},   {-60, "GMT+01:00"}, {60, "GMT-01:00"},
        {300, "GMT-05:00"}, {-330, "GMT+05:30"}, {-765, "GMT+12:45"},
    };
    // The bias is in minutes and its sign flips in the text: -330 is 5 * 60 + 30, so it reads
    // GMT+05:30. Zero takes the minus sign.
    for (const auto& c : cases)
        EXPECT_EQ(FormatTimeZoneText(c.Bias), c.Text) << c.Bias;
}

TEST(TimeZoneText, BiasComesFromTheProcessClock) {
    test::TClockScope clockScope(std::make_shared<TManualClock>(TDateTime::Encode(2026, 7, 1, 12), 60));
    EXPECT_EQ(CurrentTimeZoneBias(), -60);
    // Replacing the clock within the same test shows that the bias is read on each call and not
    // remembered from the first.
    SetClock(std::make_shared<TManualClock>(TDateTime::Encode(2026, 7, 1, 12), 0));
    EXPECT_EQ(CurrentTimeZoneBias(), 0);
}

namespace {

// A scripted exchange: counts calls and fails on demand.
struct TFakeExchange {
    // Atomic because the backend may be called from a job while the test thread reads the counts
    // and flips the flags.
    std::atomic<int> Logins{0}, Logouts{0}, ZoneQueries{0};
    std::atomic<bool> FailLogin{false}, FailZone{false};
    int Bias = -60;

    // The callbacks capture this, so the fake must stay at its address and live until the last job
    // that uses it has ended.
    TSessionBackend Backend() {
        TSessionBackend b;
        b.Login = [this](const std::string& user, const std::string& password, int) {
            // Counted before the password check, so a refused attempt counts too: one wrong and
            // one right login give 2.
            ++Logins;
            if (FailLogin || password != "secret")
                throw ETorvexError("Invalid username or password. Error code: 5");
            return TExchangeLoginResult{0.5, "GBP", "\xC2\xA3"};
            (void)user;
        };
        b.Logout = [this] { ++Logouts; };
        b.TimeZoneBias = [this] {
            ++ZoneQueries;
            if (FailZone)
                throw ETorvexError("No time zone");
            return Bias;
        };
        return b;
    }
};

// Flattens the callbacks into prefixed strings in order of arrival, so a test can compare a whole
// sequence at once.
struct TEvents {
    std::vector<std::string> Log;

    void Attach(TBetfair& s) {
        s.OnStatus = [this](TBetfair&, const std::string& t) { Log.push_back("status:" + t); };
        s.OnLogin = [this](TBetfair&) { Log.push_back("login"); };
        s.OnLoginError = [this](TBetfair&, const std::string& t) { Log.push_back("error:" + t); };
        s.OnLogout = [this](TBetfair&, const std::string&) { Log.push_back("logout"); };
    }
    bool Has(const std::string& e) const {
        for (const auto& l : Log)
            if (l == e)
                return true;
        return false;
    }
};

}  // namespace

TEST(Session, LoginRunsBothStepsAndReportsEachOne) {
    TFakeExchange ex;
    TBetfair s(ex.Backend());
    TEvents ev;
    ev.Attach(s);

    s.Login("demo", "secret", 1);
    // Login has started the job but its result is not in yet, so the session must still read as
    // logged out.
    EXPECT_FALSE(s.SessionLoggedIn());
    ASSERT_TRUE(WaitFor([&] { return ev.Has("login"); }));

    EXPECT_EQ(ev.Log, (std::vector<std::string>{"status:Logging in to Betdaq...",
                                                 "status:Loading additional information...",
                                                 "login"}));
    EXPECT_TRUE(s.SessionLoggedIn());
    EXPECT_TRUE(s.ExchangeLoginDone());
    EXPECT_TRUE(s.AdditionalInfoDone());
    EXPECT_EQ(s.CurrencyCode(), "GBP");
    EXPECT_EQ(s.CurrencySymbol(), "\xC2\xA3");
    EXPECT_DOUBLE_EQ(s.MinStake(), 0.5);
    EXPECT_EQ(s.TimeZoneText(), "GMT+01:00");
    EXPECT_EQ(s.UserName(), "demo");
    EXPECT_EQ(s.Site(), 1);
    EXPECT_EQ(s.RunningJobs(), 0);
}

TEST(Session, FailedExchangeLoginReportsTheTextAndIsRepeatedNextTime) {
    TFakeExchange ex;
    TBetfair s(ex.Backend());
    TEvents ev;
    ev.Attach(s);

    s.Login("demo", "wrong", 0);
    ASSERT_TRUE(WaitFor([&] { return ev.Log.size() == 2; }));
    EXPECT_EQ(ev.Log[1], "error:Invalid username or password. Error code: 5");
    EXPECT_FALSE(s.SessionLoggedIn());
    // Done means the step has finished, not that it succeeded; the error text beside it tells the
    // two apart. A failed first step also keeps the time zone query from running.
    EXPECT_TRUE(s.ExchangeLoginDone());
    EXPECT_EQ(s.ExchangeLoginError(), "Invalid username or password. Error code: 5");
    EXPECT_EQ(ex.ZoneQueries, 0);

    s.Login("demo", "secret", 0);
    ASSERT_TRUE(WaitFor([&] { return s.SessionLoggedIn(); }));
    EXPECT_EQ(ex.Logins, 2);
}

TEST(Session, FailedAdditionalInfoResumesWithoutAnotherExchangeLogin) {
    TFakeExchange ex;
    ex.FailZone = true;
    TBetfair s(ex.Backend());
    TEvents ev;
    ev.Attach(s);

    s.Login("demo", "secret", 0);
    ASSERT_TRUE(WaitFor([&] { return ev.Log.size() == 3; }));
    EXPECT_EQ(ev.Log[2], "error:Error while loading additional information: No time zone");
    EXPECT_FALSE(s.SessionLoggedIn());
    EXPECT_EQ(s.AdditionalInfoError(), "No time zone");

    ex.FailZone = false;
    ev.Log.clear();
    s.Login("demo", "secret", 0);
    ASSERT_TRUE(WaitFor([&] { return s.SessionLoggedIn(); }));
    // The first step is kept after the second one fails. The retry therefore starts at the time
    // zone query: still one login, but two queries, and no status about logging in.
    EXPECT_EQ(ex.Logins, 1);
    EXPECT_EQ(ex.ZoneQueries, 2);
    EXPECT_EQ(ev.Log, (std::vector<std::string>{"status:Loading additional information...",
                                                 "login"}));
}

TEST(Session, LogoutClearsTheSessionAndReportsIt) {
    TFakeExchange ex;
    TBetfair s(ex.Backend());
    TEvents ev;
    ev.Attach(s);
    s.Login("demo", "secret", 0);
    ASSERT_TRUE(WaitFor([&] { return s.SessionLoggedIn(); }));

    s.Logout();
    EXPECT_TRUE(s.SessionLoggedIn());  // until the job has run
    ASSERT_TRUE(WaitFor([&] { return ev.Has("logout"); }));
    EXPECT_EQ(ex.Logouts, 1);
    EXPECT_FALSE(s.SessionLoggedIn());
    EXPECT_FALSE(s.ExchangeLoginDone());
    EXPECT_FALSE(s.AdditionalInfoDone());
    EXPECT_EQ(s.TimeZoneText(), "");
    EXPECT_EQ(s.CurrencyCode(), "");
    EXPECT_EQ(s.Password(), "");

    // The next login goes to the exchange again.
    s.Login("demo", "secret", 0);
    ASSERT_TRUE(WaitFor([&] { return s.SessionLoggedIn(); }));
    EXPECT_EQ(ex.Logins, 2);
}

TEST(Session, LogoutWhileLoggedOutStillReportsOnceAndVoidsALoginOnItsWay) {
    TFakeExchange ex;
    TBetfair s(ex.Backend());
    TEvents ev;
    ev.Attach(s);

    s.Login("demo", "secret", 0);
    s.Logout();  // before the login job completes
    // Waits for both jobs rather than for an event, because the voided login must have had its
    // chance to report before its absence proves anything.
    ASSERT_TRUE(WaitFor([&] { return s.RunningJobs() == 0; }));
    EXPECT_EQ(ex.Logouts, 0);  // nothing was open on the exchange
    EXPECT_TRUE(ev.Has("logout"));
    EXPECT_FALSE(ev.Has("login"));
    EXPECT_FALSE(s.SessionLoggedIn());
}

TEST(Session, JobCompletingAfterTheSessionIsGoneDoesNothing) {
    // The fake and the counter live outside the inner block because the job still uses the backend
    // after the session is destroyed.
    TFakeExchange ex;
    int events = 0;
    {
        TBetfair s(ex.Backend());
        s.OnLogin = [&](TBetfair&) { ++events; };
        s.OnLoginError = [&](TBetfair&, const std::string&) { ++events; };
        s.Login("demo", "secret", 0);
    }
    // The session can no longer be asked for its jobs, so the process-wide count is used. One
    // login with no events shows that the job ran but its result went nowhere.
    ASSERT_TRUE(WaitFor([] { return RunningJobCount() == 0; }));
    EXPECT_EQ(ex.Logins, 1);
    EXPECT_EQ(events, 0);
}

#include "core/exchange/BetdaqAPI.h"
#include "support/PracticeServer.h"

TEST(SessionPractice, LogsInWithTheDemoAccountAndReportsAWrongPassword) {
#ifndef TORVEX_PRACTICE_BIN
    GTEST_SKIP() << "torvex-practice is not built";
#else
    test::TPracticeServer server;
    TEndpoints e = ExchangeEndpoints();
    e.ApiUrl[0] = e.ApiUrl[1] = e.WebUrl = e.DataUrl = server.BaseUrl();
    ExchangeSetEndpoints(e);

    TBetfair s;
    TEvents ev;
    ev.Attach(s);
    s.Login("demo", "wrong", 0);
    ASSERT_TRUE(WaitFor([&] { return s.ExchangeLoginDone(); }, 20000));
    EXPECT_FALSE(s.SessionLoggedIn());
    EXPECT_FALSE(s.ExchangeLoginError().empty());
    EXPECT_TRUE(ev.Has("error:" + s.ExchangeLoginError()));

    s.Login("demo", "demo", 0);
    ASSERT_TRUE(WaitFor([&] { return s.SessionLoggedIn() || !s.ExchangeLoginError().empty(); }, 20000));
    ASSERT_TRUE(s.SessionLoggedIn()) << s.ExchangeLoginError();
    EXPECT_EQ(s.CurrencyCode(), "GBP");
    EXPECT_EQ(s.CurrencySymbol(), "\xC2\xA3");
    EXPECT_GT(s.MinStake(), 0.0);

    s.Logout();
    ASSERT_TRUE(WaitFor([&] { return !s.SessionLoggedIn(); }, 20000));
    // Waits for the remaining jobs so that none is still talking to the practice server when it is
    // destroyed.
    ASSERT_TRUE(WaitFor([] { return RunningJobCount() == 0; }));
#endif
}
