#include "fake_forum.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "forum_pages.h"
#include "text/ascii.h"
#include "text/gbk.h"

namespace zelvor::fake_forum {

struct FakeForum::Forum {
    // The configured total: page counts come from it even where members holds fewer entries.
    int count = 0;
    // Only the members a served page can show: MakeMembers gives every count the same leading
    // members, so a forum of millions costs no more than one of 12,000.
    std::vector<FakeMember> members;
};

namespace {

// httplib 0.11 listens with a backlog of 5: a burst of connections from a collector at
// concurrency 16 would have SYNs dropped and retried a second later. The listening socket is
// protected, and a member pointer taken through a derived class reaches it on any server.
struct Backlog : httplib::Server {
    // Issues listen again on the already bound socket with the system's largest backlog.
    // Listener::Start calls it between binding and starting the accept loop.
    static void Widen(httplib::Server& server) {
        ::listen(server.*(&Backlog::svr_sock_), SOMAXCONN);
    }
};

// A slow answer goes out in this many pieces, with a pause before every piece but the first.
constexpr int kSlowPieces = 8;
// Each fault kind has its own salt, so its draw for a key and attempt is independent of the draws
// for other kinds. Changing a value changes which requests that fault hits.
constexpr uint64_t kDropSalt = 1;
constexpr uint64_t kFailSalt = 2;
constexpr uint64_t kSlowSalt = 3;
constexpr uint64_t kBurstSalt = 4;
constexpr uint64_t kBurstKindSalt = 5;
constexpr uint64_t kCutSalt = 6;
constexpr uint64_t kTruncateSalt = 7;
constexpr uint64_t kLateSalt = 8;
constexpr uint64_t kLoopSalt = 9;
constexpr uint64_t kHugeSalt = 10;
constexpr uint64_t kLimitSalt = 11;
constexpr uint64_t kBlankSalt = 12;

// Scrambles 64 bits with xor-shift and multiply rounds so that nearby inputs give unrelated
// outputs. Draw chains it three times.
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// A byte-wise xor-then-multiply hash that turns a page key into the 64-bit number Draw mixes in.
uint64_t HashText(std::string_view text) {
    uint64_t h = 0xCBF29CE484222325ULL;
    for (char c : text) {
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    }
    return h;
}

// The whole pn value must parse as a positive int. A missing value, "0", "-2", "3x" or one that
// overflows int all give page 1.
int PageNumber(const httplib::Request& req) {
    std::string text = req.get_param_value("pn");
    int page = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page);
    return error == std::errc() && end == text.data() + text.size() && page >= 1 ? page : 1;
}

// httplib hands handlers no socket, so find the connection by its two ends and shut it: the
// client reads the end of the stream where the answer should be.
void ShutConnection(const httplib::Request& req) {
    // Walks every open descriptor of this process. getsockname or getpeername fails on anything
    // that is not a connected socket, and only IPv4 sockets whose two ports match the request are
    // shut.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::stoi(entry.path().filename().string());
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 &&
            local.sin_family == AF_INET &&
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0 &&
            ntohs(local.sin_port) == req.local_port && ntohs(peer.sin_port) == req.remote_port) {
            // SHUT_RDWR ends the stream in both directions but leaves the descriptor open for
            // httplib to close in its own time. If no socket matches, nothing is shut.
            shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

void AnswerServerError(httplib::Response& res) {
    res.status = 500;
    res.set_content("<html><body><h1>500 Internal Server Error</h1></body></html>", "text/html");
}

// No "Retry-After" when retryAfter < 0.
void AnswerTooManyRequests(httplib::Response& res, int retryAfter = -1) {
    res.status = 429;
    res.set_content("<html><body><h1>429 Too Many Requests</h1></body></html>", "text/html");
    if (retryAfter >= 0) {
        res.set_header("Retry-After", std::to_string(retryAfter));
    }
}

// Keys join a kind word and the name with newlines, so a page, home or JSON key can never equal
// another kind's key for the same text. The request log swaps the newlines for spaces.
std::string PageKey(std::string_view forum, int page) {
    return "page\n" + std::string(forum) + "\n" + std::to_string(page);
}

std::string HomeKey(std::string_view userNameOrPortrait) {
    return "home\n" + std::string(userNameOrPortrait);
}

std::string UserJsonKey(std::string_view userName) {
    return "json\n" + std::string(userName);
}

// A forum not listed in config.forums gets defaultMembers.
int MemberCount(const FakeForumConfig& config, const std::string& forum) {
    auto configured = config.forums.find(forum);
    return configured == config.forums.end() ? config.defaultMembers : configured->second;
}

// Returns the first broken rule as a message, or "" when the share is valid. The shared count may
// not exceed either forum's own member count.
std::string ShareError(const FakeForumConfig& config, const std::string& forum,
                       const SharedMembers& share) {
    if (forum.empty() || share.from.empty()) {
        return "吧名不能为空";
    }
    if (share.from == forum) {
        return "“" + forum + "”吧不能与自己共享会员";
    }
    const std::string shared = "“" + forum + "”吧与“" + share.from + "”吧共享的会员数";
    if (share.count < 0) {
        return shared + "不能是负数，现在是 " + std::to_string(share.count);
    }
    for (const std::string& either : {forum, share.from}) {
        if (const int count = MemberCount(config, either); share.count > count) {
            return shared + " " + std::to_string(share.count) + " 超过了“" + either +
                   "”吧的会员数 " + std::to_string(count);
        }
    }
    // Each forum shares with one other at most, so a walk longer than the list of shares goes
    // round a circle, and making those forums would never end.
    std::string at = forum;
    // Trace: A shares from B and B from A, so there are 2 shares. Starting at A, step 0 moves to
    // B, step 1 moves back to A, and step 2 equals the share count, which reports the circle. A
    // chain that ends leaves the loop first.
    for (size_t step = 0; config.shares.contains(at); ++step) {
        if (step == config.shares.size()) {
            return "“" + forum + "”吧的共享会员绕成了圈";
        }
        at = config.shares.at(at).from;
    }
    return "";
}

std::string CheckRate(const char* name, double rate) {
    // NaN and the infinities fail isfinite, so they are rejected with the rest.
    if (std::isfinite(rate) && rate >= 0 && rate <= 1) {
        return "";
    }
    char shown[32];
    // %g keeps the shown value short, for example 1.5 or 1e+300, well within the 32-byte buffer.
    std::snprintf(shown, sizeof shown, "%g", rate);
    return std::string(name) + "必须在 0 到 1 之间，现在是 " + shown;
}

}  // namespace

// One port's server, plain or TLS, serving from a thread of its own.
class FakeForum::Listener {
  public:
    // httplib calls new_task_queue to build its worker pool, so every listener serves with the
    // configured number of threads.
    Listener(std::unique_ptr<httplib::Server> server, int threads) : server_(std::move(server)) {
        server_->new_task_queue = [threads = static_cast<size_t>(threads)] {
            return new httplib::ThreadPool(threads);
        };
        // httplib's default is SO_REUSEPORT alone, which lets a second server share a busy port.
        server_->set_socket_options([](int socket) {
            int yes = 1;
            setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        // Headers and body go out in separate writes; without this, delayed ACKs cost 40 ms a
        // page.
        server_->set_tcp_nodelay(true);
        // As the service's servers do, a kept connection serves many requests, not httplib's
        // five.
        server_->set_keep_alive_max_count(1000);
    }

    httplib::Server& server() { return *server_; }

    // Returns the port bound; 0 asks for any free one.
    int Start(int port) {
        // bind_to_port reports success as a bool and bind_to_any_port returns the chosen port or a
        // negative value, so both failures end up as bound <= 0.
        int bound = port != 0 ? (server_->bind_to_port("127.0.0.1", port) ? port : -1)
                              : server_->bind_to_any_port("127.0.0.1");
        if (bound <= 0) {
            throw std::runtime_error("无法在 127.0.0.1 上监听端口 " + std::to_string(port));
        }
        Backlog::Widen(*server_);
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // Spinning until the accept loop runs means a request sent right after Start cannot arrive
        // before the server is listening.
        while (!server_->is_running()) {
            std::this_thread::yield();
        }
        return bound;
    }

    void Stop() {
        server_->stop();
        // thread_ is joinable only after Start, so the join is skipped for a listener that never
        // started.
        if (thread_.joinable()) {
            thread_.join();
        }
    }

  private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
};

// Checks the whole configuration up front and returns the first broken rule as a message, or ""
// when all hold. The constructor throws with it before opening any file or socket.
std::string ConfigError(const FakeForumConfig& config) {
    if (config.port < 0 || config.port > 65535) {
        return "端口必须在 0 到 65535 之间，现在是 " + std::to_string(config.port);
    }
    if (config.defaultMembers < 0) {
        return "每个吧的会员数不能是负数，现在是 " + std::to_string(config.defaultMembers);
    }
    for (const auto& [name, count] : config.forums) {
        if (name.empty()) {
            return "吧名不能为空";
        }
        if (count < 0) {
            return "“" + name + "”吧的会员数不能是负数，现在是 " + std::to_string(count);
        }
    }
    for (const auto& [name, share] : config.shares) {
        if (std::string error = ShareError(config, name, share); !error.empty()) {
            return error;
        }
    }
    for (const std::string& error :
         {CheckRate("失败率", config.failureRate), CheckRate("断开率", config.dropRate),
          CheckRate("慢速率", config.slowRate), CheckRate("突发错误率", config.burstRate),
          CheckRate("中途断开率", config.cutRate), CheckRate("截断率", config.truncateRate),
          CheckRate("超时回答率", config.lateRate), CheckRate("循环跳转率", config.loopRate),
          CheckRate("超大页面率", config.hugeRate), CheckRate("限速率", config.limitRate),
          CheckRate("空白页率", config.blankRate)}) {
        if (!error.empty()) {
            return error;
        }
    }
    if (!std::isfinite(config.ratePerAddress) || config.ratePerAddress < 0) {
        return "每个地址的请求速率必须是非负的有限数";
    }
    // A bucket smaller than one request would never let one through.
    if (!std::isfinite(config.burstPerAddress) || config.burstPerAddress < 1) {
        return "每个地址的突发请求数至少是 1";
    }
    if (config.latency.count() < 0 || config.slowPause.count() < 0 || config.lateBy.count() < 0) {
        return "延迟不能是负数";
    }
    if (config.burstLength < 1) {
        return "突发错误的长度至少是 1";
    }
    if (config.refuse < 0) {
        return "拒绝的请求数不能是负数，现在是 " + std::to_string(config.refuse);
    }
    if (config.threads < 1) {
        return "线程数至少是 1";
    }
    if (config.plainPort < 0 || config.plainPort > 65535) {
        return "明文端口必须在 0 到 65535 之间，现在是 " + std::to_string(config.plainPort);
    }
    if (config.closedForums.contains("")) {
        return "吧名不能为空";
    }
    // Today mode serves TLS on its main port, so it cannot start without both files.
    if (config.today && (config.tlsCert.empty() || config.tlsKey.empty())) {
        return "今日模式需要证书和私钥文件";
    }
    if (!config.today && config.style == StyleMode::MixedMarkup) {
        return "新旧标记混排只用于今日模式";
    }
    return "";
}

// Validates, opens the request log for appending, and wires the routes. In today mode it also
// builds the plain redirecting listener and the listed forums. Nothing listens until Start.
FakeForum::FakeForum(FakeForumConfig config) : config_(std::move(config)) {
    if (std::string error = ConfigError(config_); !error.empty()) {
        throw std::invalid_argument(error);
    }
    if (!config_.requestLog.empty()) {
        requestLog_.reset(std::fopen(config_.requestLog.c_str(), "a"));
        if (!requestLog_) {
            throw std::invalid_argument("无法打开请求记录文件“" + config_.requestLog + "”");
        }
    }
    using Handler = void (FakeForum::*)(const httplib::Request&, httplib::Response&);
    // Wraps a member handler so every routed request is counted per client address and in the
    // in-flight high-water mark.
    auto route = [this](Handler handler) {
        return [this, handler](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex_);
                ++requestsByAddress_[req.remote_addr];
                mostInFlight_ = std::max(mostInFlight_, ++inFlight_);
            }
            (this->*handler)(req, res);
            std::lock_guard lock(mutex_);
            --inFlight_;
        };
    };
    std::unique_ptr<httplib::Server> server;
    if (config_.today) {
        server =
            std::make_unique<httplib::SSLServer>(config_.tlsCert.c_str(), config_.tlsKey.c_str());
        auto plain = std::make_unique<httplib::Server>();
        // Handled answers every request on the plain port with a redirect before routing, so that
        // listener needs no routes of its own.
        plain->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            RecordArrival(req);
            Redirect(req, res);
            return httplib::Server::HandlerResponse::Handled;
        });
        plain_ = std::make_unique<Listener>(std::move(plain), config_.threads);
        server->Get("/i/sys/user_json", route(&FakeForum::ServeUserJson));
        server->Get("/bawu2/platform/listMember", route(&FakeForum::ServeModeratorPage));
        // Home links by portrait must lead somewhere before the forum's list was asked for.
        for (const auto& forum : config_.forums) {
            // Building a forum also records its members' portraits, which FindByPortrait searches.
            FindForum(forum.first);
        }
        for (const auto& share : config_.shares) {
            FindForum(share.first);
        }
    } else {
        server = std::make_unique<httplib::Server>();
    }
    // Records the cookie and connection of every request on the main server, routed or not, then
    // returns Unhandled so normal routing continues.
    server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        RecordArrival(req);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server->Get("/bawu2/platform/listMemberInfo", route(&FakeForum::ServeMemberPage));
    server->Get("/home/main", route(&FakeForum::ServeHomePage));
    // The notice route skips route() and Admit, so it is never refused, delayed or faulted.
    server->Get("/Soft_Notice.txt", [this](const httplib::Request&, httplib::Response& res) {
        ++counters_.notices;
        res.set_content(Utf8ToGbk(config_.notice), "text/plain");
    });
    server_ = std::make_unique<Listener>(std::move(server), config_.threads);
}

