/*
 * Builds SOAP request texts by string joining, posts them over HTTP and hands back the parsed
 * answer for assertions. Header feeds Envelope, and TSoapClient's ReadOnly and Secure wrap an
 * operation's inner XML this way before Post sends it to the matching service path. Post turns the
 * response into a TReply, whose lookups search below the result element. Arguments go into the XML
 * unescaped, so callers pass text that is already valid there, and can also pass broken values on
 * purpose.
 */
#pragma once

// Hand-written SOAP envelopes and a small HTTP caller for the practice
// exchange's tests. Nothing here comes from the client's exchange layer.

#include "support/PracticeServer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

namespace torvex::test {

inline const char* kNs = "http://www.GlobalBettingExchange.com/ExternalAPI/";
inline const char* kReadOnly = "/v2.0/ReadOnlyService.asmx";
inline const char* kSecure = "/v2.0/Secure/SecureService.asmx";

inline std::string Header(const std::string& user = "demo", const std::string& password = "demo",
                          const std::string& version = "2") {
    std::string h = "<soap:Header><ExternalApiHeader xmlns=\"http://www.GlobalBettingExchange.com/ExternalAPI/\" "
                    "version=\"" + version + "\" languageCode=\"en\" username=\"" + user + "\"";
    if (password != "<none>")
        h += " password=\"" + password + "\"";
    return h + " applicationIdentifier=\"practice tests\"/></soap:Header>";
}

// <Op xmlns=...>inner</Op> inside an envelope with the given header.
inline std::string Envelope(const std::string& op, const std::string& inner, const std::string& header = Header()) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">" +
           header + "<soap:Body><" + op + " xmlns=\"http://www.GlobalBettingExchange.com/ExternalAPI/\">" + inner +
           "</" + op + "></soap:Body></soap:Envelope>";
}

struct TReply {
    int Status = 0;
    std::string Body;
    httplib::Headers Headers;
    // Result points into this tree, so the tree must outlive it. Sharing the document lets a
    // TReply be copied or returned while its nodes stay valid, as long as one copy remains.
    std::shared_ptr<pugi::xml_document> Doc = std::make_shared<pugi::xml_document>();
    pugi::xml_node Result;  // the ...Result element
    // Stays -1 when there was no HTTP answer, the body did not parse, or no ReturnStatus with a
    // Code was found.
    int Code = -1;          // ReturnStatus@Code

    // Elements anywhere below Result with this local name.
    std::vector<pugi::xml_node> All(const std::string& local) const {
        std::vector<pugi::xml_node> out;
        // Matching on local-name() ignores namespace prefixes. An empty Result node gives an empty
        // list, so a failed reply can be searched without a check.
        for (const auto& x : Result.select_nodes((".//*[local-name()='" + local + "']").c_str()))
            out.push_back(x.node());
        return out;
    }
    pugi::xml_node One(const std::string& local) const {
        const auto all = All(local);
        return all.empty() ? pugi::xml_node() : all.front();
    }
};

class TSoapClient {
public:
    explicit TSoapClient(const std::string& baseUrl) : Client(baseUrl) {
        Client.set_keep_alive(true);
        Client.set_tcp_nodelay(true);
        Client.set_read_timeout(30, 0);
    }

    TReply Post(const char* path, const std::string& body, httplib::Headers headers = {}) {
        TReply r;
        auto res = Client.Post(path, headers, body, "text/xml; charset=utf-8");
        // A transport failure returns the default reply, with Status 0 and Code -1. An HTTP error
        // status does not stop here: its body is still parsed.
        if (!res)
            return r;
        r.Status = res->status;
        r.Body = res->body;
        r.Headers = res->headers;
        if (r.Doc->load_string(r.Body.c_str())) {
            // XPath 1.0 has no ends-with, so the last six characters are compared instead.
            // GetPricesResult has 15 characters, and the substring from position 10 is "Result".
            // The first such element in document order is taken.
            r.Result = r.Doc->select_node("//*[substring(local-name(), string-length(local-name()) - 5) = 'Result']")
                           .node();
            const auto status = r.Result.select_node("*[local-name()='ReturnStatus']").node();
            if (status)
                r.Code = status.attribute("Code").as_int(-1);
        }
        return r;
    }
    TReply ReadOnly(const std::string& op, const std::string& inner, const std::string& header = Header()) {
        return Post(kReadOnly, Envelope(op, inner, header), {{"SOAPAction", std::string("\"") + kNs + op + "\""}});
    }
    TReply Secure(const std::string& op, const std::string& inner, const std::string& header = Header()) {
        return Post(kSecure, Envelope(op, inner, header), {{"SOAPAction", std::string("\"") + kNs + op + "\""}});
    }

    httplib::Client Client;
};

// One order of a PlaceOrdersNoReceipt request, as the client sends it.
inline std::string OrderXml(int64_t selectionId, const std::string& stake, const std::string& price, int polarity,
                            int64_t reference = 1, const std::string& extra = "") {
    return "<Order SelectionId=\"" + std::to_string(selectionId) + "\" Stake=\"" + stake + "\" Price=\"" + price +
           "\" Polarity=\"" + std::to_string(polarity) +
           "\" ExpectedSelectionResetCount=\"0\" ExpectedWithdrawalSequenceNumber=\"0\" CancelOnInRunning=\"true\" "
           "CancelIfSelectionReset=\"false\" KillType=\"4\" FillOrKillThreshold=\"0\" PunterReferenceNumber=\"" +
           std::to_string(reference) + "\"" + extra + "/>";
}

inline std::string PlaceInner(const std::string& orders, bool allOrNothing = false) {
    return "<placeOrdersNoReceiptRequest><Orders>" + orders + "</Orders><WantAllOrNothingBehaviour>" +
           (allOrNothing ? "true" : "false") + "</WantAllOrNothingBehaviour></placeOrdersNoReceiptRequest>";
}

inline std::string Attr(pugi::xml_node n, const char* name) { return n.attribute(name).value(); }

// A value of a flat JSON object answered by the control interface (enough for tests).
inline std::string JsonField(const std::string& json, const std::string& key) {
    // The colon must follow the key directly, without a space, and the first match in the text
    // wins.
    const std::string k = "\"" + key + "\":";
    const auto p = json.find(k);
    if (p == std::string::npos)
        return {};
    auto b = p + k.size();
    // A string value runs to the next quote, so it must not contain escaped quotes.
    if (json[b] == '"') {
        const auto e = json.find('"', b + 1);
        return json.substr(b + 1, e - b - 1);
    }
    // A bare value ends at the next comma or closing bracket: in {"trades":12,"id":7} the key
    // trades gives 12.
    auto e = json.find_first_of(",}]", b);
    return json.substr(b, e - b);
}

}  // namespace torvex::test
