#pragma once

#include "core/exchange/Transport.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvex {

inline constexpr const char* ApiNamespace = "http://www.GlobalBettingExchange.com/ExternalAPI/";

struct TApiHeader final {
    std::string UserName;
    std::string Password;  // sent even when empty
    std::string ApplicationIdentifier;
};

// One request envelope: <Op><opRequest .../></Op> in the body and the
// ExternalApiHeader, all of whose fields are attributes. The body is written
// as it is built, with no document in between (an order is built on its way
// out): an element takes attributes until something is added inside or after
// it, and adding to an element closes whatever was open inside it.
class TSoapRequest final {
public:
    // An element of the request, valid while it is open.
    class TNode final {
    public:
        TNode AddChild(const char* name) const { return R->OpenChild(*this, name); }

    private:
        friend class TSoapRequest;
        friend void SetAttr(TNode n, const char* name, std::string_view value);
        friend void AddElement(TNode parent, const char* name, std::string_view text);
        TNode(TSoapRequest* r, std::size_t depth, std::uint32_t serial) : R(r), Depth(depth), Serial(serial) {}
        TSoapRequest* R;
        std::size_t Depth;
        std::uint32_t Serial;
    };

    explicit TSoapRequest(const std::string& operation);

    const std::string& Operation() const { return Op; }
    std::string SoapAction() const { return ApiNamespace + Op; }
    TNode Request() { return {this, 0, 0}; }

    void SetHeader(const TApiHeader& header);
    std::string Serialize() const;

private:
    friend void SetAttr(TNode n, const char* name, std::string_view value);
    friend void AddElement(TNode parent, const char* name, std::string_view text);
    struct TOpen {
        std::size_t NameAt, NameSize;  // in Body
        std::uint32_t Serial;
    };
    TNode OpenChild(const TNode& parent, const char* name);
    void CloseTo(std::size_t depth);
    void Check(const TNode& n) const;
    void AppendName(std::string& out, const TOpen& e) const { out.append(Body, e.NameAt, e.NameSize); }

    std::string Op;
    std::string HeaderAttrs;
    std::string Body;  // from "<opRequest" on
    std::vector<TOpen> Open;
    bool TagOpen = true;  // the innermost open element's start tag still takes attributes
    std::uint32_t Opened = 0;
};

// Attribute and element writers for request fields.
void SetAttr(TSoapRequest::TNode n, const char* name, std::string_view value);
inline void SetAttr(TSoapRequest::TNode n, const char* name, const std::string& value) {
    SetAttr(n, name, std::string_view(value));
}
inline void SetAttr(TSoapRequest::TNode n, const char* name, const char* value) {
    SetAttr(n, name, std::string_view(value));
}
void SetAttr(TSoapRequest::TNode n, const char* name, std::int64_t value);
void SetAttr(TSoapRequest::TNode n, const char* name, int value);
void SetAttr(TSoapRequest::TNode n, const char* name, bool value);
void AddElement(TSoapRequest::TNode parent, const char* name, std::string_view text);

// The answer to one request. Throws ETransportError when the HTTP answer is
// an error, a SOAP fault, or not the answer to `operation`.
class TSoapAnswer final {
public:
    TSoapAnswer() = default;
    void Parse(const THttpAnswer& http, const std::string& operation);
    void ParseText(const std::string& xml, const std::string& operation) {
        Parse(THttpAnswer{200, "text/xml", xml}, operation);
    }
    // The <OpResult> element; null when the answer holds none.
    pugi::xml_node Result() const { return Res; }

private:
    pugi::xml_document Doc;
    pugi::xml_node Res;
};

// Throws EExchangeError "%s. Error code: %d" when ReturnStatus@Code is not 0
// (or missing: an answer without a status is not a success).
void CheckReturnStatus(pugi::xml_node result);

// Readers by local name, so that any namespace prefix is accepted.
std::string LocalName(const char* qualified);
pugi::xml_node Child(pugi::xml_node n, const char* localName);
std::vector<pugi::xml_node> Children(pugi::xml_node n, const char* localName);

bool HasAttr(pugi::xml_node n, const char* name);
std::string AttrText(pugi::xml_node n, const char* name);
// Numbers as the exchange writes them; a missing or unreadable value gives `def`.
std::int64_t AttrInt64(pugi::xml_node n, const char* name, std::int64_t def = 0);
double AttrDouble(pugi::xml_node n, const char* name, double def = 0.0);
bool AttrBool(pugi::xml_node n, const char* name, bool def = false);
bool ReadDecimal(const std::string& text, double& out);
bool ReadInt64(const std::string& text, std::int64_t& out);

}  // namespace torvex
