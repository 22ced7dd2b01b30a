/*
 * Exercises SendHttpRequest and its cookie and URL helpers end to end against real local servers:
 * an httplib loopback server (plain or TLS), raw TCP servers that stall or cut their answers, and
 * a forward proxy watched through a TCP tap. The fixture registers echo, cookie, redirect and
 * method routes in SetUp before starting its server, and some tests add further routes afterwards.
 * Get builds a request aimed at that server. Each test sends requests and checks status, body,
 * merged cookies, the error code and its exact message text, and, for stalls and failures, that
 * the call returned within a bound. The pure helpers MergeCookies, CookiesStayPrivate, UrlOrigin
 * and UrlWithOrigin are checked with tables of cases.
 */
#include "web/http_request.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "forward_proxy.h"
#include "loopback_server.h"
#include "tcp_tap.h"
#include "text/gbk.h"

namespace zelvor {
namespace {

using testing_support::ForwardProxy;
using testing_support::LoopbackServer;
using testing_support::RawTcpServer;
using testing_support::ReadRequestHead;
using testing_support::TcpTap;
using testing_support::UnusedPort;

// One loopback server per test. requests_ counts only hits on /echo-headers, which lets a test
// prove that nothing reached the server.
class HttpRequestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& s = server_.server();
        // Writes back each header the server received as "name: value\n", so a test can search the
        // body for the exact header lines the client sent. It runs on a server thread, hence the
        // atomic counter.
        s.Get("/echo-headers", [this](const httplib::Request& req, httplib::Response& res) {
            ++requests_;
            std::string text;
            for (const auto& [name, value] : req.headers) {
                text += name + ": " + value + "\n";
            }
            res.set_content(text, "text/plain");
        });
        // Four Set-Cookie headers in one answer. a is set twice. b carries the value "deleted" and
        // a past expiry, and the test expects it removed. c is new. Attributes after the first ';'
        // must not reach the merged text.
        s.Get("/cookies", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "a=1; Path=/");
            res.set_header("Set-Cookie", "a=2; HttpOnly");
            res.set_header("Set-Cookie", "b=deleted; expires=Thu, 01 Jan 1970 00:00:00 GMT");
            res.set_header("Set-Cookie", "c=3");
            res.set_content("ok", "text/plain");
        });
        // Fifty cookies in one answer, to check that none is lost and that they keep the order
        // they were sent in.
        s.Get("/many-cookies", [](const httplib::Request&, httplib::Response& res) {
            for (int i = 0; i < 50; ++i) {
                res.set_header("Set-Cookie", "k" + std::to_string(i) + "=" + std::to_string(i));
            }
        });
        // The cookie rides on the 302 itself, so both the followed and the stopped redirect can
        // show that a hop's cookies are kept.
        s.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "hop=1");
            res.set_redirect("/final");
        });
        // Echoes the Cookie header it received. The test expects it empty: the hop's cookie lands
        // in response.cookies but is not sent on to /final.
        s.Get("/final", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("final; cookie=" + req.get_header_value("Cookie"), "text/plain");
        });
        // POST and PUT share a path but prefix the body with their own name, so a test can tell
        // which method carried the body.
        s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("POST " + req.body, "text/plain");
        });
        s.Put("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("PUT " + req.body, "text/plain");
        });
        server_.Start();
    }

    // A request for a path on this fixture's server, with every other field left at its default.
    HttpRequest Get(const std::string& path) {
        HttpRequest request;
        request.url = server_.Url(path);
        return request;
    }

    LoopbackServer server_;
    std::atomic<int> requests_{0};
};

