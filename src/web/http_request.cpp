/*
 * SendHttpRequest runs one HTTP request through libcurl and turns the outcome into an
 * HttpResponse; the rest are URL, header and cookie helpers that it and its callers share. A
 * request passes a fixed chain of set-up steps: libcurl start-up, URL, handle, connection options,
 * method, time-outs, proxy credentials, cookie engine, redirects and headers. Each step maps to
 * its own HttpError, and the first one that fails returns at once. Transfer then performs the
 * request and collects the headers, the Set-Cookie values and the body. The caller's cookies are
 * merged with those values, and on success the body is decoded to UTF-8. The thread_local
 * failingStep lets a test force any one set-up step to fail, on the calling thread only.
 */
#include "web/http_request.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <functional>
#include <memory>
#include <utility>

#include "text/ascii.h"
#include "text/gbk.h"
#include "text/regex_matcher.h"
#include "web/connection_pool.h"
#include "web/curl_transfer.h"

namespace zelvor {

using web_detail::CurlUrl;
using web_detail::HeaderLineIs;
using web_detail::HeaderList;
using web_detail::Transfer;
using web_detail::TransferFailure;

namespace {

// Per thread, so a step forced to fail on one thread leaves requests on other threads alone; no
// step checks for None, so None turns the forcing off.
thread_local HttpError failingStep = HttpError::None;

struct DefaultHeader {
    std::string_view name;
    std::string_view value;
};

// BuildHeaders sends each of these unless a caller line names the same header in any case, e.g.
// "user-agent: X" drops the default User-Agent.
constexpr std::array<DefaultHeader, 6> kDefaultHeaders{{
    {"User-Agent", kClientUserAgent},
    {"Accept", "text/html, application/xhtml+xml, */*"},
    {"Accept-Encoding", "gbk, GB2312"},
    {"Accept-Language", "zh-cn"},
    {"Content-Type", "application/x-www-form-urlencoded"},
    {"Cache-Control", "no-cache"},
}};

// The comparison is exact and case-sensitive, so "get" or "DELETE" fails the RequestFailed step.
constexpr std::array<std::string_view, 4> kMethods{"GET", "POST", "HEAD", "PUT"};

// A step succeeds when its call did and no test asked it to fail.
bool StepOk(HttpError step, bool ok) {
    // E.g. with failingStep set to BadUrl, a valid URL still reports 701.
    return ok && failingStep != step;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Takes the response by value so callers can move in a partly filled one. Set-up steps leave
// errorCause empty, so their message is the code text alone.
HttpResponse Fail(HttpResponse response, HttpError error) {
    response.error = error;
    response.errorMessage = HttpErrorMessage(error);
    if (!response.errorCause.empty()) {
        response.errorMessage += "（" + response.errorCause + "）";
    }
    return response;
}

// The charset parameter of the Content-Type header line, for pages that declare none in a
// meta tag: today's service sends UTF-8 JSON that way.
std::string HeaderCharset(std::string_view headers) {
    // The first Content-Type line carrying a charset parameter wins; the quote is optional, so
    // 'charset="utf-8"' and 'charset=utf-8' both give "utf-8". The matcher is built once per
    // thread and reused.
    for (std::string_view line : web_detail::SplitHeaderLines(headers)) {
        if (!HeaderLineIs(line, "Content-Type")) {
            continue;
        }
        thread_local RegexMatcher charsetParameter(R"(;\s*charset\s*=\s*"?([-\w]+))", true);
        if (charsetParameter.Match(line) > 0) {
            return charsetParameter.Capture(0, 1);
        }
    }
    return {};
}

CurlUrl SplitUrl(const std::string& url) {
    CurlUrl parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return nullptr;
    }
    char* scheme = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
        return nullptr;
    }
    std::string_view s(scheme);
    bool web = s == "http" || s == "https";
    curl_free(scheme);
    // The string_view s points into scheme, which is freed on the line before, so only the bool
    // web is used after that.
    return web ? std::move(parsed) : nullptr;
}

// One part of a URL as libcurl reads it; "" when the URL or the part is missing.
std::string UrlPart(const CurlUrl& url, CURLUPart part, unsigned int flags = 0) {
    // A null url, such as SplitUrl's result for a bad URL, gives "" without calling libcurl.
    char* text = nullptr;
    if (!url || curl_url_get(url.get(), part, &text, flags) != CURLUE_OK) {
        return {};
    }
    std::string value(text);
    curl_free(text);
    return value;
}

std::string ProxyAddress(std::string_view proxy) {
    if (proxy.starts_with("http=")) {
        proxy.remove_prefix(5);
    }
    if (proxy.find("://") == std::string_view::npos) {
        return "http://" + std::string(proxy);
    }
    return std::string(proxy);
}

// HEAD sets NOBODY rather than a custom verb, so libcurl does not wait for a body. Any other
// method attaches the body when it has one, and always for POST and PUT, so an empty POST goes
// with a zero length. libcurl reads the body from request.body's own storage during the transfer.
bool SetMethod(CURL* h, const HttpRequest& request) {
    auto known = std::find(kMethods.begin(), kMethods.end(), request.method);
    if (known == kMethods.end()) {
        return false;
    }
    if (request.method == "HEAD") {
        return curl_easy_setopt(h, CURLOPT_NOBODY, 1L) == CURLE_OK;
    }
    bool ok = curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str()) == CURLE_OK;
    if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
        ok = ok &&
             curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                              static_cast<curl_off_t>(request.body.size())) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK;
    }
    return ok;
}

