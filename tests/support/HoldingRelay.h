// A relay in front of the test's PostgreSQL that passes every byte on until it is told to hold
// (nothing passes either way from then on, the connections kept open: to the tool, a server
// that froze) or to cut (both sides closed: to the tool, a server that went away, 08S01).
#pragma once

#include "PostgresServer.h"

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

class HoldingRelay {
public:
    explicit HoldingRelay(int serverPort) : serverPort_(serverPort) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        port_ = PostgresServer::FreePort();
        sockaddr_in a = Loopback(port_);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 4);
        // Started last, since Serve polls the listener at once; a client connecting before the
        // first accept waits in the listen queue.
        thread_ = std::thread([this] { Serve(); });
    }
    ~HoldingRelay() {
        // Both loops test stop_ on each turn, so it is set before the join; the listener is closed
        // only after it, as the thread still polls it.
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    HoldingRelay(const HoldingRelay&) = delete;
    HoldingRelay& operator=(const HoldingRelay&) = delete;

    int Port() const { return port_; }
    void Hold() { hold_ = true; }
    void Cut() { cut_ = true; }

private:
    static sockaddr_in Loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        return a;
    }
    // Serves one client at a time: Relay runs inside this loop, so a second connection stays
    // queued until the first ends.
    void Serve() {
        while (!stop_ && !cut_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            const int server = socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in a = Loopback(serverPort_);
            if (connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
                Relay(client, server);
            // Relay closes neither socket, so however it ended, or if the connect failed, both are
            // closed here.
            close(server);
            close(client);
        }
    }
    void Relay(int client, int server) {
        char buffer[65536];
        while (!stop_ && !cut_) {
            // While held, neither socket is read, so even a close by one side goes unnoticed until
            // a cut or the destructor.
            if (hold_) {
                usleep(10 * 1000);
                continue;
            }
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(p, 2, 20) <= 0) continue;
            // A hold set during the first direction keeps the second back, but a block already
            // read is still written out.
            for (int i = 0; i < 2 && !hold_; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
                const ssize_t n = read(p[i].fd, buffer, sizeof buffer);
                if (n <= 0) return;
                // A write may take less than asked: of 1000 bytes with 600 taken, the next turn
                // sends 400 from offset 600.
                for (ssize_t off = 0; off < n;) {
                    const ssize_t w =
                        write(i == 0 ? server : client, buffer + off, static_cast<size_t>(n - off));
                    if (w <= 0) return;
                    off += w;
                }
            }
        }
    }
    int serverPort_, port_ = 0, listener_ = -1;
    // Set from the test's thread and read by the relay's, hence atomic; none is ever set back to
    // false.
    std::atomic<bool> stop_{false}, hold_{false}, cut_{false};
    std::thread thread_;
};

} // namespace testing_support
