/*
 * Builds the HTML page that shows a market's rows inside a script call. BuildInfoPage reads the
 * id, takes the exchange's lock and finds the market; InfoRowsLocked renders the rows under that
 * same lock, and the page is wrapped around them. For a horse race the rows also carry race-card
 * values, drawn from generators with fixed seeds such as the race and the runner's place, so a
 * repeated request shows the same horse. The drawn runner details are kept on the selection.
 */
#include "PracticeInfoPage.h"

#include <algorithm>
#include <numeric>

namespace torvex::practice {

namespace {

constexpr int64_t kHorseRacing = 100004;
constexpr uint64_t kRunnerSalt = 0x52554e4e4552ull;  // keeps runner draws apart from the tree's

const char* const kJockeyFirst[] = {"T.", "R.", "J.", "S.", "A.", "M.", "P.", "D.", "L.", "K.", "C.", "H."};
const char* const kJockeyLast[] = {"Marsh", "Kellet", "Brannock", "Dowling", "Fairley", "Quill", "Hollis",
                                   "Penrose", "Tolland", "Vickery", "Ashdown", "Corrigan", "Redfern", "Lyle"};
const char* const kTrainers[] = {"G. Hartwell", "Mrs F. Ambler", "N. Castell", "P. Radley", "W. Steadman",
                                 "Miss K. Orme", "B. Thursby", "E. Calloway", "J. Pendle", "R. Wexford"};
const char* const kOwners[] = {"Hartwell Racing", "Mr & Mrs D. Vance", "The Saturday Club", "Ambler, Reid & Co",
                               "Mrs P. Hall", "Northgate Partnership", "K. Lorimer", "Fenwick Stud"};
const char* const kSires[] = {"Night Harbour", "Copper Key", "Tallis", "Quiet Reward", "Harrowgate",
                              "Silver Minster", "Lord Alder"};
const char* const kDams[] = {"Bright Ember", "Miss Tansy", "Lantern Bay", "Rose Of Elm", "Quickstep", "Duchess Wren"};
const char* const kWearing[] = {"b", "cp", "t", "h", "v", "tb", "p"};
const char* const kGoing[] = {"Good", "Good to Soft", "Soft", "Good to Firm", "Heavy", "Standard"};
const char* const kDistances[] = {"5f", "6f", "7f", "1m", "1m 2f", "1m 4f", "2m", "2m 4f", "3m"};
const char* const kSexes[] = {"g", "m", "c", "f", "h"};
const char* const kColours[] = {"b", "br", "ch", "gr"};
const char* const kCountries[] = {"GB", "IRE", "FR"};
const char* const kComments[] = {"Ran well last time", "Needs to improve", "Interesting newcomer",
                                 "Goes well on this ground", "Back from a break", "Consistent"};

// Range takes both ends in, hence N - 1. A pick advances the generator, so adding, dropping or
// moving one changes what later picks from the same generator give.
template <size_t N>
const char* Pick(TRng& r, const char* const (&list)[N]) {
    return list[static_cast<size_t>(r.Range(0, static_cast<int64_t>(N) - 1))];
}

// A value between double quotes. It never holds a double quote, nor a ");"
// that would end the script's argument early.
std::string Q(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Drops a semicolon that would follow a closing bracket: "a);b" becomes "a)b", and in
        // "a);;b" both go, since the bracket is still the last character kept. The opening quote
        // is already in out, so back() has something to look at even for the first character.
        if (c == ';' && out.back() == ')')
            continue;
        out += c == '"' ? '\'' : c;
    }
    return out + "\"";
}

// Keeps a text from ending the script's argument or opening a tag.
std::string PageEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

bool IsHorseRace(TPracticeExchange& ex, const TMarket& m) {
    if (m.Type != 1 && m.Type != 2)
        return false;
    // Climbs from the market's event through its parents until the horse racing event is met; a
    // parent id of 0 or an unknown event ends the climb without a match.
    for (const TEvent* e = ex.FindEventLocked(m.EventId); e; e = e->ParentId ? ex.FindEventLocked(e->ParentId) : nullptr)
        if (e->Id == kHorseRacing)
            return true;
    return false;
}

// Takes the market's own event as the race and the event above it as the meeting, whose name is
// the course. Empty when either is not found.
std::string CourseOf(TPracticeExchange& ex, const TMarket& m) {
    const TEvent* race = ex.FindEventLocked(m.EventId);
    const TEvent* meeting = race && race->ParentId ? ex.FindEventLocked(race->ParentId) : nullptr;
    return meeting ? meeting->Name : std::string();
}

}  // namespace

