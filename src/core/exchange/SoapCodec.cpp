/*
 * Writes SOAP requests as text and reads the answers back through pugixml. A request is built
 * strictly forward: Body grows as elements are opened, Open holds the stack of unclosed ones and
 * TagOpen tells whether the innermost start tag can still take attributes, so an element's
 * attributes come before its content and one child is finished before the next begins. Serialize
 * wraps that body in the envelope and header. For an answer, TSoapAnswer::Parse comes first and
 * locates the result element or throws, CheckReturnStatus then tests the exchange's own code, and
 * the attribute readers turn text into values or a default.
 */
#include "core/exchange/SoapCodec.h"

#include "core/exchange/BetdaqAPI.h"
#include "core/platform/Text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace torvex {

namespace {

constexpr const char* SoapEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";

// Escapes as the exchange's own documents do: in an attribute &, < and ",
// in text &, < and >; a control character as a two-digit reference, but tab,
// line feed and carriage return stay as they are in text. A value ends at its
// first NUL, as a C string would.
void AppendEscaped(std::string& out, std::string_view value, bool attribute) {
    value = value.substr(0, value.find('\0'));
    // Start of the stretch not yet copied. Unescaped characters are appended in whole stretches,
    // when an escape interrupts them or the value ends.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        const char* ref = nullptr;
        // Declared outside the branches because `ref` may point into it until it is appended
        // below.
        char number[6];
        if (c == '&')
            ref = "&amp;";
        else if (c == '<')
            ref = "&lt;";
        else if (c == '>' && !attribute)
            ref = "&gt;";
        else if (c == '"' && attribute)
            ref = "&quot;";
        else if (c < 32 && (attribute || (c != '\t' && c != '\n' && c != '\r'))) {
            number[0] = '&';
            number[1] = '#';
            // c is below 32 here, so two digits suffice: a tab in an attribute becomes 0 and 9.
            // Written raw there, an XML parser would normalise it to a blank.
            number[2] = static_cast<char>('0' + c / 10);
            number[3] = static_cast<char>('0' + c % 10);
            number[4] = ';';
            number[5] = 0;
            ref = number;
        }
        if (!ref)
            continue;
        out.append(value, plain, i - plain);
        out += ref;
        plain = i + 1;
    }
    out.append(value, plain, value.size() - plain);
}

// The start of an answer that is not XML, shortened for a message.
std::string Excerpt(const std::string& body) {
    std::string t;
    // Stops at 120 bytes, counted before trimming, and turns line breaks and tabs into blanks so
    // that the message stays on one line.
    for (char c : body) {
        if (t.size() >= 120)
            break;
        t += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    }
    return Trim(t);
}

}  // namespace

TSoapRequest::TSoapRequest(const std::string& operation) : Op(operation) {
    Body.reserve(512);
    Body += '<';
    // Recorded before the name is appended, so the offset is the name's first character; 7 is the
    // length of "Request". For GetPrices that is offset 1 and length 16. An offset survives a
    // reallocation of Body, which a pointer would not.
    Open.push_back({Body.size(), Op.size() + 7, 0});
    Body += Op;
    Body += "Request";
    Body[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(Body[1])));
}

// Each call replaces the previous header. It is kept apart from Body and joined in Serialize, so
// it can be set before or after the elements are written.
void TSoapRequest::SetHeader(const TApiHeader& header) {
    // Attributes in the order the service declares them.
    HeaderAttrs = " version=\"2.0\" languageCode=\"en\" username=\"";
    AppendEscaped(HeaderAttrs, header.UserName, true);
    HeaderAttrs += "\" password=\"";
    AppendEscaped(HeaderAttrs, header.Password, true);
    HeaderAttrs += "\" applicationIdentifier=\"";
    AppendEscaped(HeaderAttrs, header.ApplicationIdentifier, true);
    HeaderAttrs += '"';
}

