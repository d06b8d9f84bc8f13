/*
 * Turns the text of requests and options into integers and writes integers back as decimals, dates
 * and escaped text. The parsers trim blanks, demand that the whole text fits, and return false on
 * bad input with the result left unwritten. Dates pass through a count of days since 1970, with
 * one function for each direction. Nothing here keeps state between calls.
 */
#include "PracticeUtil.h"

#include <cstdio>

namespace torvex::practice {

namespace {

// The result is a view into the caller's text, so it is valid only as long as that text is.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Unlike std::isdigit, this ignores the locale and accepts a negative char.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Collects the whole part and the fraction as separate integers and joins them at the end, so no
// floating point is involved. Extra digits are cut off, not rounded: "-12.345" at scale 2 gives
// whole 12, frac 34, value -1234 and exact false.
bool ParseDecimal(std::string_view text, int scale, int64_t& value, bool& exact) {
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int64_t whole = 0;
    int intDigits = 0;
    size_t i = 0;
    while (i < s.size() && IsDigit(s[i])) {
        if (intDigits == 0 && s[i] == '0') {
            ++i;
            ++intDigits;
            continue;
        }
        whole = whole * 10 + (s[i] - '0');
        // Returning here keeps whole below 10^12, so at scale 4 the product with mul stays below
        // 10^16, well inside 64 bits.
        if (whole != 0 && ++intDigits > 12)
            return false;
        ++i;
    }
    const bool hadInt = i > 0;
    int64_t frac = 0;
    int fracDigits = 0;
    exact = true;
    bool hadFrac = false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            hadFrac = true;
            if (fracDigits < scale) {
                frac = frac * 10 + (s[i] - '0');
                ++fracDigits;
            } else if (s[i] != '0') {
                exact = false;
            }
            ++i;
        }
    }
    // Leftover characters are refused, and so is text without a digit. "5." and ".5" pass, since
    // one side of the point is enough; "." does not.
    if (i != s.size() || (!hadInt && !hadFrac))
        return false;
    int64_t mul = 1;
    for (int k = 0; k < scale; ++k)
        mul *= 10;
    // Pads a short fraction to the full scale: "2.1" at scale 2 turns frac from 1 into 10.
    for (int k = fracDigits; k < scale; ++k)
        frac *= 10;
    value = whole * mul + frac;
    // The sign is applied last, so "-0.5" stays negative although its whole part is 0.
    if (negative)
        value = -value;
    return true;
}

std::string FormatDecimal(int64_t value, int scale) {
    std::string sign;
    // Adding 1 before negating keeps the smallest int64_t from overflowing; the 1 is put back once
    // the number is unsigned.
    uint64_t v = value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    if (value < 0)
        sign = "-";
    uint64_t mul = 1;
    for (int k = 0; k < scale; ++k)
        mul *= 10;
    std::string out = sign + std::to_string(v / mul);
    uint64_t frac = v % mul;
    if (frac != 0) {
        std::string digits = std::to_string(frac);
        // Restores the zeros that to_string drops: 55 at scale 4 becomes "0055" and so "0.0055".
        digits.insert(0, static_cast<size_t>(scale) - digits.size(), '0');
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        out += "." + digits;
    }
    return out;
}

bool ParseLong(std::string_view text, int64_t& value) {
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Eighteen digits always fit in int64_t, so the loop needs no overflow check. Leading zeros
    // count towards the limit, the sign does not.
    if (s.empty() || s.size() > 18)
        return false;
    int64_t v = 0;
    for (char c : s) {
        if (!IsDigit(c))
            return false;
        v = v * 10 + (c - '0');
    }
    value = negative ? -v : v;
    return true;
}

bool ParseBool(std::string_view text, bool& value) {
    std::string_view s = Trim(text);
    if (s == "true" || s == "1") {
        value = true;
        return true;
    }
    if (s == "false" || s == "0") {
        value = false;
        return true;
    }
    return false;
}

// Counts years from March, so that a leap day falls at the end of its year, in eras of 400 years
// or 146097 days. The last constant makes 1970-01-01 day 0: era 4 and day 135080 of it give 584388
// + 135080 - 719468 = 0. The month is not checked here and must be 1 to 12.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

namespace {

// The inverse of DaysFromCivil. mp counts months from March as 0, so 10 and 11 are January and
// February, which belong to the next calendar year; the last line adds it.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// On failure out may already hold part of the number, so it is of use only when this returns true.
bool Digits(std::string_view s, size_t pos, size_t n, int& out) {
    if (pos + n > s.size())
        return false;
    out = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (!IsDigit(s[i]))
            return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

std::string FormatDateTime(int64_t unixMs) {
    // Rounds down for times before 1970 too, so msOfDay is never negative: -1 gives day -1 and
    // 86399999, the last millisecond of 1969-12-31.
    int64_t days = unixMs >= 0 ? unixMs / 86400000 : -((-unixMs + 86399999) / 86400000);
    int64_t msOfDay = unixMs - days * 86400000;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lld0000+00:00",
                  static_cast<long long>(y), m, d, static_cast<long long>(msOfDay / 3600000),
                  static_cast<long long>(msOfDay / 60000 % 60), static_cast<long long>(msOfDay / 1000 % 60),
                  static_cast<long long>(msOfDay % 1000));
    return buf;
}

bool ParseDateTime(std::string_view text, int64_t& unixMs) {
    std::string_view s = Trim(text);
    int y, mo, d, h, mi, se;
    // The length test must stay ahead of the direct indexing, which reads as far as s[16].
    if (!Digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
        !Digits(s, 8, 2, d) || s[10] != 'T' || !Digits(s, 11, 2, h) || s[13] != ':' ||
        !Digits(s, 14, 2, mi) || s[16] != ':' || !Digits(s, 17, 2, se))
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59)
        return false;
    size_t i = 19;
    int64_t ms = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        int n = 0;
        while (i < s.size() && IsDigit(s[i])) {
            // Digits after the third are read but dropped, and the loop below pads short
            // fractions: ".5" is 500 ms and ".1239" is 123 ms.
            if (n < 3)
                ms = ms * 10 + (s[i] - '0');
            ++n;
            ++i;
        }
        if (n == 0)
            return false;
        for (int k = n; k < 3; ++k)
            ms *= 10;
    }
    int64_t offsetMin = 0;
    if (i < s.size()) {
        if (s[i] == 'Z') {
            ++i;
        } else if (s[i] == '+' || s[i] == '-') {
            int oh, om;
            if (!Digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !Digits(s, i + 4, 2, om))
                return false;
            // The offset is subtracted later to reach UTC, so 12:00 at +02:00 becomes 10:00.
            offsetMin = (oh * 60 + om) * (s[i] == '-' ? -1 : 1);
            i += 6;
        }
    }
    if (i != s.size())
        return false;
    const int64_t days = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    unixMs = ((days * 24 + h) * 60 + mi - offsetMin) * 60000 + se * 1000 + ms;
    return true;
}

// Apostrophes pass through unchanged, so the result suits element text and attributes in double
// quotes, not in single quotes.
std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string JsonEscape(std::string_view text) {
    std::string out = "\"";
    // Reading bytes as unsigned keeps UTF-8 bytes of 0x80 and above out of the control character
    // branch; as negative chars they would pass the < 0x20 test.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// The same pair gives the same seed, and swapping a and b generally gives another. The first
// output is thrown away and the second returned.
uint64_t MixSeed(uint64_t a, uint64_t b) {
    TRng r(a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull));
    r.Next();
    return r.Next();
}

}  // namespace torvex::practice
