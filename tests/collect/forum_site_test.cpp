// How requests reach the service: where its redirects lead, and where the login cookie may go.

#include <gtest/gtest.h>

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

// Through a proxy, which reads plain HTTP wherever it stands: a route the service sends from
// HTTPS to plain HTTP is asked without the cookie, and says so; the other routes keep it.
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
    const ForumSite site{.root = secure.Url(""),
                         .proxy = tap.Address(),
                         .cookie = cookie,
                         .caFile = kCaDir + "/ca.pem"};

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
