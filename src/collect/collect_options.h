#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "collect/member_pages.h"

namespace zelvor {

struct CollectOptions {
    bool collectUserIds = true;
    std::optional<int> pageLimit = 10;  // nullopt: every page
    std::string saveFolder;             // real-time files go here; empty: no saving
    // The run ledger: a file, or "" for one in memory (nothing to take up later).
    std::string ledgerPath;
    // The ledger's job to take up, adding the run's forums it lacks; 0 for a new job.
    long long job = 0;
    bool onlyNew = false;  // members of the ledger's earlier jobs are not listed again
    // Members whose level is below this are counted, not listed; those whose level the page
    // did not show are listed. 0: every member.
    int minLevel = 0;
    // Members come from the moderators' list, which needs a moderator's login cookie and gives
    // every ID with the list. A forum the login does not moderate is read from the public list
    // when moderatorFallback holds; otherwise the run stops there.
    bool moderatorList = false;
    bool moderatorFallback = true;
    // Forums of the job to read again from their first page, as if never read; the members
    // they listed stay listed.
    std::vector<std::string> reread;
    ForumSite site;       // its cancel flag and connection pool are the collector's own
    int concurrency = 2;  // requests in flight at once
    // Connections kept open to the service (each proxy counting apart), or none: a new one for
    // every request.
    bool keepConnections = true;
    // 0: one for each request in flight, since an HTTP/1.1 server serves one at a time on each.
    // A server that speaks HTTP/2 gets fewer whatever this says: its requests share one.
    int connectionsPerHost = 0;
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
    // When the service has answered nothing but rate limits and refusals this long, the run
    // ends, to be taken up later.
    std::chrono::seconds giveUpAfter{30 * 60};
    // While a forum's page count is unknown, this many pages given up in a row end the forum.
    int deadPagesInRow = 3;
    // When this many requests in a row (and at least twice the requests in flight) find no
    // server (through a proxy: no proxy), at any time of the run, the way is given up; when none
    // is left, the run ends.
    int deadSiteRequests = 6;
};

}  // namespace zelvor
