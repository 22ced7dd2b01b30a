#pragma once

#include <sys/types.h>
#include <string>

namespace zelvor::testing_support {

// A real forward proxy (tinyproxy) on 127.0.0.1 for the life of the object, optionally asking
// for basic credentials, and reaching servers from a local address of its own (127.0.0.2, ...),
// as a proxy elsewhere would from its own.
class ForwardProxy {
  public:
    ForwardProxy(const std::string& user = "", const std::string& password = "",
                 const std::string& outgoingAddress = "");
    ~ForwardProxy();
    ForwardProxy(const ForwardProxy&) = delete;
    ForwardProxy& operator=(const ForwardProxy&) = delete;

    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    std::string folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace zelvor::testing_support