// The caller's lowercase user-agent line must replace the built-in one (no MSIE text remains),
// while every other default header and the caller's X-Extra still go out. With no cookies set, no
// Cookie header is sent at all.
TEST_F(HttpRequestTest, CallerHeaderReplacesItsDefaultAndTheOthersStay) {
    HttpRequest request = Get("/echo-headers");
    request.headers = "user-agent: ZelvorTest/1\r\nX-Extra: 1\r\n";
    HttpResponse response = SendHttpRequest(request);
    ASSERT_TRUE(response.ok()) << response.errorMessage;
    EXPECT_EQ(response.status, 200);
    const std::string& seen = response.body;
    EXPECT_NE(seen.find("user-agent: ZelvorTest/1\n"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("MSIE"), std::string::npos) << seen;
    for (const char* line :
         {"Accept: text/html, application/xhtml+xml, */*\n", "Accept-Encoding: gbk, GB2312\n",
          "Accept-Language: zh-cn\n", "Content-Type: application/x-www-form-urlencoded\n",
          "Cache-Control: no-cache\n", "X-Extra: 1\n"}) {
        EXPECT_NE(seen.find(line), std::string::npos) << line << " missing from\n" << seen;
    }
    EXPECT_EQ(seen.find("Cookie:"), std::string::npos);
}

// Trace: the start is "b=old; keep=yes; a=0". a=1 and then a=2 replace a in its place, the
// "deleted" b is dropped, and c is appended. The merged text is "keep=yes; a=2; c=3".
TEST_F(HttpRequestTest, SetCookieReplacesAddsAndDeletes) {
    HttpRequest request = Get("/cookies");
    request.cookies = "b=old; keep=yes; a=0";
    HttpResponse response = SendHttpRequest(request);
    ASSERT_TRUE(response.ok()) << response.errorMessage;
    EXPECT_EQ(response.cookies, "keep=yes; a=2; c=3");

    HttpResponse many = SendHttpRequest(Get("/many-cookies"));
    ASSERT_TRUE(many.ok());
    // rfind with position 0 matches only at the start, so this asserts that the merged text begins
    // with k0 and k1 in order.
    EXPECT_EQ(many.cookies.rfind("k0=0; k1=1", 0), 0u);
    EXPECT_NE(many.cookies.find("; k49=49"), std::string::npos);
}

// Cookies go out as one Cookie line and come back unchanged in response.cookies when the server
// sets none.
TEST_F(HttpRequestTest, CookieTextTravelsInOneLine) {
    HttpRequest request = Get("/echo-headers");
    request.cookies = "sid=abc; lang=zh";
    HttpResponse response = SendHttpRequest(request);
    EXPECT_NE(response.body.find("Cookie: sid=abc; lang=zh\n"), std::string::npos);
    EXPECT_EQ(response.cookies, "sid=abc; lang=zh");

    // A CR LF inside the cookie text would start a new header line, so the request must fail at
    // the headers step instead of being sent.
    request.cookies = "sid=abc\r\nX-Injected: 1";
    EXPECT_EQ(SendHttpRequest(request).error, HttpError::HeadersFailed);
}

// Trace of the third case: b is replaced in place by b=3 and then b=5, and c=4 is appended after
// it, giving "a=1; b=5; c=4". Stray spaces and empty pairs vanish. Deleting an absent cookie
// changes nothing. Only the first '=' splits a pair, so "x=y" stays the value.
TEST(MergeCookiesTest, Table) {
    struct Case {
        const char* cookies;
        std::vector<std::string> set;
        const char* merged;
    };
    const Case cases[] = {
        {"", {"a=1; Path=/"}, "a=1"},
        {"a=1", {"a=deleted"}, ""},
        {"a=1; b=2", {"b=3", "c=4", "b=5"}, "a=1; b=5; c=4"},
        {"a=1", {"z=deleted"}, "a=1"},
        {" a=1 ;; b=2 ", {}, "a=1; b=2"},
        {"", {"token=x=y; Secure"}, "token=x=y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MergeCookies(c.cookies, c.set), c.merged) << c.cookies;
    }
}

// Each case serves 中文 in some encoding, and the body must come back holding it as UTF-8. Only the
// unknown charset is expected to leave a charsetNote. GBK bytes with no declaration at all still
// decode.
TEST_F(HttpRequestTest, BodyIsDecodedByTheDeclaredCharset) {
    struct Case {
        const char* path;
        std::string bytes;
        bool noteExpected;
        const char* contentType = "text/html";
    };
    const std::string gbk = Utf8ToGbk("中文");
    const Case cases[] = {
        {"/utf8", R"(<meta charset="utf-8">中文)", false},
        {"/gb2312", R"(<meta http-equiv="Content-Type" content="text/html; charset=GB2312">)" + gbk,
         false},
        {"/undeclared", "<html>" + gbk, false},
        {"/unknown", R"(<meta charset="x-no-such">)" + gbk, true},
        // Without a meta tag the header's charset decides; with one, the tag wins.
        {"/json", R"({"name":"中文"})", false, "application/json; charset=UTF-8"},
        {"/meta-wins", R"(<meta charset="gbk">)" + gbk, false, "text/html; charset=utf-8"},
    };
    for (const Case& c : cases) {
        // The routes are added after SetUp started the server. c is captured by value because the
        // cases array is a local that the handler must not reference.
        server_.server().Get(c.path, [c](const httplib::Request&, httplib::Response& res) {
            res.set_content(c.bytes, c.contentType);
        });
    }
    for (const Case& c : cases) {
        HttpResponse response = SendHttpRequest(Get(c.path));
        ASSERT_TRUE(response.ok()) << c.path;
        EXPECT_NE(response.body.find("中文"), std::string::npos) << c.path << ": " << response.body;
        EXPECT_EQ(!response.charsetNote.empty(), c.noteExpected) << c.path;
    }
}

// 100 MiB of 'a' with one NUL inside and a GBK character at the end. The expected size of 100 MiB
// + 3 and the UTF-8 ending show the body arrives decoded to UTF-8, with the NUL and the ASCII
// bytes passing through unchanged.
TEST_F(HttpRequestTest, NulBytesAndHundredMegabytesSurvive) {
    std::string big(100u << 20, 'a');
    big[12345] = '\0';
    big += Utf8ToGbk("尾");
    server_.server().Get("/big", [&big](const httplib::Request&, httplib::Response& res) {
        res.set_content(big, "application/octet-stream");
    });
    HttpResponse response = SendHttpRequest(Get("/big"));
    ASSERT_TRUE(response.ok()) << response.errorMessage;
    ASSERT_EQ(response.body.size(), (100u << 20) + 3);
    EXPECT_EQ(response.body[12345], '\0');
    EXPECT_TRUE(response.body.ends_with("尾"));
}

// Answers that never end, or end only after far more than any page: each must end the request
// with an error soon instead of growing the body past the cap.
TEST_F(HttpRequestTest, GiantEndlessAndLoopingAnswersEndInAnError) {
    // /huge declares 100 MiB and streams it in 64 KiB writes, /endless streams chunks forever, and
    // /loop redirects to itself. With the cap at 8 MiB, each must stop quickly with no partial
    // body left in response.body.
    const std::string chunk(64 << 10, 'x');
    auto& s = server_.server();
    s.Get("/huge", [&chunk](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(size_t{100} << 20, "text/html",
                                 [&chunk](size_t, size_t length, httplib::DataSink& sink) {
                                     return sink.write(chunk.data(),
                                                       std::min(length, chunk.size()));
                                 });
    });
    s.Get("/endless", [&chunk](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/html", [&chunk](size_t, httplib::DataSink& sink) {
            return sink.write(chunk.data(), chunk.size());
        });
    });
    s.Get("/loop",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    struct Case {
        const char* path;
        HttpError error;
    };
    const Case cases[] = {
        {"/huge", HttpError::BodyTooLarge},
        {"/endless", HttpError::BodyTooLarge},
        {"/loop", HttpError::ReadFailed},
    };
    for (const Case& c : cases) {
        HttpRequest request = Get(c.path);
        request.maxBodyBytes = size_t{8} << 20;
        auto start = std::chrono::steady_clock::now();
        HttpResponse response = SendHttpRequest(request);
        EXPECT_EQ(response.error, c.error) << c.path;
        // starts_with rather than equality: the message begins with the fixed text for the code
        // and may carry detail after it.
        EXPECT_TRUE(response.errorMessage.starts_with(HttpErrorMessage(c.error))) << c.path;
        EXPECT_EQ(response.body, "") << c.path;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.path;
    }
    EXPECT_EQ(HttpErrorMessage(HttpError::BodyTooLarge), "714 返回的数据过大，已停止读取!");
}

// A followed redirect clears location and keeps the hop's cookie. With followRedirects off, the
// 302 comes back as is, with its Location both parsed out and present in the raw header text.
TEST_F(HttpRequestTest, RedirectFollowedOrReturned) {
    HttpResponse followed = SendHttpRequest(Get("/redirect"));
    ASSERT_TRUE(followed.ok());
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "final; cookie=");
    EXPECT_EQ(followed.location, "");
    EXPECT_EQ(followed.cookies, "hop=1");

    HttpRequest request = Get("/redirect");
    request.followRedirects = false;
    HttpResponse stopped = SendHttpRequest(request);
    ASSERT_TRUE(stopped.ok());
    EXPECT_EQ(stopped.status, 302);
    EXPECT_EQ(stopped.location, "/final");
    EXPECT_EQ(stopped.cookies, "hop=1");
    EXPECT_NE(stopped.headers.find("Location: /final\r\n"), std::string::npos) << stopped.headers;
}

