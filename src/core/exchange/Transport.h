#pragma once

#include "core/platform/DateTime.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef void CURL;
typedef void CURLM;
struct curl_slist;
struct Curl_URL;

namespace torvex {

struct TProxySettings final {
    bool UseProxy = false;
    std::string Host;
    int Port = 0;
    bool UseAuth = false;
    std::string User;
    std::string Password;

    bool operator==(const TProxySettings&) const = default;
};

struct THttpAnswer final {
    long Status = 0;
    std::string ContentType;
    std::string Body;  // already decompressed
};

// Throws ETransportError unless `url` is https, or http to a loopback host.
void CheckEndpointUrl(const std::string& url);

// Starts libcurl once for the process.
void InitCurl();

// The HTTP transport of one SOAP service of one client: a single libcurl
// handle that keeps its connection open between calls. Not thread-safe; the
// client's call lock serialises its use.
class TSoapTransport final {
public:
    TSoapTransport();
    ~TSoapTransport();
    TSoapTransport(const TSoapTransport&) = delete;
    TSoapTransport& operator=(const TSoapTransport&) = delete;

    // A changed proxy, CA file or user agent has the next call set the handle up again.
    void SetProxy(const TProxySettings& proxy) { Change(Proxy, proxy); }
    void SetCaFile(const std::string& caFile) { Change(CaFile, caFile); }
    void SetTimeoutMs(int ms) { TimeoutMs = ms; }
    int Timeout() const { return TimeoutMs; }
    void SetUserAgent(const std::string& agent) { Change(UserAgent, agent); }
    // Calls that change orders go out at most once: libcurl sends a request
    // again by itself when a kept-open connection dies before the answer, and
    // the exchange may have carried out the first. Such a call fails instead.
    void SetSendOnce(bool value) { SendOnce = value; }

    // POSTs one SOAP request. Throws ETransportError when no HTTP answer came.
    THttpAnswer Post(const std::string& url, const std::string& soapAction, std::string body);

    // Post in two halves, which may run on different threads one after the
    // other: Begin sends what can go out without waiting (on a kept-open
    // connection, the whole request), Finish sends the rest and waits for
    // the answer. Begin throws ETransportError when nothing could be started;
    // once it has returned, Finish must follow before any other call.
    void Begin(const std::string& url, const std::string& soapAction, std::string body);
    THttpAnswer Finish();

    // Connections opened so far (a reused connection adds none).
    long ConnectionsOpened() const { return Opened; }

private:
    void Reopen();
    void SetUp(const std::string& soapAction);
    template <class T>
    void Change(T& setting, const T& value) {
        if (setting == value)
            return;
        setting = value;
        SetUpDone = false;
    }

    CURL* Handle = nullptr;
    CURLM* Multi = nullptr;  // holds the kept-open connection
    TProxySettings Proxy;
    std::string CaFile;
    std::string UserAgent;
    int TimeoutMs = 20000;
    bool SendOnce = false;
    bool Used = false;
    TDateTime LastCall;
    long Opened = 0;
    // What the handle keeps between calls, so that a call sets only what is
    // its own: a bet's send does not wait for the whole setup again.
    bool SetUpDone = false;
    // Of the per-call options, those the handle holds now (none after a reset).
    bool UrlSet = false;
    Curl_URL* ParsedUrl = nullptr;  // Url, as the handle reads it
    int TimeoutSet = -1;
    int SendOnceSet = -1;
    const curl_slist* HeadersSet = nullptr;
    // The header lists by SOAPAction, each built once: calls alternate
    // between a few operations.
    std::vector<std::pair<std::string, curl_slist*>> Headers;
    curl_slist* ProxyHeaders = nullptr;
    // The call between Begin and Finish.
    bool InCall = false;
    std::string Url;
    std::string Body;
    std::string Answer;
    std::unique_ptr<char[]> ErrorText;  // CURL_ERROR_SIZE bytes
    int Sends = 0;
};

// The plain web client for the exchange's pages: follows redirects, keeps
// its own cookies and asks for compressed answers.
class THttpClient final {
public:
    THttpClient(const TProxySettings& proxy, const std::string& caFile, int timeoutMs);
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // Throws ETransportError when no answer came or the answer is not 2xx.
    std::string Get(const std::string& url);

private:
    CURL* Handle = nullptr;
    int TimeoutMs = 0;
};

}  // namespace torvex
