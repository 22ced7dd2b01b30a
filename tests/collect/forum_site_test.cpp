// How requests reach the service: where its redirects lead, what is kept of them for the run,
// and where the login cookie may go.

#include <gtest/gtest.h>

#include <atomic>

#include "collect/member_pages.h"
#include "forward_proxy.h"
#include "loopback_server.h"
#include "tcp_tap.h"

namespace zelvor {
namespace {

using testing_support::ForwardProxy;
using testing_support::LoopbackServer;
using testing_support::TcpTap;

const std::string kCaDir = ZELVOR_TEST_CA_DIR;

class SecureServer : public LoopbackServer {
  public:
    SecureServer() : LoopbackServer(kCaDir + "/server.pem", kCaDir + "/server-key.pem") {}
};

TEST(PermanentRedirectsTest, OnlyMovesOfTheWholeHostToHttpsAreKept) {
    const struct {
        const char* to;
        const char* later;  // where http://tieba.baidu.com/f?kw=2 goes afterwards
    } cases[] = {
        {"https://tieba.baidu.com/f?kw=1", "https://tieba.baidu.com/f?kw=2"},
        {"https://TIEBA.baidu.com:443/f?kw=1", "https://tieba.baidu.com/f?kw=2"},
        {"https://tieba.baidu.com:8443/f?kw=1", "https://tieba.baidu.com:8443/f?kw=2"},
        {"http://tieba.baidu.com:8080/f?kw=1", "http://tieba.baidu.com/f?kw=2"},
        {"https://tieba.baidu.com/moved?kw=1", "http://tieba.baidu.com/f?kw=2"},
        {"https://tieba.baidu.com/f?kw=3", "http://tieba.baidu.com/f?kw=2"},
        {"https://tieba.baidu.com.example.com/f?kw=1", "http://tieba.baidu.com/f?kw=2"},
    };
    for (const auto& c : cases) {
        PermanentRedirects redirects;
        redirects.Note("http://tieba.baidu.com/f?kw=1", c.to);
        EXPECT_EQ(redirects.Apply("http://tieba.baidu.com/f?kw=2"), c.later) << c.to;
    }

    // A move on from where an earlier one led is followed too; a circle of them ends.
    PermanentRedirects chain;
    chain.Note("http://tieba.baidu.com/", "https://tieba.baidu.com/");
    chain.Note("https://tieba.baidu.com/", "https://tieba.baidu.com:8443/");
    EXPECT_EQ(chain.Apply("http://tieba.baidu.com/f"), "https://tieba.baidu.com:8443/f");
    chain.Note("https://tieba.baidu.com:8443/", "https://tieba.baidu.com/");
    EXPECT_TRUE(chain.Apply("http://tieba.baidu.com/f").starts_with("https://tieba.baidu.com"));
}

// A plain port that sends everything to the HTTPS one, as the service does: 301 and 308 hold
// for the run, 302 and 307 are asked again each time.
TEST(ForumSiteTest, OnlyPermanentRedirectsSendLaterRequestsStraightThere) {
    SecureServer secure;
    secure.server().Get(".*", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("page " + req.path, "text/plain");
    });
    secure.Start();
    std::atomic<int> status{0};
    std::atomic<int> redirected{0};
    LoopbackServer plain;
    plain.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        ++redirected;
        res.set_redirect(secure.Url(req.target), status);
    });
    plain.Start();
    for (int code : {301, 308, 302, 307}) {
        status = code;
        redirected = 0;
        PermanentRedirects redirects;
        const ForumSite site{
            .root = plain.Url(""), .caFile = kCaDir + "/ca.pem", .redirects = &redirects};
        for (const char* path : {"/a", "/b?pn=2", "/a"}) {
            HttpResponse response = GetFromSite(site, plain.Url(path));
            EXPECT_EQ(response.status, 200) << code << " " << response.errorMessage;
            EXPECT_EQ(response.body, "page " + std::string(path).substr(0, 2)) << code;
        }
        EXPECT_EQ(redirected, code == 301 || code == 308 ? 1 : 3) << code;
    }
}

// Through a proxy, which reads plain HTTP wherever it stands: a route the service sends from
// HTTPS to plain HTTP is asked without the cookie, and says so; the other routes keep it, as a
// permanent move to plain HTTP takes no other route along.
TEST(ForumSiteTest, ARouteSentToPlainHttpGoesWithoutTheCookie) {
    const std::string cookie = "BDUSS=secret-bduss";
    auto echoCookie = [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Cookie"), "text/plain");
    };
    LoopbackServer plain;
    plain.server().Get("/echo", echoCookie);
    plain.Start();
    SecureServer secure;
    secure.server().Get("/echo", echoCookie);
    secure.server().Get("/old", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(plain.Url("/echo"), 301);
    });
    secure.Start();
    ForwardProxy proxy;
    ASSERT_TRUE(proxy.running()) << "tinyproxy did not start";
    TcpTap tap(proxy.port());
    PermanentRedirects redirects;
    const ForumSite site{.root = secure.Url(""),
                         .proxy = tap.Address(),
                         .cookie = cookie,
                         .caFile = kCaDir + "/ca.pem",
                         .redirects = &redirects};

    for (const char* path : {"/echo", "/old", "/echo"}) {
        HttpResponse response = GetFromSite(site, secure.Url(path));
        ASSERT_EQ(response.status, 200) << path << " " << response.errorMessage;
        const bool sentToPlain = std::string_view(path) == "/old";
        EXPECT_EQ(response.body, sentToPlain ? "" : cookie) << path;
        EXPECT_EQ(response.cookiesWithheldFrom,
                  sentToPlain ? "http://127.0.0.1:" + std::to_string(plain.port()) : "")
            << path;
    }
    const std::string seen = tap.Seen();
    EXPECT_NE(seen.find("GET http://127.0.0.1:"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("secret-bduss"), std::string::npos) << seen;
}

}  // namespace
}  // namespace zelvor
