/*
 * Converts between semicolon-separated text records and the structs that hold them, along with the
 * numbers, dates and enumeration words inside. Writers format each value, clean free text with
 * FieldText or QuotedText so it cannot split a record, and join the fields in a fixed order.
 * Parsers cut the record into views and go through ReadRecord, which checks the field count and
 * assigns the result only after every conversion succeeded. Each writer and its parser share a
 * field order that must be changed in both together. Strict conversions throw EConvertError, while
 * lenient ones read unreadable text as 0.
 */
#include "core/exchange/BFParseUtils.h"

#include "core/platform/Text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace torvex {

namespace {

// Changes ASCII letters only and ignores the locale, so the bytes of multi-byte characters pass
// through unchanged.
std::string Upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// Keeps error messages short whatever the field holds.
std::string Shown(std::string_view text) {
    if (text.size() <= 40)
        return std::string(text);
    return std::string(text.substr(0, 40)) + "...";
}

// Conversion failures in this code are thrown from here as EConvertError, the type the
// multi-record parsers catch to skip one bad line.
[[noreturn]] void ThrowConvert(std::string_view text, const char* what) {
    throw EConvertError("'" + Shown(text) + "' is not a valid " + what);
}

// A record's fields as views into the record, which outlives them.
using TFields = std::vector<std::string_view>;

// These accessors do not check the index; the minimum field count passed to ReadRecord, or a size
// test in the caller, must cover it.
std::string Field(const TFields& f, std::size_t i) { return std::string(f[i]); }

double Strict(const TFields& f, std::size_t i) { return StrToFloatStrict(f[i]); }
double Lenient(const TFields& f, std::size_t i) { return StrToFloatLenient(f[i]); }
std::int64_t Int64(const TFields& f, std::size_t i) { return StrToInt64Strict(f[i]); }
int Int(const TFields& f, std::size_t i) { return StrToIntStrict(f[i]); }

// SideFromText takes anything but an exact "B" as lay, so padding has to go first or " B" would
// become a lay.
TBidType SideTrimmed(std::string_view s) { return SideFromText(TrimView(s)); }

// The month must already be known to be 1 to 12, since it indexes the table. By the leap rule 2000
// has 29 days in February and 1900 has 28.
int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return days[m - 1];
}

// Reads exactly `n` digits at `pos`.
bool Digits(std::string_view s, std::size_t& pos, int n, int& value) {
    // Checking the length once lets the loop index freely. On failure `pos` stays where it was,
    // though `value` may hold a partial number.
    if (pos + static_cast<std::size_t>(n) > s.size())
        return false;
    value = 0;
    for (int i = 0; i < n; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    pos += n;
    return true;
}

bool Expect(std::string_view s, std::size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c)
        return false;
    ++pos;
    return true;
}

// Appends a plain decimal text ("-12.345", no exponent) rounded to two
// decimals, half away from zero, without trailing zeros. Works on the text so
// that what is written is what was read; no allocation beyond `out`.
void AppendRoundedDecimal(std::string& out, const char* b, const char* e) {
    // For "-12.345" the sign is set aside, the digits become "1234", the third decimal 5 rounds
    // them up to "1235", and "-12.35" is appended.
    const bool negative = b < e && *b == '-';
    if (negative)
        ++b;
    const char* dot = b;
    while (dot < e && *dot != '.')
        ++dot;
    // Without a point the fraction is empty and both decimals are filled with '0' below.
    const char* frac = dot < e ? dot + 1 : e;
    const std::size_t fracLen = static_cast<std::size_t>(e - frac);
    // The value in hundredths: the integer digits and two decimals.
    char digits[512];
    std::size_t n = 0;
    if (dot == b)
        digits[n++] = '0';
    // Two places stay free for the decimals. The caller's buffer is shorter than this one, so no
    // digit is cut off.
    for (const char* p = b; p < dot && n < sizeof digits - 2; ++p)
        digits[n++] = *p;
    digits[n++] = fracLen > 0 ? frac[0] : '0';
    digits[n++] = fracLen > 1 ? frac[1] : '0';
    bool carried = false;  // a carry out of the first digit: one more digit, a "1"
    // Only the third decimal decides. Since the text is rounded and not the double, 1.005 gives
    // "1.01" even though its binary value lies slightly below the half.
    if (fracLen > 2 && frac[2] >= '5') {
        // The carry runs leftwards through the nines: "9.996" starts as "999", becomes "000" with
        // `carried` set, and ends as "10".
        std::size_t k = n;
        while (k > 0 && digits[k - 1] == '9')
            digits[--k] = '0';
        if (k > 0)
            ++digits[k - 1];
        else
            carried = true;
    }
    // `out` may already hold earlier fields, so the sign and the digits are located by position
    // and not from the start of the string.
    const std::size_t start = out.size();
    if (negative)
        out += '-';
    const std::size_t wholeStart = out.size();
    const char* w = digits;
    const char* wEnd = digits + n - 2;
    // After a carry the zeros behind the new "1" count, so leading zeros are skipped only in the
    // other case.
    if (carried)
        out += '1';
    else
        while (w < wEnd && *w == '0')
            ++w;
    out.append(w, wEnd);
    // For a value such as 0.05 the skipping removed the whole integer part, so one zero is put
    // back before the point.
    if (out.size() == wholeStart)
        out += '0';
    const char c0 = digits[n - 2], c1 = digits[n - 1];
    // A non-zero second decimal needs the first one even when that is 0: 1.05 keeps ".05", while
    // 1.50 shrinks to ".5".
    if (c1 != '0') {
        out += '.';
        out += c0;
        out += c1;
    } else if (c0 != '0') {
        out += '.';
        out += c0;
    }
    // "-0" is written "0".
    if (negative && out.size() == wholeStart + 1 && out[wholeStart] == '0')
        out.erase(start, 1);
}

