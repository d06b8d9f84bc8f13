/*
 * Builds printf-style text of any length by measuring first and then writing into a buffer of that
 * size.
 */
#include "core/platform/Errors.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace torvex {

std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // Measuring uses up an argument list, so it gets a copy and the original serves the second
    // pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), fmt, args);
        out.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(args);
    return out;
}

}  // namespace torvex
