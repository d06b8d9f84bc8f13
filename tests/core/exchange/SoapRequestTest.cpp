/*
 * Builds the same SOAP request twice, once with TSoapRequest and once as a pugixml document, and
 * compares the two byte for byte. A table of cases lists the building steps, and one loop replays
 * each step on both writers, so a difference points at TSoapRequest's own writing. Steps have to
 * come in document order, because TSoapRequest writes while it is being built. The remaining tests
 * pin how numbers and flags are written, and that a write to an element already passed throws and
 * leaves the request intact.
 */
#include "core/exchange/SoapCodec.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <stdexcept>
#include <string>
#include <vector>

using namespace torvex;

namespace {

// The envelope as a pugixml document writes it: the bytes a request must keep.
struct TReferenceEnvelope {
    pugi::xml_document Doc;
    // Handles into Doc, valid only as long as it lives.
    pugi::xml_node Header, Inner;

    // Appends in the exact order the request must have, as the comparison is on bytes and
    // attribute order counts. The header element is created here even when no header follows, so a
    // request without one still carries it with just its namespace.
    TReferenceEnvelope(const std::string& op, const std::string& inner) {
        auto decl = Doc.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "utf-8";
        auto env = Doc.append_child("soap:Envelope");
        env.append_attribute("xmlns:soap") = "http://schemas.xmlsoap.org/soap/envelope/";
        env.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
        env.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
        Header = env.append_child("soap:Header").append_child("ExternalApiHeader");
        Header.append_attribute("xmlns") = ApiNamespace;
        auto o = env.append_child("soap:Body").append_child(op.c_str());
        o.append_attribute("xmlns") = ApiNamespace;
        Inner = o.append_child(inner.c_str());
    }
    // Version and language are fixed here, not taken from TApiHeader, so TSoapRequest must write
    // the same two values by itself.
    void SetHeader(const TApiHeader& h) {
        Header.append_attribute("version") = "2.0";
        Header.append_attribute("languageCode") = "en";
        Header.append_attribute("username") = h.UserName.c_str();
        Header.append_attribute("password") = h.Password.c_str();
        Header.append_attribute("applicationIdentifier") = h.ApplicationIdentifier.c_str();
    }
    std::string Text() const {
        // pugixml hands its output over in pieces, so each write appends.
        struct TOut : pugi::xml_writer {
            std::string S;
            void write(const void* d, size_t n) override { S.append(static_cast<const char*>(d), n); }
        } out;
        // Raw format adds no indentation or line breaks, which would otherwise differ from the
        // request's bytes.
        Doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
        return out.S;
    }
};

// One step of building a request, applied to both writers: a child of node
// `Of` (0 is the request element; each child gets the next number), an
// attribute of node `Of`, or a text element under node `Of`.
struct TStep {
    // Only a Child step creates a numbered node; a Text element gets no number and cannot be the
    // target of a later step.
    enum { Child, Attr, Text } Kind;
    int Of;
    const char* Name;
    std::string Value;
};

struct TCase {
    const char* What;
    const char* Operation;
    // Given to the reference only. TSoapRequest has to derive it from the operation: CancelOrders
    // becomes cancelOrdersRequest.
    const char* Inner;
    bool WithHeader;
    TApiHeader Header;
    std::vector<TStep> Steps;
};

// Markup characters, both quotes, white space, control characters and a two-byte UTF-8 letter. It
// is used both as attribute value and as text, since the two are escaped by different rules. It
// must hold no NUL: the reference takes it through c_str() and would stop there.
const std::string Awkward = std::string("a&b<c>d\"e'f\tg\nh\ri") + '\x01' + '\x1f' + "\x7f Zo\xc3\xab";

TEST(SoapRequest, WritesTheBytesOfTheExchangesOwnDocuments) {
    const TCase cases[] = {
        {"no header and no content", "GetAccountBalances", "getAccountBalancesRequest", false, {}, {}},
        {"a header with every character that needs a reference",
         "Logon", "logonRequest", true, {Awkward, Awkward, "Torvex 1.0"},
         {{TStep::Attr, 0, "PriceFormat", "1"}}},
        {"an empty password", "GetAccountBalances", "getAccountBalancesRequest", true, {"u", "", "app"}, {}},
        {"orders: empty children with attributes, then a text sibling",
         "PlaceOrdersNoReceipt", "placeOrdersNoReceiptRequest", true, {"demo", "pw", "app"},
         {{TStep::Child, 0, "Orders", ""},
          {TStep::Child, 1, "Order", ""},
          {TStep::Attr, 2, "SelectionId", "12"},
          {TStep::Attr, 2, "Stake", "10.5"},
          {TStep::Child, 1, "Order", ""},
          {TStep::Attr, 3, "Note", Awkward},
          {TStep::Text, 0, "WantAllOrNothingBehaviour", "false"}}},
        {"text elements, escaped and empty, after attributes",
         "GetPrices", "getPricesRequest", true, {"demo", "pw", "app"},
         {{TStep::Attr, 0, "ThresholdAmount", "0.0"},
          {TStep::Text, 0, "MarketIds", "1"},
          {TStep::Text, 0, "MarketIds", Awkward},
          {TStep::Text, 0, "Empty", ""}}},
        {"a child left open with content below it",
         "ListTrades", "listTradesRequest", true, {"demo", "pw", "app"},
         {{TStep::Child, 0, "selectionRequests", ""},
          {TStep::Attr, 1, "selectionId", "7"},
          {TStep::Text, 1, "Inside", "x"}}},
        {"a child left open with attributes only", "ListTrades", "listTradesRequest", false, {},
         {{TStep::Child, 0, "selectionRequests", ""}, {TStep::Attr, 1, "fromTradeId", "0"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TReferenceEnvelope ref(c.Operation, c.Inner);
        TSoapRequest request(c.Operation);
        // Both lists start with the request element at index 0 and grow together, so one `Of`
        // names the same node in each. In the orders case, Orders is 1 and the two Order elements
        // are 2 and 3.
        std::vector<pugi::xml_node> refNodes{ref.Inner};
        std::vector<TSoapRequest::TNode> nodes{request.Request()};
        for (const TStep& s : c.Steps) {
            switch (s.Kind) {
            case TStep::Child:
                refNodes.push_back(refNodes[s.Of].append_child(s.Name));
                nodes.push_back(nodes[s.Of].AddChild(s.Name));
                break;
            case TStep::Attr:
                refNodes[s.Of].append_attribute(s.Name) = s.Value.c_str();
                SetAttr(nodes[s.Of], s.Name, s.Value);
                break;
            case TStep::Text:
                refNodes[s.Of].append_child(s.Name).text() = s.Value.c_str();
                AddElement(nodes[s.Of], s.Name, s.Value);
                break;
            }
        }
        // Set after the body on purpose: the header stands first in the text, so TSoapRequest must
        // still be able to put it in its place once the content is written.
        if (c.WithHeader) {
            ref.SetHeader(c.Header);
            request.SetHeader(c.Header);
        }
        EXPECT_EQ(request.Serialize(), ref.Text());
    }
}

TEST(SoapRequest, NumbersAndFlagsAreWrittenAsTheExchangeReadsThem) {
    TSoapRequest request("CancelOrders");
    auto r = request.Request();
    // This is -(2^53 + 1), which a double cannot hold; a detour through floating point would end
    // in 992 instead of 993.
    SetAttr(r, "Big", std::int64_t{-9007199254740993});
    SetAttr(r, "Small", 0);
    // A bool must pick its own form, true or false, and not be written as the number 1 or 0.
    SetAttr(r, "Yes", true);
    SetAttr(r, "No", false);
    const std::string body = request.Serialize();
    EXPECT_NE(body.find("<cancelOrdersRequest Big=\"-9007199254740993\" Small=\"0\" Yes=\"true\" No=\"false\"/>"),
              std::string::npos)
        << body;
}

// The request is written as it is built, so a write out of order is a fault
// in the caller: it must fail, never land in another element.
TEST(SoapRequest, AWriteToAnElementAlreadyWrittenPastFails) {
    TSoapRequest request("PlaceOrdersNoReceipt");
    auto list = request.Request().AddChild("Orders");
    // Adding Orders has ended the start tag of the request element, so no attribute can be added
    // to it any more.
    EXPECT_THROW(SetAttr(request.Request(), "Late", "1"), std::logic_error);
    auto first = list.AddChild("Order");
    // Closes the first Order, while `list` itself stays open for further children.
    list.AddChild("Order");
    // The three kinds of write, attribute, child and text element, are each refused on the closed
    // element.
    EXPECT_THROW(SetAttr(first, "SelectionId", "1"), std::logic_error);
    EXPECT_THROW(first.AddChild("Inner"), std::logic_error);
    EXPECT_THROW(AddElement(first, "Inner", "x"), std::logic_error);
    // `list` still takes children, but its start tag is finished, so an attribute is too late.
    EXPECT_THROW(SetAttr(list, "Late", "1"), std::logic_error);
    // What failed wrote nothing: the request is whole.
    EXPECT_NE(request.Serialize().find("<Orders><Order/><Order/></Orders></placeOrdersNoReceiptRequest>"),
              std::string::npos);
}

}  // namespace