FakeForum::~FakeForum() {
    Stop();
}

void FakeForum::Start() {
    // httplib writes with plain send(): a client hanging up, or a dropped connection, must not
    // kill the process.
    signal(SIGPIPE, SIG_IGN);
    // is_valid is false for a TLS server that could not load its certificate or key. Start refuses
    // to listen in that case.
    if (!server_->server().is_valid()) {
        throw std::runtime_error("无法载入证书“" + config_.tlsCert + "”或私钥“" + config_.tlsKey +
                                 "”");
    }
    // With port 0 the bound port is chosen by the system, and Url and PlainUrl report what was
    // actually bound.
    port_ = server_->Start(config_.port);
    if (plain_) {
        plainPort_ = plain_->Start(config_.plainPort);
    }
}

void FakeForum::Stop() {
    if (plain_) {
        plain_->Stop();
    }
    server_->Stop();
}

std::string FakeForum::Url() const {
    return (config_.today ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

std::string FakeForum::PlainUrl() const {
    return "http://127.0.0.1:" + std::to_string(plainPort_);
}

// Counts every attempt at a page, including those refused, limited or faulted, because Admit
// tallies a request before deciding anything else.
int FakeForum::PageRequests(std::string_view forum, int page) const {
    std::lock_guard lock(mutex_);
    auto it = tallies_.find(PageKey(forum, page));
    return it == tallies_.end() ? 0 : it->second.asked;
}

bool FakeForum::PageServed(std::string_view forum, int page) const {
    return Served(PageKey(forum, page));
}

bool FakeForum::HomePageServed(std::string_view userNameOrPortrait) const {
    return Served(HomeKey(userNameOrPortrait));
}

bool FakeForum::UserJsonServed(std::string_view userName) const {
    return Served(UserJsonKey(userName));
}

// True only once SendPage has sent the page whole and on time: not huge, cut, truncated, late or
// blank.
bool FakeForum::Served(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = tallies_.find(key);
    return it != tallies_.end() && it->second.served;
}

std::vector<FakeForum::Query> FakeForum::Queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
}

std::vector<std::string> FakeForum::CookiesSeen() const {
    std::lock_guard lock(mutex_);
    return cookies_;
}

std::map<std::string, int> FakeForum::RequestsByAddress() const {
    std::lock_guard lock(mutex_);
    return requestsByAddress_;
}

int FakeForum::Connections() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(connections_.size());
}