// The same body goes out with POST and with PUT. HEAD succeeds with an empty body. DELETE is
// expected to be rejected at the request step.
TEST_F(HttpRequestTest, MethodsCarryTheirBody) {
    HttpRequest request = Get("/echo");
    request.body = "a=1&b=%D6%D0";
    for (const char* method : {"POST", "PUT"}) {
        request.method = method;
        HttpResponse response = SendHttpRequest(request);
        EXPECT_EQ(response.body, std::string(method) + " a=1&b=%D6%D0");
    }
    HttpRequest head = Get("/echo-headers");
    head.method = "HEAD";
    HttpResponse response = SendHttpRequest(head);
    EXPECT_TRUE(response.ok());
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "");

    request.method = "DELETE";
    EXPECT_EQ(SendHttpRequest(request).error, HttpError::RequestFailed);
}

// FailHttpStepForTesting forces one setup step to fail. Each forced failure must return that
// step's error and message, leave the caller's cookies as given, and contact no server, which
// requests_ staying 0 confirms.
TEST_F(HttpRequestTest, SetUpStepFailuresSendNothing) {
    const HttpError steps[] = {
        HttpError::NoHttpService,          HttpError::BadUrl,
        HttpError::SessionFailed,          HttpError::ConnectionFailed,
        HttpError::RequestFailed,          HttpError::TimeoutsFailed,
        HttpError::ProxyCredentialsFailed, HttpError::CookieSwitchFailed,
        HttpError::RedirectPolicyFailed,   HttpError::HeadersFailed,
    };
    HttpRequest request = Get("/echo-headers");
    request.proxyUser = "user";  // the credentials step runs only with a proxy user
    request.cookies = "keep=1";
    for (HttpError step : steps) {
        FailHttpStepForTesting(step);
        HttpResponse response = SendHttpRequest(request);
        EXPECT_EQ(response.error, step);
        EXPECT_EQ(response.errorMessage, HttpErrorMessage(step));
        EXPECT_EQ(response.cookies, "keep=1");
    }
    // The forced failure is global state, so it is cleared here before other tests run.
    FailHttpStepForTesting(HttpError::None);
    EXPECT_EQ(requests_, 0);
    EXPECT_EQ(HttpErrorMessage(HttpError::RedirectPolicyFailed), "709 重定向设置失败!");
}