// Appends the integer part and up to two decimals of a count of hundredths.
void AppendHundredths(std::string& out, long long hundredths) {
    // AppendDecimal keeps the count to about 1e15 at most, so sign, digits and decimals fit easily
    // in 32 characters.
    char buf[32];
    char* p = buf;
    if (hundredths < 0) {
        *p++ = '-';
        // Made positive first, because the remainder of a negative number is negative and would
        // give wrong digit characters. For example -1205 is written "-12.05".
        hundredths = -hundredths;
    }
    p = std::to_chars(p, buf + sizeof buf, hundredths / 100).ptr;
    const int cents = static_cast<int>(hundredths % 100);
    if (cents) {
        *p++ = '.';
        *p++ = static_cast<char>('0' + cents / 10);
        // A last zero is dropped, so 1250 hundredths become "12.5".
        if (cents % 10)
            *p++ = static_cast<char>('0' + cents % 10);
    }
    out.append(buf, p);
}

void AppendDecimal(std::string& out, double value) {
    // Most amounts are whole cents: when a count of hundredths gives back
    // exactly this double, that is its shortest decimal form, with nothing to
    // round, and the general formatting below is not needed.
    if (std::fabs(value) < 1e13) {
        // Any rounding to the nearest whole number will do: the test below
        // keeps only the exact ones.
        const long long hundredths = static_cast<long long>(value * 100 + (value < 0 ? -0.5 : 0.5));
        // 2.5 gives 250, which divides back to 2.5 and is written directly. 0.1 + 0.2 gives 30,
        // but 0.3 is not the same double, so it takes the longer way and still ends as "0.3".
        if (static_cast<double>(hundredths) / 100 == value) {
            AppendHundredths(out, hundredths);
            return;
        }
    }
    // NaN and the infinities fail the size test above, which also keeps them out of the integer
    // cast. InfOrLenient reads "INF" and "-INF" back; the lenient number reader turns all three
    // words into 0.
    if (std::isnan(value)) {
        out += "NAN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "INF" : "-INF";
        return;
    }
    // Fixed notation can need 309 integer digits for the largest doubles, or some 325 characters
    // for the smallest; 400 holds either.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (res.ec != std::errc()) {
        out += '0';
        return;
    }
    AppendRoundedDecimal(out, buf, res.ptr);
}

// The splitter drops an empty last field ("a;" is one field), so a record
// whose last field is empty ends with one more ";" to keep its field count.
std::string Join(std::initializer_list<std::string> fields) {
    std::string r;
    // One separator per field plus one spare covers the extra ";" that may be added at the end.
    std::size_t size = fields.size() + 1;
    for (const auto& f : fields)
        size += f.size();
    r.reserve(size);
    bool first = true;
    for (const auto& f : fields) {
        if (!first)
            r += ';';
        r += f;
        first = false;
    }
    // {"1", ""} is written "1;;", which FieldViews reads as two fields; "1;" would come back as
    // one.
    if (fields.size() > 0 && std::data(fields)[fields.size() - 1].empty())
        r += ';';
    return r;
}

std::string Num(std::int64_t v) { return std::to_string(v); }
std::string Dec(double v) { return FormatDecimal(v); }

// Quoted fields of the market record may hold ";", but nothing inside may
// end the quotes early or break the line.
std::string QuotedText(std::string_view text, char quote) {
    std::string r(text);
    for (char& c : r) {
        // SplitQuoted takes a quote after a backslash as escaped, so a text ending in a backslash
        // would leave the quotes open and swallow the fields behind it.
        if (c == '\\')
            c = '/';
        else if (c == '\r' || c == '\n')
            c = ' ';
        else if (c == quote)
            c = quote == '"' ? '\'' : '`';
    }
    return quote + r + quote;
}

}  // namespace

namespace {

bool Holds(std::string_view text, char c) {
    // An empty view may have a null data pointer, which memchr must not be given even for a length
    // of zero.
    return !text.empty() && std::memchr(text.data(), c, text.size()) != nullptr;
}

}  // namespace

// Gives the index of the first CR or LF at or after `from`, or the text's size when there is none.
// `from` must not exceed that size.
std::size_t LineEnd(std::string_view text, std::size_t from) {
    const char* b = text.data() + from;
    const char* e = text.data() + text.size();
    const void* cr = std::memchr(b, '\r', static_cast<std::size_t>(e - b));
    const char* end = cr ? static_cast<const char*>(cr) : e;
    // Searched only up to the CR already found, so the earlier of the two characters wins and no
    // text is scanned beyond it.
    if (const void* lf = std::memchr(b, '\n', static_cast<std::size_t>(end - b)))
        end = static_cast<const char*>(lf);
    return static_cast<std::size_t>(end - text.data());
}

// ---- Splitting and joining ----

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

// Every line gets its CR LF, the last one included; an empty list gives an empty string.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string r;
    for (const auto& l : lines) {
        r += l;
        r += "\r\n";
    }
    return r;
}

namespace {

// The views point into `record`, so its characters must outlive the result. An empty record has no
// fields, ";a" has two and "a;;" has two.
TFields FieldViews(std::string_view record) {
    TFields fields;
    // Stops as soon as nothing is left after a separator, which is why an empty last field is not
    // reported.
    while (!record.empty()) {
        const std::size_t p = record.find(';');
        if (p == std::string_view::npos) {
            fields.push_back(record);
            break;
        }
        fields.push_back(record.substr(0, p));
        record.remove_prefix(p + 1);
    }
    return fields;
}

}  // namespace

std::vector<std::string> SplitFields(std::string_view record) {
    const TFields views = FieldViews(record);
    return std::vector<std::string>(views.begin(), views.end());
}

// Unlike Join, this adds no closing ";" for an empty last field. WritePriceLine can use it because
// its last field is a number and so has text.
std::string JoinFields(const std::vector<std::string>& fields) {
    std::string r;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            r += ';';
        r += fields[i];
    }
    return r;
}