int FakeForum::MostInFlight() const {
    std::lock_guard lock(mutex_);
    return mostInFlight_;
}

// Runs for every request that reaches either server, including redirected ones and those no route
// matches.
void FakeForum::RecordArrival(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    cookies_.push_back(req.get_header_value("Cookie"));
    connections_.emplace(req.remote_addr, req.remote_port);
}

void FakeForum::Redirect(const httplib::Request& req, httplib::Response& res) {
    ++counters_.redirected;
    // A 301 to the same target on the main server's address.
    res.set_redirect(Url() + req.target, 301);
}

std::string FakeForum::TextParam(const httplib::Request& req, const char* name) const {
    std::string value = req.get_param_value(name);
    std::string ie = ToLowerAscii(req.get_param_value("ie"));
    // Parameter bytes are taken as GBK unless today mode is on and ie says UTF-8. For example,
    // ie=UTF-8 in today mode passes the value through, while in the classic mode it is always
    // converted from GBK.
    return config_.today && (ie == "utf-8" || ie == "utf8") ? value : GbkToUtf8(value);
}

FakeForum::Body FakeForum::Html(std::string_view utf8Page) const {
    if (config_.today) {
        // Today mode sends UTF-8 and names the charset. The classic mode sends GBK with a bare
        // text/html type.
        return {std::string(utf8Page), "text/html; charset=utf-8"};
    }
    return {Utf8ToGbk(utf8Page), "text/html"};
}

