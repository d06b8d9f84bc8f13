/*
 * Trims and upper-cases text and renders numbers and times from pattern strings. FormatFloat first
 * reads the whole pattern into counts and literals, then rounds, prints and reshapes the digits.
 * FormatDateTime works in one pass instead, writing output for each run of equal letters and
 * remembering whether an hour came just before.
 */
#include "core/platform/Text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace torvex {

// The result points into the caller's text and is valid only as long as that is. The casts matter
// because isspace is undefined for negative char values.
std::string_view TrimView(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::string UpperCase(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Each '0' demands a digit and each '#' allows one, so the digits are printed at full length and
// then trimmed or padded. With "0.###", 1.5 is printed as 1.500 and cut to 1.5.
std::string FormatFloat(const std::string& format, double value) {
    if (!std::isfinite(value))
        return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
    // Parse the pattern: literals before and after, digits placeholders between.
    std::string prefix, suffix;
    int intZeros = 0, decZeros = 0, decHashes = 0;
    bool thousands = false, seenDigit = false, inDecimals = false;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // Only the first section of a pattern is used.
        if (c == ';')
            break;
        if (c == '"' || c == '\'') {
            const size_t end = format.find(c, i + 1);
            const std::string lit =
                format.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            (seenDigit ? suffix : prefix) += lit;
            // A quote without a partner makes the rest of the pattern literal.
            if (end == std::string::npos)
                break;
            i = end;
            continue;
        }
        if (c == '0' || c == '#') {
            // From the first digit place or point on, literals belong to the suffix.
            seenDigit = true;
            if (inDecimals)
                (c == '0' ? decZeros : decHashes)++;
            else if (c == '0')
                ++intZeros;
            continue;
        }
        if (c == '.') {
            inDecimals = true;
            seenDigit = true;
            continue;
        }
        if (c == ',') {
            thousands = true;
            continue;
        }
        (seenDigit ? suffix : prefix) += c;
    }
    const int decimals = decZeros + decHashes;
    const double scale = std::pow(10.0, decimals);
    // The sign is set aside and put back at the end, so halves round away from zero: -2.5 with "0"
    // gives -3.
    double scaled = std::fabs(value) * scale;
    double rounded = std::round(scaled);
    // Halves lost to binary noise (1.005 * 100 = 100.4999...) round up.
    const double fl = std::floor(scaled);
    // For 1.005 with two decimals `fl` is 100 and the gap to 100.5 is about 1e-14, within the
    // tolerance, so the result is 1.01. The tolerance grows with the value, as the spacing of
    // doubles does.
    if (scaled < 1e14 && std::fabs(scaled - (fl + 0.5)) < 1e-12 * std::max(1.0, scaled))
        rounded = fl + 1;
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded / scale);
    std::string num = buf;
    std::string intPart = num, decPart;
    if (const size_t dot = num.find('.'); dot != std::string::npos) {
        intPart = num.substr(0, dot);
        decPart = num.substr(dot + 1);
    }
    // Zeros go only as far as the '0' places allow: 1.5 with "0.00#" becomes 1.50.
    while (static_cast<int>(decPart.size()) > decZeros && decPart.back() == '0')
        decPart.pop_back();
    // Without a '0' before the point a lone zero is left out: 0.5 with "#.00" gives .50.
    if (intPart == "0" && intZeros == 0)
        intPart.clear();
    while (static_cast<int>(intPart.size()) < intZeros)
        intPart.insert(intPart.begin(), '0');
    if (thousands && intPart.size() > 3) {
        std::string grouped;
        const int len = static_cast<int>(intPart.size());
        for (int i = 0; i < len; ++i) {
            // A comma goes in wherever the digits left are a multiple of three: for 1234567,
            // before positions 1 and 4, giving 1,234,567.
            if (i > 0 && (len - i) % 3 == 0)
                grouped += ',';
            grouped += intPart[i];
        }
        intPart = grouped;
    }
    std::string out = intPart;
    if (!decPart.empty()) {
        out.push_back('.');
        out.append(decPart);
    }
    // Zero with "#" has lost every digit by now, but a number must still show.
    if (out.empty())
        out.assign(1, '0');
    // A negative value that rounds to zero gets no minus: -0.004 with "0.00" gives 0.00. Otherwise
    // the sign goes before the prefix.
    const bool allZero = out.find_first_not_of("0.,") == std::string::npos;
    std::string result;
    if (value < 0 && !allZero)
        result.push_back('-');
    result.append(prefix);
    result.append(out);
    result.append(suffix);
    return result;
}

std::string FormatDateTime(const std::string& format, TDateTime value) {
    int y, mo, d, h, mi, s, ms;
    value.Decode(y, mo, d, h, mi, s, ms);
    static const char* kMonths[] = {"January", "February", "March",     "April",
                                    "May",     "June",     "July",      "August",
                                    "September", "October", "November", "December"};
    static const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};
    auto two = [](int v) {
        char b[8];
        std::snprintf(b, sizeof b, "%02d", v);
        return std::string(b);
    };
    std::string out;
    // Spaces and colons leave this flag alone, so "hh:mm" gives minutes, while any other unquoted
    // character that isn't an hour clears it, so "hh dd/mm" gives the month.
    bool lastWasHour = false;
    const size_t n = format.size();
    for (size_t i = 0; i < n;) {
        const char c = format[i];
        const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '"' || c == '\'') {
            const size_t end = format.find(c, i + 1);
            out += format.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? n : end + 1;
            continue;
        }
        // Letters are compared without case, and the run's length picks the form: "d" gives 5,
        // "dd" 05, "ddd" Sat and "dddd" Saturday.
        size_t run = 1;
        while (i + run < n && std::tolower(static_cast<unsigned char>(format[i + run])) == lc)
            ++run;
        switch (lc) {
        case 'y':
            out += run <= 2 ? two(y % 100) : std::to_string(y);
            break;
        case 'm':
            // Three or more m's name the month even after an hour.
            if (lastWasHour && run <= 2)
                out += run == 2 ? two(mi) : std::to_string(mi);
            else if (run >= 4)
                out += kMonths[mo - 1];
            else if (run == 3)
                out += std::string(kMonths[mo - 1]).substr(0, 3);
            else
                out += run == 2 ? two(mo) : std::to_string(mo);
            break;
        case 'd': {
            if (run >= 3) {
                // Day 0, 1899-12-30, was a Saturday, hence the 6. Day 25569 leaves 5, and (5 + 7 +
                // 6) % 7 = 4, Thursday. The added 7 keeps days before day 0 from giving a negative
                // index.
                const int dow = static_cast<int>(
                    (static_cast<long long>(std::floor(value.Value)) % 7 + 7 + 6) % 7);
                out += run == 3 ? std::string(kDays[dow]).substr(0, 3) : kDays[dow];
            } else {
                out += run == 2 ? two(d) : std::to_string(d);
            }
            break;
        }
        case 'h':
            out += run >= 2 ? two(h) : std::to_string(h);
            break;
        case 'n':
            out += run >= 2 ? two(mi) : std::to_string(mi);
            break;
        case 's':
            out += run >= 2 ? two(s) : std::to_string(s);
            break;
        case 'z': {
            char b[8];
            std::snprintf(b, sizeof b, run >= 3 ? "%03d" : "%d", ms);
            out += b;
            break;
        }
        default:
            out.append(run, c);
            break;
        }
        if (lc != ' ' && lc != ':')
            lastWasHour = (lc == 'h');
        i += run;
    }
    return out;
}

}  // namespace torvex
