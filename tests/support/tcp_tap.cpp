/*
 * Relays each connection accepted by a RawTcpServer to a loopback target port, keeping a copy of
 * what the client sent. Each Relay call owns one slot in connections_, which is touched only under
 * mutex_. Seen concatenates the slots in the order the relays claimed them.
 */
#include "tcp_tap.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zelvor::testing_support {

TcpTap::TcpTap(int targetPort)
    : target_(targetPort),
      relay_([this](int client, const std::atomic<bool>& stopping) { Relay(client, stopping); }) {}

std::string TcpTap::Seen() const {
    // Held so that relay threads cannot append while the slots are being joined.
    std::lock_guard lock(mutex_);
    std::string seen;
    for (const std::string& connection : connections_) {
        seen += connection;
    }
    return seen;
}

void TcpTap::Relay(int client, const std::atomic<bool>& stopping) {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(target_));
    size_t slot = 0;
    {
        std::lock_guard lock(mutex_);
        // The slot is claimed before connecting, so even a connection the target refuses leaves an
        // empty string. Each thread then writes only to its own index.
        slot = connections_.size();
        connections_.emplace_back();
    }
    if (connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buffer[16384];
        bool open = true;
        // The 50 ms poll timeout lets the loop notice stopping even when neither side sends
        // anything.
        while (open && !stopping) {
            if (poll(ends, 2, 50) <= 0) {
                continue;
            }
            for (int from = 0; from < 2 && open; ++from) {
                if (ends[from].revents == 0) {
                    continue;
                }
                const ssize_t n = recv(ends[from].fd, buffer, sizeof buffer, 0);
                // A closed end (recv returns 0), an error or a short send ends the relay in both
                // directions.
                open = n > 0 &&
                       send(ends[1 - from].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) == n;
                // Only bytes from the client, end 0, are kept.
                if (open && from == 0) {
                    std::lock_guard lock(mutex_);
                    connections_[slot].append(buffer, static_cast<size_t>(n));
                }
            }
        }
    }
    close(server);
}

}  // namespace zelvor::testing_support
