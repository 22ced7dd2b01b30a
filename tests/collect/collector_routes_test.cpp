// The ways a run reaches the service: kept connections, and a list of proxies each with a pace
// of its own, benched or dropped when they fail.

#include <gtest/gtest.h>

#include <numeric>

#include "collect/routes.h"
#include "collector_harness.h"
#include "forward_proxy.h"
#include "loopback_server.h"

namespace zelvor {
namespace {

using collect_testing::CollectorTest;
using collect_testing::Recorder;
using testing_support::ForwardProxy;
using namespace std::chrono_literals;

// True when any of the lines contains part anywhere in it, since warnings and notes carry more
// text around the proxy message that is checked.
bool AnyHolds(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// A loopback address on a port from UnusedPort; the tests that use it as a proxy expect connecting
// to it to be refused.
std::string Unused() {
    return "127.0.0.1:" + std::to_string(testing_support::UnusedPort());
}

class CollectorRoutesTest : public CollectorTest {};

// With 8 workers but only 2 connections per host allowed, the server must never see more than 2
// connections for the whole run.
TEST_F(CollectorRoutesTest, ARunKeepsItsFewConnections) {
    StartForum({.forums = {{"甲吧", 240}}});
    CollectOptions options = Options();
    options.concurrency = 8;
    options.connectionsPerHost = 2;
    Recorder kept = Collect({"甲吧"}, options);
    ASSERT_EQ(kept.ids.size(), 240u);
    EXPECT_LE(forum_->Connections(), 2);

    // A fresh forum restarts the server's counters, and the root must then point at its new URL.
    // Without kept connections each request opens its own: 240 members at 24 a page make 10 member
    // pages, plus 240 home pages, 250 in all.
    StartForum({.forums = {{"甲吧", 240}}});
    options.site.root = forum_->Url();
    options.keepConnections = false;
    Recorder fresh = Collect({"甲吧"}, options);
    ASSERT_EQ(fresh.ids.size(), 240u);
    EXPECT_EQ(forum_->Connections(), 250);  // ten pages and 240 home pages
}

// A 30 ms answer makes the 8 workers' requests overlap at the server, so the most seen at once
// equals the concurrency.
TEST_F(CollectorRoutesTest, ByDefaultAnHttp1ServerMeetsEveryRequestInFlight) {
    // Each answer takes a while, so that the requests a run keeps in flight meet at the server.
    StartForum({.forums = {{"甲吧", 96}}, .latency = 30ms});
    CollectOptions options = Options();
    options.concurrency = 8;
    Recorder r = Collect({"甲吧"}, options);
    ASSERT_EQ(r.ids.size(), 96u);
    EXPECT_EQ(forum_->MostInFlight(), 8);
    EXPECT_EQ(forum_->Connections(), 8);  // and each connection kept for the next request
}

// Each proxy sends from its own loopback address, so the server's per-address limit of 10 a
// second, burst 2, falls on each one separately, and each must keep a pace under it.
TEST_F(CollectorRoutesTest, FourProxiesShareAPerAddressLimitEachAtItsOwnPace) {
    // Each address may ask ten times a second: more is answered 429.
    StartForum({.forums = {{"甲吧", 96}}, .ratePerAddress = 10, .burstPerAddress = 2});
    std::vector<std::unique_ptr<ForwardProxy>> proxies;
    CollectOptions options = Options();
    for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
        proxies.push_back(std::make_unique<ForwardProxy>("", "", address));
        ASSERT_TRUE(proxies.back()->running()) << "tinyproxy did not start";
        options.proxies.push_back("http://" + proxies.back()->Address());
    }
    options.concurrency = 8;
    options.paceStep = 50ms;
    Recorder r = Collect({"甲吧"}, options);
    EXPECT_EQ(r.result.end, RunEnd::Finished) << RunEndMessage(r.result);
    EXPECT_EQ(r.records.size(), 96u);
    EXPECT_EQ(r.ids.size(), 96u);
    EXPECT_EQ(r.progress.failures, 0);
    std::map<std::string, int> byAddress = forum_->RequestsByAddress();
    const int total =
        std::accumulate(byAddress.begin(), byAddress.end(), 0,
                        [](int sum, const auto& entry) { return sum + entry.second; });
    ASSERT_EQ(byAddress.size(), 4u);
    // An even share would be a quarter of the total; each address must do more than half of that.
    // If the total were 100 requests, each needs at least 13.
    for (const auto& [address, requests] : byAddress) {
        EXPECT_GT(requests, total / 8) << address;  // every proxy did its share
    }
}

// The dead proxy comes first in the list, so the run meets its refusal at once. It must drop that
// proxy, say so in a warning and the summary notes, and finish through the other.
TEST_F(CollectorRoutesTest, AProxyThatNeverConnectsIsDroppedAndTheOthersFinish) {
    ForwardProxy working;
    ASSERT_TRUE(working.running()) << "tinyproxy did not start";
    StartForum({.forums = {{"甲吧", 48}}});
    CollectOptions options = Options();
    const std::string dead = Unused();
    options.proxies = {"http://" + dead, "http://" + working.Address()};
    Recorder r = Collect({"甲吧"}, options);
    EXPECT_EQ(r.result.end, RunEnd::Finished) << RunEndMessage(r.result);
    EXPECT_EQ(r.ids.size(), 48u);
    EXPECT_TRUE(AnyHolds(r.warnings, "代理 " + dead + "：无法连接（连接被拒绝），已停用"));
    EXPECT_TRUE(AnyHolds(r.result.notes, "代理 " + dead + "：无法连接"));
}

// The failing proxy works for the first two pages and is then torn down mid-run. With a bench of
// an hour it cannot come back before the run ends, so the working proxy carries the rest and the
// notes count a single bench.
TEST_F(CollectorRoutesTest, AProxyThatStopsConnectingSitsOutAWhile) {
    auto failing = std::make_unique<ForwardProxy>();
    ForwardProxy working;
    ASSERT_TRUE(failing->running() && working.running()) << "tinyproxy did not start";
    StartForum({.forums = {{"甲吧", 240}}, .latency = 2ms});
    CollectOptions options = Options();
    const std::string failingAddress = failing->Address();
    options.proxies = {"http://" + failingAddress, "http://" + working.Address()};
    options.proxyBench = 1h;
    Recorder r;
    Collector collector({"甲吧"}, options, r);
    collector.Start();
    ASSERT_TRUE(r.WaitForRecords(48));
    failing.reset();
    collector.Wait();
    EXPECT_EQ(r.result.end, RunEnd::Finished) << RunEndMessage(r.result);
    EXPECT_EQ(r.ids.size(), 240u);
    EXPECT_TRUE(AnyHolds(r.warnings, "代理 " + failingAddress + "：暂时无法连接"));
    EXPECT_TRUE(AnyHolds(r.result.notes, "代理 " + failingAddress + "：连不上时暂停过1次"));
}

// Neither proxy can connect, so the run must fail within 5 s, before any member page reaches the
// forum. The reason names each proxy with its user but never the password.
TEST_F(CollectorRoutesTest, WithNoProxyWorkingTheRunEndsAsADeadSiteDoes) {
    StartForum({.forums = {{"甲吧", 48}}});
    CollectOptions options = Options();
    const std::string first = Unused();
    const std::string second = Unused();
    options.proxies = {"http://" + first, "socks5://user:secret@" + second};
    auto start = std::chrono::steady_clock::now();
    Recorder r = Collect({"甲吧", "乙吧"}, options);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(r.result.end, RunEnd::Failed);
    EXPECT_TRUE(r.result.reason.starts_with("所有代理都无法使用：" + first)) << r.result.reason;
    EXPECT_NE(r.result.reason.find("user@" + second), std::string::npos) << r.result.reason;
    EXPECT_EQ(r.result.reason.find("secret"), std::string::npos) << r.result.reason;
    EXPECT_EQ(forum_->counters().memberPages, 0);
}

TEST(ProxyListTest, LinesAreProxiesOrNamedMistakes) {
    Result<std::vector<std::string>> parsed = ParseProxyList(
        "# 我的代理\n1.2.3.4:8080\r\n\nsocks5://u:p@h.example:1080\n"
        "https://h2.example:443\nsocks5h://h3:9050");
    EXPECT_TRUE(parsed.ok()) << parsed.status().message();
    EXPECT_EQ(parsed.value(),
              (std::vector<std::string>{"http://1.2.3.4:8080", "socks5://u:p@h.example:1080",
                                        "https://h2.example:443", "socks5h://h3:9050"}));
    const std::pair<const char*, const char*> bad[] = {
        {"1.2.3.4", "第1行不是代理地址"}, {"\nftp://h:21", "第2行不是代理地址"},
        {"http://u:secret@h", "u@h"},  // named without its password
        {"", "代理列表里没有代理"},       {"# only a comment", "代理列表里没有代理"},
    };
    for (const auto& [text, part] : bad) {
        Result<std::vector<std::string>> refused = ParseProxyList(text);
        const std::string& error = refused.status().message();
        EXPECT_TRUE(refused.value().empty()) << text;
        EXPECT_NE(error.find(part), std::string::npos) << text << ": " << error;
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace zelvor