// The system's CA store, and the caller's CA besides. On a pool's connections the store is
// loaded once and kept (libcurl keeps it only when no CA folder is searched): the caller's CA
// then comes in one bundle with the system's.
bool SetCertificates(CURL* h, const HttpRequest& request) {
    // With a pool and no caFile, the folder search is cleared and the pool's bundle is set when it
    // gives one. With a pool and a caFile the pool could bundle, that bundle is set. When the pool
    // returns no bundle for a caFile, or there is no pool, the caFile alone is set as CAINFO, if
    // given.
    const std::string bundle =
        request.pool != nullptr ? request.pool->CaBundle(request.caFile) : std::string();
    if (request.pool != nullptr && (request.caFile.empty() || !bundle.empty())) {
        return curl_easy_setopt(h, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
               (bundle.empty() || curl_easy_setopt(h, CURLOPT_CAINFO, bundle.c_str()) == CURLE_OK);
    }
    return request.caFile.empty() ||
           curl_easy_setopt(h, CURLOPT_CAINFO, request.caFile.c_str()) == CURLE_OK;
}

// Every caller line is checked for a colon before anything is appended, so a malformed line fails
// the whole step. The list holds the unreplaced defaults first, then the caller's lines, then
// Cookie, then the empty Expect line.
bool BuildHeaders(const HttpRequest& request, bool withCookies, HeaderList& list) {
    auto callerLines = web_detail::SplitHeaderLines(request.headers);
    for (std::string_view line : callerLines) {
        if (line.find(':') == std::string_view::npos) {
            return false;
        }
    }
    for (const DefaultHeader& header : kDefaultHeaders) {
        bool replaced = std::any_of(callerLines.begin(), callerLines.end(),
                                    [&](auto line) { return HeaderLineIs(line, header.name); });
        if (!replaced &&
            !list.Append(std::string(header.name) + ": " + std::string(header.value))) {
            return false;
        }
    }
    for (std::string_view line : callerLines) {
        if (!list.Append(std::string(line))) {
            return false;
        }
    }
    if (withCookies && !request.cookies.empty()) {
        // A CR or LF inside the cookie text would split it into extra header lines, so such text
        // fails the header step instead.
        if (HasLineBreak(request.cookies) || !list.Append("Cookie: " + request.cookies)) {
            return false;
        }
    }
    // libcurl would otherwise hold large bodies back waiting for "100 Continue".
    return list.Append("Expect:");
}

// A charset declared in the body's meta tag outranks the header's. The optional non-word character
// skips an opening quote, so '<meta charset="gb2312">' yields gb2312.
void DecodeBody(std::string& body, HttpResponse& response) {
    thread_local RegexMatcher charsetPattern(R"(<meta.+?charset=[^\w]?([-\w]+))");
    if (charsetPattern.Match(body) > 0) {
        response.charset = charsetPattern.Capture(0, 1);
    } else {
        response.charset = HeaderCharset(response.headers);
    }
    if (!DecodeToUtf8(body, response.charset, response.body)) {
        response.charsetNote = "未知的字符集“" + response.charset + "”，已按GBK解码";
    }
    // The raw body is not needed once decoded, so it is emptied here.
    body = std::string();
}

}  // namespace