TEST(HttpRequestErrorTest, BadUrlsAndUnreachableHosts) {
    // An empty URL, one with no scheme, a non-HTTP scheme and one with an empty host all fail URL
    // parsing with the same message.
    for (const char* url : {"", "example.invalid/path", "ftp://127.0.0.1/", "http://"}) {
        HttpRequest request;
        request.url = url;
        HttpResponse response = SendHttpRequest(request);
        EXPECT_EQ(response.error, HttpError::BadUrl) << url;
        EXPECT_EQ(response.errorMessage, "701 解析URL地址失败!");
    }
    HttpRequest request;
    // A port nothing listens on gives a refused connection. The message names the cause, and
    // connected stays false.
    request.url = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/";
    HttpResponse response = SendHttpRequest(request);
    EXPECT_EQ(response.error, HttpError::SendFailed);
    EXPECT_EQ(response.errorMessage, "711 发送请求失败!（连接被拒绝）");
    EXPECT_FALSE(response.connected);

    // The .invalid top-level name is reserved and never resolves, so this reaches the name-lookup
    // failure.
    request.url = "http://no-such-host.invalid/";
    response = SendHttpRequest(request);
    EXPECT_EQ(response.errorMessage, "711 发送请求失败!（无法解析主机名）");
}

// The server reads the request head and then holds the connection silently until it is stopped. A
// 500 ms receive timeout must end the wait as NoResponse, well within the 5 s bound.
TEST(HttpRequestErrorTest, SilentServerEndsInNoResponseWithinTheReceiveTimeout) {
    RawTcpServer silent([](int socket, const std::atomic<bool>& stopping) {
        ReadRequestHead(socket);
        while (!stopping) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    HttpRequest request;
    request.url = silent.Url("/");
    request.timeouts.receive = std::chrono::milliseconds(500);
    auto start = std::chrono::steady_clock::now();
    HttpResponse response = SendHttpRequest(request);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(response.error, HttpError::NoResponse);
    EXPECT_LT(took, std::chrono::seconds(5));
}

// Another thread sets the cancel flag after 200 ms, and the request must end long before its
// receive timeout.
TEST(HttpRequestErrorTest, CancelEndsAWaitingRequest) {
    RawTcpServer silent([](int socket, const std::atomic<bool>& stopping) {
        ReadRequestHead(socket);
        while (!stopping) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::atomic<bool> cancel{false};
    HttpRequest request;
    request.url = silent.Url("/");
    request.cancel = &cancel;
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    auto start = std::chrono::steady_clock::now();
    HttpResponse response = SendHttpRequest(request);
    auto took = std::chrono::steady_clock::now() - start;
    canceller.join();
    EXPECT_FALSE(response.ok());
    EXPECT_LT(took, std::chrono::seconds(5));  // the receive time-out is 30 s
}

// The server promises 1000 bytes, sends 7 and closes. The status line was already read, so status
// stays 200 while the error is ReadFailed.
TEST(HttpRequestErrorTest, BodyCutShortIsAReadFailure) {
    RawTcpServer cut([](int socket, const std::atomic<bool>&) {
        ReadRequestHead(socket);
        std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial";
        send(socket, head.data(), head.size(), MSG_NOSIGNAL);
    });
    HttpRequest request;
    request.url = cut.Url("/");
    HttpResponse response = SendHttpRequest(request);
    EXPECT_EQ(response.error, HttpError::ReadFailed);
    EXPECT_EQ(response.status, 200);
}

// The proxy is given both as a bare address and in the "http=" form. Its marker appearing among
// the echoed headers shows that the request went through it.
TEST_F(HttpRequestTest, ThroughAForwardProxy) {
    ForwardProxy proxy;
    ASSERT_TRUE(proxy.running()) << "tinyproxy did not start";
    HttpRequest request = Get("/echo-headers");
    request.proxy = proxy.Address();
    HttpResponse response = SendHttpRequest(request);
    ASSERT_TRUE(response.ok()) << response.errorMessage;
    EXPECT_NE(response.body.find("tinyproxy"), std::string::npos) << response.body;

    request.proxy = "http=" + proxy.Address();
    EXPECT_NE(SendHttpRequest(request).body.find("tinyproxy"), std::string::npos);
}

// A proxy that requires credentials answers 407 without them and passes the request on with them.
TEST_F(HttpRequestTest, ProxyCredentials) {
    ForwardProxy proxy("zelvor", "s3cret");
    ASSERT_TRUE(proxy.running()) << "tinyproxy did not start";
    HttpRequest request = Get("/echo-headers");
    request.proxy = proxy.Address();
    EXPECT_EQ(SendHttpRequest(request).status, 407);

    request.proxyUser = "zelvor";
    request.proxyPassword = "s3cret";
    HttpResponse response = SendHttpRequest(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_NE(response.body.find("tinyproxy"), std::string::npos) << response.body;
}

// The server's certificate is self-signed, so verification fails until caFile names that
// certificate. A failed handshake leaves connected false.
TEST(HttpRequestSecureTest, CertificatesAreChecked) {
    const std::string data = ZELVOR_TEST_DATA;
    LoopbackServer server(data + "/loopback-cert.pem", data + "/loopback-key.pem");
    server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure", "text/plain");
    });
    server.Start();
    HttpRequest request;
    request.url = server.Url("/");
    HttpResponse refused = SendHttpRequest(request);
    EXPECT_EQ(refused.error, HttpError::SendFailed);
    EXPECT_TRUE(refused.errorMessage.starts_with("711 发送请求失败!（证书无法验证："))
        << refused.errorMessage;
    EXPECT_FALSE(refused.connected);

    request.caFile = data + "/loopback-cert.pem";
    HttpResponse response = SendHttpRequest(request);
    ASSERT_TRUE(response.ok()) << response.errorMessage;
    EXPECT_EQ(response.body, "secure");
}

// A login cookie goes inside TLS, or straight to this machine; the rest of the way, whoever
// stands on it (a proxy here) could read it, so the request goes without and says so.
TEST(HttpRequestCookieTest, CookiesGoOnlyWhereNobodyOnTheWayCanReadThem) {
    const std::string data = ZELVOR_TEST_DATA;
    LoopbackServer plain;
    LoopbackServer secure(data + "/loopback-cert.pem", data + "/loopback-key.pem");
    for (LoopbackServer* server : {&plain, &secure}) {
        server->server().Get("/", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        server->Start();
    }
    ForwardProxy proxy;
    ASSERT_TRUE(proxy.running()) << "tinyproxy did not start";
    // The tap sits between the client and the proxy and keeps every byte sent, so the test can
    // check what crossed that hop.
    TcpTap tap(proxy.port());
    const std::string cookie = "BDUSS=secret-bduss";
    const struct {
        const char* name;
        LoopbackServer& server;
        bool throughProxy;
        bool sent;
    } cases[] = {
        {"HTTPS", secure, false, true},
        {"HTTPS through a proxy", secure, true, true},
        {"plain HTTP to this machine", plain, false, true},
        {"plain HTTP through a proxy", plain, true, false},
    };
    for (const auto& c : cases) {
        HttpRequest request;
        request.url = c.server.Url("/");
        request.cookies = cookie;
        request.cookiesNeedTls = true;
        request.caFile = data + "/loopback-cert.pem";
        request.proxy = c.throughProxy ? tap.Address() : "";
        HttpResponse response = SendHttpRequest(request);
        ASSERT_TRUE(response.ok()) << c.name << ": " << response.errorMessage;
        EXPECT_EQ(response.body, c.sent ? cookie : "") << c.name;
        // When withheld, cookiesWithheldFrom names the origin that went without, scheme, host and
        // port.
        EXPECT_EQ(response.cookiesWithheldFrom,
                  c.sent ? "" : "http://127.0.0.1:" + std::to_string(c.server.port()))
            << c.name;
        EXPECT_EQ(response.cookies, cookie) << c.name;  // still the caller's, for what follows
    }
    // HTTPS through the proxy appears only as a CONNECT tunnel and plain HTTP as a GET with the
    // full URL, and the cookie value crossed the tap in neither.
    const std::string seen = tap.Seen();
    EXPECT_NE(seen.find("CONNECT 127.0.0.1:" + std::to_string(secure.port())), std::string::npos)
        << seen;
    EXPECT_NE(seen.find("GET http://127.0.0.1:" + std::to_string(plain.port())), std::string::npos)
        << seen;
    EXPECT_EQ(seen.find("secret-bduss"), std::string::npos) << seen;
}

TEST(HttpRequestCookieTest, ThisMachineIsKnownByAddressOrName) {
    const struct {
        const char* url;
        bool throughProxy;
        bool stayPrivate;
    } cases[] = {
        {"https://tieba.baidu.com/", false, true},
        {"https://tieba.baidu.com/", true, true},
        {"http://tieba.baidu.com/", false, false},
        {"http://127.0.0.1:8080/", false, true},
        {"http://127.200.3.4/", false, true},
        {"http://0x7f.1/", false, true},
        {"http://localhost/", false, true},
        {"http://LocalHost:81/", false, true},
        {"http://[::1]:8080/", false, true},
        {"http://127.0.0.1/", true, false},
        {"http://localhost/", true, false},
        {"http://127.0.0.1.example.com/", false, false},
        {"http://localhost.example.com/", false, false},
        {"http://128.0.0.1/", false, false},
        {"http://[::2]/", false, false},
        {"ftp://127.0.0.1/", false, false},
        {"not a url", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CookiesStayPrivate(c.url, c.throughProxy), c.stayPrivate)
            << c.url << (c.throughProxy ? " through a proxy" : "");
    }
}

// The scheme and host are lowercased, and the port is dropped only when it is the scheme's
// default: 80 on http and 443 on https stay out of the origin, while 443 on http stays in. A
// non-HTTP scheme gives "".
TEST(UrlTest, OriginsWriteThePortOnlyWhereItIsNotTheSchemesOwn) {
    const std::pair<const char*, const char*> cases[] = {
        {"HTTP://Tieba.Baidu.com:80/f?kw=1", "http://tieba.baidu.com"},
        {"https://tieba.baidu.com:443", "https://tieba.baidu.com"},
        {"https://127.0.0.1:8443/a", "https://127.0.0.1:8443"},
        {"http://[::1]:443/", "http://[::1]:443"},
        {"ftp://tieba.baidu.com/", ""},
    };
    for (const auto& [url, origin] : cases) {
        EXPECT_EQ(UrlOrigin(url), origin) << url;
    }
    // UrlWithOrigin swaps the scheme, host and port for those of the given origin and keeps the
    // path, query and fragment. A default port in the origin leaves no port in the result.
    EXPECT_EQ(UrlWithOrigin("http://tieba.baidu.com/f?kw=1#top", "https://tieba.baidu.com:8443"),
              "https://tieba.baidu.com:8443/f?kw=1#top");
    EXPECT_EQ(UrlWithOrigin("http://tieba.baidu.com:8080/f", "https://tieba.baidu.com"),
              "https://tieba.baidu.com/f");
}

}  // namespace
}  // namespace zelvor
