// The event tree: sports, meetings, races, matches and their markets, all
// drawn from the seed so that one seed always gives the same exchange.
#include "PracticeExchange.h"

#include <algorithm>
#include <cmath>

namespace torvex::practice {

namespace {

// The length and order of these tables feed the draws in Pick, so adding or moving a name changes
// the tree a given seed gives. BuildTree takes four different courses from this one, so it must
// hold at least four distinct entries or that loop would not end.
const char* const kCourses[] = {"Ascot", "Kempton", "Leopardstown", "Newbury", "Doncaster", "Sandown",
                                "Cheltenham", "Wolverhampton", "Haydock", "Punchestown"};
const char* const kSyllables[] = {"Star", "Dancer", "Royal", "Night", "Silver", "Storm", "Lady", "King",
                                  "Blue", "Fire", "Golden", "Shadow", "Sea", "Wind", "Spirit", "Moon",
                                  "Dream", "Rock", "River", "Flyer", "Prince", "Magic", "Thunder", "Rose"};
const char* const kTeams[] = {"Arsenal", "Chelsea", "Liverpool", "Everton", "Leeds", "Fulham", "Brighton",
                              "Burnley", "Celtic", "Rangers", "Ajax", "Porto", "Benfica", "Lazio", "Roma",
                              "Napoli", "Sevilla", "Valencia", "Lyon", "Marseille", "Hamburg", "Bremen"};
const char* const kPlayers[] = {"A. Novak", "B. Keller", "C. Moreau", "D. Rossi", "E. Lindqvist", "F. Santos",
                                "G. Petrov", "H. Tanaka", "I. Walsh", "J. Ortega", "K. Brandt", "L. Okafor",
                                "M. Duval", "N. Kowalski", "O. Silva", "P. Jensen"};

// N is deduced from the array, so the index covers 0 to N - 1 with no length to pass. One call
// takes exactly one number from r.
template <size_t N>
const char* Pick(TRng& r, const char* const (&list)[N]) {
    return list[static_cast<size_t>(r.Range(0, static_cast<int64_t>(N) - 1))];
}

// Gives the index in LadderRungs() of the rung closest to the price, compared in hundredths.
// lower_bound needs the rungs sorted upwards. The result stops at the last rung but one, even for
// a price above the whole ladder.
int NearestRung(double price) {
    const auto& rungs = LadderRungs();
    const int64_t c = std::llround(price * 100);
    const auto it = std::lower_bound(rungs.begin(), rungs.end(), c);
    if (it == rungs.end())
        return static_cast<int>(rungs.size()) - 2;
    int idx = static_cast<int>(it - rungs.begin());
    // The rung found is the first at or above c, so the closest is either that one or its lower
    // neighbour. The strict comparison leaves a tie on the upper rung: between rungs 400 and 410,
    // 405 goes to 410 and 404 to 400.
    if (idx > 0 && c - rungs[static_cast<size_t>(idx - 1)] < *it - c)
        --idx;
    return std::clamp(idx, 0, static_cast<int>(rungs.size()) - 2);
}

// Hours wrap at 24, so 605 gives "10:05" and 1445 gives "00:05".
std::string HhMm(int64_t minutesOfDay) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(minutesOfDay / 60 % 24),
                  static_cast<int>(minutesOfDay % 60));
    return buf;
}

}  // namespace