// A ";" inside quotes does not split, so 1;'a;b';2 has three fields. The quotes stay on for
// Unquote to remove, and each field is trimmed.
std::vector<std::string> SplitQuoted(std::string_view record) {
    std::vector<std::string> fields;
    bool inSingle = false, inDouble = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < record.size(); ++i) {
        const char c = record[i];
        const bool escaped = i > 0 && record[i - 1] == '\\';
        // While one kind of quote is open, the other kind is ordinary text, so an apostrophe
        // inside double quotes does not start a new section.
        if (c == '\'' && !escaped && !inDouble)
            inSingle = !inSingle;
        else if (c == '"' && !escaped && !inSingle)
            inDouble = !inDouble;
        else if (c == ';' && !inSingle && !inDouble) {
            fields.emplace_back(TrimView(record.substr(start, i - start)));
            start = i + 1;
        }
    }
    // The rest is added even when empty, so "a;" has two fields here but one in FieldViews. After
    // an unclosed quote everything that remains lands in this field.
    fields.emplace_back(TrimView(record.substr(start)));
    return fields;
}

// Removes every quote of either kind at both ends, not just one matching pair, so quotes that
// belong to the text's own edges go too.
std::string Unquote(std::string_view field) {
    std::string_view s = TrimView(field);
    while (!s.empty() && (s.front() == '\'' || s.front() == '"'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == '\'' || s.back() == '"'))
        s.remove_suffix(1);
    return std::string(s);
}

std::string FieldText(std::string_view text) {
    std::string r(text);
    // Most texts hold no separator and are returned as copied, without the character loop. The
    // replacements below swap one character for another, so the length does not change.
    if (!Holds(text, ';') && !Holds(text, '\r') && !Holds(text, '\n'))
        return r;
    for (char& c : r) {
        if (c == ';')
            c = ',';
        else if (c == '\r' || c == '\n')
            c = ' ';
    }
    return r;
}

// ---- Values ----

bool TryStrToFloat(std::string_view text, double& value) {
    // A decimal comma is accepted by turning it into a point: "1,5" reads as 1.5. With a thousands
    // separator "1,234.5" gets two points and is refused.
    std::string s(TrimView(text));
    for (char& c : s)
        if (c == ',')
            c = '.';
    // Plain decimal syntax only: sign, digits, one point, optional exponent.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "."
    // alone does not.
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++digits;
    }
    // Words such as "inf" and "nan", which from_chars would take, have no digits and stop here.
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++expDigits;
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused.
        if (expDigits == 0)
            return false;
    }
    if (i != s.size())
        return false;
    const char* first = s.data();
    // from_chars does not accept a leading plus sign. The text is not empty here, since at least
    // one digit was counted.
    if (*first == '+')
        ++first;
    double v = 0;
    const auto res = std::from_chars(first, s.data() + s.size(), v);
    // Numbers beyond a double's range, such as "1e999", fail here. `value` is written only after
    // this test, so a failure leaves it alone.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

double StrToFloatStrict(std::string_view text) {
    double v = 0;
    if (!TryStrToFloat(text, v))
        ThrowConvert(text, "floating point value");
    return v;
}

// Meant for fields where an empty or unreadable text may count as 0; the caller cannot tell that
// from a written 0.
double StrToFloatLenient(std::string_view text) {
    double v = 0;
    return TryStrToFloat(text, v) ? v : 0.0;
}

bool TryStrToInt64(std::string_view text, std::int64_t& value) {
    std::string_view s = TrimView(text);
    // from_chars takes a minus but no plus, so the plus is removed first. A second sign is
    // refused, or "+-5" would read as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-'))
            return false;
    }
    if (s.empty())
        return false;
    std::int64_t v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used and fit 64 bits: "12a", "1.0" and a number too large are
    // refused, and `value` keeps its content.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
        return false;
    value = v;
    return true;
}

std::int64_t StrToInt64Strict(std::string_view text) {
    std::int64_t v = 0;
    if (!TryStrToInt64(text, v))
        ThrowConvert(text, "integer value");
    return v;
}

int StrToIntStrict(std::string_view text) {
    std::int64_t v = 0;
    // The range is tested in 64 bits before the cast narrows it: 3000000000 throws here but is
    // accepted by StrToInt64Strict.
    if (!TryStrToInt64(text, v) || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        ThrowConvert(text, "integer value");
    return static_cast<int>(v);
}

std::string FormatDecimal(double value) {
    std::string r;
    AppendDecimal(r, value);
    return r;
}

double DecimalFieldValue(double value) {
    // Whole cents, the usual case, come back as they went.
    if (std::fabs(value) < 1e13) {
        // The same test as in AppendDecimal; the two must stay in step, or this shortcut would
        // differ from what is really written.
        const long long hundredths = static_cast<long long>(value * 100 + (value < 0 ? -0.5 : 0.5));
        // A negative zero equals 0 in this test and is returned as plain 0, as its text "0" would
        // read.
        if (static_cast<double>(hundredths) / 100 == value)
            return value == 0 ? 0.0 : value;
    }
    std::string r;
    AppendDecimal(r, value);
    return StrToFloatLenient(r);
}

// The text always ends in "Z" and nothing is converted here, so callers holding local times must
// apply LocalToUtc first.
std::string WriteXsDateTime(TDateTime utc) {
    int y, mo, d, h, mi, s, ms;
    utc.Decode(y, mo, d, h, mi, s, ms);
    char buf[64];
    // Milliseconds are written only when there are some, always as three digits: 50 ms becomes
    // ".050".
    if (ms)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", y, mo, d, h, mi, s, ms);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", y, mo, d, h, mi, s);
    return buf;
}