void FakeForum::ServeMemberPage(const httplib::Request& req, httplib::Response& res) {
    ++counters_.memberPages;
    // Checked before Admit, so a request without word is neither tallied nor faulted.
    if (!req.has_param("word")) {
        res.status = 404;
        return;
    }
    std::string name = TextParam(req, "word");
    int page = PageNumber(req);
    // Raises highestPage to at least this page. On failure compare_exchange_weak reloads seen, and
    // the loop ends once this value is stored or another thread has stored a higher one.
    for (int seen = counters_.highestPage; page > seen;) {
        if (counters_.highestPage.compare_exchange_weak(seen, page)) {
            break;
        }
    }
    std::string key = PageKey(name, page);
    std::optional<Admission> admission = Admit(key, true, req, res);
    if (!admission) {
        return;
    }
    const Charset charset = config_.today ? Charset::Utf8 : Charset::Gbk;
    // Blank answers are drawn before the closed-forum check, so even a closed forum can answer
    // blank. admission.blank keeps the page from counting as served.
    if (Draw(key, admission->attempt, kBlankSalt) < config_.blankRate) {
        ++counters_.blank;
        admission->blank = true;
        SendPage(key, *admission, Html(RenderBlankMemberPage(name, charset)), res);
        return;
    }
    if (config_.closedForums.contains(name)) {
        SendPage(key, *admission, Html(RenderClosedForumPage(name, charset)), res);
        return;
    }
    std::shared_ptr<const Forum> forum = FindForum(name);
    if (forum->count == 0) {
        SendPage(key, *admission, Html(RenderEmptyForumPage(name, charset)), res);
        return;
    }
    // A ceiling division. With 2 * kMembersPerPage + 1 members there are 3 pages, the last holding
    // one member.
    int pageCount = (forum->count + kMembersPerPage - 1) / kMembersPerPage;
    // Past the served limit, the FirstPage setting answers with page 1. Otherwise shown stays
    // empty and the page is rendered with no members.
    if (page > kServedPageLimit && config_.pastLimit == PastLimitAnswer::FirstPage) {
        page = 1;
    }
    std::span<const FakeMember> shown;
    if (page <= std::min(pageCount, kServedPageLimit)) {
        // members holds at most kServedPageLimit pages, and the min with the remaining size cuts
        // the last page short.
        size_t first = static_cast<size_t>(page - 1) * kMembersPerPage;
        shown =
            std::span(forum->members)
                .subspan(first, std::min<size_t>(kMembersPerPage, forum->members.size() - first));
    }
    if (config_.today) {
        TodayMarkup markup =
            config_.style == StyleMode::MixedMarkup ? TodayMarkup::Mixed : TodayMarkup::Today;
        SendPage(key, *admission, Html(RenderTodayMemberPage(name, page, pageCount, shown, markup)),
                 res);
        return;
    }
    // Mixed style alternates by page number: even pages indented, odd pages minified.
    PageStyle style =
        config_.style == StyleMode::Indented || (config_.style == StyleMode::Mixed && page % 2 == 0)
            ? PageStyle::Indented
            : PageStyle::Minified;
    SendPage(key, *admission, Html(RenderMemberPage(name, page, pageCount, shown, style)), res);
}

