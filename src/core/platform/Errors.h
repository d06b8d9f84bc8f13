#pragma once

#include <stdexcept>
#include <string>

namespace torvex {

// Every failure the program reports carries a text a trader can act on.
class ETorvexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Formats like the classic "%s. Error code: %d" family without printf's traps.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace torvex
