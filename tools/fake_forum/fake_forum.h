#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace zelvor::fake_forum {

struct FakeMember;

// The service never serves a member page past this one, whatever its pager says.
constexpr int kServedPageLimit = 500;

// Mixed: odd pages minified, even indented. The service of today always indents, so its pages
// take only MixedMarkup: some members in yesterday's one-line markup among today's.
enum class StyleMode { Minified, Indented, Mixed, MixedMarkup };
enum class PastLimitAnswer { FirstPage, EmptyList };

// Popular users join many forums: the first count members of a forum can be the very people
// who are the first count members of forum from, with their names, IDs and home pages.
struct SharedMembers {
    std::string from;  // UTF-8 forum name
    int count = 0;
};

struct FakeForumConfig {
    int port = 0;  // 0: any free port
    int defaultMembers = 500;
    std::map<std::string, int> forums;  // UTF-8 forum name -> member count; 0 is an empty forum
    // UTF-8 forum name -> whose members it shares. The forum keeps its member count; its
    // members after the shared ones are its own, and given nicknames yield to the shared ones.
    std::map<std::string, SharedMembers> shares;
    uint32_t seed = 1;
    StyleMode style = StyleMode::Minified;
    PastLimitAnswer pastLimit = PastLimitAnswer::FirstPage;
    // The faults below hit member pages, home pages and user_json only.
    std::chrono::milliseconds latency{0};
    double failureRate = 0;  // answered 500
    double dropRate = 0;     // connection closed with no answer
    double slowRate = 0;     // body sent in pieces with pauses
    std::chrono::milliseconds slowPause{40};
    // Requests are counted off in runs of burstLength as they arrive; a run drawn below
    // burstRate is answered all 500 or all 429, like a service that falls over or clamps down
    // for a while.
    double burstRate = 0;
    int burstLength = 4;
    double cutRate = 0;       // connection closed halfway through a chunked body
    double truncateRate = 0;  // Content-Length promises the page, half is sent, then closed
    double lateRate = 0;      // answered only after lateBy, when a client has given up
    std::chrono::milliseconds lateBy{2000};
    double loopRate = 0;  // redirected to the very address asked for
    double hugeRate = 0;  // the page padded with blanks to hugeBytes
    size_t hugeBytes = size_t{100} << 20;
    // Member pages only: answered 200 with the frame of the page and no member in it, the way
    // the service answers a client it takes for a crawler. Not served: the client lacks the page.
    double blankRate = 0;
    double limitRate = 0;  // answered 429, like a service holding a client to its rate
    int retryAfter = -1;   // seconds those 429s ask to wait in "Retry-After"; none when < 0
    // Like the service, each client address may ask ratePerAddress times a second on average and
    // burstPerAddress times at once; past that it is answered 429 with "Retry-After: 1". Loopback
    // takes all of 127/8, so clients bound to other 127.x.y.z addresses count apart. 0: no limit.
    double ratePerAddress = 0;
    double burstPerAddress = 2;
    // The time the buckets refill by; steady_clock's when empty. Tests that count tokens move a
    // clock of their own, so that no answer depends on how fast the machine is.
    std::function<std::chrono::steady_clock::time_point()> bucketClock;
    int refuse = 0;  // the first member-page requests, answered the ways the service refuses
    bool refuseAll = false;  // refusals take home pages and user_json in turn too
    // Nicknames for the first members of a forum (UTF-8 name), in place of made-up ones.
    std::map<std::string, std::vector<std::string>> nicknames;
    bool keepQueries = false;  // keep every page request's query for Queries()
    // A file to append a line to for each member page, home page and user_json request, as
    // "page 甲吧 3", "home NAME" or "json NAME": for tests that drive the server as a process.
    std::string requestLog;
    std::string notice = "@1欢迎使用Zelvor贴吧用户采集器#1http://www.zelvor.example/@1";
    int threads = 64;                    // each kept-alive connection holds one
    std::set<std::string> closedForums;  // UTF-8 names; their member pages say the forum is closed
    // The service as it is today: HTTPS only, with a plain port that sends everyone over; UTF-8
    // pages in today's markup (see RenderTodayMemberPage); members of MakeTodayMembers, whose
    // home pages are found by portrait too; /i/sys/user_json; and today's refusals.
    bool today = false;
    std::string tlsCert;  // PEM files, needed today
    std::string tlsKey;
    int plainPort = 0;  // 0: any free port
    // Today: the forums (UTF-8 names) whose moderators' list a request may read, when its
    // Cookie header holds moderatorCookie; any other request for that list is sent away to the
    // service's front page.
    std::set<std::string> moderatorOf;
    std::string moderatorCookie = "BDUSS=bawu";
};

// Empty when the config makes sense, else what is wrong, in Chinese.
std::string ConfigError(const FakeForumConfig& config);

// A forum service of our own on 127.0.0.1: member-list pages, home pages and the notice file,
// with switchable faults. Which requests fail depends only on the seed, the page or user asked
// for and how often it was asked for, so runs repeat whatever the interleaving.
class FakeForum {
  public:
    struct Counters {
        std::atomic<int> memberPages{0};  // every member-page request, refused ones too
        std::atomic<int> homePages{0};
        std::atomic<int> moderatorPages{0};  // every request for the moderators' list
        std::atomic<int> userJson{0};
        std::atomic<int> redirected{0};  // sent from the plain port to HTTPS
        std::atomic<int> notices{0};
        std::atomic<int> refused{0};
        std::atomic<int> failed{0};  // answered 500
        std::atomic<int> dropped{0};
        std::atomic<int> slowed{0};
        std::atomic<int> burst{0};  // answered 500 or 429 inside a burst
        std::atomic<int> cut{0};
        std::atomic<int> truncated{0};
        std::atomic<int> late{0};
        std::atomic<int> looped{0};
        std::atomic<int> huge{0};
        std::atomic<int> limited{0};
        std::atomic<int> blank{0};           // member pages answered with a blank page
        std::atomic<int> addressLimited{0};  // answered 429 past the client address's rate
        std::atomic<int> highestPage{0};     // the highest page number asked for
    };