// Works in two stages. The race generator depends on seed and event alone, so the call for each
// runner repeats the same flat choice and stall shuffle; the runner's own generator then comes
// from its next value and the runner's index. Calls for one race must pass the same fieldSize, or
// their stalls do not fit together. runnerIndex counts from 0.
TRunnerDetails DrawRunnerDetails(uint64_t seed, int64_t eventId, int runnerIndex, int fieldSize) {
    TRng race(MixSeed(MixSeed(seed, kRunnerSalt), static_cast<uint64_t>(eventId)));
    const bool flat = race.Chance(600);
    // The draw is a shuffle of the stalls, the same for every runner of the race.
    std::vector<int> stalls(static_cast<size_t>(std::max(fieldSize, 1)));
    std::iota(stalls.begin(), stalls.end(), 1);
    // Walks from the last stall down, swapping each with one at or before it, so each number stays
    // in the list exactly once and no two runners share a stall.
    for (size_t i = stalls.size(); i > 1; --i)
        std::swap(stalls[i - 1], stalls[static_cast<size_t>(race.Range(0, static_cast<int64_t>(i) - 1))]);

    TRng r(MixSeed(race.Next(), static_cast<uint64_t>(runnerIndex)));
    TRunnerDetails d;
    d.Saddlecloth = std::to_string(runnerIndex + 1);
    // Stall stays empty when the race is not flat, and for an index beyond the field, which could
    // read past the shuffled list.
    if (flat && runnerIndex < fieldSize)
        d.Stall = std::to_string(stalls[static_cast<size_t>(runnerIndex)]);
    d.Owner = Pick(r, kOwners);
    d.Breeding = std::string(Pick(r, kSires)) + " - " + Pick(r, kDams);
    d.Jockey = std::string(Pick(r, kJockeyFirst)) + " " + Pick(r, kJockeyLast);
    d.Trainer = Pick(r, kTrainers);
    const int64_t age = flat ? r.Range(2, 6) : r.Range(4, 10);
    // Weights are drawn in pounds, 14 to the stone: 114 to 136 on the flat, 140 to 166 otherwise.
    // A draw of 123 prints as 8-11.
    const int64_t pounds = flat ? r.Range(8 * 14 + 2, 9 * 14 + 10) : r.Range(10 * 14, 11 * 14 + 12);
    d.AgeWeight = std::to_string(age) + "yo " + std::to_string(pounds / 14) + "-" + std::to_string(pounds % 14);
    // About one runner in twelve runs for the first time: no form, no last run.
    if (!r.Chance(80)) {
        static const char kFigures[] = "1234567890PFU";
        const int64_t runs = r.Range(1, 6);
        for (int64_t i = 0; i < runs; ++i) {
            // A separator goes only between two figures, so the form never starts or ends with
            // one.
            if (i > 0 && r.Chance(150))
                d.Form += r.Chance(500) ? '-' : '/';
            // On the flat the index stops at 9, the last digit; other races reach 12 and so the
            // three letters too.
            d.Form += kFigures[r.Range(0, flat ? 9 : 12)];
        }
        // Stays at -1 when this branch is skipped, which InfoRowsLocked prints as a quoted dash.
        d.DaysSinceLastRun = static_cast<int>(r.Range(6, 420));
    }
    // The claim is 3, 5 or 7: a draw of 2 gives 2 * 2 + 1 = 5.
    if (r.Chance(200))
        d.JockeyClaim = std::to_string(r.Range(1, 3) * 2 + 1);
    if (r.Chance(300))
        d.Wearing = Pick(r, kWearing);
    return d;
}

