/*
 * Converts a tree of named objects to text and back. Writing is plain recursion: nodes write their
 * properties and then their children, and a value can hold collections whose items have properties
 * again. Reading mirrors it with one function per construct, all drawing on a single TParser that
 * holds one token of lookahead. Each reading function starts on the first token of its construct
 * and leaves the parser on the token after it. A syntax error is thrown as EObjParse from whatever
 * depth and caught in ReadObjectText, which returns what the tree holds by then.
 */
#include "core/desk/ObjectFile.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace torvex {

namespace {

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// A linear search, so the first of several equal names wins. The pointer leads into the vector and
// dangles once that is reallocated or destroyed.
template <class T>
const TObjProperty* FindIn(const std::vector<T>& props, std::string_view name) {
    for (const auto& p : props)
        if (SameName(p.Name, name))
            return &p;
    return nullptr;
}

// ---- Writing ----

constexpr size_t kPieceLength = 64;  // characters of text per line in a long string

std::u16string ToUtf16(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU16String();
}

// One string value as pieces of at most kPieceLength characters, each a
// run of quoted text and #n codes.
std::vector<std::string> EncodeString(const std::string& utf8) {
    const std::u16string s = ToUtf16(utf8);
    std::vector<std::string> pieces;
    if (s.empty())
        return {"''"};
    for (size_t start = 0, end = 0; start < s.size(); start = end) {
        // The limit counts UTF-16 units of the value, not characters written, so a line of #n
        // codes runs longer than 64. When a piece would end between the halves of a pair, it takes
        // 63 units; end > start + 1 keeps a piece from becoming empty, which would stall the loop.
        end = std::min(s.size(), start + kPieceLength);
        // A surrogate pair stays in one piece.
        if (end < s.size() && end > start + 1 && s[end - 1] >= 0xD800 && s[end - 1] < 0xDC00)
            --end;
        std::string out;
        bool quoted = false;
        for (size_t i = start; i < end; ++i) {
            const char16_t c = s[i];
            // Quotes open and close only where the kind of character changes: Café 1 becomes
            // 'Caf'#233' 1'. A quote inside the text is doubled, so Win's becomes 'Win''s'.
            if (c >= 32 && c < 127) {
                if (!quoted) {
                    out += '\'';
                    quoted = true;
                }
                out += static_cast<char>(c);
                if (c == '\'')
                    out += '\'';
            } else {
                if (quoted) {
                    out += '\'';
                    quoted = false;
                }
                out += '#';
                out += std::to_string(static_cast<unsigned>(c));
            }
        }
        if (quoted)
            out += '\'';
        pieces.push_back(out);
    }
    return pieces;
}

std::string FloatText(double v) {
    char buf[64];
    // to_chars writes the shortest digits that read back to the same double, so 2.0 comes out as
    // "2" and gets its ".0" below, while 1e+20 already counts as a float. The n in the set matches
    // inf and nan, which take no suffix.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    if (s.find_first_of(".eEn") == std::string::npos)  // keep it a float when read back
        s += ".0";
    return s;
}

void WriteValue(std::string& out, const TObjValue& v, const std::string& indent);

void WriteProps(std::string& out, const std::vector<TObjProperty>& props, const std::string& indent) {
    for (const auto& p : props) {
        out += indent + p.Name + " =";
        // A string property is handled here because its pieces may go on lines of their own. A
        // value of 130 ASCII characters gives pieces of 64, 64 and 2, the first two followed by "
        // +".
        if (p.Value.Kind == TObjValue::vkString) {
            const auto pieces = EncodeString(p.Value.Text);
            if (pieces.size() == 1) {
                out += " " + pieces[0] + "\r\n";
            } else {
                out += "\r\n";
                for (size_t i = 0; i < pieces.size(); ++i)
                    out += indent + "  " + pieces[i] + (i + 1 < pieces.size() ? " +\r\n" : "\r\n");
            }
            continue;
        }
        out += ' ';
        WriteValue(out, p.Value, indent);
        out += "\r\n";
    }
}

void WriteValue(std::string& out, const TObjValue& v, const std::string& indent) {
    switch (v.Kind) {
    case TObjValue::vkString: {
        const auto pieces = EncodeString(v.Text);
        // Elements of a list have no separator, so the pieces must be joined by + here too, or the
        // reader would take them for several elements.
        for (size_t i = 0; i < pieces.size(); ++i)
            out += (i ? " + " : "") + pieces[i];
        break;
    }
    case TObjValue::vkInteger:
        out += std::to_string(v.Int);
        break;
    case TObjValue::vkFloat:
        out += FloatText(v.Float);
        break;
    case TObjValue::vkIdent:
        out += v.Text;
        break;
    case TObjValue::vkSet: {
        out += '[';
        for (size_t i = 0; i < v.Set.size(); ++i)
            out += (i ? ", " : "") + v.Set[i];
        out += ']';
        break;
    }
    case TObjValue::vkCollection:
        out += '<';
        // The indent passed in is that of the property line: items sit two columns deeper, their
        // properties four. The closing > follows the last end directly, and an empty collection is
        // written as <>.
        for (const auto& item : v.Items) {
            out += "\r\n" + indent + "  item\r\n";
            WriteProps(out, item.Props, indent + "    ");
            out += indent + "  end";
        }
        out += '>';
        break;
    case TObjValue::vkList:
        out += '(';
        for (const auto& e : v.List) {
            out += "\r\n" + indent + "  ";
            WriteValue(out, e, indent + "  ");
        }
        out += ')';
        break;
    case TObjValue::vkBinary:
        out += '{' + v.Text + '}';
        break;
    }
}

void WriteNode(std::string& out, const TObjNode& node, const std::string& indent) {
    out += indent + "object " + (node.Name.empty() ? node.ClassName : node.Name + ": " + node.ClassName) +
           "\r\n";
    // Properties have to precede children, since ReadNode stops looking for properties at the
    // first nested object.
    WriteProps(out, node.Props, indent + "  ");
    for (const auto& child : node.Children)
        WriteNode(out, child, indent + "  ");
    out += indent + "end\r\n";
}

// ---- Reading ----

class EObjParse : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Type tells which of the other fields is meaningful; the rest keep their defaults. A fresh token
// is tEnd, which is what Next relies on when the text runs out.
struct TToken {
    enum TType { tEnd, tSymbol, tString, tInteger, tFloat, tChar };
    TType Type = tEnd;
    std::string Text;  // symbol name or the char
    std::u16string Str;  // a string, kept in UTF-16 until its pieces are joined
    std::int64_t Int = 0;
    double Float = 0;
};

// Splits the text into tokens, one ahead: Tok() is the token not yet consumed, and the constructor
// already reads the first, so it can throw. The parser keeps only a view, so the text must outlive
// it.
class TParser {
public:
    explicit TParser(std::string_view text) : S(text) { Next(); }

