// torvex-practice: the practice exchange, serving the exchange's two SOAP
// services on loopback. Its first line on stdout is the base URL.
#include "PracticeHttpServer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <thread>

using namespace torvex::practice;

namespace {

// Only prints and returns the exit status 2, so callers have to return its result. Status 1 is
// kept for failures after the options were read.
int Usage(const char* why) {
    std::fprintf(stderr,
                 "torvex-practice: %s\n"
                 "usage: torvex-practice [--port N] [--accounts FILE] [--seed N] [--clock real|manual]\n"
                 "                       [--tls-cert FILE --tls-key FILE] [--log-requests FILE]\n"
                 "                       [--no-rate-limit] [--version]\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    TPracticeExchange::TOptions exchangeOptions;
    TServerOptions serverOptions;
    std::string accountsFile, logFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i on to the value, so the loop does not read it as an option next. If nothing
        // follows, the exception reaches the catch below and ends in Usage. Whatever follows is
        // taken, even text that looks like another option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument(arg + " needs a value");
            return argv[++i];
        };
        try {
            if (arg == "--port") {
                int64_t port = -1;
                if (!ParseLong(value(), port) || port < 0 || port > 65535)
                    return Usage("--port takes 0 to 65535");
                serverOptions.Port = static_cast<int>(port);
            } else if (arg == "--accounts") {
                accountsFile = value();
            } else if (arg == "--seed") {
                int64_t seed = 0;
                if (!ParseLong(value(), seed))
                    return Usage("--seed takes a number");
                // A negative seed is accepted and wraps: -1 becomes the largest uint64_t.
                exchangeOptions.Seed = static_cast<uint64_t>(seed);
            } else if (arg == "--clock") {
                const std::string v = value();
                if (v != "real" && v != "manual")
                    return Usage("--clock takes real or manual");
                exchangeOptions.ManualClock = v == "manual";
            } else if (arg == "--tls-cert") {
                serverOptions.TlsCert = value();
            } else if (arg == "--tls-key") {
                serverOptions.TlsKey = value();
            } else if (arg == "--no-rate-limit") {
                serverOptions.RateLimit = false;
            } else if (arg == "--log-requests") {
                logFile = value();
            } else if (arg == "--version") {
                std::printf("torvex-practice %s\n", TORVEX_VERSION);
                return 0;
            } else {
                return Usage(("unknown argument " + arg).c_str());
            }
        } catch (const std::invalid_argument& e) {
            return Usage(e.what());
        }
    }
    if (serverOptions.TlsCert.empty() != serverOptions.TlsKey.empty())
        return Usage("--tls-cert and --tls-key go together");

    // Signals are taken by the watcher thread below, never by the server's threads.
    sigset_t signals;
    // The block must come before any thread starts, because new threads inherit the mask and
    // sigtimedwait needs the signals blocked. Otherwise a signal could end the process by its
    // default action.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a connection the client has closed then returns an error instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        // The exchange and the log are declared before the server, so they are destroyed after it.
        TPracticeExchange exchange(exchangeOptions);
        if (!accountsFile.empty())
            exchange.SetAccounts(TPracticeExchange::ReadAccountsFile(accountsFile));
        TRequestLog log;
        if (!logFile.empty())
            log.OpenFile(logFile);
        TPracticeHttpServer server(exchange, log, serverOptions);
        server.Bind();
        // Printed only after Bind, and endl flushes it, so a parent process reading a pipe gets
        // the URL at once.
        std::cout << server.BaseUrl() << std::endl;

        // stopping ends the watcher's loop; served tells the watcher that Run has returned.
        std::atomic<bool> stopping{false};
        std::atomic<bool> served{false};
        std::thread watcher([&] {
            // The 200 ms wait is both the longest delay before stopping is noticed and the pace at
            // which a real clock drives the markets.
            const timespec step{0, 200 * 1000 * 1000};
            while (!stopping) {
                const int sig = sigtimedwait(&signals, nullptr, &step);
                if (sig == SIGINT || sig == SIGTERM) {
                    stopping = true;
                    server.Stop();
                    // Idle keep-alive connections would hold the workers for
                    // their whole timeout; nothing is left to save, so go.
                    for (int i = 0; i < 50 && !served; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    if (!served)
                        std::_Exit(0);
                    break;
                }
                // A real clock moves the markets on its own.
                if (!exchange.IsManualClock()) {
                    // RunFlowLocked relies on the caller holding this lock, which is released at
                    // the end of each pass so that requests can get in between.
                    auto lock = exchange.Lock();
                    exchange.RunFlowLocked();
                }
            }
        });
        server.Run();
        // served is set first, as the watcher may be waiting for it. The join must come before the
        // block ends, because the watcher uses the exchange, the server and both flags by
        // reference, and destroying a thread that is still joinable terminates the program.
        served = true;
        stopping = true;
        watcher.join();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "torvex-practice: %s\n", e.what());
        return 1;
    }
    return 0;
}
