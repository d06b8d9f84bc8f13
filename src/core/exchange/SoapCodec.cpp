#include "core/exchange/SoapCodec.h"

#include "core/exchange/BetdaqAPI.h"
#include "core/platform/Text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace torvex {

namespace {

constexpr const char* SoapEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";

struct TStringWriter final : pugi::xml_writer {
    std::string Out;
    void write(const void* data, size_t size) override {
        Out.append(static_cast<const char*>(data), size);
    }
};

// The start of an answer that is not XML, shortened for a message.
std::string Excerpt(const std::string& body) {
    std::string t;
    for (char c : body) {
        if (t.size() >= 120)
            break;
        t += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    }
    return Trim(t);
}

}  // namespace

TSoapRequest::TSoapRequest(const std::string& operation) : Op(operation) {
    auto decl = Doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    auto env = Doc.append_child("soap:Envelope");
    env.append_attribute("xmlns:soap") = SoapEnvelopeNs;
    env.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    env.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
    Header = env.append_child("soap:Header").append_child("ExternalApiHeader");
    Header.append_attribute("xmlns") = ApiNamespace;
    auto op = env.append_child("soap:Body").append_child(Op.c_str());
    op.append_attribute("xmlns") = ApiNamespace;
    std::string inner = Op + "Request";
    inner[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(inner[0])));
    Inner = op.append_child(inner.c_str());
}

void TSoapRequest::SetHeader(const TApiHeader& header) {
    // Attributes in the order the service declares them.
    Header.remove_attributes();
    Header.append_attribute("xmlns") = ApiNamespace;
    Header.append_attribute("version") = "2.0";
    Header.append_attribute("languageCode") = "en";
    Header.append_attribute("username") = header.UserName.c_str();
    Header.append_attribute("password") = header.Password.c_str();
    Header.append_attribute("applicationIdentifier") = header.ApplicationIdentifier.c_str();
}

std::string TSoapRequest::Serialize() const {
    TStringWriter w;
    Doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return w.Out;
}

void SetAttr(pugi::xml_node n, const char* name, const std::string& value) {
    n.append_attribute(name) = value.c_str();
}
void SetAttr(pugi::xml_node n, const char* name, const char* value) {
    n.append_attribute(name) = value;
}
void SetAttr(pugi::xml_node n, const char* name, std::int64_t value) {
    n.append_attribute(name) = std::to_string(value).c_str();
}
void SetAttr(pugi::xml_node n, const char* name, int value) {
    n.append_attribute(name) = std::to_string(value).c_str();
}
void SetAttr(pugi::xml_node n, const char* name, bool value) {
    n.append_attribute(name) = value ? "true" : "false";
}

pugi::xml_node AddElement(pugi::xml_node parent, const char* name, const std::string& text) {
    auto e = parent.append_child(name);
    e.text() = text.c_str();
    return e;
}

std::string LocalName(const char* qualified) {
    const char* colon = std::strrchr(qualified, ':');
    return colon ? colon + 1 : qualified;
}

namespace {
bool IsNamed(pugi::xml_node n, const char* localName) {
    if (n.type() != pugi::node_element)
        return false;
    const char* name = n.name();
    const char* colon = std::strrchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, localName) == 0;
}
}  // namespace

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
    Res = {};
    const auto parsed = Doc.load_buffer(http.Body.data(), http.Body.size(),
                                        pugi::parse_default, pugi::encoding_auto);
    pugi::xml_node body;
    if (parsed) {
        auto env = Doc.document_element();
        if (IsNamed(env, "Envelope"))
            body = Child(env, "Body");
    }
    if (body) {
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
    Res = Child(response, resultName.c_str());
}

void CheckReturnStatus(pugi::xml_node result) {
    auto status = Child(result, "ReturnStatus");
    std::int64_t code = 0;
    if (!status || !ReadInt64(AttrText(status, "Code"), code))
        throw EExchangeError("The exchange's answer carries no valid return status", -1);
    if (code != 0)
        throw EExchangeError(AttrText(status, "Description"), static_cast<int>(code));
}

bool HasAttr(pugi::xml_node n, const char* name) { return static_cast<bool>(n.attribute(name)); }

std::string AttrText(pugi::xml_node n, const char* name) {
    return n.attribute(name).as_string();
}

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
    if (std::memchr(b, ',', static_cast<size_t>(e - b))) {
        std::string t(b, e);
        for (char& c : t)
            if (c == ',')
                c = '.';
        return ReadDecimalText(t.data(), t.data() + t.size(), out);
    }
    if (*b == '+')
        ++b;
    if (ReadPlainDecimal(b, e, out))
        return true;
    double v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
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
    const char* text = n.attribute(name).value();
    double v = def;
    return ReadDecimalText(text, text + std::strlen(text), v) ? v : def;
}

bool AttrBool(pugi::xml_node n, const char* name, bool def) {
    const std::string t = Trim(AttrText(n, name));
    if (t == "true" || t == "1")
        return true;
    if (t == "false" || t == "0")
        return false;
    return def;
}

}  // namespace torvex