    const TToken& Tok() const { return T; }
    int Line() const { return TokLine; }

    [[noreturn]] void Fail(const std::string& what) const {
        throw EObjParse("line " + std::to_string(TokLine) + ": " + what);
    }
    bool IsChar(char c) const { return T.Type == TToken::tChar && T.Text[0] == c; }
    bool IsSymbol(std::string_view name) const { return T.Type == TToken::tSymbol && SameName(T.Text, name); }
    void ExpectChar(char c) {
        if (!IsChar(c))
            Fail(std::string("'") + c + "' expected");
        Next();
    }
    std::string ExpectSymbol() {
        if (T.Type != TToken::tSymbol)
            Fail("identifier expected");
        std::string s = T.Text;
        Next();
        return s;
    }

    void Next() {
        SkipBlanks();
        // Set after the blanks are skipped and before the token is read, so an error in the token
        // itself already carries its line.
        TokLine = CurLine;
        T = TToken();
        if (P >= S.size())
            return;
        const char c = S[P];
        if (IsIdentStart(c)) {
            const size_t b = P;
            // Dots are part of the name, so Font.Size is one symbol.
            while (P < S.size() && (IsIdentStart(S[P]) || IsDigit(S[P]) || S[P] == '.'))
                ++P;
            T.Type = TToken::tSymbol;
            T.Text.assign(S.substr(b, P - b));
        } else if (c == '\'' || c == '#') {
            ReadString();
        } else if (IsDigit(c) || ((c == '-' || c == '+') && P + 1 < S.size() && IsDigit(S[P + 1]))) {
            // A sign starts a number only when a digit follows directly; a + before a quote falls
            // through to tChar, where ReadValue finds it as the joiner of string pieces.
            ReadNumber();
        } else if (c == '$') {
            ++P;
            const size_t b = P;
            while (P < S.size() && IsHex(S[P]))
                ++P;
            if (b == P)
                Fail("hexadecimal number expected");
            T.Type = TToken::tInteger;
            std::uint64_t u = 0;
            const auto r = std::from_chars(S.data() + b, S.data() + P, u, 16);
            if (r.ec != std::errc())
                Fail("number out of range");
            // Read as unsigned and then converted, so $FFFFFFFFFFFFFFFF gives -1; a value of more
            // than 64 bits fails above.
            T.Int = static_cast<std::int64_t>(u);
        } else {
            ++P;
            T.Type = TToken::tChar;
            T.Text.assign(1, c);
        }
    }