bool TryReadXsDateTime(std::string_view text, bool asLocal, TDateTime& value) {
    const std::string_view s = TrimView(text);
    std::size_t p = 0;
    int y, mo, d, h, mi, sec;
    // Each step moves `p` only on success and the first mismatch ends the chain, so the numbers
    // are used only when all of them were read.
    if (!Digits(s, p, 4, y) || !Expect(s, p, '-') || !Digits(s, p, 2, mo) || !Expect(s, p, '-') ||
        !Digits(s, p, 2, d) || !Expect(s, p, 'T') || !Digits(s, p, 2, h) || !Expect(s, p, ':') ||
        !Digits(s, p, 2, mi) || !Expect(s, p, ':') || !Digits(s, p, 2, sec))
        return false;
    // The month is tested before DaysInMonth uses it as an index, so the order matters. A leap
    // second written as 60 is refused.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 ||
        sec > 59)
        return false;
    int ms = 0;
    if (p < s.size() && s[p] == '.') {
        ++p;
        int n = 0;
        while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
            // Digits after the third are read past but not used, so ".1239" gives 123 ms: cut off,
            // not rounded.
            if (n < 3)
                ms = ms * 10 + (s[p] - '0');
            ++n;
            ++p;
        }
        if (n == 0)
            return false;
        // Short fractions are scaled up: ".5" gives 5, then 50, then 500 ms.
        for (int k = n; k < 3; ++k)
            ms *= 10;
    }
    // A text without a zone keeps offset 0 and is therefore taken as UTC.
    int offsetMinutes = 0;
    if (p < s.size() && s[p] == 'Z') {
        ++p;
    } else if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
        const int sign = s[p] == '-' ? -1 : 1;
        ++p;
        int oh, om;
        if (!Digits(s, p, 2, oh) || !Expect(s, p, ':') || !Digits(s, p, 2, om) || oh > 14 || om > 59)
            return false;
        // The offset is how far the written time runs ahead of UTC, so it is subtracted below:
        // 12:00+02:00 has an offset of 120 minutes and becomes 10:00 UTC.
        offsetMinutes = sign * (oh * 60 + om);
    }
    if (p != s.size())
        return false;
    const TDateTime utc =
        TDateTime::Encode(y, mo, d, h, mi, sec, ms) - MsToDays(offsetMinutes * 60000.0);
    value = asLocal ? utc.UtcToLocal() : utc;
    return true;
}

TDateTime ReadXsDateTime(std::string_view text, bool asLocal) {
    TDateTime v;
    if (!TryReadXsDateTime(text, asLocal, v))
        ThrowConvert(text, "date and time");
    return v;
}

const char* SideText(TBidType side) { return side == btBack ? "B" : "L"; }

// The match is exact and has no error case: "b", " B" and an empty text all read as lay. Callers
// that expect such input trim or upper-case it first.
TBidType SideFromText(std::string_view text) { return text == "B" ? btBack : btLay; }

namespace {

// The words of an enumeration; the first entry is what unknown values write.
template <class T>
struct TWord {
    T Value;
    const char* Text;
};

template <class T, std::size_t N>
const char* WordOf(const TWord<T> (&words)[N], T value) {
    // Values missing from the table fall through to the first entry, so reordering a table changes
    // what unknown values write.
    for (const auto& w : words)
        if (w.Value == value)
            return w.Text;
    return words[0].Text;
}

// `value` is untouched when no word matches, which lets callers preset a default and ignore the
// result.
template <class T, std::size_t N>
bool ValueOf(const TWord<T> (&words)[N], std::string_view text, T& value) {
    for (const auto& w : words)
        if (text == w.Text) {
            value = w.Value;
            return true;
        }
    return false;
}

const TWord<TBetPersistence> PersistenceWords[] = {{bpNone, "NONE"}, {bpIP, "IP"}, {bpSP, "SP"}};
const TWord<TWithdrawalBehaviour> WithdrawalWords[] = {
    {wbReprice, "REPRICE"}, {wbCancel, "CANCEL"}, {wbDoNothing, "NONE"}};
const TWord<TMarketType> MarketTypeWords[] = {
    {mtUnknown, ""}, {mtOdds, "O"}, {mtLine, "L"}, {mtRange, "R"}, {mtAH, "A"}};
const TWord<TMarketTypeVariant> VariantWords[] = {
    {mvDefault, "D"}, {mvAsianSingleLine, "ASL"}, {mvAsianDoubleLine, "ADL"}, {mvCOUP, "COUP"}};

}  // namespace

const char* PersistenceText(TBetPersistence p) { return WordOf(PersistenceWords, p); }

// Trims and ignores case, since the table holds capitals only: " ip" matches "IP".
bool PersistenceFromText(std::string_view text, TBetPersistence& p) {
    return ValueOf(PersistenceWords, Upper(TrimView(text)), p);
}

const char* WithdrawalText(TWithdrawalBehaviour w) { return WordOf(WithdrawalWords, w); }

bool WithdrawalFromText(std::string_view text, TWithdrawalBehaviour& w) {
    return ValueOf(WithdrawalWords, Upper(TrimView(text)), w);
}

const char* MarketTypeText(TMarketType t) { return WordOf(MarketTypeWords, t); }

TMarketType MarketTypeFromText(std::string_view text) {
    TMarketType t = mtUnknown;
    // "" is the unknown type's word, which reads as unknown anyway.
    ValueOf(MarketTypeWords, text, t);
    return t;
}

const char* MarketTypeVariantText(TMarketTypeVariant v) { return WordOf(VariantWords, v); }

// Compares the text as it stands, so padding or small letters find no variant and `v` keeps its
// value.
bool MarketTypeVariantFromText(std::string_view text, TMarketTypeVariant& v) {
    return ValueOf(VariantWords, text, v);
}

// Only two results are possible: the listed numbers give mtOdds and any other number gives
// mtUnknown.
TMarketType MarketTypeFromExchange(int t) {
    return (t >= 1 && t <= 4) || (t >= 10 && t <= 18) || t == 22 ? mtOdds : mtUnknown;
}

// Three different numbers share "CLOSED", so the status number cannot be recovered from the word.
// Numbers without a case give an empty text.
const char* MarketStatusText(int status) {
    switch (status) {
    case 1: return "INACTIVE";
    case 2: return "ACTIVE";
    case 3: return "SUSPENDED";
    case 4:
    case 6:
    case 7: return "CLOSED";
    default: return "";
    }
}

// ---- Records ----

