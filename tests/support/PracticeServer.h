#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace torvex::test {

// Starts torvex-practice on a free loopback port for one test (or fixture)
// and stops it on destruction. Extra arguments go to its command line.
class TPracticeServer final {
public:
    explicit TPracticeServer(std::vector<std::string> args = {"--clock", "manual", "--seed", "1"});
    ~TPracticeServer();
    TPracticeServer(const TPracticeServer&) = delete;
    TPracticeServer& operator=(const TPracticeServer&) = delete;

    const std::string& BaseUrl() const { return Url; }  // e.g. http://127.0.0.1:41234
    bool Running() const;

    // POSTs JSON to the control interface ("/practice/<path>"); returns the body.
    // Throws when the call fails or answers other than 2xx.
    std::string Control(const std::string& path, const std::string& json = "{}") const;

private:
    int Pid = -1;
    std::string Url;
};

struct TOpenMarket {
    std::int64_t Market = 0;  // 0: none found
    std::vector<std::int64_t> Selections;
};

// The first market that is open and starts at 12:30 or later on the manual
// clock's day: half an hour of clock steps leave it open and not in running.
TOpenMarket FindOpenMarket(const TPracticeServer& server, std::size_t minSelections = 1);

}  // namespace torvex::test