    // The raw text of a {...} binary value, without blanks.
    std::string ReadBinary() {
        // Call this while the current token is the opening brace: P is then just past it, and the
        // digits are read as raw characters, since Next would split them into numbers and symbols.
        std::string hex;
        while (P < S.size() && S[P] != '}') {
            if (S[P] == '\n')
                ++CurLine;
            if (IsHex(S[P]))
                hex += S[P];
            else if (!IsBlank(S[P]))
                Fail("hexadecimal digit expected");
            ++P;
        }
        if (P >= S.size())
            Fail("'}' expected");
        ++P;
        Next();
        return hex;
    }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    static bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    void SkipBlanks() {
        while (P < S.size() && IsBlank(S[P])) {
            if (S[P] == '\n')
                ++CurLine;
            ++P;
        }
    }

    void ReadString() {
        std::u16string out;
        // Quoted runs and codes that touch form one token: 'Win'#39's' gives Win, a quote and s,
        // thus Win's. A blank ends the token, and ReadValue joins further pieces at +.
        while (P < S.size() && (S[P] == '\'' || S[P] == '#')) {
            if (S[P] == '\'') {
                ++P;
                std::string run;
                for (;;) {
                    if (P >= S.size() || S[P] == '\n' || S[P] == '\r')
                        Fail("unterminated string");
                    if (S[P] == '\'') {
                        if (P + 1 < S.size() && S[P + 1] == '\'') {
                            run += '\'';
                            P += 2;
                            continue;
                        }
                        ++P;
                        break;
                    }
                    run += S[P++];
                }
                // Raw bytes inside quotes are taken as UTF-8.
                out += ToUtf16(run);
            } else {
                ++P;
                std::uint32_t code = 0;
                std::from_chars_result r{};
                if (P < S.size() && S[P] == '$') {
                    ++P;
                    const size_t b = P;
                    while (P < S.size() && IsHex(S[P]))
                        ++P;
                    r = std::from_chars(S.data() + b, S.data() + P, code, 16);
                } else {
                    const size_t b = P;
                    while (P < S.size() && IsDigit(S[P]))
                        ++P;
                    r = std::from_chars(S.data() + b, S.data() + P, code, 10);
                }
                // Catches a # without digits, a number too large for 32 bits and a value beyond
                // the Unicode range.
                if (r.ec != std::errc() || r.ptr != S.data() + P || code > 0x10FFFF)
                    Fail("bad character code");
                if (code > 0xFFFF) {
                    // A code above 16 bits is split into a surrogate pair: #128512 is 0x1F600,
                    // less 0x10000 is 0xF600, giving 0xD83D and 0xDE00. The same character written
                    // as #55357#56832 passes through the other branch and ends up identical.
                    code -= 0x10000;
                    out += static_cast<char16_t>(0xD800 + (code >> 10));
                    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
                } else {
                    out += static_cast<char16_t>(code);
                }
            }
        }
        T.Type = TToken::tString;
        T.Str = std::move(out);
    }