void FakeForum::ServeModeratorPage(const httplib::Request& req, httplib::Response& res) {
    ++counters_.moderatorPages;
    const std::string name = TextParam(req, "word");
    const int page = PageNumber(req);
    // A key of its own, so moderator pages are tallied apart from member pages of the same forum
    // and page.
    const std::string key = "bawu\n" + name + "\n" + std::to_string(page);
    std::optional<Admission> admission = Admit(key, true, req, res);
    if (!admission) {
        return;
    }
    // Admission and its faults come first. A forum not listed in moderatorOf, or a Cookie header
    // lacking moderatorCookie, then gets a 302 away without reaching SendPage, so the page does
    // not count as served.
    if (!config_.moderatorOf.contains(name) ||
        req.get_header_value("Cookie").find(config_.moderatorCookie) == std::string::npos) {
        res.set_redirect("https://tieba.baidu.com/index.html", 302);
        return;
    }
    std::shared_ptr<const Forum> forum = FindForum(name);
    const int pageCount = (forum->count + kModeratorRowsPerPage - 1) / kModeratorRowsPerPage;
    std::span<const FakeMember> shown;
    // Only pages up to pageCount get rows. A later page is rendered with none.
    if (page <= pageCount) {
        const size_t first = static_cast<size_t>(page - 1) * kModeratorRowsPerPage;
        shown = std::span(forum->members)
                    .subspan(first, std::min<size_t>(kModeratorRowsPerPage,
                                                     forum->members.size() - first));
    }
    SendPage(key, *admission, Html(RenderModeratorPage(name, page, pageCount, shown)), res);
}

