// TLS to the exchange: verified against a throw-away CA made for the test.

#include "core/exchange/BetdaqAPI.h"
#include "support/PracticeServer.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace torvex;

namespace {

// Both output streams are discarded, so a missing openssl or a failed command shows up as a false
// result and nothing else.
bool Run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// A CA and two server certificates signed by it: one for 127.0.0.1, one for another host.
struct TTestPki {
    std::string Dir, Ca, GoodCert, GoodKey, WrongCert, WrongKey;
    // Stays false unless the CA and both server certificates were made.
    bool Made = false;

    TTestPki() {
        Dir = test::TempDir("exchange-tls");
        Ca = Dir + "/ca.pem";
        const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        Made = Run("cd " + Dir + " && openssl req -x509 " + ec +
                   " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Torvex Test CA'");
        // The short-circuit skips the remaining openssl runs once one has failed.
        Made = Made && Issue("good", "subjectAltName=IP:127.0.0.1", GoodCert, GoodKey);
        Made = Made && Issue("wrong", "subjectAltName=DNS:wrong.example", WrongCert, WrongKey);
    }

    bool Issue(const std::string& name, const std::string& san, std::string& cert,
               std::string& key) {
        // The paths are set before openssl runs, so they are filled in even when the call returns
        // false.
        cert = Dir + "/" + name + ".pem";
        key = Dir + "/" + name + ".key";
        // The temporary stream closes at the end of this statement, so the extension file is
        // complete before openssl reads it.
        std::ofstream(Dir + "/" + name + ".ext") << san << "\n";
        // The address or host goes in through the extension file; the subject name is just the
        // case name and matches no host.
        return Run("cd " + Dir + " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
                   "-nodes -keyout " + name + ".key -out " + name + ".csr -subj '/CN=" + name +
                   "' && openssl x509 -req -in " + name + ".csr -CA ca.pem -CAkey ca.key "
                   "-CAcreateserial -days 2 -out " + name + ".pem -extfile " + name + ".ext");
    }
};

// Returns the text of the login failure, or an empty string when the login went through. Each call
// builds its own API object, so no earlier endpoint or CA setting carries over.
std::string LoginError(const std::string& url, const std::string& caFile) {
    TBetfairAPI api;
    TEndpoints e;
    e.ApiUrl[0] = url;
    e.CaFile = caFile;
    api.SetEndpoints(e);
    try {
        api.Login("demo", "demo", 0);
    } catch (const std::exception& ex) {
        return ex.what();
    }
    return "";
}

}  // namespace

TEST(TransportTls, VerifiesTheCertificateAndTheHostName) {
    TTestPki pki;
    ASSERT_TRUE(pki.Made) << "openssl could not make the test certificates";
    {
        test::TPracticeServer good({"--clock", "manual", "--tls-cert", pki.GoodCert, "--tls-key",
                                    pki.GoodKey});
        // With a start position of 0, rfind can match at the very beginning and nowhere else,
        // which makes this a prefix test.
        ASSERT_EQ(good.BaseUrl().rfind("https://", 0), 0u);
        EXPECT_EQ(LoginError(good.BaseUrl(), pki.Ca), "");
        const std::string unknownCa = LoginError(good.BaseUrl(), "");
        EXPECT_NE(unknownCa.find("certificate"), std::string::npos) << unknownCa;
        const std::string missingFile = LoginError(good.BaseUrl(), pki.Dir + "/none.pem");
        EXPECT_NE(missingFile.find("Cannot read the CA file"), std::string::npos) << missingFile;
    }
    test::TPracticeServer wrong({"--clock", "manual", "--tls-cert", pki.WrongCert, "--tls-key",
                                 pki.WrongKey});
    // This certificate comes from the same CA that is passed here, so the chain is in order. What
    // must fail is the name: it was issued for wrong.example, while the server is reached as
    // 127.0.0.1.
    const std::string wrongHost = LoginError(wrong.BaseUrl(), pki.Ca);
    EXPECT_NE(wrongHost.find("certificate of 127.0.0.1 was not accepted"), std::string::npos)
        << wrongHost;
}
