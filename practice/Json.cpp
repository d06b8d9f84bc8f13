/*
 * Parses JSON text into a tree of TJson values and reads typed members back out of it. A
 * recursive-descent reader moves one cursor forward over the text, calling itself for nested
 * arrays and objects, and the first error throws EJson with the current offset. Numbers stay text
 * while parsing; ParseLong or ParseDecimal judges them only when a caller asks for a value. The
 * keyed readers look a member up through Find or At, and the ones that convert put the key in
 * front of the error, so a caller can pass the message on as it is.
 */
#include "Json.h"

#include "PracticeUtil.h"

namespace torvex::practice {

namespace {

// Works on a view of the caller's text, which must outlive the reader. The tree it returns owns
// its strings and does not need the text afterwards.
class TReader {
public:
    explicit TReader(std::string_view text) : S(text) {}

    // Blanks may follow the value but nothing else may: "{} x" fails here, although Value itself
    // was content.
    TJson Document() {
        TJson v = Value(0);
        Blank();
        if (P != S.size())
            Fail("text after the value");
        return v;
    }

private:
    std::string_view S;
    // Offset of the next unread character. It never passes S.size(), which matters to Eat: substr
    // throws when its start lies beyond the end.
    size_t P = 0;

    // Reports the cursor, which may already stand just past the offending character, as in String.
    [[noreturn]] void Fail(const std::string& what) {
        throw EJson("bad JSON at " + std::to_string(P) + ": " + what);
    }
    void Blank() {
        while (P < S.size() && (S[P] == ' ' || S[P] == '\t' || S[P] == '\n' || S[P] == '\r'))
            ++P;
    }
    // Moves the cursor only on a full match, so the caller can try one word after another. What
    // follows the word is not looked at: "truex" yields true and the caller then fails on the x.
    bool Eat(std::string_view word) {
        if (S.substr(P, word.size()) == word) {
            P += word.size();
            return true;
        }
        return false;
    }
    TJson Value(int depth) {
        // Bounds the recursion, and so the stack, for hostile nesting such as a long run of '['.
        // The outermost value has depth 0, so 33 arrays may nest if the innermost is empty.
        if (depth > 32)
            Fail("nested too deep");
        Blank();
        if (P >= S.size())
            Fail("value expected");
        TJson v;
        const char c = S[P];
        if (c == '{') {
            ++P;
            v.Kind = TJson::EKind::Object;
            Blank();
            // The empty object is settled before the loop because the loop insists on a key. That
            // also makes a trailing comma, as in {"a":1,}, an error.
            if (P < S.size() && S[P] == '}') {
                ++P;
                return v;
            }
            for (;;) {
                Blank();
                if (P >= S.size() || S[P] != '"')
                    Fail("key expected");
                std::string key = String();
                Blank();
                if (P >= S.size() || S[P] != ':')
                    Fail("':' expected");
                ++P;
                // A repeated key is stored again rather than replaced; Find returns the first one,
                // so {"a":1,"a":2} reads as 1.
                v.Members.emplace_back(std::move(key), Value(depth + 1));
                Blank();
                if (P < S.size() && S[P] == ',') {
                    ++P;
                    continue;
                }
                if (P < S.size() && S[P] == '}') {
                    ++P;
                    return v;
                }
                Fail("',' or '}' expected");
            }
        }
        if (c == '[') {
            ++P;
            v.Kind = TJson::EKind::Array;
            Blank();
            // As with objects, only here may ']' stand in place of a value; after a comma, Value
            // rejects it.
            if (P < S.size() && S[P] == ']') {
                ++P;
                return v;
            }
            for (;;) {
                v.Items.push_back(Value(depth + 1));
                Blank();
                if (P < S.size() && S[P] == ',') {
                    ++P;
                    continue;
                }
                if (P < S.size() && S[P] == ']') {
                    ++P;
                    return v;
                }
                Fail("',' or ']' expected");
            }
        }
        if (c == '"') {
            v.Kind = TJson::EKind::String;
            v.Text = String();
            return v;
        }
        if (Eat("true")) {
            v.Kind = TJson::EKind::Bool;
            v.Bool = true;
            return v;
        }
        if (Eat("false")) {
            v.Kind = TJson::EKind::Bool;
            return v;
        }
        if (Eat("null"))
            return v;
        // Takes the whole run of number characters without checking its form; the conversion does
        // that later.
        const size_t start = P;
        if (P < S.size() && S[P] == '-')
            ++P;
        while (P < S.size() && ((S[P] >= '0' && S[P] <= '9') || S[P] == '.' || S[P] == 'e' ||
                                S[P] == 'E' || S[P] == '+' || S[P] == '-'))
            ++P;
        // Nothing was taken, so the character starts no kind of value.
        if (P == start)
            Fail("value expected");
        v.Kind = TJson::EKind::Number;
        v.Text = std::string(S.substr(start, P - start));
        return v;
    }
    // Expects the cursor on the opening quote, which both callers have checked. Returns the
    // decoded text and leaves the cursor behind the closing quote.
    std::string String() {
        ++P;  // opening quote
        std::string out;
        while (P < S.size() && S[P] != '"') {
            char c = S[P++];
            // The cast matters where char is signed: bytes of 0x80 and above would be negative
            // there and be refused, while UTF-8 text has to pass through unchanged.
            if (static_cast<unsigned char>(c) < 0x20)
                Fail("control character in string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (P >= S.size())
                Fail("bad escape");
            c = S[P++];
            switch (c) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                if (P + 4 > S.size())
                    Fail("bad escape");
                unsigned code = 0;
                for (int k = 0; k < 4; ++k) {
                    const char h = S[P++];
                    code <<= 4;
                    if (h >= '0' && h <= '9') code |= static_cast<unsigned>(h - '0');
                    else if (h >= 'a' && h <= 'f') code |= static_cast<unsigned>(h - 'a' + 10);
                    else if (h >= 'A' && h <= 'F') code |= static_cast<unsigned>(h - 'A' + 10);
                    else Fail("bad escape");
                }
                // Basic plane only: enough for names.
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
                break;
            }
            default: Fail("bad escape");
            }
        }
        if (P >= S.size())
            Fail("unterminated string");
        ++P;
        return out;
    }
};

}  // namespace

