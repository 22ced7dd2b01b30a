/*
 * Wraps one libcurl easy handle for a single request. The Set calls configure time-outs and
 * redirects; Perform installs the header and body callbacks, runs the handle alone or on a
 * ConnectionPool, and sorts a failure into a TransferFailure with a readable cause. The callbacks
 * share state on the Transfer: each of them stamps lastActivity_, which OnProgress compares
 * against the send and receive time-outs to stop a stalled transfer. OnHeader keeps only the last
 * response's headers but collects the cookies of the whole redirect chain, and OnBody caps the
 * body.
 */
#include "web/curl_transfer.h"

#include <algorithm>
#include <cerrno>

#include "text/ascii.h"

namespace zelvor::web_detail {

namespace {

constexpr long kMaxRedirects = 10;

// A header line or part of one without the white space around it and the line end after it.
std::string_view TrimHeader(std::string_view s) {
    return TrimEnd(TrimStart(s, " \t"), kAsciiBlanks);
}

}  // namespace

bool CurlAvailable() {
    static bool available = [] {
        // Runs once, since the static's initializer is thread-safe; the result is false if global
        // set-up fails or the libcurl in use has no http.
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            return false;
        }
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        for (const char* const* p = info->protocols; p != nullptr && *p != nullptr; ++p) {
            if (std::string_view(*p) == "http") {
                return true;
            }
        }
        return false;
    }();
    return available;
}

bool HeaderList::Append(const std::string& line) {
    curl_slist* grown = curl_slist_append(list_.get(), line.c_str());
    if (grown == nullptr) {
        return false;
    }
    // With a non-empty list the returned head is the one already held, so it is released first;
    // resetting straight to it would free the list just kept.
    list_.release();
    list_.reset(grown);
    return true;
}

std::vector<std::string_view> SplitHeaderLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Handles both CRLF and bare LF, drops empty lines and keeps a last line without a line
        // end, so "A: 1\r\n\r\nB: 2" gives "A: 1" and "B: 2".
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool HeaderLineIs(std::string_view line, std::string_view name) {
    size_t colon = line.find(':');
    // A line with no colon never matches any name; the name part is trimmed and compared without
    // regard to case.
    return colon != std::string_view::npos &&
           EqualsIgnoreCase(TrimHeader(line.substr(0, colon)), name);
}

bool HasHeaderLine(std::string_view text, std::string_view name) {
    auto lines = SplitHeaderLines(text);
    return std::any_of(lines.begin(), lines.end(),
                       [&](std::string_view line) { return HeaderLineIs(line, name); });
}

Transfer::Transfer(CURL* handle, const HttpTimeouts& timeouts, const std::atomic<bool>* cancel,
                   size_t maxBodyBytes)
    : handle_(handle), timeouts_(timeouts), cancel_(cancel), maxBodyBytes_(maxBodyBytes) {}

bool Transfer::SetTimeouts() {
    // libcurl resolves the name inside its connect phase, so both budgets bound it together.
    auto connectMs = static_cast<long>((timeouts_.resolve + timeouts_.connect).count());
    return curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, connectMs) == CURLE_OK &&
           curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
           curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress) == CURLE_OK &&
           curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this) == CURLE_OK &&
           curl_easy_setopt(handle_, CURLOPT_PREREQFUNCTION, &Transfer::OnConnected) == CURLE_OK &&
           curl_easy_setopt(handle_, CURLOPT_PREREQDATA, this) == CURLE_OK;
}

bool Transfer::SetRedirects(bool follow) {
    return curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L) == CURLE_OK &&
           curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
           curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
}