namespace {

// Each reader fills a copy of its output and assigns it only when every field
// converted, so a failure (false or an exception) leaves the output untouched.
template <class T, class Fill>
bool ReadRecord(const TFields& f, std::size_t minFields, T& out, Fill fill) {
    // Only a record that is too short is refused with false; additional fields at the end are
    // ignored.
    if (f.size() < minFields)
        return false;
    // Starting from the caller's record means that fields which `fill` does not set keep the
    // values they already had.
    T r = out;
    fill(f, r);
    out = std::move(r);
    return true;
}

}  // namespace

// Written in place, field by field: an order line is written on a bet's way out.
std::string WriteOrderLine(const TOrderLine& r) {
    std::string s;
    s.reserve(64);
    // A 64-bit integer takes at most 20 characters. The buffer can be used twice because append
    // copies the digits out.
    char number[24];
    s.append(number, std::to_chars(number, number + sizeof number, r.SelectionId).ptr);
    s += ';';
    AppendDecimal(s, r.Price);
    s += ';';
    AppendDecimal(s, r.Stake);
    s += ';';
    s += SideText(r.Side);
    s += ';';
    s.append(number, std::to_chars(number, number + sizeof number, r.ExpectedSelectionResetCount).ptr);
    s += ';';
    s += PersistenceText(r.Persistence);
    s += ';';
    s += WithdrawalText(r.WithdrawalBehaviour);
    s += r.CancelIfSelectionReset ? ";1" : ";0";
    return s;
}

bool ParseOrderLine(std::string_view record, TOrderLine& out) {
    return ReadRecord(FieldViews(record), 8, out, [](const TFields& f, TOrderLine& r) {
        r.SelectionId = Int64(f, 0);
        r.Price = Strict(f, 1);
        r.Stake = Strict(f, 2);
        // Upper-cased as well as trimmed, so a small "b" counts as back in an order line.
        r.Side = SideFromText(Upper(TrimView(f[3])));
        r.ExpectedSelectionResetCount = Int(f, 4);
        // An unknown word stops the whole order with ETorvexError, whereas ParseAmendLine lets the
        // previous value stand.
        if (!PersistenceFromText(f[5], r.Persistence))
            throw ETorvexError("Unknown BetPersistance type.");
        if (!WithdrawalFromText(f[6], r.WithdrawalBehaviour))
            throw ETorvexError("Unknown BetWithdrawal type.");
        r.CancelIfSelectionReset = TrimView(f[7]) == "1";
    });
}

std::string WriteAmendLine(const TAmendLine& r) {
    return Join({Num(r.BetId), Num(r.SelectionId), Dec(r.CurrentPrice), Dec(r.CurrentStake),
                 PersistenceText(r.CurrentPersistence), SideText(r.Side), Dec(r.NewPrice),
                 Dec(r.NewStake), PersistenceText(r.NewPersistence),
                 Num(r.ExpectedSelectionResetCount)});
}

bool ParseAmendLine(std::string_view record, TAmendLine& out) {
    return ReadRecord(FieldViews(record), 10, out, [](const TFields& f, TAmendLine& r) {
        r.BetId = Int64(f, 0);
        r.SelectionId = Int64(f, 1);
        r.CurrentPrice = Strict(f, 2);
        r.CurrentStake = Strict(f, 3);
        // The result is ignored on purpose of the copy: an unknown word leaves the persistence the
        // record came in with.
        PersistenceFromText(f[4], r.CurrentPersistence);
        r.Side = SideTrimmed(f[5]);
        r.NewPrice = Strict(f, 6);
        r.NewStake = Strict(f, 7);
        PersistenceFromText(f[8], r.NewPersistence);
        r.ExpectedSelectionResetCount = Int(f, 9);
    });
}

std::string WritePlacedBetLine(const TPlacedBetLine& r) {
    return Join({Num(r.BetId), Num(r.SelectionId), Dec(r.Price), Dec(r.Stake), SideText(r.Side),
                 Num(r.AsianLineId)});
}

namespace {

// The six fields a placed-bet line and a bet record both begin with.
template <class T>
void ReadBetFields(const TFields& f, T& r) {
    // Sets only these six fields, so ParseBetRecord calls it first and reads the rest from index 6
    // on.
    r.BetId = Int64(f, 0);
    r.SelectionId = Int64(f, 1);
    r.Price = Strict(f, 2);
    r.Stake = Strict(f, 3);
    r.Side = SideTrimmed(f[4]);
    r.AsianLineId = Int64(f, 5);
}

}  // namespace

bool ParsePlacedBetLine(std::string_view record, TPlacedBetLine& out) {
    return ReadRecord(FieldViews(record), 6, out, ReadBetFields<TPlacedBetLine>);
}

std::string WriteCancelResultLine(const TCancelResultLine& r) {
    // Without a request line the price and side are left empty. For bet 7 with stake 2 and no text
    // the line is "7;TRUE;;;2;;", where Join's extra ";" keeps the sixth field.
    return Join({Num(r.BetId), r.Cancelled ? "TRUE" : "FALSE", FieldText(r.ResultText),
                 r.HasRequestLine ? Dec(r.Price) : std::string(), Dec(r.Stake),
                 r.HasRequestLine ? std::string(SideText(r.Side)) : std::string()});
}

bool ParseCancelResultLine(std::string_view record, TCancelResultLine& out) {
    return ReadRecord(FieldViews(record), 6, out, [](const TFields& f, TCancelResultLine& r) {
        r.BetId = Int64(f, 0);
        r.Cancelled = Upper(TrimView(f[1])) == "TRUE";
        r.ResultText = std::string(TrimView(f[2]));
        // The flag has no field of its own and is derived from whether a price was written.
        r.HasRequestLine = !TrimView(f[3]).empty();
        // Read leniently because the field may be empty. An empty side reads as lay, so Price and
        // Side mean something only when HasRequestLine is true.
        r.Price = Lenient(f, 3);
        r.Stake = Strict(f, 4);
        r.Side = SideTrimmed(f[5]);
    });
}

std::string WriteCancelAnswerLine(const TCancelAnswerLine& r) {
    return Join({Num(r.OrderHandle), r.Cancelled ? "TRUE" : "FALSE", FieldText(r.Text),
                 Dec(r.CancelledStake), Dec(r.Value4)});
}