TJson TJson::Parse(std::string_view text) { return TReader(text).Document(); }

// Returns null when the key is absent, and also for any parsed value that is not an object, since
// its Members are empty. A member whose value is null is found, so the readers with a default use
// it for absent keys only.
const TJson* TJson::Find(std::string_view key) const {
    for (const auto& [k, v] : Members)
        if (k == key)
            return &v;
    return nullptr;
}

const TJson& TJson::At(std::string_view key) const {
    if (Kind != EKind::Object)
        throw EJson("an object is expected");
    const TJson* v = Find(key);
    if (!v)
        throw EJson("'" + std::string(key) + "' is missing");
    return *v;
}

int64_t TJson::AsLong() const {
    int64_t v = 0;
    if ((Kind != EKind::Number && Kind != EKind::String) || !ParseLong(Text, v))
        throw EJson("an integer is expected, not '" + Text + "'");
    return v;
}

// A value with more places than the scale is refused rather than rounded: at scale 2, 2.5 gives
// 250 while 2.505 throws.
int64_t TJson::AsDecimal(int scale) const {
    int64_t v = 0;
    bool exact = true;
    if ((Kind != EKind::Number && Kind != EKind::String) || !ParseDecimal(Text, scale, v, exact) || !exact)
        throw EJson("a decimal with at most " + std::to_string(scale) + " places is expected, not '" +
                    Text + "'");
    return v;
}

int64_t TJson::Long(std::string_view key) const {
    try {
        return At(key).AsLong();
    } catch (const EJson& e) {
        throw EJson(std::string(key) + ": " + e.what());
    }
}

int64_t TJson::Long(std::string_view key, int64_t dflt) const {
    return Find(key) ? Long(key) : dflt;
}

// Stricter than AsLong and AsDecimal, which take both kinds: a number is refused here even though
// it also keeps its characters in Text.
std::string TJson::String(std::string_view key) const {
    const TJson& v = At(key);
    if (v.Kind != EKind::String)
        throw EJson(std::string(key) + ": a string is expected");
    return v.Text;
}

std::string TJson::String(std::string_view key, std::string dflt) const {
    return Find(key) ? String(key) : dflt;
}

bool TJson::Boolean(std::string_view key, bool dflt) const {
    const TJson* v = Find(key);
    if (!v)
        return dflt;
    if (v->Kind != EKind::Bool)
        throw EJson(std::string(key) + ": true or false is expected");
    return v->Bool;
}

int64_t TJson::Decimal(std::string_view key, int scale) const {
    try {
        return At(key).AsDecimal(scale);
    } catch (const EJson& e) {
        throw EJson(std::string(key) + ": " + e.what());
    }
}

}  // namespace torvex::practice
