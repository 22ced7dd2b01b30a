#pragma once

#include <string>

#include "server_process.h"

namespace zelvor::testing_support {

// A real HTTP/2 server (nginx) on 127.0.0.1 over TLS for the life of the object, answering
// every GET with "page", and noting which connection each request came on.
class Http2Server {
  public:
    Http2Server(const std::string& certFile, const std::string& keyFile);

    bool running() const { return process_.running(); }
    std::string Url(const std::string& path) const;
    // The connections that the first `requests` requests came on, once nginx has noted them
    // all (it does so just after the answer went out); -1 when it has not within 5 s.
    int Connections(int requests) const;

  private:
    ServerProcess process_;
};

}  // namespace zelvor::testing_support