    // Throws std::invalid_argument with ConfigError's message.
    explicit FakeForum(FakeForumConfig config);
    ~FakeForum();
    FakeForum(const FakeForum&) = delete;
    FakeForum& operator=(const FakeForum&) = delete;

    // Binds and serves from threads of its own; throws std::runtime_error when it cannot bind or
    // load the certificate.
    void Start();
    void Stop();

    int port() const { return port_; }
    // The site root, e.g. "http://127.0.0.1:40123", or "https://..." today.
    std::string Url() const;
    // Today, the plain HTTP port that answers everything with a 301 to the same path on Url().
    int plainPort() const { return plainPort_; }
    std::string PlainUrl() const;
    const Counters& counters() const { return counters_; }
    // Requests for one page of one forum (UTF-8 name); a missing or bad page number is page 1.
    int PageRequests(std::string_view forum, int page) const;
    // Whether the page, or the home page of the user name, went out whole and in time at least
    // once: a client that keeps asking has it. A home page is asked for by user name or portrait.
    bool PageServed(std::string_view forum, int page) const;
    bool HomePageServed(std::string_view userNameOrPortrait) const;
    bool UserJsonServed(std::string_view userName) const;
    // The query keys and values (decoded, so GBK bytes) of member-page, home-page and user_json
    // requests, in the order they arrived; kept only with keepQueries.
    using Query = std::multimap<std::string, std::string>;
    std::vector<Query> Queries() const;
    // The Cookie header of every request to either port, in the order they arrived; "" for a
    // request without one. httplib 0.11 hands header values over with percent escapes decoded.
    std::vector<std::string> CookiesSeen() const;
    // Requests for member pages, home pages and user_json by client address, limited ones too.
    std::map<std::string, int> RequestsByAddress() const;
    // Distinct client connections seen on either port, told apart by their address and port: a
    // client that keeps its connections alive opens few.
    int Connections() const;
    // The most member-page, home-page and user_json requests answered at one time, each from
    // its arrival until its page is handed over (the latency included): what a client keeps in
    // flight, and its connections let through.
    int MostInFlight() const;

  private:
    struct Forum;
    class Listener;
    struct Tally {
        int asked = 0;
        bool served = false;
    };
    struct Admission {
        int attempt = 0;  // how often the key was asked for before
        bool late = false;
        bool blank = false;
    };
    struct Body {
        std::string bytes;
        const char* type;
    };
    struct Bucket {
        double tokens = 0;
        std::chrono::steady_clock::time_point filled;
    };

    void ServeMemberPage(const httplib::Request& req, httplib::Response& res);
    void ServeHomePage(const httplib::Request& req, httplib::Response& res);
    void ServeModeratorPage(const httplib::Request& req, httplib::Response& res);
    void ServeUserJson(const httplib::Request& req, httplib::Response& res);
    void Redirect(const httplib::Request& req, httplib::Response& res);
    void RecordArrival(const httplib::Request& req);
    // A query value as text: GBK, or today UTF-8 when the request says ie=utf-8.
    std::string TextParam(const httplib::Request& req, const char* name) const;
    Body Html(std::string_view utf8Page) const;
    // Counts the request under key, waits the latency and applies the faults that answer in
    // place of the page; nothing when one did.
    std::optional<Admission> Admit(const std::string& key, bool refusable,
                                   const httplib::Request& req, httplib::Response& res);
    bool Refuse(const httplib::Request& req, httplib::Response& res);
    bool Burst(httplib::Response& res);
    bool TakeAddressToken(const std::string& address);
    // Sends the page, or breaks its body when a body fault is drawn.
    void SendPage(const std::string& key, Admission admission, Body body, httplib::Response& res);
    bool Served(const std::string& key) const;
    std::shared_ptr<const Forum> FindForum(const std::string& name);
    // FindForum with mutex_ held: making a forum makes the one it shares members with.
    std::shared_ptr<const Forum> FindForumLocked(const std::string& name);
    // Nothing for a name or portrait no member of a made forum has; forums live as long as the
    // server, so the member does too.
    const FakeMember* FindByName(const std::string& userName);
    const FakeMember* FindByPortrait(const std::string& portrait) const;
    double Draw(const std::string& key, int attempt, uint64_t salt) const;

    FakeForumConfig config_;
    std::unique_ptr<Listener> server_;
    std::unique_ptr<Listener> plain_;  // today only
    int port_ = 0;
    int plainPort_ = 0;
    Counters counters_;
    std::atomic<int> refuseTurns_{0};
    std::atomic<int> burstTurns_{0};
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Forum>> forums_;
    std::map<std::string, const FakeMember*> portraits_;
    std::map<std::string, Tally, std::less<>> tallies_;
    std::vector<Query> queries_;
    std::vector<std::string> cookies_;
    std::set<std::pair<std::string, int>> connections_;
    std::map<std::string, int> requestsByAddress_;
    int inFlight_ = 0;
    int mostInFlight_ = 0;
    std::map<std::string, Bucket> buckets_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> requestLog_{nullptr, &std::fclose};
};

}  // namespace zelvor::fake_forum