// The final return covers values outside the enumerators, e.g. an int cast to HttpError.
std::string HttpErrorMessage(HttpError error) {
    switch (error) {
        case HttpError::None:
            return {};
        case HttpError::NoHttpService:
            return "700 当前系统不支持WinHttp服务!";
        case HttpError::BadUrl:
            return "701 解析URL地址失败!";
        case HttpError::SessionFailed:
            return "702 创建WinHttp会话失败!";
        case HttpError::ConnectionFailed:
            return "703 创建WinHttp连接失败!";
        case HttpError::RequestFailed:
            return "704 创建WinHttp请求失败!";
        case HttpError::TimeoutsFailed:
            return "705 设置超时时间失败!";
        case HttpError::ProxyCredentialsFailed:
            return "707 设置代理凭证失败!";
        case HttpError::CookieSwitchFailed:
            return "708 禁止自动设置Cookies失败!";
        case HttpError::RedirectPolicyFailed:
            return "709 重定向设置失败!";
        case HttpError::HeadersFailed:
            return "710 设置协议头失败!";
        case HttpError::SendFailed:
            return "711 发送请求失败!";
        case HttpError::NoResponse:
            return "712 服务器未响应!";
        case HttpError::ReadFailed:
            return "713 读取数据失败!";
        case HttpError::BodyTooLarge:
            return "714 返回的数据过大，已停止读取!";
    }
    return {};
}

void FailHttpStepForTesting(HttpError step) {
    failingStep = step;
}

std::string UrlHost(std::string_view url) {
    size_t scheme = url.find("://");
    std::string_view host = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    return std::string(host.substr(0, host.find_first_of("/?#")));
}

std::string UrlHostName(std::string_view url) {
    return ToLowerAscii(UrlPart(SplitUrl(std::string(url)), CURLUPART_HOST));
}

