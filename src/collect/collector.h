#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "collect/collect_options.h"
#include "collect/member_record.h"
#include "collect/run_ledger.h"
#include "collect/run_report.h"

namespace zelvor {

struct CollectProgress {
    int forum = 0;  // 1-based, 0 before the first
    int forumCount = 0;
    int page = 0;        // the last page handed on
    int pageCount = 0;   // of the current forum, as many as the run reads; 0 while unknown
    int pagesDone = 0;   // handed on in this run, over all forums
    int forumsDone = 0;  // read to their end and their lookups done (or given up)
    // Of the whole job, earlier runs of it included.
    long long members = 0;
    long long userIds = 0;
    long long noIds = 0;       // lookups that found there is no ID to be had
    long long belowLevel = 0;  // not listed, for the level filter
    long long reusedIds = 0;   // of userIds: this run's, known from the ledger, not looked up
    // The same, as earlier runs of the job left them: rates count what this run adds.
    long long earlierMembers = 0;
    long long earlierUserIds = 0;
    long long earlierNoIds = 0;
    int failures = 0;  // pages and lookups of this run given up after every pass
    double requestsPerSecond = 0;
    // The pause the run adds between requests after rate limits; 0 at the user's own pace.
    std::chrono::milliseconds paceDelay{0};
    // While the service is being waited for: why ("服务器要求验证") and until when.
    std::string waitReason;
    std::chrono::steady_clock::time_point waitUntil{};
};

// What makes the run's job the job it is.
JobSettings JobSettingsOf(const CollectOptions& options);

// Called on the collector's own thread, one call at a time, in the order things happen.
class CollectorListener {
  public:
    virtual ~CollectorListener() = default;
    virtual void OnForumState(int /*forum*/, ForumState /*state*/) {}
    // Each page's new records, in page order, numbered on from the job's earlier ones.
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
