/*
 * Turns a chart window's indicators and pane ratios into text and back. Writing dumps each
 * function's properties as name and value lines. Reading passes one line cursor down to the
 * indicator reader, which uses up lines through "end", and the outer loop goes on from there. Each
 * value is checked against the text a freshly made function gives for that property, because the
 * property setters accept almost anything. Loading adds the file handling: a file that fails is
 * renamed and leaves the output empty.
 */
#include "core/charts/FunctionsFile.h"

#include "core/platform/Paths.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

namespace torvex {

namespace {

constexpr std::string_view kHeader = "Torvex indicators 1";
constexpr std::string_view kTrailer = "end of file";
constexpr std::size_t kMaxFileBytes = 1 << 20;

// 17 significant digits let a double come back exactly; 0.1 is written as 0.10000000000000001.
std::string Num(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// The whole text must be a finite number. from_chars skips no blanks and ignores the locale, so "
// 5" and "2,5" fail; "1.5x" fails because parsing stops before the end, and "inf" parses but
// isfinite refuses it.
bool ParseNumber(std::string_view s, double& v) {
    if (s.empty())
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// The ranges the properties dialogs allow; a value beyond them did not come from us.
bool NumberInRange(std::string_view name, double v) {
    struct TRange {
        std::string_view Name;
        double Lo, Hi;
    };
    static constexpr TRange kRanges[] = {
        {"Period", 0, 100},           {"Period2", 0, 100},          {"Period3", 0, 100},
        {"PenWidth", 0, 5},           {"Deviation", 0, 100},        {"Constant", 0, 100},
        {"TopLevel", -10000, 10000},  {"BottomLevel", -10000, 10000},
        {"VertAxisMin", -10000, 10000}, {"VertAxisMax", -10000, 10000},
    };
    for (const TRange& r : kRanges)
        if (r.Name == name)
            return v >= r.Lo && v <= r.Hi;
    // A numeric property missing from the table still gets a bound, one million either way.
    return std::fabs(v) <= 1e6;
}

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Whether `value` is a value of the property whose current text is `current`.
bool ValidValue(std::string_view name, std::string_view current, std::string_view value) {
    // A yes/no property is known by its present text, so it needs no list of names here.
    if (current == "True" || current == "False")
        return value == "True" || value == "False";
    if (name == "ValueSrc")
        return value == "vsOpen" || value == "vsHigh" || value == "vsLow" || value == "vsClose";
    // The names must match exactly, since the setter would turn any text but "mtEMA" into mtSMA.
    if (name == "MAType")
        return value == "mtEMA" || value == "mtSMA";
    if (EndsWith(name, "Color")) {
        unsigned long long c = 0;
        const auto r = std::from_chars(value.data(), value.data() + value.size(), c);
        return !value.empty() && r.ec == std::errc() && r.ptr == value.data() + value.size() &&
               c <= 0xFFFFFFFFull;
    }
    double v = 0;
    return ParseNumber(value, v) && NumberInRange(name, v);
}

// The views Next hands out point into Text, so the text must outlive them. Number counts the lines
// handed out, which makes it the 1-based number of the current line for Fail.
struct TLines {
    std::string_view Text;
    std::size_t Pos = 0;
    int Number = 0;
    bool Next(std::string_view& line) {
        if (Pos >= Text.size())
            return false;
        const std::size_t nl = Text.find('\n', Pos);
        const std::size_t end = nl == std::string_view::npos ? Text.size() : nl;
        line = Text.substr(Pos, end - Pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A last line without a newline is still handed out, and a final newline adds no empty
        // line: for "a\n" Pos becomes 2, the size.
        Pos = nl == std::string_view::npos ? Text.size() : nl + 1;
        ++Number;
        return true;
    }
};

// Returns false in every case, so callers can report and return in one statement.
bool Fail(std::string* error, const TLines& lines, const std::string& why) {
    if (error)
        *error = "line " + std::to_string(lines.Number) + ": " + why;
    return false;
}

// Starts just after the "indicator" line and reads through "end". The function joins the output
// only at "end"; on failure it is dropped with f. Properties left out keep their constructor
// values.
bool ReadIndicator(TLines& lines, std::string_view className, TFunctionsFileData& out,
                   std::string* error) {
    std::unique_ptr<TMyChartFunc> f = CreateChartFunc(std::string(className));
    if (!f)
        return Fail(error, lines, "unknown indicator " + std::string(className));
    const auto defaults = f->GetProperties();
    std::set<std::string, std::less<>> seen;
    std::string_view line;
    while (lines.Next(line)) {
        if (line == "end") {
            out.Functions.push_back(std::move(f));
            return true;
        }
        const std::size_t sp = line.find(' ');
        if (sp == std::string_view::npos)
            return Fail(error, lines, "a property without a value");
        const std::string_view name = line.substr(0, sp), value = line.substr(sp + 1);
        const auto it = std::find_if(defaults.begin(), defaults.end(),
                                     [&](const auto& p) { return p.first == name; });
        if (it == defaults.end())
            return Fail(error, lines, "unknown property " + std::string(name));
        if (!seen.insert(std::string(name)).second)
            return Fail(error, lines, "property " + std::string(name) + " twice");
        if (!ValidValue(name, it->second, value))
            return Fail(error, lines, "bad value of " + std::string(name));
        f->SetProperty(std::string(name), std::string(value));
    }
    return Fail(error, lines, "cut short inside an indicator");
}

// Wants single blanks: two in a row make an empty item, which fails. The count is tested before
// the push, so up to MaxFileFunctions + 1 ratios, 65, get through. Their sum is not checked.
bool ReadRatios(std::string_view list, TFunctionsFileData& out) {
    while (!list.empty()) {
        const std::size_t sp = list.find(' ');
        const std::string_view item = list.substr(0, sp);
        double r = 0;
        if (!ParseNumber(item, r) || r < 0 || r > 1 ||
            out.Ratios.size() > static_cast<std::size_t>(MaxFileFunctions))
            return false;
        out.Ratios.push_back(r);
        list = sp == std::string_view::npos ? std::string_view() : list.substr(sp + 1);
    }
    return true;
}

}  // namespace

std::string WriteFunctionsText(const std::vector<const TMyChartFunc*>& functions,
                               const std::vector<double>& ratios) {
    std::string out(kHeader);
    out += '\n';
    for (const TMyChartFunc* f : functions) {
        out += "indicator " + f->ClassName() + '\n';
        for (const auto& [name, value] : f->GetProperties())
            out += name + ' ' + value + '\n';
        out += "end\n";
    }
    out += "panes";
    // The reader refuses inf and nan, and the whole file with them, so they are written as 0.
    for (double r : ratios)
        out += ' ' + Num(std::isfinite(r) ? r : 0);
    out += '\n';
    out += kTrailer;
    out += '\n';
    return out;
}

bool ReadFunctionsText(std::string_view text, TFunctionsFileData& out, std::string* error) {
    out = {};
    TLines lines{text};
    // The output is filled as the lines are read, so a failure has to empty it again.
    auto fail = [&](const std::string& why) {
        out = {};
        return Fail(error, lines, why);
    };
    if (text.size() > kMaxFileBytes)
        return fail("too long");
    std::string_view line;
    if (!lines.Next(line) || line != kHeader)
        return fail("not an indicator file");
    // Once set, only the trailer may follow: a second "panes" line or a later indicator is an
    // error.
    bool panes = false;
    while (lines.Next(line)) {
        if (line == kTrailer) {
            if (!panes)
                return fail("no pane sizes");
            while (lines.Next(line))
                if (!line.empty())
                    return fail("text after the end");
            return true;
        }
        if (panes)
            return fail("text after the pane sizes");
        if (line.rfind("indicator ", 0) == 0) {
            if (out.Functions.size() >= static_cast<std::size_t>(MaxFileFunctions))
                return fail("too many indicators");
            // ReadIndicator has already set the error with its own line number, so only the output
            // is cleared here.
            if (!ReadIndicator(lines, line.substr(10), out, error)) {
                out = {};
                return false;
            }
        } else if (line == "panes" || line.rfind("panes ", 0) == 0) {
            // "panes " is six characters long. A bare "panes" means no ratios, which is what the
            // writer gives for an empty list.
            if (!ReadRatios(line.size() > 6 ? line.substr(6) : std::string_view(), out))
                return fail("bad pane sizes");
            panes = true;
        } else {
            return fail("unexpected text");
        }
    }
    return fail("cut short");
}

bool LoadFunctionsFile(const std::string& path, TFunctionsFileData& out) {
    out = {};
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return true;
    std::string bytes;
    if (ReadFile(path, bytes) && ReadFunctionsText(bytes, out))
        return true;
    // Keep it for a look, out of the way of the next save.
    std::string aside = path + ".bad";
    // Tries ".bad", then ".bad1" up to ".bad999", and stops there so the search is bounded.
    for (int n = 1; std::filesystem::exists(aside, ec) && n < 1000; ++n)
        aside = path + ".bad" + std::to_string(n);
    std::filesystem::rename(path, aside, ec);
    return false;
}

void SaveFunctionsFile(const std::string& path, const std::vector<const TMyChartFunc*>& functions,
                       const std::vector<double>& ratios) {
    WriteFileAtomic(path, WriteFunctionsText(functions, ratios), 0644);
}

}  // namespace torvex