TransferFailure Transfer::Perform(ConnectionPool* pool) {
    curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(handle_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // The request's own lines, its cookie among them, go inside the tunnel only, never into the
    // CONNECT that a proxy reads.
    curl_easy_setopt(handle_, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
    char detail[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, detail);
    lastActivity_ = std::chrono::steady_clock::now();
    CURLcode code = pool != nullptr ? static_cast<CURLcode>(pool->Perform(handle_))
                                    : curl_easy_perform(handle_);
    // The error buffer lives in this stack frame, so it is detached before detail goes out of
    // scope.
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, nullptr);
    if (code == CURLE_OK) {
        return TransferFailure::None;
    }
    // Checked first: when OnBody refuses a chunk, the transfer ends with a write error that is not
    // a network fault.
    if (tooLarge_) {
        return TransferFailure::TooLarge;
    }
    cause_ = Cause(code, detail);
    // A stall while sending, no connection yet, or a send error counts as Send; otherwise a
    // complete header block decides between Read and NoResponse.
    if (stall_ == Stall::Send || !connected_ || code == CURLE_SEND_ERROR) {
        return TransferFailure::Send;
    }
    return headersDone_ ? TransferFailure::Read : TransferFailure::NoResponse;
}

std::string Transfer::Cause(CURLcode code, const char* detail) const {
    // libcurl's own text, in brackets, where it tells more than the code: which certificate,
    // which handshake step.
    auto withDetail = [detail](std::string text) {
        return *detail == '\0' ? text : text + "：" + detail;
    };
    // Stalls are checked before the code because a stall and a cancel both end with
    // CURLE_ABORTED_BY_CALLBACK, and only stall_ tells them apart.
    if (stall_ == Stall::Send) {
        return "发送超时";
    }
    if (stall_ == Stall::Receive) {
        return "等待服务器回答超时";
    }
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        return "已取消";
    }
    long osError = 0;
    // The system error of the last connect attempt separates a refused connection from an
    // unreachable network.
    curl_easy_getinfo(handle_, CURLINFO_OS_ERRNO, &osError);
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return "无法解析主机名";
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "无法解析代理服务器的主机名";
        case CURLE_COULDNT_CONNECT:
            if (osError == ECONNREFUSED) {
                return "连接被拒绝";
            }
            if (osError == ENETUNREACH || osError == EHOSTUNREACH) {
                return "网络不可达";
            }
            return withDetail("无法连接");
        case CURLE_OPERATION_TIMEDOUT:
            // A time-out after connecting is reported as waiting for an answer; before connecting,
            // it is a connect time-out.
            return connected_ ? "等待服务器回答超时" : "连接超时";
        case CURLE_PEER_FAILED_VERIFICATION:
            return withDetail("证书无法验证");
        case CURLE_SSL_CACERT_BADFILE:
            return withDetail("证书文件无法读取");
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
            return withDetail("安全连接失败");
        case CURLE_GOT_NOTHING:
            return "服务器没有回答就关闭了连接";
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return "连接中断";
        case CURLE_PARTIAL_FILE:
            return "数据不完整，连接提前关闭";
        case CURLE_TOO_MANY_REDIRECTS:
            return "重定向次数过多";
        case CURLE_PROXY:
            return withDetail("代理服务器出错");
        default:
            return withDetail(std::string("网络错误（") + curl_easy_strerror(code) + "）");
    }
}

size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string_view line(data, size * count);
    t->lastActivity_ = std::chrono::steady_clock::now();
    if (line.starts_with("HTTP/")) {
        // A new response of the chain (a redirect or an interim 1xx): only the last one's
        // headers are returned, but the cookies of all of them are kept.
        t->headers.clear();
        t->location.clear();
        t->headersDone_ = false;
    } else if (TrimHeader(line).empty()) {
        // The blank line that closes the header block is not stored; headersDone_ tells Perform
        // that a response had begun.
        t->headersDone_ = true;
        return line.size();
    } else if (HeaderLineIs(line, "Set-Cookie")) {
        // HeaderLineIs has found a colon, so this find cannot miss.
        t->setCookies.emplace_back(TrimHeader(line.substr(line.find(':') + 1)));
    } else if (HeaderLineIs(line, "Location")) {
        t->location = TrimHeader(line.substr(line.find(':') + 1));
    }
    t->headers.append(TrimHeader(line));
    t->headers.append("\r\n");
    // Returning less than the full size would make libcurl abort the transfer.
    return line.size();
}

size_t Transfer::OnBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    t->lastActivity_ = std::chrono::steady_clock::now();
    // Compared as room left rather than as a sum, so a huge chunk cannot overflow; body never
    // exceeds maxBodyBytes_, so the subtraction stays in range. With a cap of 100 and 90 bytes
    // held, a chunk of 20 is refused.
    if (size * count > t->maxBodyBytes_ - t->body.size()) {
        t->tooLarge_ = true;
        return 0;  // libcurl ends the transfer
    }
    t->body.append(data, size * count);
    return size * count;
}

int Transfer::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t ulTotal, curl_off_t ulNow) {
    auto* t = static_cast<Transfer*>(self);
    auto now = std::chrono::steady_clock::now();
    // Cancel is honoured in any phase, even while connecting.
    if (t->cancel_ != nullptr && t->cancel_->load()) {
        return 1;
    }
    if (!t->connected_) {
        return 0;  // the connect time-out governs until then
    }
    // Upload progress counts as activity; incoming data is stamped by OnHeader and OnBody.
    if (ulNow != t->lastUploaded_) {
        t->lastUploaded_ = ulNow;
        t->lastActivity_ = now;
    }
    // Sending lasts while part of a known upload remains; after that the transfer waits on the
    // server, under the receive time-out.
    bool sending = ulTotal > 0 && ulNow < ulTotal;
    auto idle = now - t->lastActivity_;
    if (sending && idle > t->timeouts_.send) {
        t->stall_ = Stall::Send;
        return 1;
    }
    if (!sending && idle > t->timeouts_.receive) {
        t->stall_ = Stall::Receive;
        return 1;
    }
    return 0;
}

int Transfer::OnConnected(void* self, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(self);
    t->connected_ = true;
    t->lastActivity_ = std::chrono::steady_clock::now();
    return CURL_PREREQFUNC_OK;
}

}  // namespace zelvor::web_detail