void FakeForum::ServeHomePage(const httplib::Request& req, httplib::Response& res) {
    ++counters_.homePages;
    // The id parameter is taken as given, while un is decoded like other text parameters. These
    // home pages are refusable only when refuseAll is set.
    const bool byPortrait = req.has_param("id");
    std::string asked = byPortrait ? req.get_param_value("id") : TextParam(req, "un");
    std::string key = HomeKey(asked);
    std::optional<Admission> admission = Admit(key, config_.refuseAll, req, res);
    if (!admission) {
        return;
    }
    const Charset charset = config_.today ? Charset::Utf8 : Charset::Gbk;
    // A portrait is found only among forums already built, which is why today mode builds the
    // configured forums up front.
    const FakeMember* member = byPortrait ? FindByPortrait(asked) : FindByName(asked);
    SendPage(key, *admission,
             Html(member ? RenderHomePage(*member, charset) : RenderUnknownUserPage(charset)), res);
}

void FakeForum::ServeUserJson(const httplib::Request& req, httplib::Response& res) {
    ++counters_.userJson;
    std::string userName = TextParam(req, "un");
    std::string key = UserJsonKey(userName);
    std::optional<Admission> admission = Admit(key, config_.refuseAll, req, res);
    if (!admission) {
        return;
    }
    const FakeMember* member = FindByName(userName);
    // JSON always goes out as UTF-8, whatever the mode.
    SendPage(key, *admission,
             {member ? RenderUserJson(*member) : RenderUnknownUserJson(),
              "application/json; charset=utf-8"},
             res);
}

std::optional<FakeForum::Admission> FakeForum::Admit(const std::string& key, bool refusable,
                                                     const httplib::Request& req,
                                                     httplib::Response& res) {
    Admission admission;
    {
        std::lock_guard lock(mutex_);
        // attempt is the number of earlier arrivals at this key: 0 for the first and 1 for the
        // first retry. It is counted before any refusal, so refused tries still advance it.
        admission.attempt = tallies_[key].asked++;
        if (config_.keepQueries) {
            queries_.push_back(req.params);
        }
        if (requestLog_) {
            std::string line = key;
            std::replace(line.begin(), line.end(), '\n', ' ');
            std::fprintf(requestLog_.get(), "%s\n", line.c_str());
            // Flushed per line so the log can be read while the server runs.
            std::fflush(requestLog_.get());
        }
    }
    const int attempt = admission.attempt;
    // The service turns an address away before it does any work for it.
    if (config_.ratePerAddress > 0 && !TakeAddressToken(req.remote_addr)) {
        ++counters_.addressLimited;
        AnswerTooManyRequests(res, 1);
        return std::nullopt;
    }
    std::this_thread::sleep_for(config_.latency);
    // The || short-circuits: a request that Refuse answers does not use a burst turn. A
    // non-refusable request skips Refuse but still takes a burst turn.
    if ((refusable && Refuse(req, res)) || Burst(res)) {
        return std::nullopt;
    }
    // The per-key faults are tried in a fixed order, and the first one drawn answers the request.
    // Each uses its own salt, so rates combine independently.
    if (Draw(key, attempt, kDropSalt) < config_.dropRate) {
        ++counters_.dropped;
        // Nothing is written to res here. The client finds the stream closed where the answer
        // should be.
        ShutConnection(req);
        return std::nullopt;
    }
    if (Draw(key, attempt, kFailSalt) < config_.failureRate) {
        ++counters_.failed;
        AnswerServerError(res);
        return std::nullopt;
    }
    if (Draw(key, attempt, kLimitSalt) < config_.limitRate) {
        ++counters_.limited;
        AnswerTooManyRequests(res, config_.retryAfter);
        return std::nullopt;
    }
    if (Draw(key, attempt, kLoopSalt) < config_.loopRate) {
        ++counters_.looped;
        // The page redirects to itself, so a client that follows redirects goes round until it
        // gives up.
        res.set_redirect(req.target);
        return std::nullopt;
    }
    if (Draw(key, attempt, kLateSalt) < config_.lateRate) {
        ++counters_.late;
        std::this_thread::sleep_for(config_.lateBy);
        // A late page is still sent, but it is marked so that it does not count as served.
        admission.late = true;
    }
    return admission;
}

