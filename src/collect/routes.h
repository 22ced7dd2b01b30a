#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "text/status.h"

namespace zelvor {

// The ways out to the service: straight, or through each proxy of the user's list. Each way
// has its own pace, rests, refusals and failures, so one that is rate-limited or refused
// rests while the others go on, and one that cannot connect is benched for a while.
//
// A rate limit is a rest: "Retry-After" is honoured as asked, by every request of the way, and
// is no reason to go slower. The pause between requests grows only when limits keep coming at
// the current pace (a limit without "Retry-After", several requests sent close together
// limited, or a fifth of the answers or more), and the pace found is held; after long without a
// limit the way tries a little faster, and a limit there sends it back at once. Answers to requests
// sent before a limit or refusal was known are that same limit or refusal. All calls are safe from
// many threads.
class Routes {
  public:
    using Clock = std::chrono::steady_clock;
    using milliseconds = std::chrono::milliseconds;

    struct Settings {
        milliseconds rateLimitPause{2000};  // a 429 without "Retry-After", doubling
        milliseconds paceStep{250};         // the first pause a rate limit sets
        milliseconds refusalCooldown{20000};
        int refusalTries = 4;       // refusals in a row a way takes before it is given up
        int deadRequests = 6;       // failures to connect in a row before a way is dead
        milliseconds bench{30000};  // how long a proxy that stopped connecting sits out
        std::function<Clock::time_point()> clock;  // the time; steady_clock's when empty
    };

    struct Choice {
        int route = 0;
        Clock::time_point when;  // not before then
        std::string proxy;       // "" for the straight way
    };

    enum class Unreached {
        Failed,   // one more failure of the request
        Benched,  // the proxy sits out a while; ask again on another way
        Dead,     // given up on for this run
    };

    // An empty list is one straight way (through `proxy`, when the user gave a single one).
    Routes(const std::vector<std::string>& proxies, std::string proxy, Settings settings);

    // The way to send the next request on, and when; none when every way is dead or refused.
    std::optional<Choice> Choose();
    // Whether the way chosen may go now: a rest may have begun meanwhile, and then the request
    // chooses again.
    bool Ready(int route) const;

    void Reached(int route);  // it connected, whatever the answer
    void Succeeded(int route);
    // A rate limit on a request sent at sentAt: the way rests as asked (or a growing pause);
    // returns when it may go again.
    Clock::time_point RateLimited(int route, std::optional<std::chrono::seconds> asked,
                                  Clock::time_point sentAt);
    // A refusal: the way rests its cool-down, doubled with each refusal in a row; none when it
    // has had too many and is given up.
    std::optional<Clock::time_point> Refused(int route, Clock::time_point sentAt);
    Unreached Unreachable(int route, const std::string& cause);

    Clock::time_point Now() const;
    bool AnyReached() const;
    bool AllDead() const;
    // How long the service has answered nothing but rate limits and refusals.
    Clock::duration Starved() const;
    bool several() const { return routes_.size() > 1; }
    std::string Name(int route) const;
    milliseconds PaceDelay() const;
    // Why no way is left, when Choose found none: "无法连接到 …：原因" and the like.
    std::string WhyNoneLeft(const std::string& host) const;
    // A line for each proxy that had trouble.
    std::vector<std::string> Notes() const;

  private:
    struct Route {
        std::string proxy;
        std::string name;
        Clock::time_point restUntil{};
        // When the last limit or refusal that set a rest was met: answers to requests sent
        // before it are the same limit or refusal.
        Clock::time_point restSince{};
        Clock::time_point nextFree{};
        Clock::time_point benchedUntil{};
        Clock::time_point lastLimited{};
        milliseconds limitPause{0};
        milliseconds paceDelay{0};
        milliseconds heldPace{0};  // the pace a real limit was found at
        int answers = 0;           // since the pace last changed (halved past a window's worth)
        int limited = 0;
        int limitsThisRest = 0;
        bool slowedThisRest = false;
        int slowStreaks = 0;   // streaks of successes still wanted before a slower pace is held
        int limitsAtHeld = 0;  // new limits met at the held pace
        int refusalsInRow = 0;
        int unreachableInRow = 0;
        int successesInRow = 0;
        int benched = 0;
        bool reached = false;
        bool dead = false;
        bool refused = false;
        std::string lastCause;
    };

    void Count(Route& r, bool limit);
    void SetPace(Route& r, milliseconds pace);

    Settings settings_;
    mutable std::mutex mutex_;
    std::vector<Route> routes_;
    size_t turn_ = 0;  // where the search for the next way starts, so ties take turns
    Clock::time_point lastAnswered_;  // neither a rate limit nor a refusal
};

// A proxy as the user wrote it, shown without its password: "user@host:port" or "host:port".
std::string ProxyName(std::string_view proxy);

// The proxies of a list, one a line: http://, https://, socks5:// or socks5h:// addresses with
// an optional user:password, or a bare host:port for http. Blank lines and "#" lines are
// skipped. Fails naming the first line that is none, or when no line is one.
Result<std::vector<std::string>> ParseProxyList(std::string_view text);

}  // namespace zelvor