    void ReadNumber() {
        const size_t b = P;
        if (S[P] == '-' || S[P] == '+')
            ++P;
        bool isFloat = false;
        while (P < S.size() && IsDigit(S[P]))
            ++P;
        if (P < S.size() && S[P] == '.') {
            isFloat = true;
            ++P;
            while (P < S.size() && IsDigit(S[P]))
                ++P;
        }
        if (P < S.size() && (S[P] == 'e' || S[P] == 'E')) {
            isFloat = true;
            ++P;
            if (P < S.size() && (S[P] == '-' || S[P] == '+'))
                ++P;
            while (P < S.size() && IsDigit(S[P]))
                ++P;
        }
        // from_chars rejects a leading +, so it is stepped over; a minus is left for it to parse.
        const char* first = S.data() + b + (S[b] == '+' ? 1 : 0);
        const char* last = S.data() + P;
        std::from_chars_result r{};
        if (isFloat) {
            T.Type = TToken::tFloat;
            r = std::from_chars(first, last, T.Float);
        } else {
            T.Type = TToken::tInteger;
            r = std::from_chars(first, last, T.Int);
        }
        // The scan above is lenient and this check decides: 1e stops short of last, and an integer
        // beyond 64 bits reports an error.
        if (r.ec != std::errc() || r.ptr != last)
            Fail("bad number");
        // A type suffix of the classic writer (currency, single, date) is skipped.
        if (P < S.size() && (S[P] == 'c' || S[P] == 's' || S[P] == 'd') && isFloat)
            ++P;
    }

    std::string_view S;
    size_t P = 0;
    int CurLine = 1;
    int TokLine = 1;
    TToken T;
};

void ReadValue(TParser& p, TObjValue& out);

// Properties up to "end" (or a nested object when `node` is given).
void ReadProps(TParser& p, std::vector<TObjProperty>& props) {
    // These four words end the list in upper or lower case, so none of them can be a property
    // name. Which of them may follow is checked by the caller.
    while (p.Tok().Type == TToken::tSymbol && !p.IsSymbol("end") && !p.IsSymbol("object") &&
           !p.IsSymbol("inherited") && !p.IsSymbol("inline")) {
        std::string name = p.ExpectSymbol();
        p.ExpectChar('=');
        // A collection is filled in place, so that a break inside it keeps
        // the items already complete.
        if (p.IsChar('<')) {
            // The reference from back() stays valid, because nested reads append to the vectors of
            // their own items, not to props.
            props.push_back({std::move(name), TObjValue::Collection({})});
            ReadValue(p, props.back().Value);
        } else {
            TObjValue v;
            ReadValue(p, v);
            props.push_back({std::move(name), std::move(v)});
        }
    }
}

void ReadValue(TParser& p, TObjValue& out) {
    // This refers to the parser's own token, which Next overwrites, so each case takes what it
    // needs before moving on.
    const TToken& t = p.Tok();
    switch (t.Type) {
    case TToken::tString: {
        std::u16string s = t.Str;
        p.Next();
        while (p.IsChar('+')) {
            p.Next();
            if (p.Tok().Type != TToken::tString)
                p.Fail("string expected");
            s += p.Tok().Str;
            p.Next();
        }
        // Converted only after joining, so a surrogate pair divided between two codes or pieces
        // still becomes one character.
        out = TObjValue::String(QString::fromStdU16String(s).toStdString());
        return;
    }
    case TToken::tInteger:
        out = TObjValue::Integer(t.Int);
        p.Next();
        return;
    case TToken::tFloat:
        out = TObjValue::FloatValue(t.Float);
        p.Next();
        return;
    case TToken::tSymbol:
        out = TObjValue::Ident(t.Text);
        p.Next();
        return;
    case TToken::tChar:
        break;
    case TToken::tEnd:
        p.Fail("value expected");
    }
    if (p.IsChar('[')) {
        p.Next();
        TObjValue v;
        v.Kind = TObjValue::vkSet;
        while (!p.IsChar(']')) {
            v.Set.push_back(p.ExpectSymbol());
            if (!p.IsChar(']'))
                p.ExpectChar(',');
        }
        p.Next();
        out = std::move(v);
    } else if (p.IsChar('<')) {
        p.Next();
        out.Kind = TObjValue::vkCollection;
        while (!p.IsChar('>')) {
            if (!p.IsSymbol("item"))
                p.Fail("'item' expected");
            p.Next();
            if (p.IsChar('[')) {  // an item's index, as some writers add
                p.Next();
                p.Next();
                p.ExpectChar(']');
            }
            // Kept local until its end is seen: an exception on the way discards this item, while
            // those already in out.Items remain.
            TObjItem item;
            ReadProps(p, item.Props);
            if (!p.IsSymbol("end"))
                p.Fail("'end' expected");
            p.Next();
            out.Items.push_back(std::move(item));
        }
        p.Next();
    } else if (p.IsChar('(')) {
        p.Next();
        TObjValue v;
        v.Kind = TObjValue::vkList;
        while (!p.IsChar(')')) {
            TObjValue e;
            ReadValue(p, e);
            v.List.push_back(std::move(e));
        }
        p.Next();
        out = std::move(v);
    } else if (p.IsChar('{')) {
        TObjValue v;
        v.Kind = TObjValue::vkBinary;
        v.Text = p.ReadBinary();
        out = std::move(v);
    } else {
        p.Fail("value expected");
    }
}

void ReadNode(TParser& p, TObjNode& node) {
    if (!p.IsSymbol("object") && !p.IsSymbol("inherited") && !p.IsSymbol("inline"))
        p.Fail("'object' expected");
    p.Next();
    std::string first = p.ExpectSymbol();
    // Only the colon tells whether the first name was the object's name or its class; without one,
    // Name is left as it was.
    if (p.IsChar(':')) {
        p.Next();
        node.Name = std::move(first);
        node.ClassName = p.ExpectSymbol();
    } else {
        node.ClassName = std::move(first);
    }
    if (p.IsChar('[')) {
        p.Next();
        p.Next();
        p.ExpectChar(']');
    }
    ReadProps(p, node.Props);
    while (p.IsSymbol("object") || p.IsSymbol("inherited") || p.IsSymbol("inline")) {
        // Added before it is read, so a child cut off by an error stays in the tree with the
        // properties it had so far.
        node.Children.emplace_back();
        ReadNode(p, node.Children.back());
    }
    if (!p.IsSymbol("end"))
        p.Fail("'end' expected");
    p.Next();
}

}  // namespace

