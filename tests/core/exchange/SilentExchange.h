#pragma once

// A loopback peer that takes connections and requests and never answers,
// until released: an exchange stuck in a call. Plain sockets, polled by the
// test thread, so that it needs no server thread of its own.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace torvex::test {

class TSilentExchange final {
public:
    TSilentExchange() {
        Listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (Listener < 0 || bind(Listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(Listener, 16) != 0)
            throw std::runtime_error("silent exchange: cannot listen");
        socklen_t len = sizeof a;
        getsockname(Listener, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
    }
    ~TSilentExchange() {
        Release();
        close(Listener);
    }
    TSilentExchange(const TSilentExchange&) = delete;
    TSilentExchange& operator=(const TSilentExchange&) = delete;

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(Port); }

    // Takes new connections and what they sent; returns the requests seen so far.
    int Requests() {
        for (;;) {
            const int c = accept4(Listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (c < 0)
                break;
            Connections.push_back(c);
        }
        char buf[4096];
        for (int c : Connections)
            for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;)
                Received.append(buf, static_cast<size_t>(n));
        int count = 0;
        for (size_t p = Received.find("POST "); p != std::string::npos;
             p = Received.find("POST ", p + 1))
            ++count;
        return count;
    }
    const std::string& Bytes() const { return Received; }

    // Closes every connection: the client's call fails at once.
    void Release() {
        for (int c : Connections)
            close(c);
        Connections.clear();
    }

private:
    int Listener = -1;
    int Port = 0;
    std::vector<int> Connections;
    std::string Received;
};

}  // namespace torvex::test