bool ParseCancelAnswerLine(std::string_view record, TCancelAnswerLine& out) {
    return ReadRecord(FieldViews(record), 5, out, [](const TFields& f, TCancelAnswerLine& r) {
        r.OrderHandle = Int64(f, 0);
        r.Cancelled = Upper(TrimView(f[1])) == "TRUE";
        r.Text = std::string(TrimView(f[2]));
        r.CancelledStake = Strict(f, 3);
        r.Value4 = Strict(f, 4);
    });
}

std::string WriteBetRecord(const TBetRecord& r) {
    // The record holds local times and the text holds UTC; ParseBetRecord turns them back by
    // reading with asLocal set.
    return Join({Num(r.BetId), Num(r.SelectionId), Dec(r.Price), Dec(r.Stake), SideText(r.Side),
                 Num(r.AsianLineId), WriteXsDateTime(r.PlacedTime.LocalToUtc()),
                 WriteXsDateTime(r.SecondTime.LocalToUtc()), Num(r.MarketId), Dec(r.Handicap),
                 PersistenceText(r.Persistence)});
}

bool ParseBetRecord(std::string_view record, TBetRecord& out) {
    return ReadRecord(FieldViews(record), 11, out, [](const TFields& f, TBetRecord& r) {
        ReadBetFields(f, r);
        r.PlacedTime = ReadXsDateTime(f[6], true);
        r.SecondTime = ReadXsDateTime(f[7], true);
        std::int64_t marketId = 0;
        // An unreadable market id becomes 0 instead of throwing, so the rest of the bet is still
        // kept.
        r.MarketId = TryStrToInt64(f[8], marketId) ? marketId : 0;
        r.Handicap = Strict(f, 9);
        PersistenceFromText(f[10], r.Persistence);
    });
}

std::vector<TBetRecord> ParseBetRecords(std::string_view text) {
    std::vector<TBetRecord> out;
    for (const std::string& line : SplitLines(text)) {
        // A fresh record for each line, so nothing from one bet carries over into the next.
        TBetRecord r;
        try {
            // A line with too few fields returns false and is passed over in the same way as one
            // that throws.
            if (ParseBetRecord(line, r))
                out.push_back(r);
        } catch (const EConvertError&) {
            // An unreadable record is skipped; the others still count.
        }
    }
    return out;
}

std::vector<TPlacedBetLine> ParsePlacedBetLines(std::string_view text) {
    std::vector<TPlacedBetLine> out;
    for (const std::string& line : SplitLines(text)) {
        TPlacedBetLine p;
        // The try block lies inside the loop, so an unreadable line costs only itself.
        try {
            if (ParsePlacedBetLine(line, p))
                out.push_back(p);
        } catch (const EConvertError&) {
            // As with the bet records: the readable ones still count.
        }
    }
    return out;
}

namespace {

// Reads back the infinity words AppendDecimal writes, which the lenient reader alone would turn
// into 0. Used for Value6 and Value7.
double InfOrLenient(std::string_view s) {
    const std::string_view t = TrimView(s);
    if (t == "INF")
        return std::numeric_limits<double>::infinity();
    if (t == "-INF")
        return -std::numeric_limits<double>::infinity();
    return StrToFloatLenient(t);
}

}  // namespace

std::string WriteProfitLossLine(const TProfitLossLine& r) {
    return Join({Num(r.SelectionId), FieldText(r.Name), Dec(r.ProfitLoss), Dec(r.Value3),
                 Dec(r.Value4), Dec(r.NotPlaced), Dec(r.Value6), Dec(r.Value7)});
}

bool ParseProfitLossLine(std::string_view record, TProfitLossLine& out) {
    return ReadRecord(FieldViews(record), 8, out, [](const TFields& f, TProfitLossLine& r) {
        r.SelectionId = Int64(f, 0);
        r.Name = Field(f, 1);
        r.ProfitLoss = Strict(f, 2);
        r.Value3 = Strict(f, 3);
        r.Value4 = Strict(f, 4);
        r.NotPlaced = Lenient(f, 5);
        r.Value6 = InfOrLenient(f[6]);
        r.Value7 = InfOrLenient(f[7]);
    });
}

namespace {

void AddLevel(std::vector<std::string>& fields, const TPriceLevel& l) {
    // A price written as 0 would read back as no level: write it as none.
    const std::string price = Dec(l.Price);
    // The written text is tested, not the number, because a price of 0.004 also rounds to "0". Two
    // fields are added either way, so the positions after it do not move.
    if (price == "0" || price == "-0") {
        fields.emplace_back();
        fields.emplace_back();
    } else {
        fields.push_back(price);
        fields.push_back(Dec(l.Stake));
    }
}

TPriceLevel ReadLevel(const TFields& f, std::size_t i) {
    // A level written as two empty fields comes back as price 0 and stake 0.
    return {Lenient(f, i), Lenient(f, i + 1)};
}

}  // namespace

std::string WritePriceLine(const TPriceLine& r) {
    // Two ids, six levels of two fields and five closing values make the 19 fields ParsePriceLine
    // requires.
    std::vector<std::string> f{Num(r.SelectionId), Num(r.AsianLineId)};
    // Back levels run from index 2 down to 0 and lay levels from 0 up to 2, so the two index 0
    // levels sit side by side in fields 6 to 9.
    AddLevel(f, r.Back[2]);
    AddLevel(f, r.Back[1]);
    AddLevel(f, r.Back[0]);
    AddLevel(f, r.Lay[0]);
    AddLevel(f, r.Lay[1]);
    AddLevel(f, r.Lay[2]);
    f.push_back(Dec(r.LastMatchedPrice));
    f.push_back(Dec(r.TotalMatched));
    f.push_back(Dec(r.DeductionFactor));
    f.push_back(Num(r.ResetCount));
    f.push_back(Dec(r.Value18));
    return JoinFields(f);
}

