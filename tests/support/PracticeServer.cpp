/*
 * Runs the practice exchange as a child process and talks to it over HTTP. The constructor forks,
 * executes the binary and blocks until the child prints its first line, which becomes the base URL
 * that Control builds its addresses from. The destructor ends the child and reaps it.
 * FindOpenMarket works through Control, so it needs a server that has started.
 */
#include "support/PracticeServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <curl/curl.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace torvex::test {

namespace {

// libcurl may hand over one answer in several pieces, so each is appended. Returning anything but
// the full size would make the transfer fail.
size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

}  // namespace

TPracticeServer::TPracticeServer(std::vector<std::string> args) {
#ifndef TORVEX_PRACTICE_BIN
    (void)args;
    throw std::runtime_error("torvex-practice was not built");
#else
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    // Port 0 asks for a free port, so the real one is known only from the line the child prints.
    std::vector<std::string> argv{TORVEX_PRACTICE_BIN, "--port", "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    Pid = ::fork();
    if (Pid == 0) {
        // A test that dies must not leave its exchange running (and holding its pipes).
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        // execv wants a null-terminated array of pointers. They point into argv's strings, so argv
        // must not change after this.
        std::vector<char*> cargv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        ::execv(cargv[0], cargv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The first line of its output is the base URL it serves.
    std::string line;
    // Reading ends at the newline or at end of file. If execv fails, the child exits and its end
    // of the pipe closes, so the loop ends with an empty line instead of blocking; that needs the
    // parent's own write end closed first.
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    // The destructor does not run for a constructor that throws, so the child is killed and reaped
    // here.
    if (line.rfind("http", 0) != 0) {
        ::kill(Pid, SIGKILL);
        ::waitpid(Pid, nullptr, 0);
        Pid = -1;
        throw std::runtime_error("torvex-practice did not start: '" + line + "'");
    }
    Url = line;
#endif
}

TPracticeServer::~TPracticeServer() {
    if (Pid > 0) {
        ::kill(Pid, SIGTERM);
        int status = 0;
        // 300 polls of 10 ms give the child about three seconds to obey SIGTERM before it is
        // killed.
        for (int i = 0; i < 300; ++i) {
            if (::waitpid(Pid, &status, WNOHANG) == Pid)
                return;
            ::usleep(10000);
        }
        ::kill(Pid, SIGKILL);
        ::waitpid(Pid, &status, 0);
    }
}

bool TPracticeServer::Running() const { return Pid > 0 && ::kill(Pid, 0) == 0; }

std::string TPracticeServer::Control(const std::string& path, const std::string& json) const {
    CURL* curl = curl_easy_init();
    std::string body;
    const std::string url = Url + "/practice/" + path;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // libcurl keeps only the pointer to the body, so json must live until the transfer is done.
    // Setting it also makes the request a POST.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, json.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK)
        throw std::runtime_error("control call " + path + " failed: " + curl_easy_strerror(rc));
    // An HTTP error status is still a successful transfer to libcurl, so it needs a check of its
    // own.
    if (status < 200 || status >= 300)
        throw std::runtime_error("control call " + path + " answered " + std::to_string(status) +
                                 ": " + body);
    return body;
}

TOpenMarket FindOpenMarket(const TPracticeServer& server, std::size_t minSelections) {
    const auto markets = QJsonDocument::fromJson(QByteArray::fromStdString(server.Control("markets"))).array();
    for (const auto& m : markets) {
        const QJsonObject market = m.toObject();
        const QJsonArray selections = market["selections"].toArray();
        // ISO times sort as text: "2026-01-01T12:29:59" is below the limit and skipped, while
        // "2026-01-01T12:30:00" is longer than its equal prefix and passes.
        if (market["status"].toInt() != 2 || market["startTime"].toString() < "2026-01-01T12:30" ||
            static_cast<std::size_t>(selections.size()) < minSelections)
            continue;
        TOpenMarket found{market["id"].toInteger(), {}};
        for (const auto& s : selections)
            found.Selections.push_back(s.toObject()["id"].toInteger());
        return found;
    }
    return {};
}

}  // namespace torvex::test