// Depth alone cannot identify an element, since a later sibling takes over the same slot. If child
// 1 at depth 1 is closed and child 2 opened there, a handle to child 1 finds serial 2 and throws.
void TSoapRequest::Check(const TNode& n) const {
    if (n.Depth >= Open.size() || Open[n.Depth].Serial != n.Serial)
        throw std::logic_error("A request element is written to after it was closed.");
}

// Closes from the innermost element outwards until `depth` of them remain open. Only the innermost
// can have an unfinished start tag, which becomes an empty element.
void TSoapRequest::CloseTo(std::size_t depth) {
    while (Open.size() > depth) {
        if (TagOpen) {
            Body += "/>";
        } else {
            Body += "</";
            AppendName(Body, Open.back());
            Body += '>';
        }
        Open.pop_back();
        // The element just closed is content of its parent, so the parent's start tag was finished
        // earlier.
        TagOpen = false;
    }
}

// Opening a child first closes whatever is still open below `parent`, which invalidates the
// handles to those elements. TagOpen is then still set only if the parent has had no content, and
// its start tag is finished here.
TSoapRequest::TNode TSoapRequest::OpenChild(const TNode& parent, const char* name) {
    Check(parent);
    CloseTo(parent.Depth + 1);
    if (TagOpen)
        Body += '>';
    Body += '<';
    const std::size_t at = Body.size();
    Body += name;
    Open.push_back({at, Body.size() - at, ++Opened});
    TagOpen = true;
    return {this, Open.size() - 1, Opened};
}

// Writes the missing end tags to the output and leaves Body and Open alone, so a request can be
// serialized more than once and extended in between.
std::string TSoapRequest::Serialize() const {
    std::string out;
    out.reserve(Body.size() + HeaderAttrs.size() + 2 * Op.size() + 400);
    out += "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"";
    out += SoapEnvelopeNs;
    out += "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Header><ExternalApiHeader xmlns=\"";
    out += ApiNamespace;
    out += '"';
    out += HeaderAttrs;
    out += "/></soap:Header><soap:Body><";
    out += Op;
    // Declared as the default namespace, so the unprefixed elements of Body inherit it.
    out += " xmlns=\"";
    out += ApiNamespace;
    out += "\">";
    out += Body;
    // A local copy, because only the innermost element can end as an empty one; the others, taken
    // from inside out, get full end tags.
    bool tagOpen = TagOpen;
    for (auto e = Open.rbegin(); e != Open.rend(); ++e) {
        if (tagOpen) {
            out += "/>";
            tagOpen = false;
            continue;
        }
        out += "</";
        AppendName(out, *e);
        out += '>';
    }
    out += "</";
    out += Op;
    out += "></soap:Body></soap:Envelope>";
    return out;
}

// Accepts only the innermost open element while its start tag is unfinished; once a child or text
// has been written, the attribute would land in the wrong place, so it throws. The value is
// escaped but the name is not, so it must be a valid XML name.
void SetAttr(TSoapRequest::TNode n, const char* name, std::string_view value) {
    TSoapRequest& r = *n.R;
    r.Check(n);
    if (n.Depth + 1 != r.Open.size() || !r.TagOpen)
        throw std::logic_error("A request element's attribute is set after its content.");
    r.Body += ' ';
    r.Body += name;
    r.Body += "=\"";
    AppendEscaped(r.Body, value, true);
    r.Body += '"';
}
void SetAttr(TSoapRequest::TNode n, const char* name, std::int64_t value) {
    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room.
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    SetAttr(n, name, std::string_view(text, static_cast<std::size_t>(end - text)));
}
// Without this overload an int argument would be ambiguous between the 64-bit and the bool one.
void SetAttr(TSoapRequest::TNode n, const char* name, int value) {
    SetAttr(n, name, static_cast<std::int64_t>(value));
}
void SetAttr(TSoapRequest::TNode n, const char* name, bool value) {
    SetAttr(n, name, value ? "true" : "false");
}

