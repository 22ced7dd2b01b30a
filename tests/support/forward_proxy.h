#pragma once

#include <string>

#include "server_process.h"

namespace zelvor::testing_support {

// A real forward proxy (tinyproxy) on 127.0.0.1 for the life of the object, optionally asking
// for basic credentials, and reaching servers from a local address of its own (127.0.0.2, ...),
// as a proxy elsewhere would from its own.
class ForwardProxy {
  public:
    ForwardProxy(const std::string& user = "", const std::string& password = "",
                 const std::string& outgoingAddress = "");

    bool running() const { return process_.running(); }
    int port() const { return process_.port(); }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port()); }

  private:
    ServerProcess process_;
};

}  // namespace zelvor::testing_support
