#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "collect/member_pages.h"
#include "collect/member_record.h"

namespace zelvor {

// Incomplete: read as far as the service let it be read, with something left out (pages or
// lookups given up, a forum that is not open); a later run takes it up again.
enum class ForumState { NotStarted, Waiting, Collecting, Finished, Incomplete };
// "未开始", "等待采集", "采集中", "完成", "未完成".
std::string_view ForumStateText(ForumState state);

inline constexpr std::string_view kRunStoppedText = "已停止采集";
inline constexpr std::string_view kRunFinishedText = "采集完成！";

struct CollectOptions {
    bool collectUserIds = true;
    std::optional<int> pageLimit = 10;  // nullopt: every page
    std::string saveFolder;             // real-time files go here; empty: no saving
    long long firstNumber = 1;
    // Home links of members collected before, by a run that was stopped: not collected again.
    std::vector<std::string> collectedLinks;
    // Members listed before whose ID a stopped run left unfinished, in number order: those with
    // an ID have it written to the ID file in order, the others are looked up again first.
    std::vector<MemberRecord> unfinishedIds;
    ForumSite site;       // its cancel flag and connection pool are the collector's own
    int concurrency = 2;  // requests in flight at once
    // Connections kept open to the service (each proxy counting apart), or none: a new one for
    // every request.
    bool keepConnections = true;
    int connectionsPerHost = 2;
    // Proxies to spread the requests over, each with its own pace; empty: site.proxy alone.
    std::vector<std::string> proxies;
    std::chrono::milliseconds proxyBench{30000};  // a proxy that stopped connecting sits out
    // A random pause before each request of a worker.
    std::chrono::milliseconds pauseMin{300};
    std::chrono::milliseconds pauseMax{800};
    int tries = 3;  // per request, for failures (errors, 5xx, time-outs)
    std::chrono::milliseconds retryBackoff{1000};  // doubles with each retry
    // A page or lookup that failed its tries is tried again in later passes, after a rest that
    // grows with each pass; only after the last is it given up.
    int passes = 3;
    std::chrono::milliseconds passRest{5000};
    // A rate limit without "Retry-After" rests this long, doubling while they keep coming.
    std::chrono::milliseconds rateLimitPause{2000};
    // After a rate limit the pause between requests grows by this, then doubles (at most 40
    // steps); each stretch of successes takes a step off again.
    std::chrono::milliseconds paceStep{250};
    // When the service refuses (captcha, security check), every request of that way out rests;
    // the rest doubles each time, and after refusalTries refusals in a row the way is given up
    // (the run ends when none is left).
    std::chrono::milliseconds refusalCooldown{20000};
    int refusalTries = 4;
    // While a forum's page count is unknown, this many pages given up in a row end the forum.
    int deadPagesInRow = 3;
    // When this many requests in a row from the run's start find no server (through a proxy: no
    // proxy), the way is given up; when none is left, the run ends.
    int deadSiteRequests = 6;
};

struct CollectProgress {
    int forum = 0;  // 1-based, 0 before the first
    int forumCount = 0;
    int page = 0;           // the last page handed on
    int pageCount = 0;      // of the current forum, as many as the run reads; 0 while unknown
    int pagesDone = 0;      // handed on in this run, over all forums
    int forumsDone = 0;     // read to their end and their lookups done (or given up)
    long long members = 0;  // collected in this run
    long long userIds = 0;
    long long missingIds = 0;  // members whose lookup ended without an ID
    int failures = 0;          // pages and lookups given up after every pass
    double requestsPerSecond = 0;
    // The pause the run adds between requests after rate limits; 0 at the user's own pace.
    std::chrono::milliseconds paceDelay{0};
    // While the service is being waited for: why ("服务器要求验证") and until when.
    std::string waitReason;
    std::chrono::steady_clock::time_point waitUntil{};
};

// What a run got of one forum, and why it is not finished when it is not.
struct ForumSummary {
    std::string name;
    ForumState state = ForumState::NotStarted;
    std::string problem;  // "" when nothing beyond the counts below went wrong
    long long members = 0;
    long long userIds = 0;
    long long missingIds = 0;  // lookups failed or found none
    int pagesRead = 0;
    int pagesFailed = 0;
    int lookupsFailed = 0;
    // What was given up, for the user to collect later: "第3页", "用户“甲”（/home/main?…）".
    std::vector<std::string> givenUp;
};

// Finished: every forum read to its end and every member has an ID (when asked for).
// Incomplete: the run got to its end but left something out. Failed: it could not go on.
enum class RunEnd { Finished, Incomplete, Stopped, Failed };

struct RunResult {
    RunEnd end = RunEnd::Finished;
    std::string reason;                // for Failed: what the user should know
    std::vector<ForumSummary> forums;  // every forum of the run, in order
    std::vector<std::string> notes;    // proxies that had trouble, and what it was
    // Records whose ID line the real-time ID file does not hold yet (the run stopped before
    // their lookup, or an earlier one, ended): what a resumed run must finish.
    std::vector<long long> unsavedIds;
};

// The one line to end a run with: "采集完成！", "采集结束：2个贴吧未完成，37个用户没有ID", the
// stop text or the failure's reason.
std::string RunEndMessage(const RunResult& result);
// A line for each forum that left something out, naming what.
std::vector<std::string> RunShortfalls(const RunResult& result);

// Called on the collector's own thread, one call at a time, in the order things happen.
class CollectorListener {
  public:
    virtual ~CollectorListener() = default;
    virtual void OnForumState(int /*forum*/, ForumState /*state*/) {}
    // Each page's new records, in page order, numbered.
    virtual void OnRecords(const std::vector<MemberRecord>& /*records*/) {}
    virtual void OnUserId(long long /*number*/, const std::string& /*userId*/) {}
    virtual void OnProgress(const CollectProgress& /*progress*/) {}
    // Something skipped, retried or waited for that the user should hear of; the run goes on.
    virtual void OnWarning(const std::string& /*message*/) {}
    virtual void OnFinished(const RunResult& /*result*/) {}
};

// Collects the forums one after another on a thread of its own. Pages of a forum and user-ID
// lookups are read by a pool of workers, but records reach the listener in page order.
class Collector {
  public:
    Collector(std::vector<std::string> forums, CollectOptions options, CollectorListener& listener);
    ~Collector();  // stops and waits
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // Starts the run; a second call does nothing.
    void Start();
    // Ends the run soon: requests in flight are abandoned within about a second.
    void RequestStop();
    void Wait();

  private:
    class Run;

    std::unique_ptr<Run> run_;
    std::thread thread_;
    std::atomic<bool> started_{false};
};

}  // namespace zelvor