std::string UrlOrigin(std::string_view url) {
    CurlUrl parsed = SplitUrl(std::string(url));
    const std::string host = ToLowerAscii(UrlPart(parsed, CURLUPART_HOST));
    if (host.empty()) {
        return {};
    }
    const std::string scheme = UrlPart(parsed, CURLUPART_SCHEME);
    const std::string port = UrlPart(parsed, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    const bool usual = port == (scheme == "https" ? "443" : "80");
    return scheme + "://" + host + (usual ? "" : ":" + port);
}

std::string UrlWithOrigin(std::string_view url, std::string_view origin) {
    CurlUrl parsed = SplitUrl(std::string(url));
    CurlUrl to = SplitUrl(std::string(origin));
    if (!parsed || !to) {
        return {};
    }
    for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        const std::string value = UrlPart(to, part, CURLU_DEFAULT_PORT);
        if (curl_url_set(parsed.get(), part, value.c_str(), 0) != CURLUE_OK) {
            return {};
        }
    }
    return UrlPart(parsed, CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
}

// An unparseable URL leaves the scheme "", which gives false. https holds even through a proxy.
bool CookiesStayPrivate(std::string_view url, bool throughProxy) {
    CurlUrl parsed = SplitUrl(std::string(url));
    const std::string scheme = UrlPart(parsed, CURLUPART_SCHEME);
    if (scheme == "https") {
        return true;
    }
    if (scheme != "http" || throughProxy) {
        return false;
    }
    // libcurl writes IPv4 addresses in their dotted form, and IPv6 ones in brackets.
    std::string host = ToLowerAscii(UrlPart(parsed, CURLUPART_HOST));
    if (host == "localhost") {
        return true;
    }
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    // The bracketed loopback literal is the only IPv6 host accepted.
    return host == "[::1]";
}

// Only the first Retry-After line counts; if its value cannot be read, nothing is returned without
// looking at later lines.
std::optional<std::chrono::seconds> RetryAfter(std::string_view headers) {
    for (std::string_view line : web_detail::SplitHeaderLines(headers)) {
        if (!HeaderLineIs(line, "Retry-After")) {
            continue;
        }
        std::string value(Trim(line.substr(line.find(':') + 1), " \t"));
        if (IsAsciiDigits(value)) {
            // More than nine digits are capped at 999,999,999 seconds so std::stol cannot
            // overflow; "120" gives 120 seconds.
            return std::chrono::seconds(value.size() > 9 ? 999'999'999 : std::stol(value));
        }
        time_t when = curl_getdate(value.c_str(), nullptr);
        if (when < 0) {
            return std::nullopt;
        }
        // A date already past gives 0 rather than a negative wait.
        return std::chrono::seconds(std::max<time_t>(0, when - std::time(nullptr)));
    }
    return std::nullopt;
}

std::string ResolveUrl(std::string_view base, std::string_view reference) {
    CurlUrl url = SplitUrl(std::string(base));
    if (!url || reference.empty() ||
        curl_url_set(url.get(), CURLUPART_URL, std::string(reference).c_str(), 0) != CURLUE_OK) {
        return {};
    }
    std::string scheme = UrlPart(url, CURLUPART_SCHEME);
    return scheme == "http" || scheme == "https" ? UrlPart(url, CURLUPART_URL) : std::string();
}

std::string BrowserHeaderLines(std::string_view rootOrUrl) {
    return "Host: " + UrlHost(rootOrUrl) + "\r\nUser-Agent: " + std::string(kBrowserUserAgent) +
           "\r\n";
}

// Pairs keep the order in which their names first appear, and a replaced value keeps its place;
// names compare case-sensitively. E.g. "a=1; b=2" with "b=3; Path=/" and "a=deleted" gives "b=3".
std::string MergeCookies(std::string_view cookies,
                         const std::vector<std::string>& setCookieValues) {
    std::vector<std::pair<std::string, std::string>> pairs;  // name, "name=value"
    auto nameOf = [](std::string_view pair) {
        return std::string(TrimEnd(pair.substr(0, pair.find('=')), " "));
    };
    auto put = [&](std::string_view pair, bool fromServer) {
        pair = Trim(pair, " ");
        if (pair.empty()) {
            return;
        }
        std::string name = nameOf(pair);
        auto same = std::find_if(pairs.begin(), pairs.end(),
                                 [&](const auto& p) { return p.first == name; });
        // Only a server's "=deleted" removes a cookie; the caller's own "a=deleted" is kept as a
        // value.
        if (fromServer && pair.ends_with("=deleted")) {
            if (same != pairs.end()) {
                pairs.erase(same);
            }
        } else if (same != pairs.end()) {
            same->second = pair;
        } else {
            pairs.emplace_back(std::move(name), pair);
        }
    };
    while (!cookies.empty()) {
        size_t semi = cookies.find(';');
        put(cookies.substr(0, semi), false);
        // The last segment has no ';' and takes the rest; empty segments such as in "a=1;;" are
        // dropped by put.
        cookies.remove_prefix(semi == std::string_view::npos ? cookies.size() : semi + 1);
    }
    for (const std::string& value : setCookieValues) {
        put(std::string_view(value).substr(0, value.find(';')), true);
    }
    std::string merged;
    for (const auto& p : pairs) {
        merged += merged.empty() ? "" : "; ";
        merged += p.second;
    }
    return merged;
}

HttpResponse SendHttpRequest(const HttpRequest& request) {
    HttpResponse response;
    // Preset so that set-up failures still hand the caller's cookies back.
    response.cookies = request.cookies;
    if (!StepOk(HttpError::NoHttpService, web_detail::CurlAvailable())) {
        return Fail(std::move(response), HttpError::NoHttpService);
    }
    CurlUrl url = SplitUrl(request.url);
    if (!StepOk(HttpError::BadUrl, url != nullptr)) {
        return Fail(std::move(response), HttpError::BadUrl);
    }
    // A pool's handles come set up from earlier requests, and go back to it after this one.
    std::unique_ptr<CURL, std::function<void(CURL*)>> session(
        request.pool != nullptr ? static_cast<CURL*>(request.pool->TakeHandle(
                                      UrlPart(url, CURLUPART_SCHEME) == "https"))
                                : curl_easy_init(),
        [pool = request.pool](CURL* h) {
            if (pool != nullptr) {
                pool->GiveBack(h);
            } else {
                curl_easy_cleanup(h);
            }
        });
    if (!StepOk(HttpError::SessionFailed, session != nullptr)) {
        return Fail(std::move(response), HttpError::SessionFailed);
    }
    CURL* h = session.get();
    bool connectionOk =
        curl_easy_setopt(h, CURLOPT_CURLU, url.get()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        (request.proxy.empty() ||
         curl_easy_setopt(h, CURLOPT_PROXY, ProxyAddress(request.proxy).c_str()) == CURLE_OK) &&
        SetCertificates(h, request);
    if (!StepOk(HttpError::ConnectionFailed, connectionOk)) {
        return Fail(std::move(response), HttpError::ConnectionFailed);
    }
    if (!StepOk(HttpError::RequestFailed, SetMethod(h, request))) {
        return Fail(std::move(response), HttpError::RequestFailed);
    }
    // Transfer is built before the time-out and redirect steps, because it sets those options on
    // the handle.
    Transfer transfer(h, request.timeouts, request.cancel, request.maxBodyBytes);
    if (!StepOk(HttpError::TimeoutsFailed, transfer.SetTimeouts())) {
        return Fail(std::move(response), HttpError::TimeoutsFailed);
    }
    if (!request.proxyUser.empty()) {
        bool ok =
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, request.proxyUser.c_str()) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str()) == CURLE_OK;
        if (!StepOk(HttpError::ProxyCredentialsFailed, ok)) {
            return Fail(std::move(response), HttpError::ProxyCredentialsFailed);
        }
    }
    // Cookies travel only in our own "Cookie: " line: keep libcurl's cookie engine off.
    bool cookiesOff = curl_easy_setopt(h, CURLOPT_COOKIEFILE, nullptr) == CURLE_OK;
    if (!StepOk(HttpError::CookieSwitchFailed, cookiesOff)) {
        return Fail(std::move(response), HttpError::CookieSwitchFailed);
    }
    if (!StepOk(HttpError::RedirectPolicyFailed, transfer.SetRedirects(request.followRedirects))) {
        return Fail(std::move(response), HttpError::RedirectPolicyFailed);
    }
    // E.g. with cookiesNeedTls, plain HTTP to a remote host, or any plain HTTP through a proxy,
    // sends no Cookie line; the origin is then reported in cookiesWithheldFrom.
    const bool withholdCookies = request.cookiesNeedTls && !request.cookies.empty() &&
                                 !CookiesStayPrivate(request.url, !request.proxy.empty());
    HeaderList headers;
    bool headersOk = BuildHeaders(request, !withholdCookies, headers) &&
                     curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
    if (!StepOk(HttpError::HeadersFailed, headersOk)) {
        return Fail(std::move(response), HttpError::HeadersFailed);
    }

    // The fields below are filled even when the transfer failed, so a failed response still
    // carries its status, headers, merged cookies and cause; status stays 0 when libcurl got no
    // response.
    TransferFailure failure = transfer.Perform(request.pool);
    response.connected = transfer.connected();
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    response.headers = std::move(transfer.headers);
    response.location = std::move(transfer.location);
    response.cookies = MergeCookies(request.cookies, transfer.setCookies);
    if (withholdCookies) {
        response.cookiesWithheldFrom = UrlOrigin(request.url);
    }
    response.errorCause = transfer.cause();
    switch (failure) {
        case TransferFailure::None:
            break;
        case TransferFailure::Send:
            return Fail(std::move(response), HttpError::SendFailed);
        case TransferFailure::NoResponse:
            return Fail(std::move(response), HttpError::NoResponse);
        case TransferFailure::Read:
            return Fail(std::move(response), HttpError::ReadFailed);
        case TransferFailure::TooLarge:
            return Fail(std::move(response), HttpError::BodyTooLarge);
    }
    // Only a successful transfer has its body decoded; failures return with an empty body.
    DecodeBody(transfer.body, response);
    return response;
}

}  // namespace zelvor
