/*
 * Sends the exchange's HTTP traffic through libcurl in two ways: SOAP POSTs over a connection kept
 * open between calls, and plain GETs for web pages. A POST is split in two: Begin checks the
 * address, brings the handle's options up to date and pushes out what it can without waiting, then
 * Finish drives the transfer to its end and collects the answer. A failed transfer in Finish
 * discards the handle and its connection, so the next call starts afresh. Both ways share one set
 * of TLS, proxy and time-out options, and one translation of libcurl errors into ETransportError
 * texts that name the host where it matters.
 */
#include "core/exchange/Transport.h"

#include "core/exchange/BetdaqAPI.h"
#include "core/platform/Clock.h"
#include "core/platform/Paths.h"
#include "core/platform/Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace torvex {

namespace {

// libcurl may deliver one answer in several pieces, none ended by a zero byte, so each is appended
// by length. Returning anything but the full length would make libcurl abort the transfer with a
// write error.
size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

std::string Lower(std::string s) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 become where char is signed.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Judges by the text of the host alone; no name is looked up. libcurl's URL parser returns an IPv6
// host in brackets, so "[::1]" is cut to "::1" before it is compared.
bool IsLoopbackHost(std::string host) {
    host = Lower(host);
    if (!host.empty() && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// Both fields stay empty when the URL cannot be parsed; CheckEndpointUrl relies on that to refuse
// it.
struct TUrlParts {
    std::string Scheme;
    std::string Host;
};

TUrlParts SplitUrl(const std::string& url) {
    TUrlParts parts;
    CURLU* u = curl_url();
    // With no flags set, libcurl does not guess a missing scheme: "example.com/x" fails here and
    // comes back as empty parts.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* s = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &s, 0) == CURLUE_OK) {
            parts.Scheme = Lower(s);
            curl_free(s);
        }
        if (curl_url_get(u, CURLUPART_HOST, &s, 0) == CURLUE_OK) {
            parts.Host = s;
            curl_free(s);
        }
    }
    curl_url_cleanup(u);
    return parts;
}

// `ok` only tells whether the file could be opened. An empty file gives true and an empty string,
// so callers have to test the text as well.
std::string ReadWhole(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The system's CA bundle followed by the extra file, built once per file.
const std::string& CaBundleWith(CURL* h, const std::string& caFile) {
    // The cache is shared by every handle in the process, and these may be set up on different
    // threads. The lock is held while the files are read, so a bundle is built only once.
    static std::mutex lock;
    static std::map<std::string, std::string> cache;
    std::scoped_lock guard(lock);
    auto it = cache.find(caFile);
    if (it != cache.end())
        return it->second;
    // A file that cannot be read throws before anything is cached, so the next call tries it
    // again. Once cached, later changes to the file go unnoticed until the process restarts.
    bool ok = false;
    std::string extra = ReadWhole(caFile, ok);
    if (!ok || extra.empty())
        throw ETransportError("Cannot read the CA file " + caFile + ".");
    std::string bundle;
    char* def = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CAINFO, &def) == CURLE_OK && def) {
        bool defOk = false;
        bundle = ReadWhole(def, defOk);
    }
    // Without this line break, the last END line of the system bundle and the first BEGIN line of
    // the extra file could run together, and the PEM text could not be read.
    if (!bundle.empty() && bundle.back() != '\n')
        bundle += '\n';
    bundle += extra;
    // The reference stays valid for the rest of the process: map entries do not move when others
    // are added, and none is removed. ApplyCommon depends on this.
    return cache.emplace(caFile, std::move(bundle)).first->second;
}