// Opens, fills and closes the element in one go, so no handle to it is returned. Clearing TagOpen
// makes even an empty text end in a separate end tag. The parent stays open for more children but
// takes no more attributes.
void AddElement(TSoapRequest::TNode parent, const char* name, std::string_view text) {
    TSoapRequest& r = *parent.R;
    const TSoapRequest::TNode e = r.OpenChild(parent, name);
    r.Body += '>';
    r.TagOpen = false;
    AppendEscaped(r.Body, text, false);
    r.CloseTo(e.Depth);
}

std::string LocalName(const char* qualified) {
    const char* colon = std::strrchr(qualified, ':');
    return colon ? colon + 1 : qualified;
}

namespace {
// Compares the part after the last colon, so soap:Body matches Body whichever prefix the answer
// uses; the namespace itself is not compared.
bool IsNamed(pugi::xml_node n, const char* localName) {
    if (n.type() != pugi::node_element)
        return false;
    const char* name = n.name();
    const char* colon = std::strrchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, localName) == 0;
}
}  // namespace

// On a null node the loop does not run and the result is null again, so calls can be nested
// without checks in between.
pugi::xml_node Child(pugi::xml_node n, const char* localName) {
    for (auto c = n.first_child(); c; c = c.next_sibling())
        if (IsNamed(c, localName))
            return c;
    return {};
}

std::vector<pugi::xml_node> Children(pugi::xml_node n, const char* localName) {
    std::vector<pugi::xml_node> out;
    for (auto c = n.first_child(); c; c = c.next_sibling())
        if (IsNamed(c, localName))
            out.push_back(c);
    return out;
}

void TSoapAnswer::Parse(const THttpAnswer& http, const std::string& operation) {
    // Reset first, so that after an exception no result of an earlier answer remains.
    Res = {};
    const auto parsed = Doc.load_buffer(http.Body.data(), http.Body.size(),
                                        pugi::parse_default, pugi::encoding_auto);
    pugi::xml_node body;
    // A body that does not parse is no error yet; the HTTP status is reported first if it is not
    // 200.
    if (parsed) {
        auto env = Doc.document_element();
        if (IsNamed(env, "Envelope"))
            body = Child(env, "Body");
    }
    if (body) {
        // Tested before the HTTP status because SOAP faults normally arrive with status 500, and
        // the fault's own reason says more than the number.
        if (auto fault = Child(body, "Fault")) {
            const std::string text = Trim(Child(fault, "faultstring").text().as_string());
            const std::string code = LocalName(Child(fault, "faultcode").text().as_string());
            throw ETransportError("The exchange rejected the " + operation + " request: " +
                                  (text.empty() ? "no reason given" : text) +
                                  (code.empty() ? "" : " (" + code + ")") +
                                  (http.Status != 200 ? Format(", HTTP %ld.", http.Status) : "."));
        }
    }
    if (http.Status != 200) {
        const std::string excerpt = Excerpt(http.Body);
        throw ETransportError(Format("The exchange answered the %s request with HTTP %ld%s%s",
                                     operation.c_str(), http.Status,
                                     excerpt.empty() ? "." : ": ", excerpt.c_str()));
    }
    if (!body)
        throw ETransportError("The exchange's answer to " + operation +
                              " is not a SOAP message: " + Excerpt(http.Body));
    const std::string responseName = operation + "Response";
    auto response = Child(body, responseName.c_str());
    if (!response)
        throw ETransportError("The exchange's answer holds no " + responseName + ".");
    const std::string resultName = operation + "Result";
    // A missing result element leaves Res null without throwing here; CheckReturnStatus then
    // rejects it for lack of a ReturnStatus.
    Res = Child(response, resultName.c_str());
}

// Code 0 alone passes. A missing status or a code that is not an integer throws with -1, any other
// code with the exchange's description.
void CheckReturnStatus(pugi::xml_node result) {
    auto status = Child(result, "ReturnStatus");
    std::int64_t code = 0;
    if (!status || !ReadInt64(AttrText(status, "Code"), code))
        throw EExchangeError("The exchange's answer carries no valid return status", -1);
    if (code != 0)
        throw EExchangeError(AttrText(status, "Description"), static_cast<int>(code));
}