const TObjProperty* TObjItem::Find(std::string_view name) const { return FindIn(Props, name); }
const TObjProperty* TObjNode::Find(std::string_view name) const { return FindIn(Props, name); }

TObjValue TObjValue::String(std::string utf8) {
    TObjValue v;
    v.Kind = vkString;
    v.Text = std::move(utf8);
    return v;
}
TObjValue TObjValue::Integer(std::int64_t i) {
    TObjValue v;
    v.Kind = vkInteger;
    v.Int = i;
    return v;
}
TObjValue TObjValue::FloatValue(double f) {
    TObjValue v;
    v.Kind = vkFloat;
    v.Float = f;
    return v;
}
TObjValue TObjValue::Ident(std::string name) {
    TObjValue v;
    v.Kind = vkIdent;
    v.Text = std::move(name);
    return v;
}
TObjValue TObjValue::Collection(std::vector<TObjItem> items) {
    TObjValue v;
    v.Kind = vkCollection;
    v.Items = std::move(items);
    return v;
}

std::string WriteObjectText(const TObjNode& root) {
    std::string out;
    WriteNode(out, root, "");
    return out;
}

TObjReadResult ReadObjectText(std::string_view text) {
    TObjReadResult r;
    // A byte-order mark of a file saved by an editor is not part of the text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    try {
        TParser p(text);
        ReadNode(p, r.Root);
        if (p.Tok().Type != TToken::tEnd)
            p.Fail("text after the final 'end'");
        r.Complete = true;
    } catch (const EObjParse& e) {
        r.Error = e.what();
    }
    return r;
}

}  // namespace torvex