void ApplyCommon(CURL* h, const TProxySettings& proxy, const std::string& caFile, int timeoutMs) {
    // Keeps libcurl from using signals for its time-outs, which does not work in a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // This is the lowest version accepted; a newer TLS version can still be negotiated.
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) {
        const std::string& bundle = CaBundleWith(h, caFile);
        // NOCOPY makes libcurl keep the pointer to the bundle's bytes, which works because the
        // cached string outlives the handle. The small blob struct itself is copied and may be
        // local.
        curl_blob blob{const_cast<char*>(bundle.data()), bundle.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    }
    // The total limit includes connecting, so with 20000 the whole call, connection and answer
    // together, ends after 20 seconds at the latest.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    // libcurl also unpacks what it asks for here, so Collect receives the plain text.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    if (proxy.UseProxy && !proxy.Host.empty()) {
        const std::string p = proxy.Host + ":" + std::to_string(proxy.Port);
        curl_easy_setopt(h, CURLOPT_PROXY, p.c_str());
        curl_easy_setopt(h, CURLOPT_NOPROXY, "");  // the setting wins over NO_PROXY
        if (proxy.UseAuth && (!proxy.User.empty() || !proxy.Password.empty())) {
            curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxy.User.c_str());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxy.Password.c_str());
        } else {
            // Null clears any credentials the handle still holds, so a proxy without a login is
            // not sent old ones.
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, static_cast<char*>(nullptr));
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, static_cast<char*>(nullptr));
        }
    } else {
        // An empty proxy also keeps libcurl from taking one from the environment.
        curl_easy_setopt(h, CURLOPT_PROXY, "");
    }
}

[[noreturn]] void ThrowCurlError(CURLcode rc, const char* errbuf, const std::string& url,
                                 int timeoutMs) {
    // The buffer holds libcurl's specific message if it wrote one. It must start with a zero byte
    // before the call, or a stale text would be shown instead of the general one for the code.
    const std::string detail = Trim(errbuf[0] ? errbuf : curl_easy_strerror(rc));
    const std::string host = SplitUrl(url).Host;
    switch (rc) {
    case CURLE_COULDNT_CONNECT:
        throw ETransportError("Cannot connect to " + host + ": the connection was refused (" +
                              detail + ").");
    case CURLE_OPERATION_TIMEDOUT:
        throw ETransportError(Format("%s did not answer within %d ms (%s).", host.c_str(),
                                     timeoutMs, detail.c_str()));
    case CURLE_COULDNT_RESOLVE_HOST:
        throw ETransportError("Cannot find the host " + host + " (" + detail + ").");
    case CURLE_COULDNT_RESOLVE_PROXY:
        throw ETransportError("Cannot find the proxy host (" + detail + ").");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        throw ETransportError("The certificate of " + host + " was not accepted (" + detail +
                              ").");
    case CURLE_SSL_CONNECT_ERROR:
        throw ETransportError("The secure connection to " + host + " failed (" + detail + ").");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        throw ETransportError("The connection to " + host + " was lost (" + detail + ").");
    case CURLE_ABORTED_BY_CALLBACK:  // only the refused resend aborts
        throw ETransportError("The connection to " + host +
                              " was lost after the request went out; it was not sent again (" +
                              detail + ").");
    default:
        throw ETransportError("Network error talking to " + host + " (" + detail + ").");
    }
}

// A call that must not go out twice: libcurl sends a request again by itself,
// over a fresh connection, when a kept-open one dies before the answer. The
// request goes out once per connection made ready for it, so a second one in
// the same call is that resend, and it is refused.
int SendOnlyOnce(void* data, char*, char*, int, int) {
    // Begin sets the counter to 0. The first send makes it 1 and goes out; a resend makes it 2 and
    // is refused, which ends the call with CURLE_ABORTED_BY_CALLBACK.
    auto* sends = static_cast<int*>(data);
    return ++*sends > 1 ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

// The text belongs to the handle, so it is copied out. An answer without the header gives an empty
// string.
std::string ContentTypeOf(CURL* h) {
    char* ct = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct)
        return ct;
    return {};
}

}  // namespace

// Both client constructors call this first. Threads arriving during the first call wait until it
// is done, so none uses libcurl half initialised.
void InitCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Looks only at the text of the address, without any network access. Plain http to another host
// gets a message of its own; other schemes and unreadable addresses share the last one.
void CheckEndpointUrl(const std::string& url) {
    const TUrlParts parts = SplitUrl(url);
    if (parts.Scheme == "https" && !parts.Host.empty())
        return;
    if (parts.Scheme == "http" && IsLoopbackHost(parts.Host))
        return;
    if (parts.Scheme == "http")
        throw ETransportError("The exchange address " + url +
                              " must use https: plain http is allowed only on this computer.");
    throw ETransportError("The exchange address \"" + url + "\" is not a valid https URL.");
}