// Fills Events, TopLevel, Markets and Selections from the single generator r. A draw added,
// dropped or moved shifts the draws after it, and with them the rest of the tree for the same
// seed. Ids are handed out in creation order, so they depend on the order of the calls too. A
// firstStartMs of 0 selects the fixed day.
void TPracticeExchange::BuildTree(int64_t dayStartMs, int64_t firstStartMs) {
    TRng r(MixSeed(Options.Seed, 1));
    // A start at `fixedMinute` of the fixed day, or `minutesFromStart` after
    // the first start of a day laid out from now. The same draws either way.
    auto startAt = [&](int64_t fixedMinute, int64_t minutesFromStart) {
        return firstStartMs ? firstStartMs + minutesFromStart * 60000 : dayStartMs + fixedMinute * 60000;
    };
    // The second modulo brings a negative remainder back into 0 to 1439, so minute -1 becomes
    // 1439.
    auto minuteOfDay = [](int64_t ms) { return ((ms / 60000) % 1440 + 1440) % 1440; };
    int64_t nextEvent = 2100001;
    int64_t nextMarket = 11000001;
    int64_t nextSelection = 50000001;

    // Parents must be added before their children, since Events.at throws on an unknown id; a
    // parent of 0 makes a top-level event. The display order is read from the sibling count before
    // the new id is pushed, so siblings get 0, 10, 20 and so on.
    auto addEvent = [&](int64_t id, const std::string& name, int64_t parent) -> TEvent& {
        TEvent& e = Events[id];
        e.Id = id;
        e.Name = name;
        e.ParentId = parent;
        if (parent) {
            TEvent& p = Events.at(parent);
            e.DisplayOrder = static_cast<int>(p.Children.size()) * 10;
            p.Children.push_back(id);
        } else {
            e.DisplayOrder = static_cast<int>(TopLevel.size()) * 10;
            TopLevel.push_back(id);
        }
        return e;
    };
    // Fair prices from random strengths, scaled to the number of winners.
    auto addMarket = [&](int64_t eventId, const std::string& name, int type, int winners, int64_t startMs,
                         const std::vector<std::string>& names, int64_t liquidityC, int64_t sport,
                         int minDelay, int maxDelay) -> TMarket& {
        TMarket& m = Markets[nextMarket];
        m.Id = nextMarket++;
        m.EventId = eventId;
        m.Name = name;
        m.Type = type;
        m.NumberOfWinningSelections = winners;
        m.StartMs = startMs;
        TEvent& e = Events.at(eventId);
        m.DisplayOrder = static_cast<int>(e.Markets.size());
        e.Markets.push_back(m.Id);
        // Its own generator, so that the life's draws leave the tree as it is.
        m.SportId = sport;
        // The offset keeps the markets' streams apart from the tree's own, seeded with 1, and from
        // those of the selections, seeded with their plain ids. The in-running delay comes from
        // this stream as well, so changing its bounds leaves r where it was.
        m.LifeRng = TRng(MixSeed(Options.Seed, 0x6c696665ull + static_cast<uint64_t>(m.Id)));
        m.InRunningDelaySeconds = static_cast<int>(m.LifeRng.Range(minDelay, maxDelay));
        std::vector<double> weight;
        double sum = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            // The strength w runs from 1.00 to 11.00 and is squared, so weights spread from 1 to
            // 121 and clear favourites appear. As no weight is below 1, the division by sum is
            // sound.
            const double w = 1.0 + static_cast<double>(r.Range(0, 1000)) / 100.0;
            weight.push_back(w * w);
            sum += w * w;
        }
        for (size_t i = 0; i < names.size(); ++i) {
            TSelection& s = Selections[nextSelection];
            s.Id = nextSelection++;
            s.MarketId = m.Id;
            s.Name = names[i];
            s.DisplayOrder = static_cast<int>(i) + 1;
            // A selection's share of the weight, times the number of winners, plus 2 percent. Two
            // equal players get 0.5 * 1 * 1.02 = 0.51, a price of about 1.96 before it goes to a
            // rung. The cap of 0.95 stops a strong runner in a market with several winners from
            // reaching a probability of 1 or more.
            const double p = std::min(0.95, weight[i] / sum * winners * 1.02);
            s.FairIdx = NearestRung(1.0 / p);
            // Between half and one and a half times the market's base: 30000 gives 15000 to 45000.
            s.LiquidityC = liquidityC * r.Range(50, 150) / 100;
            s.Rng = TRng(MixSeed(Options.Seed, static_cast<uint64_t>(s.Id)));
            m.Selections.push_back(s.Id);
        }
        return m;
    };

    // Horse racing: a day of races at several meetings.
    addEvent(100004, "Horse Racing", 0);
    const TEvent& gb = addEvent(nextEvent++, "GB & Irish Racing", 100004);
    const int64_t gbId = gb.Id;
    const int meetings = 4;
    std::vector<const char*> courses;
    while (static_cast<int>(courses.size()) < meetings) {
        const char* c = Pick(r, kCourses);
        if (std::find(courses.begin(), courses.end(), c) == courses.end())
            courses.push_back(c);
    }
    for (int mi = 0; mi < meetings; ++mi) {
        const int64_t meeting = addEvent(nextEvent++, courses[static_cast<size_t>(mi)], gbId).Id;
        // The second meeting starts at 10:10, 10:15 or 10:20 on the fixed day, and its races
        // follow 35 to 45 minutes apart. The gap is drawn in the loop's increment, so it is also
        // drawn after the eighth race, where only its effect on r remains.
        int64_t minute = 10 * 60 + mi * 10 + r.Range(0, 2) * 5;
        for (int race = 0; race < 8; ++race, minute += 35 + r.Range(0, 2) * 5) {
            // From now: a race every three minutes across the meetings, the first in three.
            const int64_t start = startAt(minute, 3 + (race * meetings + mi) * 3);
            // The name is built from the actual start, so it agrees with StartMs in both layouts.
            // Laid out from now, the second race of the third meeting starts 3 + (1 * 4 + 2) * 3 =
            // 21 minutes after firstStartMs.
            const std::string raceName = HhMm(minuteOfDay(start)) + " " + courses[static_cast<size_t>(mi)];
            const int64_t ev = addEvent(nextEvent++, raceName, meeting).Id;
            std::vector<std::string> horses;
            // One big field a day, for the 20-runner case.
            const int drawn = static_cast<int>(r.Range(5, 14));
            const int runners = mi == 0 && race == 3 ? 20 : drawn;
            // Names are redrawn until they are unique within the race. The 24 syllables give 576
            // pairs, far more than the 20 needed.
            while (static_cast<int>(horses.size()) < runners) {
                std::string h = std::string(Pick(r, kSyllables)) + " " + Pick(r, kSyllables);
                if (std::find(horses.begin(), horses.end(), h) == horses.end())
                    horses.push_back(h);
            }
            TMarket& win = addMarket(ev, "Win", 1, 1, start, horses, 30000, 100004, 1, 5);
            win.RaceGrade = "Class " + std::to_string(r.Range(1, 6));
            const int places = runners >= 8 ? 3 : 2;
            // win is read again after this call has added another market, so Markets must be a
            // container whose references survive an insertion.
            TMarket& place = addMarket(ev, "Place (" + std::to_string(places) + ")", 2, places, start, horses,
                                       8000, 100004, 1, 5);
            place.PlacePayoutT = places == 3 ? 2000 : 2500;
            place.RaceGrade = win.RaceGrade;
        }
    }

    // Football: leagues of matches with odds and handicap, line and range markets.
    addEvent(100003, "Football", 0);
    const char* const leagues[] = {"English Premier League", "Scottish Premiership", "European Cup"};
    for (const char* league : leagues) {
        const int64_t lg = addEvent(nextEvent++, league, 100003).Id;
        for (int k = 0; k < 4; ++k) {
            const char* home = Pick(r, kTeams);
            const char* away = Pick(r, kTeams);
            while (away == home)
                away = Pick(r, kTeams);
            const std::string match = std::string(home) + " v " + away;
            const int64_t ev = addEvent(nextEvent++, match, lg).Id;
            // One slot serves both layouts: slot 4 is 13:30 on the fixed day, or 16 minutes after
            // the first start. The four markets of a match share that start.
            const int64_t slot = r.Range(0, 20);
            const int64_t start = startAt(11 * 60 + 30 + slot * 30, 8 + slot * 2);
            addMarket(ev, "Match Odds", 3, 1, start, {home, away, "Draw"}, 150000, 100003, 5, 8);
            addMarket(ev, "Asian Handicap -0.5", 10, 1, start,
                      {std::string(home) + " -0.5", std::string(away) + " +0.5"}, 40000, 100003, 5, 8);
            addMarket(ev, "Total Goals Line 2.5", 65, 1, start, {"Over 2.5", "Under 2.5"}, 30000, 100003, 5, 8);
            addMarket(ev, "Total Goals", 27, 1, start, {"0 - 1 Goals", "2 - 3 Goals", "4 - 5 Goals", "6+ Goals"},
                      10000, 100003, 5, 8);
        }
    }
    // Coupon markets hang directly on this one event, with no match event between, and all start
    // at the same time.
    const int64_t coupons = addEvent(nextEvent++, "Coupons", 100003).Id;
    for (int k = 0; k < 3; ++k) {
        const std::string name = std::string(Pick(r, kTeams)) + " v " + Pick(r, kTeams) + " (Coupon)";
        // Coupon markets do not run: they are suspended at the start until the result.
        addMarket(coupons, name, 3, 1, startAt(15 * 60, 55), {"Home", "Away", "Draw"}, 20000, 100003, 5, 8)
            .IsInRunningAllowed = false;
    }

    // Tennis: tournaments of two-player matches.
    addEvent(100005, "Tennis", 0);
    const char* const tournaments[] = {"Indoor Open", "Coastal Championships"};
    for (const char* t : tournaments) {
        const int64_t tid = addEvent(nextEvent++, t, 100005).Id;
        for (int k = 0; k < 4; ++k) {
            const char* a = Pick(r, kPlayers);
            const char* b = Pick(r, kPlayers);
            while (b == a)
                b = Pick(r, kPlayers);
            const int64_t ev = addEvent(nextEvent++, std::string(a) + " v " + b, tid).Id;
            // Slots 0 to 24 run from 09:00 to 21:00 on the fixed day, or from 5 to 53 minutes
            // after the first start.
            const int64_t slot = r.Range(0, 24);
            const int64_t start = startAt(9 * 60 + slot * 30, 5 + slot * 2);
            addMarket(ev, "Match Odds", 3, 1, start, {a, b}, 50000, 100005, 3, 5);
            addMarket(ev, "Set Betting", 47, 1, start,
                      {std::string(a) + " 2 - 0", std::string(a) + " 2 - 1", std::string(b) + " 2 - 0",
                       std::string(b) + " 2 - 1"},
                      8000, 100005, 3, 5);
        }
    }
}

}  // namespace torvex::practice
