#include "web/connection_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "forward_proxy.h"
#include "http2_server.h"
#include "loopback_server.h"
#include "web/http_request.h"

namespace zelvor {
namespace {

using testing_support::ForwardProxy;
using testing_support::Http2Server;
using testing_support::LoopbackServer;
using namespace std::chrono_literals;

const std::string kData = ZELVOR_TEST_DATA;

// Sends the request from threads at once, each that many times; answers how many came back
// whole with the body.
int SendFromThreads(int threads, int each, const HttpRequest& request, const std::string& body) {
    std::atomic<int> ok{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t) {
        senders.emplace_back([&] {
            for (int i = 0; i < each; ++i) {
                HttpResponse response = SendHttpRequest(request);
                ok += response.ok() && response.body == body ? 1 : 0;
            }
        });
    }
    for (std::thread& sender : senders) {
        sender.join();
    }
    return ok;
}

// A server that notes the client end of every connection a request came on.
class CountingServer {
  public:
    explicit CountingServer(LoopbackServer& server) : server_(server) {
        // As a real server: a kept connection serves many requests, each answer without delay.
        server_.server().set_keep_alive_max_count(1000);
        server_.server().set_tcp_nodelay(true);
        server_.server().Get("/page", [this](const httplib::Request& req, httplib::Response& res) {
            Note(req);
            res.set_content("page; cookie=" + req.get_header_value("Cookie"), "text/plain");
        });
        server_.server().Get("/set-cookie",
                             [this](const httplib::Request& req, httplib::Response& res) {
                                 Note(req);
                                 res.set_header("Set-Cookie", "session=secret");
                                 res.set_content("set", "text/plain");
                             });
        server_.server().Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            Note(req);
            while (!released_) {
                std::this_thread::sleep_for(20ms);
            }
            res.set_content("late", "text/plain");
        });
        server_.Start();
    }

    // Lets a slow answer go, so the server can stop.
    ~CountingServer() { released_ = true; }

    size_t Connections() const {
        std::lock_guard lock(mutex_);
        return ends_.size();
    }
    // Waits up to 5 s for the connections.
    bool WaitForConnections(size_t count) const {
        for (int i = 0; i < 250 && Connections() < count; ++i) {
            std::this_thread::sleep_for(20ms);
        }
        return Connections() >= count;
    }
    std::string Url(const std::string& path) const { return server_.Url(path); }

  private:
    void Note(const httplib::Request& req) {
        std::lock_guard lock(mutex_);
        ends_.insert(req.remote_addr + ":" + std::to_string(req.remote_port));
    }

    LoopbackServer& server_;
    mutable std::mutex mutex_;
    std::set<std::string> ends_;
    std::atomic<bool> released_{false};
};

class ConnectionPoolTest : public ::testing::Test {
  protected:
    HttpRequest Get(const std::string& path, ConnectionPool* pool) const {
        HttpRequest request;
        request.url = server_.Url(path);
        request.pool = pool;
        return request;
    }

    int SendPagesFromThreads(int threads, int each, ConnectionPool* pool) const {
        return SendFromThreads(threads, each, Get("/page", pool), "page; cookie=");
    }

    LoopbackServer loopback_;
    CountingServer server_{loopback_};
};

TEST_F(ConnectionPoolTest, RequestsShareTheFewConnectionsThePoolKeeps) {
    ConnectionPool pool(2);
    EXPECT_EQ(SendPagesFromThreads(8, 25, &pool), 200);
    EXPECT_LE(server_.Connections(), 2u);

    // Without a pool each request opens and closes its own, as it always has.
    const size_t before = server_.Connections();
    EXPECT_EQ(SendPagesFromThreads(1, 10, nullptr), 10);
    EXPECT_EQ(server_.Connections(), before + 10);
}

TEST_F(ConnectionPoolTest, NoCookieTravelsFromOneRequestToTheNext) {
    ConnectionPool pool(1);
    HttpRequest setter = Get("/set-cookie", &pool);
    HttpResponse set = SendHttpRequest(setter);
    EXPECT_EQ(set.cookies, "session=secret");
    EXPECT_EQ(SendHttpRequest(Get("/page", &pool)).body, "page; cookie=");

    HttpRequest withCookie = Get("/page", &pool);
    withCookie.cookies = "mine=1";
    EXPECT_EQ(SendHttpRequest(withCookie).body, "page; cookie=mine=1");
    EXPECT_EQ(SendHttpRequest(Get("/page", &pool)).body, "page; cookie=");
    EXPECT_EQ(server_.Connections(), 1u);
}

TEST_F(ConnectionPoolTest, ACancelledRequestEndsSoonAndTheOthersGoOn) {
    ConnectionPool pool(2);
    std::atomic<bool> cancel{false};
    HttpRequest slow = Get("/slow", &pool);
    slow.cancel = &cancel;
    auto start = std::chrono::steady_clock::now();
    std::thread canceller([&] {
        std::this_thread::sleep_for(200ms);
        cancel = true;
    });
    EXPECT_FALSE(SendHttpRequest(slow).ok());
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(SendHttpRequest(Get("/page", &pool)).body, "page; cookie=");
}

