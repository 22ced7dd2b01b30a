#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_server.h"

namespace zelvor::testing_support {

// A relay on 127.0.0.1 to another local port that keeps every byte clients sent through it:
// put in front of a proxy, it tells word for word what the proxy was told.
class TcpTap {
  public:
    explicit TcpTap(int targetPort);

    std::string Address() const { return "127.0.0.1:" + std::to_string(relay_.port()); }
    // What the clients sent, one connection after another.
    std::string Seen() const;

  private:
    void Relay(int client, const std::atomic<bool>& stopping);

    const int target_;
    mutable std::mutex mutex_;
    std::vector<std::string> connections_;
    RawTcpServer relay_;  // last: its threads use the rest
};

}  // namespace zelvor::testing_support
