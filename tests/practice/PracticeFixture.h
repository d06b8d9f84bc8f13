/*
 * Gives each test its own server process wrapper and SOAP client, plus helpers that steer the
 * exchange through its control channel. SetUp writes the accounts file, starts the server with it
 * and then builds the client from the server's address, so that order matters. Tests look up a
 * market, set its money and go on over SOAP.
 */
#pragma once

#include "PracticeTestUtil.h"
#include "Json.h"
#include "support/TestUtil.h"

#include <fstream>

namespace torvex::test {

struct TMarketIds {
    int64_t Market = 0;
    int64_t Event = 0;
    std::vector<int64_t> Selections;
};

// A fresh practice exchange per test, manual clock, seed 1, with the demo
// account and three more: alice and bob (GBP 1000) and poor (EUR 20).
class TPracticeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string dir = TempDir("practice_accounts");
        AccountsFile = dir + "/accounts.txt";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the server starts.
        std::ofstream(AccountsFile) << "# user, password, currency, balance\n"
                                       "demo, demo, GBP, 1000\nalice, a, GBP, 1000.00\nbob, b, GBP, 1000\n"
                                       "poor, p, EUR, 20\ncarol, Sekr3t!, USD, 50\n";
        std::vector<std::string> args{"--clock", "manual", "--seed", "1", "--accounts", AccountsFile};
        // A derived fixture has to fill ExtraArgs before SetUp runs, for example in its
        // constructor.
        args.insert(args.end(), ExtraArgs.begin(), ExtraArgs.end());
        Server = std::make_unique<TPracticeServer>(args);
        Soap = std::make_unique<TSoapClient>(Server->BaseUrl());
    }

    // The first market of a type with at least `minRunners` selections.
    TMarketIds Market(int type, size_t minRunners = 0) const {
        const auto json = practice::TJson::Parse(Server->Control("markets"));
        for (const auto& m : json.Items) {
            if (m.Long("type") != type || m.At("selections").Items.size() < minRunners)
                continue;
            TMarketIds ids{m.Long("id"), m.Long("eventId"), {}};
            for (const auto& s : m.At("selections").Items)
                ids.Selections.push_back(s.Long("id"));
            return ids;
        }
        // The failure does not end the test; the caller gets ids of 0 and no selections.
        ADD_FAILURE() << "no market of type " << type;
        return {};
    }

    std::string Control(const std::string& path, const std::string& json = "{}") const {
        return Server->Control(path, json);
    }

    // Sets a selection's synthetic money; empty lists clear it.
    void Book(int64_t selection, const std::string& toBack, const std::string& toLay) const {
        // Both lists are pasted in as raw JSON, pairs of price text and stake such as [["3",5]].
        Control("selection/book", "{\"selectionId\":" + std::to_string(selection) + ",\"toBack\":" + toBack +
                                      ",\"toLay\":" + toLay + "}");
    }

    std::string Selection(int64_t id) const { return Control("selection", "{\"selectionId\":" + std::to_string(id) + "}"); }

    std::vector<std::string> ExtraArgs;
    std::string AccountsFile;
    std::unique_ptr<TPracticeServer> Server;
    std::unique_ptr<TSoapClient> Soap;
};

}  // namespace torvex::test