std::string InfoRowsLocked(TPracticeExchange& ex, TMarket& m) {
    const std::string id = std::to_string(m.Id);
    const bool race = IsHorseRace(ex, m);
    // The markup is written as entities because the client unescapes the page before it reads the
    // rows.
    std::string rules = "&lt;b&gt;" + PageEscape(m.Name) + "&lt;/b&gt;&lt;br&gt;";
    if (m.NumberOfWinningSelections > 1)
        rules += std::to_string(m.NumberOfWinningSelections) + " places. ";
    rules += race ? "Dead heat rules apply. Non-runners: deductions may apply to matched bets."
                  : "Bets stand on the result at the end of normal time.";
    std::string rows = id + ",0," + Q("Rules") + "," + Q(rules) + ",0";

    // Seeded by the event, not the market, so the win and place markets of a race show the same
    // going and distance. The + 1 keeps this generator off the one DrawRunnerDetails seeds for the
    // same event.
    TRng racecard(MixSeed(MixSeed(ex.Seed(), kRunnerSalt), static_cast<uint64_t>(m.EventId) + 1));
    const std::string going = Pick(racecard, kGoing);
    const std::string distance = Pick(racecard, kDistances);
    const std::string course = race ? CourseOf(ex, m) : std::string();
    const int field = static_cast<int>(m.Selections.size());
    for (int i = 0; i < field; ++i) {
        TSelection& s = *ex.FindSelectionLocked(m.Selections[static_cast<size_t>(i)]);
        // Values 0 to 4, counted from 0, which each selection has; outside horse racing the row
        // ends here.
        rows += "\r\n" + id + "," + std::to_string(s.Id) + "," + Q(s.Name) + "," + std::to_string(s.DisplayOrder) +
                "," + std::to_string(s.Status);
        if (!race)
            continue;
        // Drawn once and kept, so later pages reuse the details even if the field has changed.
        // Display order 1 becomes runner index 0.
        if (!s.Runner)
            s.Runner = DrawRunnerDetails(ex.Seed(), m.EventId, s.DisplayOrder - 1, field);
        const TRunnerDetails& d = *s.Runner;
        TRng extra(MixSeed(static_cast<uint64_t>(m.EventId), static_cast<uint64_t>(s.DisplayOrder)));
        const int64_t rating = extra.Range(45, 120);
        // Values 5 to 18: the race and the horse beyond the card's columns.
        rows += "," + Q(m.RaceGrade) + "," + Q(FormatDateTime(m.StartMs).substr(0, 19)) + "," + Q(course) + "," +
                Q(distance) + "," + Q(going) + "," + std::to_string(field) + "," + Q("GBP") + ",silk_" +
                std::to_string(s.Id) + "," + std::to_string(rating) + "," + std::to_string(rating + extra.Range(-8, 8)) +
                "," + Q(Pick(extra, kSexes)) + "," + Q(Pick(extra, kColours)) + "," + Q(Pick(extra, kCountries)) + ",0";
        // Values 19 to 29: the race card.
        rows += "," + Q(d.Saddlecloth) + "," + Q(d.Stall) + "," + Q(d.Owner) + "," + Q(d.Breeding) + "," +
                Q(d.Jockey) + "," + Q(d.Trainer) + "," + Q(d.AgeWeight) + "," + Q(d.Form) + "," +
                (d.DaysSinceLastRun >= 0 ? std::to_string(d.DaysSinceLastRun) : std::string(Q("-"))) + "," +
                Q(d.JockeyClaim) + "," + Q(d.Wearing);
        // Values 30 and 31: the comment in escaped italics, then the first rating again.
        rows += "," + Q("&lt;i&gt;" + std::string(Pick(extra, kComments)) + "&lt;/i&gt;") + "," +
                std::to_string(rating);
    }
    return rows;
}

TInfoPage BuildInfoPage(TPracticeExchange& ex, std::string_view marketIdText, bool singleWriteRows) {
    int64_t id = 0;
    if (!ParseLong(marketIdText, id))
        return {400, "<html><body><h1>Bad request</h1><p>mIds must be a market id.</p></body></html>"};
    // Held until the return, because the title and rows read the market in place and runner
    // details are written to its selections.
    auto lock = ex.Lock();
    TMarket* m = ex.FindMarketLocked(id);
    if (!m)
        return {404, "<html><body><h1>Not found</h1><p>No market " + std::to_string(id) + ".</p></body></html>"};
    const std::string rows = InfoRowsLocked(ex, *m);
    std::string page =
        "<!DOCTYPE html>\r\n<html lang=\"en\"><head><meta charset=\"utf-8\">\r\n<title>Market information - " +
        PageEscape(m->Name) +
        "</title>\r\n<script type=\"text/javascript\" src=\"/UI/2.34/scripts/orderinfo.js\"></script>\r\n"
        "</head><body>\r\n<div id=\"orderInfo\"></div>\r\n<script type=\"text/javascript\">\r\n";
    if (!singleWriteRows)
        page += "writeRows('orderInfo', 'MarketId,SelectionId,Name,DisplayOrder,Status');\r\n";
    page += "writeRows('\r\n" + rows + "\r\n');\r\n</script>\r\n</body></html>\r\n";
    return {200, std::move(page)};
}

}  // namespace torvex::practice
