#pragma once

#include "core/exchange/Transport.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace torvex {

inline constexpr const char* ApiNamespace = "http://www.GlobalBettingExchange.com/ExternalAPI/";

struct TApiHeader final {
    std::string UserName;
    std::string Password;  // sent even when empty
    std::string ApplicationIdentifier;
};

// One request envelope: <Op><opRequest .../></Op> in the body and the
// ExternalApiHeader, all of whose fields are attributes.
class TSoapRequest final {
public:
    explicit TSoapRequest(const std::string& operation);

    const std::string& Operation() const { return Op; }
    std::string SoapAction() const { return ApiNamespace + Op; }
    pugi::xml_node Request() { return Inner; }

    void SetHeader(const TApiHeader& header);
    std::string Serialize() const;

private:
    std::string Op;
    pugi::xml_document Doc;
    pugi::xml_node Header;
    pugi::xml_node Inner;
};

// Attribute and element writers for request fields.
void SetAttr(pugi::xml_node n, const char* name, const std::string& value);
void SetAttr(pugi::xml_node n, const char* name, const char* value);
void SetAttr(pugi::xml_node n, const char* name, std::int64_t value);
void SetAttr(pugi::xml_node n, const char* name, int value);
void SetAttr(pugi::xml_node n, const char* name, bool value);
pugi::xml_node AddElement(pugi::xml_node parent, const char* name, const std::string& text);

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
