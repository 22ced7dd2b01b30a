#pragma once

#include <memory>
#include <string>

namespace zelvor {

// Connections kept for the requests of one run: each request handed a pool goes out on one
// libcurl multi loop that keeps its connections open between requests, shares TLS sessions,
// resolved names and the loaded CA store among them, and speaks HTTP/2 where the server
// offers it, many requests over one connection. Requests still carry only their own cookies:
// the pool keeps connections, never cookies.
class ConnectionPool {
  public:
    // At most connectionsPerHost open to one host (and port) at a time; requests beyond them
    // wait for a free one. Over TLS, a server that offers HTTP/2 gets one connection that the
    // requests share (up to libcurl's 100 at once), however many it may have.
    explicit ConnectionPool(int connectionsPerHost = 2);
    // Ends the loop: requests still in it fail, and it returns once their callers are done
    // with the pool.
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    int connectionsPerHost() const;

    // The CA bundle for the pool's requests that trust caFile besides the system's CAs: made
    // once per file, for the life of the pool, in a file only this user can read, under a name
    // nobody can guess; "" for the system's alone, or when it could not be made.
    std::string CaBundle(const std::string& caFile);

    // For SendHttpRequest: a libcurl easy handle to prepare, fresh or reset from an earlier
    // request (what setting one up costs is paid once); it goes back with GiveBack. overTls:
    // the server may offer HTTP/2, so the request waits for a connection still being opened to
    // the host to learn whether it can share it, rather than open one more. Only then: libcurl
    // (7.88) lets such waiting requests go one at a time, costing a server that cannot share
    // a few round trips at the start.
    void* TakeHandle(bool overTls);
    void GiveBack(void* easyHandle);
    // Runs one prepared easy handle on the loop and returns its result code once it has
    // ended. Any thread may call it, many at once.
    int Perform(void* easyHandle);

  private:
    class Loop;
    std::unique_ptr<Loop> loop_;
};

}  // namespace zelvor