// No handle is made here; the first Begin opens it. libcurl keeps a pointer to the error buffer
// between calls, so the buffer lives as long as the transport.
TSoapTransport::TSoapTransport() : ErrorText(std::make_unique<char[]>(CURL_ERROR_SIZE)) {
    InitCurl();
}

TSoapTransport::~TSoapTransport() {
    // An easy handle has to leave the multi handle before it is cleaned up, so a call begun but
    // never finished is withdrawn first.
    if (InCall)
        curl_multi_remove_handle(Multi, Handle);
    if (Handle)
        curl_easy_cleanup(Handle);
    if (Multi)
        curl_multi_cleanup(Multi);  // closes the connection it kept
    // libcurl does not copy header lists, so they are freed only after the handle that points to
    // them is gone.
    for (auto& h : Headers)
        curl_slist_free_all(h.second);
    curl_url_cleanup(ParsedUrl);
    curl_slist_free_all(ProxyHeaders);
}

// Replaces both handles, which also closes the kept-open connection. The easy handle must not be
// attached to the multi handle at this point. The connection count is kept.
void TSoapTransport::Reopen() {
    if (Handle)
        curl_easy_cleanup(Handle);
    if (Multi)
        curl_multi_cleanup(Multi);  // closes the connection it kept
    // The new handle has no options yet, so SetUp has to apply them all again.
    Handle = nullptr;
    SetUpDone = false;
    Multi = curl_multi_init();
    Handle = curl_easy_init();
    if (!Multi || !Handle)
        throw ETransportError("Cannot create an HTTP connection.");
    Used = false;
}

// The options every call shares, set again only after a setting changed; the
// address, headers, time-out and send-once guard only when they differ from
// what the handle holds (each option set costs a call into libcurl).
void TSoapTransport::SetUp(const std::string& soapAction) {
    CURL* h = Handle;
    if (!SetUpDone) {
        curl_easy_reset(h);  // keeps the open connection, drops the previous options
        UrlSet = false;
        // -1 matches neither false (0) nor true (1), so the send-once guard is certain to be set
        // again below, as the reset removed it.
        TimeoutSet = SendOnceSet = -1;
        HeadersSet = nullptr;
        ApplyCommon(h, Proxy, CaFile, TimeoutMs);
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Collect);
        // Answer, the error text and the send counter are members because the handle keeps
        // pointers to them from one call to the next.
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &Answer);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, ErrorText.get());
        curl_easy_setopt(h, CURLOPT_PREREQDATA, &Sends);
        curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
        if (!UserAgent.empty())
            curl_easy_setopt(h, CURLOPT_USERAGENT, UserAgent.c_str());
        if (!ProxyHeaders)
            ProxyHeaders = curl_slist_append(nullptr, "Proxy-Connection: Keep-Alive");
        curl_easy_setopt(h, CURLOPT_PROXYHEADER, ProxyHeaders);
        // Sends the proxy headers only to the proxy when a tunnel is opened, and keeps the SOAP
        // headers out of that request.
        curl_easy_setopt(h, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
        SetUpDone = true;
    }
    auto headers = std::find_if(Headers.begin(), Headers.end(),
                                [&](const auto& h) { return h.first == soapAction; });
    if (headers == Headers.end()) {
        const std::string action = "SOAPAction: \"" + soapAction + "\"";
        curl_slist* list = nullptr;
        list = curl_slist_append(list, "Content-Type: text/xml; charset=utf-8");
        list = curl_slist_append(list, action.c_str());
        list = curl_slist_append(list, "Accept: */*");
        list = curl_slist_append(list, "Connection: Keep-Alive");
        // A name without a value removes libcurl's own Expect header. With it, a larger body could
        // be held back while waiting for the server's go-ahead, and Begin could not send the whole
        // request at once.
        list = curl_slist_append(list, "Expect:");
        if (!list)
            throw ETransportError("Cannot start an HTTP call.");
        Headers.emplace_back(soapAction, list);
        // Adding an entry may move the vector's storage, so the iterator is taken anew.
        headers = Headers.end() - 1;
    }
    // Comparing pointers is enough: each action keeps its one list for the transport's life, and
    // growth of the vector moves only the pointers to the lists.
    if (HeadersSet != headers->second) {
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers->second);
        HeadersSet = headers->second;
    }
    if (!UrlSet) {
        // Parsed once here, not by libcurl at every call.
        if (!ParsedUrl)
            ParsedUrl = curl_url();
        if (!ParsedUrl || curl_url_set(ParsedUrl, CURLUPART_URL, Url.c_str(), 0) != CURLUE_OK ||
            curl_easy_setopt(h, CURLOPT_CURLU, ParsedUrl) != CURLE_OK)
            throw ETransportError("The exchange address \"" + Url + "\" is not a valid URL.");
        UrlSet = true;
    }
    if (TimeoutSet != TimeoutMs) {
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(TimeoutMs));
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(TimeoutMs));
        TimeoutSet = TimeoutMs;
    }
    if (SendOnceSet != static_cast<int>(SendOnce)) {
        curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, SendOnce ? SendOnlyOnce : nullptr);
        SendOnceSet = SendOnce;
    }
}