// Needed where absence matters, since AttrText gives an empty string for a missing attribute as
// well as for an empty one.
bool HasAttr(pugi::xml_node n, const char* name) { return static_cast<bool>(n.attribute(name)); }

std::string AttrText(pugi::xml_node n, const char* name) {
    return n.attribute(name).as_string();
}

// The whole trimmed text must be one number in range: 12.5 or an overflowing value fails, and
// `out` then keeps its value.
bool ReadInt64(const std::string& text, std::int64_t& out) {
    const std::string t = Trim(text);
    if (t.empty())
        return false;
    const char* b = t.data();
    const char* e = b + t.size();
    if (*b == '+')
        ++b;
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e)
        return false;
    out = v;
    return true;
}

namespace {

// Digits with at most two decimals, the usual text of an amount or a price:
// counted in hundredths, one correctly rounded division gives the same double
// that the general conversion would. False for any other text.
bool ReadPlainDecimal(const char* b, const char* e, double& out) {
    long long hundredths = 0;
    const char* q = b;
    // At most 13 whole digits, so with two decimals the count stays below 10 to the 15th, which a
    // double holds exactly. A 14th digit is not a point and sends the text to the general
    // conversion.
    while (q < e && q - b < 13 && *q >= '0' && *q <= '9')
        hundredths = hundredths * 10 + (*q++ - '0');
    if (q == b || (q < e && *q != '.'))
        return false;
    int decimals = 0;
    if (q < e)
        for (++q; q < e && decimals < 2 && *q >= '0' && *q <= '9'; ++q, ++decimals)
            hundredths = hundredths * 10 + (*q - '0');
    if (q != e)
        return false;
    // Scales to hundredths: 12.5 is read as 125 with one decimal, becomes 1250 and divides to
    // 12.5.
    for (; decimals < 2; ++decimals)
        hundredths *= 10;
    out = static_cast<double>(hundredths) / 100;
    return true;
}

// Reads in place: a price answer holds thousands of decimals, so the usual
// text is converted without a copy.
bool ReadDecimalText(const char* b, const char* e, double& out) {
    if (ReadPlainDecimal(b, e, out))
        return true;
    while (b < e && std::isspace(static_cast<unsigned char>(*b)))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(e[-1])))
        --e;
    if (b == e)
        return false;
    // A comma counts as the decimal point: 1,5 reads as 1.5, while 1,234.5 becomes 1.234.5 and is
    // refused. The copy holds no comma, so the recursion goes one level deep.
    if (std::memchr(b, ',', static_cast<size_t>(e - b))) {
        std::string t(b, e);
        for (char& c : t)
            if (c == ',')
                c = '.';
        return ReadDecimalText(t.data(), t.data() + t.size(), out);
    }
    // from_chars does not accept a leading plus sign.
    if (*b == '+')
        ++b;
    if (ReadPlainDecimal(b, e, out))
        return true;
    double v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    // from_chars also reads "inf" and "nan", which are refused here along with trailing
    // characters.
    if (ec != std::errc() || p != e || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

}  // namespace

bool ReadDecimal(const std::string& text, double& out) {
    return ReadDecimalText(text.data(), text.data() + text.size(), out);
}

std::int64_t AttrInt64(pugi::xml_node n, const char* name, std::int64_t def) {
    std::int64_t v = def;
    return ReadInt64(AttrText(n, name), v) ? v : def;
}

double AttrDouble(pugi::xml_node n, const char* name, double def) {
    // For a missing attribute pugixml returns an empty string, not null, so strlen is valid and
    // the result is `def`.
    const char* text = n.attribute(name).value();
    double v = def;
    return ReadDecimalText(text, text + std::strlen(text), v) ? v : def;
}

// Accepts the four XML Schema spellings in lower case; anything else, such as TRUE or an empty
// value, gives `def`.
bool AttrBool(pugi::xml_node n, const char* name, bool def) {
    const std::string t = Trim(AttrText(n, name));
    if (t == "true" || t == "1")
        return true;
    if (t == "false" || t == "0")
        return false;
    return def;
}

}  // namespace torvex