// Callers still waiting for answers when the pool goes get failures, and find the pool there
// until they have given its handles back. Some rounds, as the callers wake in any order.
TEST_F(ConnectionPoolTest, RequestsInFlightFailWhenThePoolGoes) {
    for (int round = 0; round < 3; ++round) {
        auto pool = std::make_unique<ConnectionPool>(2);
        std::vector<HttpResponse> responses(8);
        std::vector<std::thread> callers;
        for (HttpResponse& response : responses) {
            callers.emplace_back([&response, request = Get("/slow", pool.get())] {
                response = SendHttpRequest(request);
            });
        }
        EXPECT_TRUE(server_.WaitForConnections(2 * (round + 1)));
        const auto start = std::chrono::steady_clock::now();
        pool.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        for (std::thread& caller : callers) {
            caller.join();
        }
        for (const HttpResponse& response : responses) {
            EXPECT_FALSE(response.ok());
            EXPECT_EQ(response.errorCause, "已取消") << response.errorMessage;
        }
    }
}

TEST_F(ConnectionPoolTest, ThroughAProxyForHttpAndHttps) {
    LoopbackServer secure(kData + "/loopback-cert.pem", kData + "/loopback-key.pem");
    secure.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure", "text/plain");
    });
    secure.Start();
    ForwardProxy proxy;
    ASSERT_TRUE(proxy.running()) << "tinyproxy did not start";
    // Made last, so its kept connections close before the servers stop.
    ConnectionPool pool(1);
    HttpRequest plain = Get("/page", &pool);
    plain.proxy = proxy.Address();
    for (int i = 0; i < 5; ++i) {
        HttpResponse response = SendHttpRequest(plain);
        ASSERT_TRUE(response.ok()) << response.errorMessage;
        EXPECT_EQ(response.body, "page; cookie=");
    }

    HttpRequest tunnelled;
    tunnelled.url = secure.Url("/");
    tunnelled.caFile = kData + "/loopback-cert.pem";
    tunnelled.proxy = proxy.Address();
    tunnelled.pool = &pool;
    for (int i = 0; i < 3; ++i) {
        HttpResponse response = SendHttpRequest(tunnelled);
        ASSERT_TRUE(response.ok()) << response.errorMessage;
        EXPECT_EQ(response.body, "secure");
    }
}

// Over TLS a request waits to learn whether the server shares a connection: that wait must not
// hold back a server that cannot.
TEST(ConnectionPoolTlsTest, AnHttp1ServerMeetsEveryRequestInFlightOnAConnectionOfItsOwn) {
    constexpr int kInFlight = 8;
    LoopbackServer secure(kData + "/loopback-cert.pem", kData + "/loopback-key.pem");
    // A thread for each kept connection, and some to spare.
    secure.server().new_task_queue = [] { return new httplib::ThreadPool(2 * kInFlight); };
    std::mutex mutex;
    std::condition_variable arrived;
    int inFlight = 0;
    int most = 0;
    // Each answer waits for all the requests to be in (or for a time that shows they are not).
    secure.server().Get("/", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mutex);
        most = std::max(most, ++inFlight);
        arrived.notify_all();
        arrived.wait_for(lock, 5s, [&] { return most == kInFlight; });
        --inFlight;
        res.set_content("page", "text/plain");
    });
    secure.Start();
    ConnectionPool pool(kInFlight);
    HttpRequest request;
    request.url = secure.Url("/");
    request.caFile = kData + "/loopback-cert.pem";
    request.pool = &pool;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendFromThreads(kInFlight, 1, request, "page"), kInFlight);
    EXPECT_EQ(most, kInFlight);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

TEST(ConnectionPoolTlsTest, AnHttp2ServerGetsOneConnectionForAllRequestsInFlight) {
    Http2Server server(kData + "/loopback-cert.pem", kData + "/loopback-key.pem");
    ASSERT_TRUE(server.running()) << "nginx did not start";
    ConnectionPool pool(8);
    HttpRequest request;
    request.url = server.Url("/");
    request.caFile = kData + "/loopback-cert.pem";
    request.pool = &pool;
    EXPECT_EQ(SendFromThreads(8, 4, request, "page"), 32);
    EXPECT_EQ(server.Connections(32), 1);
}

// The bundle decides whom the run trusts: nobody else may have made, or read, or swap it.
TEST(ConnectionPoolCaTest, ACaFileIsTrustedBesidesTheSystemsOwn) {
    namespace fs = std::filesystem;
    const std::string ca = kData + "/loopback-cert.pem";
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string bundlePath;
    {
        ConnectionPool pool;
        ConnectionPool other;
        EXPECT_EQ(pool.CaBundle(""), "");
        bundlePath = pool.CaBundle(ca);
        ASSERT_FALSE(bundlePath.empty());
        EXPECT_EQ(pool.CaBundle(ca), bundlePath);  // made once
        EXPECT_NE(other.CaBundle(ca), bundlePath);
        EXPECT_EQ(fs::status(bundlePath).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
        const std::string bundle = bytes(bundlePath);
        const std::string system = bytes("/etc/ssl/certs/ca-certificates.crt");
        EXPECT_TRUE(bundle.starts_with(system));
        EXPECT_TRUE(bundle.ends_with(bytes(ca)));
    }
    EXPECT_FALSE(fs::exists(bundlePath));  // gone with its pool
}

TEST(ConnectionPoolDownTest, AnUnreachableHostFailsLikeWithoutAPool) {
    ConnectionPool pool;
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(testing_support::UnusedPort()) + "/";
    request.pool = &pool;
    HttpResponse response = SendHttpRequest(request);
    EXPECT_EQ(response.errorMessage, "711 发送请求失败!（连接被拒绝）");
    EXPECT_FALSE(response.connected);
}

}  // namespace
}  // namespace zelvor