bool FakeForum::Burst(httplib::Response& res) {
    // burstTurns_ counts calls across all keys, and runs of burstLength consecutive calls share
    // one draw. With burstLength 3, calls 0 to 2 form run 0 and calls 3 to 5 form run 1, so errors
    // come in runs of 3.
    int run = burstTurns_++ / config_.burstLength;
    if (Draw("burst", run, kBurstSalt) >= config_.burstRate) {
        return false;
    }
    ++counters_.burst;
    // Each run picks its kind once: a 500 or a 429 with no Retry-After.
    if (Draw("burst", run, kBurstKindSalt) < 0.5) {
        AnswerServerError(res);
    } else {
        AnswerTooManyRequests(res);
    }
    return true;
}

bool FakeForum::TakeAddressToken(const std::string& address) {
    std::lock_guard lock(mutex_);
    // Read under the lock: an earlier time after a later one would drain the bucket.
    const auto now = config_.bucketClock ? config_.bucketClock() : std::chrono::steady_clock::now();
    // A new address starts with a full bucket of burstPerAddress tokens.
    Bucket& bucket =
        buckets_.try_emplace(address, Bucket{config_.burstPerAddress, now}).first->second;
    // Trace with a rate of 2 per second and a burst of 4: four quick requests pass and a fifth
    // finds under 1 token and is refused. Half a second later, 0.5 * 2 = 1 token has been added
    // and one more passes.
    const double refill = std::chrono::duration<double>(now - bucket.filled).count();
    bucket.tokens =
        std::min(config_.burstPerAddress, bucket.tokens + refill * config_.ratePerAddress);
    bucket.filled = now;
    if (bucket.tokens < 1) {
        return false;
    }
    bucket.tokens -= 1;
    return true;
}

bool FakeForum::Refuse(const httplib::Request& req, httplib::Response& res) {
    // refuseTurns_ counts across all keys, so the first config.refuse refusable requests are
    // refused, whatever pages they ask for.
    int turn = refuseTurns_++;
    if (turn >= config_.refuse) {
        return false;
    }
    ++counters_.refused;
    auto captcha = [&] {
        // logid carries the turn, so each captcha redirect differs, and the backurl points back at
        // this same request on the main server.
        res.set_redirect("https://wappass.baidu.com/static/captcha/tuxing.html?ak=zelvor&backurl=" +
                         PercentEncodeGbk(Url() + req.target) + "&logid=" + std::to_string(turn));
    };
    auto page = [&](Body body) { res.set_content(body.bytes, body.type); };
    // Today mode alternates: even turns get the captcha and odd turns a 403 security page.
    if (config_.today) {
        if (turn % 2 == 0) {
            captcha();
        } else {
            res.status = 403;
            page(Html(RenderTodaySecurityPage()));
        }
        return true;
    }
    // With refuse = 5 the turns go 429, captcha, security check, network busy, then 429 again.
    switch (turn % 4) {
        case 0:
            AnswerTooManyRequests(res);
            break;
        case 1:
            captcha();
            break;
        case 2:
            page(Html(RenderSecurityCheckPage()));
            break;
        default:
            page(Html(RenderNetworkBusyPage()));
    }
    return true;
}

void FakeForum::SendPage(const std::string& key, Admission admission, Body page,
                         httplib::Response& res) {
    const std::string& body = page.bytes;
    const char* type = page.type;
    const int attempt = admission.attempt;
    // The order is huge, cut, truncated. Only a page that escapes all three is marked served, and
    // a slow page still counts.
    if (Draw(key, attempt, kHugeSalt) < config_.hugeRate) {
        ++counters_.huge;
        // The declared length is at least hugeBytes. The real page goes first, then spaces in
        // writes of up to 64 KiB, so the client has to decide when to stop reading.
        res.set_content_provider(
            std::max(config_.hugeBytes, body.size()), type,
            [body](size_t offset, size_t length, httplib::DataSink& sink) {
                static const std::string blanks(64 << 10, ' ');
                if (offset < body.size()) {
                    return sink.write(body.data() + offset, std::min(length, body.size() - offset));
                }
                return sink.write(blanks.data(), std::min(length, blanks.size()));
            });
        return;
    }
    // Half the body, then the provider gives up and httplib closes the connection.
    auto half = [body](size_t offset, httplib::DataSink& sink) {
        return offset == 0 && sink.write(body.data(), body.size() / 2);
    };
    if (Draw(key, attempt, kCutSalt) < config_.cutRate) {
        ++counters_.cut;
        // The chunked stream gives half the page and then stops.
        res.set_chunked_content_provider(type, half);
        return;
    }
    if (Draw(key, attempt, kTruncateSalt) < config_.truncateRate) {
        ++counters_.truncated;
        // The header promises the full length but only half arrives, so the client sees a body cut
        // short.
        res.set_content_provider(
            body.size(), type,
            [half](size_t offset, size_t, httplib::DataSink& sink) { return half(offset, sink); });
        return;
    }
    if (!admission.late && !admission.blank) {
        std::lock_guard lock(mutex_);
        tallies_[key].served = true;
    }
    if (Draw(key, attempt, kSlowSalt) >= config_.slowRate) {
        res.set_content(body, type);
        return;
    }
    ++counters_.slowed;
    // A ceiling division, so eight pieces cover the body. A 1000-byte body goes out as 125-byte
    // writes with a pause before each write after the first.
    size_t piece = (body.size() + kSlowPieces - 1) / kSlowPieces;
    res.set_content_provider(body.size(), type,
                             [body, piece, pause = config_.slowPause](size_t offset, size_t length,
                                                                      httplib::DataSink& sink) {
                                 if (offset > 0) {
                                     std::this_thread::sleep_for(pause);
                                 }
                                 return sink.write(body.data() + offset, std::min(piece, length));
                             });
}

