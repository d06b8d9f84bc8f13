// HTTPS on the same port: a throw-away CA signs a certificate for
// 127.0.0.1 and localhost; a client that trusts the CA is served, one that
// does not is refused.
#include "PracticeTestUtil.h"
#include "support/TestUtil.h"

#include <curl/curl.h>

#include <cstdlib>
#include <fstream>

namespace torvex::test {
namespace {

// Exercises the practice server's TLS side from outside, as a client would meet it. The openssl
// command first writes throw-away certificates into a temporary directory, then the server is
// started with their paths, so the files must exist before it is constructed. Requests go out
// through libcurl, whose result code tells a refused certificate apart from other failures. Shell
// output is discarded, and a command counts as successful only when its exit status is zero.
bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Paths, not contents. The CA keys and the signing request lie in Dir too, but have no field
// because no test needs them.
struct TCerts {
    std::string Dir, Ca, Cert, Key, OtherCa;
};

// Certificates made with the openssl command, as an operator would.
TCerts MakeCerts() {
    TCerts c;
    c.Dir = TempDir("practice_tls");
    c.Ca = c.Dir + "/ca.pem";
    c.Cert = c.Dir + "/server.pem";
    c.Key = c.Dir + "/server.key";
    c.OtherCa = c.Dir + "/other-ca.pem";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before openssl reads it.
    std::ofstream(c.Dir + "/ext.cnf") << "basicConstraints=CA:FALSE\n"
                                         "keyUsage=digitalSignature,keyEncipherment\n"
                                         "extendedKeyUsage=serverAuth\n"
                                         "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
    // The quotes keep a path with spaces as one shell word; what follows them joins on, as in
    // '/tmp/a b'/ca.pem.
    const std::string d = "'" + c.Dir + "'";
    // With -nodes the keys are written unencrypted, so openssl does not stop to ask for a
    // passphrase.
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    EXPECT_TRUE(Run("openssl req -x509" + ec + " -keyout " + d + "/ca.key -out " + d +
                    "/ca.pem -days 2 -subj '/CN=Torvex Test CA'"));
    EXPECT_TRUE(Run("openssl req -x509" + ec + " -keyout " + d + "/other-ca.key -out " + d +
                    "/other-ca.pem -days 2 -subj '/CN=Torvex Other CA'"));
    // Without -x509 this yields a request, not a certificate; the CA made above signs it in the
    // next step.
    EXPECT_TRUE(Run("openssl req" + ec + " -keyout " + d + "/server.key -out " + d +
                    "/server.csr -subj '/CN=127.0.0.1'"));
    EXPECT_TRUE(Run("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
                    "/ca.key -CAcreateserial -out " + d + "/server.pem -days 2 -extfile " + d + "/ext.cnf"));
    return c;
}

// libcurl may deliver the body in several pieces, hence append. Returning anything but the full
// byte count would abort the transfer.
size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// POSTs GetAccountBalances; `ca` empty: the system's trust store.
CURLcode Balances(const std::string& url, const std::string& ca, std::string& body) {
    CURL* curl = curl_easy_init();
    // Must outlive the transfer: CURLOPT_POSTFIELDS keeps the pointer and does not copy the text.
    const std::string envelope = Envelope("GetAccountBalances", "<getAccountBalancesRequest/>");
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
    curl_easy_setopt(curl, CURLOPT_URL, (url + kSecure).c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, envelope.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (!ca.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    const CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return rc;
}

TEST(PracticeTls, ServesHttpsToAClientThatTrustsTheCa) {
    const TCerts c = MakeCerts();
    TPracticeServer server({"--clock", "manual", "--tls-cert", c.Cert, "--tls-key", c.Key});
    const std::string url = server.BaseUrl();
    ASSERT_EQ(url.rfind("https://127.0.0.1:", 0), 0u) << url;
    const std::string port = url.substr(url.rfind(':'));

    // One round for each subject alternative name in the certificate, the IP address and the DNS
    // name.
    for (const std::string& base : {url, "https://localhost" + port}) {
        SCOPED_TRACE(base);
        std::string body;
        ASSERT_EQ(Balances(base, c.Ca, body), CURLE_OK);
        EXPECT_NE(body.find("<ReturnStatus Code=\"0\""), std::string::npos) << body;
    }
    // Not trusted: neither by the system's store nor by another CA.
    for (const std::string& ca : {std::string(), c.OtherCa}) {
        SCOPED_TRACE(ca);
        std::string body;
        EXPECT_EQ(Balances(url, ca, body), CURLE_PEER_FAILED_VERIFICATION);
        // The handshake fails before a request is sent, so not a byte of an answer may arrive.
        EXPECT_EQ(body, "");
    }
    // Plain HTTP on the TLS port gets no answer.
    std::string body;
    EXPECT_NE(Balances("http://127.0.0.1" + port, "", body), CURLE_OK);
    EXPECT_EQ(body.find("ReturnStatus"), std::string::npos);
    // And the server lives on.
    ASSERT_EQ(Balances(url, c.Ca, body), CURLE_OK);
    EXPECT_TRUE(server.Running());
}

TEST(PracticeTls, RefusesToStartWithoutAUsableKey) {
    const TCerts c = MakeCerts();
    // The certificate file stands in for the key here, and it holds no private key; the next case
    // names no key at all.
    EXPECT_THROW(TPracticeServer({"--tls-cert", c.Cert, "--tls-key", c.Cert}), std::runtime_error);
    EXPECT_THROW(TPracticeServer({"--tls-cert", c.Cert}), std::runtime_error);
}

}  // namespace
}  // namespace torvex::test