bool ParsePriceLine(std::string_view record, TPriceLine& out) {
    return ReadRecord(FieldViews(record), 19, out, [](const TFields& f, TPriceLine& r) {
        r.SelectionId = Int64(f, 0);
        r.AsianLineId = Int64(f, 1);
        r.Back[2] = ReadLevel(f, 2);
        r.Back[1] = ReadLevel(f, 4);
        r.Back[0] = ReadLevel(f, 6);
        r.Lay[0] = ReadLevel(f, 8);
        r.Lay[1] = ReadLevel(f, 10);
        r.Lay[2] = ReadLevel(f, 12);
        r.LastMatchedPrice = Lenient(f, 14);
        r.TotalMatched = Lenient(f, 15);
        r.DeductionFactor = Lenient(f, 16);
        // Prices and amounts in this record may be empty, but the reset count is read strictly and
        // an unreadable one throws.
        r.ResetCount = Int(f, 17);
        r.Value18 = Lenient(f, 18);
    });
}

std::string WriteFullPriceLine(const TFullPriceLine& r) {
    std::string s = Join({Num(r.SelectionId), Num(r.AsianLineId), Dec(r.LastMatchedPrice),
                          Dec(r.TotalMatched), Dec(r.DeductionFactor), Num(r.ResetCount),
                          Dec(r.Value6)});
    // The ladder is long: cleaned where it lands rather than through a copy.
    s.reserve(s.size() + r.Ladder.size() + 2);
    s += ';';
    // Marks where the ladder starts; cleaning from the beginning would also replace the separators
    // between the fields before it.
    const std::size_t at = s.size();
    s += r.Ladder;
    for (std::size_t i = at; i < s.size(); ++i) {
        if (s[i] == ';')
            s[i] = ',';
        else if (s[i] == '\r' || s[i] == '\n')
            s[i] = ' ';
    }
    if (r.Ladder.empty())
        s += ';';  // an empty last field keeps its place
    return s;
}

bool ParseFullPriceLine(std::string_view record, TFullPriceLine& out) {
    return ReadRecord(FieldViews(record), 7, out, [](const TFields& f, TFullPriceLine& r) {
        r.SelectionId = Int64(f, 0);
        r.AsianLineId = Int64(f, 1);
        r.LastMatchedPrice = Lenient(f, 2);
        r.TotalMatched = Lenient(f, 3);
        r.DeductionFactor = Lenient(f, 4);
        r.ResetCount = Int(f, 5);
        r.Value6 = Lenient(f, 6);
        // The ladder is optional. When the field is missing, Ladder keeps what the caller's record
        // held.
        if (f.size() > 7)
            r.Ladder = std::string(TrimView(f[7]));
    });
}

std::string MakePriceLadder(const std::vector<TExchangePrice>& backPrices,
                            const std::vector<TExchangePrice>& layPrices) {
    // Written straight into one string: a full-depth market has hundreds of
    // groups per selection on every refresh.
    std::string r;
    // 24 characters per group is only an estimate; a longer ladder makes the string grow, with the
    // same result.
    r.reserve((backPrices.size() + layPrices.size()) * 24);
    // Each group has five values: price, back stake, lay stake and two zeros. Back 2 for 10 and
    // lay 2.1 for 8 give "2~10~0~0~0~2.1~0~8~0~0".
    auto group = [&r](const TExchangePrice& p, bool back) {
        if (!r.empty())
            r += '~';
        // The price text must not split the record or the ladder.
        const std::size_t at = r.size();
        r += p.PriceText;
        // Only the price text just added is cleaned. A "~" left in it would shift every later
        // value by one place.
        for (std::size_t i = at; i < r.size(); ++i) {
            char& c = r[i];
            if (c == ';')
                c = ',';
            else if (c == '\r' || c == '\n' || c == '~')
                c = ' ';
        }
        r += '~';
        if (back) {
            AppendDecimal(r, p.Stake);
            r += "~0";
        } else {
            r += "0~";
            AppendDecimal(r, p.Stake);
        }
        r += "~0~0";
    };
    // Back prices are added last to first and lay prices first to last, so the first entries of
    // both lists meet in the middle of the ladder.
    for (auto it = backPrices.rbegin(); it != backPrices.rend(); ++it)
        group(*it, true);
    for (const auto& p : layPrices)
        group(p, false);
    return r;
}

std::vector<TLadderLevel> ParsePriceLadder(std::string_view ladder) {
    std::vector<std::string_view> values;
    std::string_view rest = TrimView(ladder);
    while (!rest.empty()) {
        const std::size_t p = rest.find('~');
        // When no "~" is left, the length is npos and substr takes all that remains, the final
        // value.
        values.push_back(rest.substr(0, p));
        if (p == std::string_view::npos)
            break;
        rest.remove_prefix(p + 1);
    }
    std::vector<TLadderLevel> levels;
    // Takes whole groups of five and ignores an incomplete end: 12 values give two levels. The
    // fourth and fifth value of a group are not used.
    for (std::size_t i = 0; i + 5 <= values.size(); i += 5)
        levels.push_back({StrToFloatLenient(values[i]), StrToFloatLenient(values[i + 1]),
                          StrToFloatLenient(values[i + 2])});
    return levels;
}

std::string WriteSelectionLine(const TSelectionLine& r) {
    return Join({Num(r.SelectionId), Num(r.AsianLineId), FieldText(r.Name), Dec(r.Value3)});
}

bool ParseSelectionLine(std::string_view record, TSelectionLine& out) {
    return ReadRecord(FieldViews(record), 4, out, [](const TFields& f, TSelectionLine& r) {
        r.SelectionId = Int64(f, 0);
        r.AsianLineId = Int64(f, 1);
        r.Name = std::string(TrimView(f[2]));
        r.Value3 = Strict(f, 3);
    });
}

std::string WriteMarketRecord(const TMarketRecord& r) {
    // The removed selections need quotes because AddRemovedSelection separates its entries with
    // ";". SplitQuoted keeps such a field in one piece.
    return Join({Num(r.MarketId), FieldText(r.Status), Num(r.NumberOfWinners), Dec(r.Commission),
                 QuotedText(r.HandicapUnit, '\''), QuotedText(r.RemovedSelections, '"'),
                 FieldText(r.Currency), Num(r.InRunningDelay), r.Flag8 ? "1" : "0",
                 Num(r.WithdrawalSequenceNumber), Dec(r.TotalMatched)});
}