THttpAnswer TSoapTransport::Post(const std::string& url, const std::string& soapAction,
                                 std::string body) {
    Begin(url, soapAction, std::move(body));
    return Finish();
}

void TSoapTransport::Begin(const std::string& url, const std::string& soapAction,
                           std::string body) {
    if (InCall)
        throw ETransportError("An HTTP call is already under way on this connection.");
    // The address is checked once; a call to the same one goes straight out.
    if (url != Url) {
        // The check comes before Url is replaced, so a refused address is not remembered and will
        // be checked again at the next attempt.
        CheckEndpointUrl(url);
        Url = url;
        UrlSet = false;
    }
    // LastCall is the end of the last successful call. After 30 seconds of silence the connection
    // is used again; after 90 seconds it is replaced.
    const TDateTime now = Clock().Now();
    // A connection idle for more than a minute is likely dropped by a router
    // without notice; open a fresh one rather than risk a stalled call.
    if (!Handle || (Used && now - LastCall > SecondsToDays(60)))
        Reopen();
    CURL* h = Handle;
    SetUp(soapAction);
    // Held here: libcurl reads the body while the call runs, maybe on another thread.
    Body = std::move(body);
    // Clears what an earlier failed call may have left: part of an answer, an error text, and a
    // send count that would make this call's first send look like a resend.
    Answer.clear();
    ErrorText[0] = 0;
    Sends = 0;
    // The body goes with the headers, in one write.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, Body.data());
    // libcurl keeps only a pointer to the body, so Body must not change until Finish is done. The
    // explicit length spares libcurl from searching for a zero byte.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(Body.size()));
    // If the handle cannot be attached, InCall stays false, so no Finish is due and the caller may
    // begin again.
    if (curl_multi_add_handle(Multi, h) != CURLM_OK) {
        Reopen();
        throw ETransportError("Cannot start an HTTP call.");
    }
    InCall = true;
    // As far as it goes without waiting; what is left is Finish's.
    int running = 0;
    // The result is not needed here: Finish performs again and sees a lasting error then. If the
    // transfer already ends here, its message waits in the multi handle.
    curl_multi_perform(Multi, &running);
}

