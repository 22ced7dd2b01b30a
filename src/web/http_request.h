#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvor {

// Failures of SendHttpRequest. The numbering and the messages are the program's own and users
// quote them, so they stay as they are; there is no 706.
enum class HttpError {
    None = 0,
    NoHttpService = 700,
    BadUrl = 701,
    SessionFailed = 702,
    ConnectionFailed = 703,
    RequestFailed = 704,
    TimeoutsFailed = 705,
    ProxyCredentialsFailed = 707,
    CookieSwitchFailed = 708,
    RedirectPolicyFailed = 709,
    HeadersFailed = 710,
    SendFailed = 711,
    NoResponse = 712,
    ReadFailed = 713,
    BodyTooLarge = 714,
};

// The code, a blank and the Chinese text; "" for None.
std::string HttpErrorMessage(HttpError error);

struct HttpTimeouts {
    std::chrono::milliseconds resolve{10'000};
    std::chrono::milliseconds connect{10'000};
    // Longest stall while the request is being sent.
    std::chrono::milliseconds send{30'000};
    // Longest wait for the next byte of the response.
    std::chrono::milliseconds receive{30'000};
};

// Enough for any page; a body past it is abandoned, so an endless or giant answer cannot eat
// the memory.
inline constexpr size_t kDefaultMaxBodyBytes = size_t{128} << 20;

class ConnectionPool;

struct HttpRequest {
    std::string url;             // absolute http or https URL
    std::string method = "GET";  // GET, POST, HEAD or PUT
    std::string body;
    // Caller header lines, each ending in "\r\n"; a line replaces the default line of the same
    // header name (any case).
    std::string headers;
    // "name=value; name2=value2", sent in the routine's own "Cookie: " line.
    std::string cookies;
    // Cookies that sign the user in go only where CookiesStayPrivate holds; elsewhere the
    // request goes without them and its response names where they were kept from.
    bool cookiesNeedTls = false;
    std::string proxy;  // "host:port" of an HTTP proxy; empty for none
    std::string proxyUser;
    std::string proxyPassword;
    bool followRedirects = true;
    HttpTimeouts timeouts;
    // Certificates (PEM) to trust besides the system's, for a private service or proxy.
    std::string caFile;
    // When set and it turns true, the request ends within about a second, as a failure.
    const std::atomic<bool>* cancel = nullptr;
    size_t maxBodyBytes = kDefaultMaxBodyBytes;  // the raw body, before decoding
    // Connections kept between requests; without one the request opens its own and closes it.
    ConnectionPool* pool = nullptr;
};

struct HttpResponse {
    HttpError error = HttpError::None;
    // The code's message; a failure on the wire adds its cause in brackets, e.g.
    // "711 发送请求失败!（连接被拒绝）".
    std::string errorMessage;
    std::string errorCause;  // that cause alone, in Chinese; "" for the set-up steps
    // Whether a connection (and its TLS handshake) was up: a failure without one means the
    // server could not be reached at all.
    bool connected = false;
    long status = 0;
    std::string body;     // UTF-8
    std::string headers;  // header lines of the final response, each ending in "\r\n"
    // The caller's cookies with every "Set-Cookie" of the response merged in.
    std::string cookies;
    std::string location;  // the final response's "Location" value; "" when none
    // With cookiesNeedTls, the origin ("http://host[:port]") the request went to without the
    // caller's cookies; "" when they went with it. Redirects libcurl follows take them to no
    // other host, port or scheme in any case.
    std::string cookiesWithheldFrom;
    // As the page's meta tag declared it, else as the Content-Type header did; "" when neither.
    std::string charset;
    // Set when the declared charset is unknown: the body was decoded as GBK instead.
    std::string charsetNote;

    bool ok() const { return error == HttpError::None; }
};

HttpResponse SendHttpRequest(const HttpRequest& request);

// "host[:port]" of an absolute URL, for a "Host: " line.
std::string UrlHost(std::string_view url);
// The host name alone, lower-case, without port or user; "" when the URL has none.
std::string UrlHostName(std::string_view url);
// "scheme://host[:port]" of an http or https URL, the host lower-case and the port written only
// where it is not the scheme's own; "" when it is none.
std::string UrlOrigin(std::string_view url);
// The URL with origin's scheme, host and port in place of its own; "" when either is no http or
// https URL.
std::string UrlWithOrigin(std::string_view url, std::string_view origin);
// Whether cookies sent to the URL stay between the client and its server: inside TLS, or over
// plain HTTP straight to this machine (127.0.0.0/8, ::1, localhost). Plain HTTP through a proxy
// never does: the proxy reads it, and may stand anywhere.
bool CookiesStayPrivate(std::string_view url, bool throughProxy);
// How long a "Retry-After" header line asks to wait: seconds, or an HTTP date from now (0 when
// past); nothing when headers hold none that can be read.
std::optional<std::chrono::seconds> RetryAfter(std::string_view headers);
// A Location value (absolute, or relative to base) as an absolute URL; "" when it is none.
std::string ResolveUrl(std::string_view base, std::string_view reference);

// Sent by SendHttpRequest when the caller's header lines name no agent of their own.
inline constexpr std::string_view kClientUserAgent =
    "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";

// The desktop browser the forum service and the maker's site expect to talk to.
inline constexpr std::string_view kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/45.0.2454.101 Safari/537.36";

// "Host: " with rootOrUrl's host and "User-Agent: " kBrowserUserAgent, each line ending "\r\n".
std::string BrowserHeaderLines(std::string_view rootOrUrl);

// Fails the step of the given code on the calling thread's next requests, until reset with
// HttpError::None: the only way to reach the set-up failures, which libcurl never produces.
void FailHttpStepForTesting(HttpError step);

// Merges the "Set-Cookie" pairs (text before the first ";") into a cookie text: a new value
// replaces the old one of the same name, a new name is added, and a value "deleted" removes it.
std::string MergeCookies(std::string_view cookies, const std::vector<std::string>& setCookieValues);

}  // namespace zelvor