bool ParseMarketRecord(std::string_view record, TMarketRecord& out) {
    // The views in `fields` point into these strings, so `quoted` has to stay alive until
    // ReadRecord returns.
    const std::vector<std::string> quoted = SplitQuoted(record);
    const TFields fields(quoted.begin(), quoted.end());
    return ReadRecord(fields, 11, out, [](const TFields& f, TMarketRecord& r) {
        r.MarketId = Int64(f, 0);
        r.Status = f[1];
        r.NumberOfWinners = Int(f, 2);
        r.Commission = Strict(f, 3);
        r.HandicapUnit = Unquote(f[4]);
        r.RemovedSelections = Unquote(f[5]);
        r.Currency = f[6];
        r.InRunningDelay = Int(f, 7);
        r.Flag8 = Int64(f, 8) != 0;
        r.WithdrawalSequenceNumber = Int(f, 9);
        r.TotalMatched = Strict(f, 10);
    });
}

void AddRemovedSelection(std::string& list, std::string_view name, double deductionFactor) {
    if (!list.empty())
        list += ';';
    // Cleaning the name keeps a ";" in it from looking like the start of another entry. A factor
    // of 12.5 gives "Name,n/a,12.5".
    list += FieldText(name) + ",n/a," + Dec(deductionFactor);
}

std::string WriteTopEventLine(const TTopEventLine& r) {
    return Join({Num(r.Id), FieldText(r.Name), Num(r.Value2), Num(r.ProductId)});
}

bool ParseTopEventLine(std::string_view record, TTopEventLine& out) {
    return ReadRecord(FieldViews(record), 4, out, [](const TFields& f, TTopEventLine& r) {
        r.Id = Int64(f, 0);
        r.Name = f[1];
        r.ProductId = Int(f, 3);
    });
}

std::string WriteMenuEventLine(const TMenuEventLine& r) {
    // The last field may be empty; Join then adds a ";" so that the parser still counts seven
    // fields.
    return Join({Num(r.Id), FieldText(r.Name), Num(r.ParentId), Num(r.Value3),
                 Num(r.DisplayOrder), WriteXsDateTime(r.Time.LocalToUtc()), FieldText(r.Text)});
}

bool ParseMenuEventLine(std::string_view record, TMenuEventLine& out) {
    return ReadRecord(FieldViews(record), 7, out, [](const TFields& f, TMenuEventLine& r) {
        r.Id = Int64(f, 0);
        r.Name = f[1];
        r.ParentId = Int64(f, 2);
        r.Value3 = Int(f, 3);
        r.DisplayOrder = Int(f, 4);
        r.Time = ReadXsDateTime(f[5], true);
        r.Text = f[6];
    });
}

std::string WriteMenuMarketLine(const TMenuMarketLine& r) {
    // The default variant is written as the exchange's type number, which matches no variant word,
    // so reading it back leaves Variant as it was.
    const std::string variant =
        r.Variant == mvDefault ? Num(r.ExchangeMarketType) : MarketTypeVariantText(r.Variant);
    return Join({Num(r.MarketId), Num(r.EventId), FieldText(r.Name), MarketTypeText(r.MarketType),
                 variant, Num(r.ExchangeMarketType), Num(r.ProductId), Num(r.Value7),
                 Num(r.DisplayOrder), WriteXsDateTime(r.StartTimeUtc), FieldText(r.Text10),
                 FieldText(r.Text11), Num(r.InRunningDelay), Num(r.NumberOfWinners),
                 Num(r.Status)});
}

bool ParseMenuMarketLine(std::string_view record, TMenuMarketLine& out) {
    return ReadRecord(FieldViews(record), 14, out, [](const TFields& f, TMenuMarketLine& r) {
        r.MarketId = Int64(f, 0);
        r.EventId = Int64(f, 1);
        r.Name = std::string(TrimView(f[2]));
        r.MarketType = MarketTypeFromText(f[3]);
        MarketTypeVariantFromText(f[4], r.Variant);
        r.ExchangeMarketType = Int(f, 5);
        r.ProductId = Int(f, 6);
        r.Value7 = Int(f, 7);
        r.DisplayOrder = Int(f, 8);
        // One field fills both times. Only StartTimeUtc is written, so a change to StartTime alone
        // would not reach the text.
        r.StartTime = ReadXsDateTime(f[9], true);
        r.StartTimeUtc = ReadXsDateTime(f[9], false);
        r.Text10 = f[10];
        r.Text11 = f[11];
        r.InRunningDelay = Int(f, 12);
        r.NumberOfWinners = Int(f, 13);
        // A record of 14 fields without a status is accepted and gets status 0.
        r.Status = f.size() > 14 ? Int(f, 14) : 0;
    });
}

std::string WriteLadderLine(double price, std::string_view representation) {
    return Join({Dec(price), FieldText(representation)});
}

bool ParseLadderLine(std::string_view record, double& price, std::string& representation) {
    const auto f = FieldViews(record);
    if (f.size() < 2)
        return false;
    // Converted before either output is assigned, so a price that throws leaves both of the
    // caller's variables unchanged.
    const double p = Strict(f, 0);
    price = p;
    representation = f[1];
    return true;
}

std::string WriteTradedVolumeLine(double price, double amount) {
    return Join({Dec(price), Dec(amount)});
}

bool ParseTradedVolumeLine(std::string_view record, double& price, double& amount) {
    const auto f = FieldViews(record);
    if (f.size() < 2)
        return false;
    // Both numbers are converted first: were the price stored at once, an unreadable amount would
    // leave the caller with a new price beside an old amount.
    const double p = Strict(f, 0);
    const double a = Strict(f, 1);
    price = p;
    amount = a;
    return true;
}

}  // namespace torvex