THttpAnswer TSoapTransport::Finish() {
    if (!InCall)
        throw ETransportError("No HTTP call is under way on this connection.");
    CURL* h = Handle;
    CURLcode rc = CURLE_OK;
    bool done = false;
    // Each round moves the transfer on, reads finished messages, then sleeps until the socket is
    // ready or a second has passed. A transfer that was completed in Begin ends in the first
    // round.
    while (!done) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(Multi, &running);
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(Multi, &left))
            if (m->msg == CURLMSG_DONE && m->easy_handle == h) {
                rc = m->data.result;
                done = true;
            }
        if (!done && mc == CURLM_OK && running == 0) {
            rc = CURLE_GOT_NOTHING;  // ended without a word; not expected
            done = true;
        }
        if (!done && mc == CURLM_OK)
            mc = curl_multi_poll(Multi, nullptr, 0, 1000, nullptr);  // bounded by the call's time-out too
        // Reached when either the perform or the poll failed. The multi handle's errors are of
        // another type, so the text goes into the error buffer and the code becomes a send error,
        // reported as a lost connection.
        if (!done && mc != CURLM_OK) {
            rc = CURLE_SEND_ERROR;
            std::snprintf(ErrorText.get(), CURL_ERROR_SIZE, "%s", curl_multi_strerror(mc));
            done = true;
        }
    }
    // Detaches the handle on success and failure alike, since Reopen may clean it up next. The
    // open connection stays with the multi handle for the next call.
    curl_multi_remove_handle(Multi, h);
    InCall = false;
    // Has to be read before a failure replaces the handle. It counts the connections made for this
    // transfer: 0 when the open one was used again, 1 for a fresh one.
    long connects = 0;
    curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &connects);
    Opened += connects;
    if (rc != CURLE_OK) {
        // The next call starts on a fresh connection.
        const std::string error = ErrorText.get();
        Reopen();
        ThrowCurlError(rc, error.c_str(), Url, TimeoutMs);
    }
    THttpAnswer out;
    // An HTTP error status is not an exception here. SOAP services send faults with status 500, so
    // the caller gets the status and the body to judge.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &out.Status);
    out.ContentType = ContentTypeOf(h);
    out.Body = std::move(Answer);
    Answer.clear();
    // Set only after success, since a failed call has already replaced the connection and there is
    // no idle one to time.
    Used = true;
    LastCall = Clock().Now();
    return out;
}

// Sets what stays the same for the client's life; Get adds only what belongs to one request. Using
// one handle throughout lets cookies from one page go out with the next.
THttpClient::THttpClient(const TProxySettings& proxy, const std::string& caFile, int timeoutMs) {
    InitCurl();
    // Kept only for the text of a time-out error; the limit itself is set on the handle by
    // ApplyCommon.
    TimeoutMs = timeoutMs;
    Handle = curl_easy_init();
    if (!Handle)
        throw ETransportError("Cannot create an HTTP connection.");
    ApplyCommon(Handle, proxy, caFile, timeoutMs);
    curl_easy_setopt(Handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(Handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(Handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(Handle, CURLOPT_COOKIEFILE, "");  // cookies of this client only
    curl_easy_setopt(Handle, CURLOPT_USERAGENT,
                     "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
}

THttpClient::~THttpClient() {
    if (Handle)
        curl_easy_cleanup(Handle);
}

std::string THttpClient::Get(const std::string& url) {
    CheckEndpointUrl(url);
    char errbuf[CURL_ERROR_SIZE] = {0};
    std::string answer;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: Text/html");
    headers = curl_slist_append(headers, "Accept-Language: en-us");
    headers = curl_slist_append(headers, "Connection: Keep-Alive");
    curl_easy_setopt(Handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(Handle, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(Handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(Handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(Handle, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(Handle, CURLOPT_WRITEDATA, &answer);
    const CURLcode rc = curl_easy_perform(Handle);
    // The list is taken off the handle before it is freed, so the handle does not point to
    // released memory. Doing this before the error checks frees it on every path.
    curl_easy_setopt(Handle, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    curl_slist_free_all(headers);
    if (rc != CURLE_OK)
        ThrowCurlError(rc, errbuf, url, TimeoutMs);
    long status = 0;
    curl_easy_getinfo(Handle, CURLINFO_RESPONSE_CODE, &status);
    // With redirects followed, this is the status of the last answer. A 204 returns an empty
    // string; a 404 throws and its page is dropped.
    if (status < 200 || status > 299)
        throw ETransportError(Format("The exchange's web site answered HTTP %ld for %s.", status,
                                     url.c_str()));
    return answer;
}

}  // namespace torvex