// Takes the lock and delegates. FindForumLocked calls itself for a shared forum while the lock is
// already held.
std::shared_ptr<const FakeForum::Forum> FakeForum::FindForum(const std::string& name) {
    std::lock_guard lock(mutex_);
    return FindForumLocked(name);
}

std::shared_ptr<const FakeForum::Forum> FakeForum::FindForumLocked(const std::string& name) {
    // operator[] makes an empty slot for a new name. The slot is filled once, and later calls
    // return the same forum.
    std::shared_ptr<const Forum>& forum = forums_[name];
    if (!forum) {
        auto made = std::make_shared<Forum>();
        made->count = MemberCount(config_, name);
        // Only the pages that can be served are built, so a large count costs no more than the
        // served limit.
        const int shown = std::min(made->count, kServedPageLimit * kMembersPerPage);
        made->members = config_.today ? MakeTodayMembers(name, shown, config_.seed)
                                      : MakeMembers(name, shown, config_.seed);
        if (auto given = config_.nicknames.find(name); given != config_.nicknames.end()) {
            // Given nicknames replace those of the first members in order. Extra names beyond the
            // member list are ignored.
            for (size_t i = 0; i < std::min(given->second.size(), made->members.size()); ++i) {
                made->members[i].nickname = given->second[i];
            }
        }
        // The same people: asked for by user name, which carries the forum it came from, a
        // shared member is found in that forum; by portrait, in either.
        if (auto share = config_.shares.find(name); share != config_.shares.end()) {
            // Builds the source forum first if needed. ShareError rejected circles, so this
            // recursion ends.
            std::shared_ptr<const Forum> from = FindForumLocked(share->second.from);
            // share.count is at most the source's count, and shown is at most the served limit, so
            // the copy never reads past the source's members.
            std::copy_n(from->members.begin(), std::min(share->second.count, shown),
                        made->members.begin());
        }
        for (const FakeMember& member : made->members) {
            if (!member.portrait.empty()) {
                // The pointers go into a vector that is never resized afterwards, and the forum
                // stays held in forums_, so they remain valid. For a shared member, a later
                // forum's copy overwrites the entry.
                portraits_[member.portrait] = &member;
            }
        }
        forum = std::move(made);
    }
    return forum;
}

const FakeMember* FakeForum::FindByName(const std::string& userName) {
    // FindMemberPlace gives a forum and index for the name. The member is accepted only if that
    // index exists in the built forum and its stored name matches exactly.
    std::optional<MemberPlace> place = FindMemberPlace(userName);
    if (!place) {
        return nullptr;
    }
    std::shared_ptr<const Forum> forum = FindForum(place->forum);
    if (place->index >= static_cast<int>(forum->members.size())) {
        return nullptr;
    }
    const FakeMember& member = forum->members[static_cast<size_t>(place->index)];
    return member.userName == userName ? &member : nullptr;
}

const FakeMember* FakeForum::FindByPortrait(const std::string& portrait) const {
    std::lock_guard lock(mutex_);
    auto it = portraits_.find(portrait);
    return it == portraits_.end() ? nullptr : it->second;
}

// Returns a value in [0, 1) that depends only on the seed, salt, key and attempt. Comparing it
// with a rate r hits about r of attempts: r = 0 never hits and r = 1 always does.
double FakeForum::Draw(const std::string& key, int attempt, uint64_t salt) const {
    uint64_t bits =
        Mix(Mix(Mix(config_.seed ^ (salt << 32)) ^ HashText(key)) ^ static_cast<uint64_t>(attempt));
    // The top 53 bits scaled by 2^-53 fill a double's mantissa exactly, so the result is always
    // below 1.
    return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

}  // namespace zelvor::fake_forum
