// The market information page, read the way the client reads it: the text
// of the second "writeRows(" call, unescaped, then split into rows of
// comma-separated values with quotes.
#include "PracticeFixture.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace torvex::test {
namespace {

std::string Trim(std::string s) {
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// The extraction steps, written out again here so that the page is checked
// against them and not against the client's code.
bool Extract(const std::string& page, std::string& text) {
    std::string lower = page;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string marker = "writerows(";
    const size_t first = lower.find(marker);
    if (first == std::string::npos)
        return false;
    const size_t second = lower.find(marker, first + marker.size());
    if (second == std::string::npos)
        return false;
    const size_t from = second + marker.size();
    const size_t end = lower.find(");", from);
    if (end == std::string::npos)
        return false;
    std::string t = Trim(page.substr(from, end - from));
    size_t b = 0, e = t.size();
    while (b < e && (t[b] == '\'' || t[b] == '"'))
        ++b;
    while (e > b && (t[e - 1] == '\'' || t[e - 1] == '"'))
        --e;
    t = Trim(t.substr(b, e - b));
    ReplaceAll(t, "&lt;", "<");
    ReplaceAll(t, "&gt;", ">");
    text = t;
    return true;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
        from = end + 1;
    }
    return out;
}

std::string Unquote(std::string v) {
    v = Trim(v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return Trim(v);
}

std::vector<std::string> Values(const std::string& row) {
    std::vector<std::string> out;
    std::string cur;
    char quote = 0;
    for (char c : row) {
        if (quote) {
            quote = c == quote ? 0 : quote;
            cur += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            cur += c;
        } else if (c == ',') {
            out.push_back(Unquote(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(Unquote(cur));
    return out;
}

struct TRunner {
    std::string Saddlecloth, Stall, Text1, Text2, Jockey, Trainer, AgeWeight, Form;
    int Days = -1;
    std::string Claim, Wearing;
    bool operator==(const TRunner&) const = default;
};

// The first row with more than 29 values whose second value is the selection.
std::optional<TRunner> RunnerOf(const std::string& text, int64_t selectionId) {
    for (const auto& line : Lines(text)) {
        const auto v = Values(line);
        if (v.size() <= 29 || v[1] != std::to_string(selectionId))
            continue;
        TRunner r{v[19], v[20], v[21], v[22], v[23], v[24], v[25], v[26], -1, v[28], v[29]};
        try {
            size_t used = 0;
            r.Days = std::stoi(v[27], &used);
            if (used != v[27].size())
                r.Days = -1;
        } catch (const std::exception&) {
            r.Days = -1;
        }
        return r;
    }
    return std::nullopt;
}

std::string Inflate(const std::string& data) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, 15 + 32), Z_OK);  // gzip or zlib, by the header
    std::string out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

class InfoPageTest : public TPracticeFixture {
protected:
    httplib::Result Get(int64_t market, const std::string& acceptEncoding = "", bool decompress = true) {
        httplib::Client client(Server->BaseUrl());
        client.set_decompress(decompress);
        httplib::Headers h;
        if (!acceptEncoding.empty())
            h.emplace("Accept-Encoding", acceptEncoding);
        return client.Get(("/UI/2.34/order/info.aspx?mIds=" + std::to_string(market) +
                           "&lang=en&currentPreferences=1").c_str(),
                          h);
    }
    std::string Text(int64_t market) {
        auto res = Get(market);
        EXPECT_TRUE(res && res->status == 200);
        std::string text;
        EXPECT_TRUE(res && Extract(res->body, text));
        return text;
    }
};

TEST_F(InfoPageTest, EveryRunnerOfARaceHasItsCard) {
    const TMarketIds race = Market(1, 20);  // the big field
    ASSERT_EQ(race.Selections.size(), 20u);
    auto res = Get(race.Market);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(res->body.find("&lt;b&gt;"), std::string::npos);  // escaped in the page
    std::string text;
    ASSERT_TRUE(Extract(res->body, text));
    EXPECT_NE(text.find("<b>Win</b>"), std::string::npos);  // and not in the text

    std::set<std::string> stalls, jockeys;
    int debutants = 0;
    for (size_t i = 0; i < race.Selections.size(); ++i) {
        SCOPED_TRACE(i);
        const auto r = RunnerOf(text, race.Selections[i]);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->Saddlecloth, std::to_string(i + 1));
        if (!r->Stall.empty())
            stalls.insert(r->Stall);
        EXPECT_FALSE(r->Jockey.empty());
        EXPECT_FALSE(r->Trainer.empty());
        EXPECT_FALSE(r->Text1.empty());
        EXPECT_NE(r->Text2.find(" - "), std::string::npos) << r->Text2;
        EXPECT_NE(r->AgeWeight.find("yo "), std::string::npos) << r->AgeWeight;
        jockeys.insert(r->Jockey);
        if (r->Days < 0) {
            EXPECT_EQ(r->Form, "");  // a first run has no form
            ++debutants;
        } else {
            EXPECT_FALSE(r->Form.empty());
            EXPECT_GT(r->Days, 0);
        }
        EXPECT_TRUE(r->Wearing.empty() || r->Wearing.size() <= 2) << r->Wearing;
        for (const std::string* t : {&r->Jockey, &r->Trainer, &r->Text1, &r->Text2, &r->Form})
            EXPECT_EQ(t->find_first_of("\"<>"), std::string::npos) << *t;
    }
    // A flat race draws every stall once; a jumps race has none.
    EXPECT_TRUE(stalls.empty() || stalls.size() == 20u) << stalls.size();
    EXPECT_GT(jockeys.size(), 5u);
    EXPECT_LT(debutants, 20);
}

TEST_F(InfoPageTest, WinAndPlaceAgreeAndTheSeedDecides) {
    const auto markets = practice::TJson::Parse(Control("markets"));
    int64_t win = 0, place = 0, event = 0;
    for (const auto& m : markets.Items)
        if (m.Long("type") == 1 && !win) {
            win = m.Long("id");
            event = m.Long("eventId");
        }
    for (const auto& m : markets.Items)
        if (m.Long("type") == 2 && m.Long("eventId") == event)
            place = m.Long("id");
    ASSERT_TRUE(win && place);
    const std::string winText = Text(win), placeText = Text(place);
    std::vector<TRunner> winCard, placeCard;
    for (const auto& line : Lines(winText))
        if (const auto v = Values(line); v.size() > 29)
            winCard.push_back(*RunnerOf(winText, std::stoll(v[1])));
    for (const auto& line : Lines(placeText))
        if (const auto v = Values(line); v.size() > 29)
            placeCard.push_back(*RunnerOf(placeText, std::stoll(v[1])));
    ASSERT_FALSE(winCard.empty());
    EXPECT_EQ(winCard, placeCard);
    EXPECT_EQ(Text(win), winText);  // asking again changes nothing

    TPracticeServer same({"--clock", "manual", "--seed", "1"});
    TPracticeServer other({"--clock", "manual", "--seed", "7"});
    auto text = [&](const TPracticeServer& s) {
        httplib::Client c(s.BaseUrl());
        auto res = c.Get(("/UI/2.34/order/info.aspx?mIds=" + std::to_string(win)).c_str());
        std::string t;
        EXPECT_TRUE(res && Extract(res->body, t));
        return t;
    };
    EXPECT_EQ(text(same), winText);
    EXPECT_NE(text(other), winText);
}

TEST_F(InfoPageTest, OtherMarketsHaveRowsWithoutCards) {
    const TMarketIds match = Market(3, 3);
    const std::string text = Text(match.Market);
    for (int64_t sel : match.Selections) {
        EXPECT_NE(text.find("," + std::to_string(sel) + ","), std::string::npos);
        EXPECT_FALSE(RunnerOf(text, sel));
    }
}

TEST_F(InfoPageTest, AnswersInTheEncodingTheClientTakes) {
    const TMarketIds race = Market(1, 20);
    auto plain = Get(race.Market);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->get_header_value("Content-Encoding"), "");
    for (const char* coding : {"gzip", "deflate", "gzip, deflate"}) {
        SCOPED_TRACE(coding);
        auto res = Get(race.Market, coding, false);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->get_header_value("Content-Encoding"), std::string(coding).substr(0, std::string(coding).find(',')));
        EXPECT_LT(res->body.size(), plain->body.size());
        EXPECT_EQ(Inflate(res->body), plain->body);
    }
}

TEST_F(InfoPageTest, WrongIdsAndFaults) {
    auto get = [&](const std::string& query) {
        httplib::Client c(Server->BaseUrl());
        return c.Get(("/UI/2.34/order/info.aspx" + query).c_str());
    };
    EXPECT_EQ(get("?mIds=99&lang=en")->status, 404);
    EXPECT_EQ(get("?mIds=abc")->status, 400);
    EXPECT_EQ(get("")->status, 400);

    const TMarketIds race = Market(1, 20);
    std::string text;
    Control("faults/add", R"({"operation":"InfoPage","kind":"singleWriteRows"})");
    auto single = Get(race.Market);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->status, 200);
    EXPECT_NE(single->body.find("writeRows("), std::string::npos);
    EXPECT_FALSE(Extract(single->body, text));
    EXPECT_TRUE(Extract(Get(race.Market)->body, text));  // used up

    Control("faults/add", R"({"operation":"InfoPage","kind":"malformed"})");
    EXPECT_FALSE(Extract(Get(race.Market)->body, text));
    Control("faults/add", R"({"operation":"InfoPage","kind":"http500"})");
    EXPECT_EQ(Get(race.Market)->status, 500);
    Control("faults/add", R"({"operation":"InfoPage","kind":"drop"})");
    EXPECT_FALSE(Get(race.Market));
    // Faults for any operation are for the SOAP calls, not the page.
    Control("faults/add", R"({"kind":"http500","untilCleared":true})");
    EXPECT_EQ(Get(race.Market)->status, 200);
}

}  // namespace
}  // namespace torvex::test
