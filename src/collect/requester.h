#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "collect/collect_options.h"
#include "collect/forum_reader.h"
#include "collect/routes.h"
#include "collect/task_queue.h"
#include "collect/user_id.h"
#include "web/connection_pool.h"

namespace zelvor {

// What an answer of the service is, for the run.
enum class AnswerKind {
    Page,         // the page asked for
    RateLimited,  // come back later: no failure
    Refused,      // a captcha, a security check, a redirect off the service
    Failed,       // a server error or a transport failure: asking again may help
    Final,        // a 4xx or a redirect left over: asking again will not
};
// redirectIsAnswer: a redirect off the service that is no captcha is the page's answer (the
// moderators' list sends a login without access away), not a refusal.
AnswerKind ClassifyAnswer(const HttpResponse& response, std::string_view siteRoot,
                          bool redirectIsAnswer = false);

// What a task came to, or news from a worker.
struct Outcome {
    enum class Kind {
        Done,         // a page read, or a lookup that found an ID or found there is none
        Failed,       // tried as often as allowed; a later pass may try again
        Refused,      // every way out is refused: the run cannot go on
        Unreachable,  // no way out reaches the service
        Starved,      // the service has long answered only rate limits and refusals
        Rest,         // the service asked a way out to rest until restUntil
        Warning,      // for the user; the run goes on
        SaveFailed,   // the ledger or a real-time file could not be written
    };
    Task task;
    Kind kind = Kind::Done;
    MemberListPage page;  // a page read
    IdAnswer id;          // a lookup's answer
    std::string error;    // why it failed; the warning
    std::string restReason;
    std::chrono::steady_clock::time_point restUntil{};
};

// Turns a task into its outcome: picks the way out (straight or a proxy) and its time, keeps
// to the pace, tries a failed request again after a growing rest, and reads the answer: a page
// with no member list where one must be is a failure, and a lookup answers found, none or
// failed. Safe from many workers at once.
class Requester {
  public:
    Requester(const CollectOptions& options, const std::vector<std::string>& forums,
              TaskQueue<Outcome>& queue);
    ~Requester();

    Outcome Perform(const Task& task, std::mt19937& random);

    bool AnyReached() const { return routes_.AnyReached(); }
    std::chrono::milliseconds PaceDelay() const { return routes_.PaceDelay(); }
    std::vector<std::string> Notes() const { return routes_.Notes(); }
    long long requests() const { return requests_; }

  private:
    // One request's end, after its tries.
    struct Fetched {
        Outcome::Kind kind = Outcome::Kind::Failed;  // Done, Failed, Refused, Unreachable, Starved
        HttpResponse response;
        std::string error;
    };

    Fetched Fetch(const std::string& url, std::mt19937& random, bool redirectIsAnswer = false);
    // Whether the service has answered nothing but limits and refusals for too long; if so,
    // fetched says so.
    bool Starved(Fetched& fetched) const;
    Outcome ReadPage(const Task& task, std::mt19937& random);
    Outcome LookUp(const Task& task, std::mt19937& random);

    const CollectOptions& options_;
    const std::vector<std::string>& forums_;
    TaskQueue<Outcome>& queue_;
    ForumSite site_;
    PermanentRedirects redirects_;
    std::atomic<bool> cookieWithheldTold_{false};  // once a run
    std::unique_ptr<ConnectionPool> pool_;
    Routes routes_;
    std::atomic<long long> requests_{0};
};

}  // namespace zelvor
