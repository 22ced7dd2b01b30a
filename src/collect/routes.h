#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "text/status.h"

namespace zelvor {

// The ways out to the service: straight, or through each proxy of the user's list. Each way
// has its own pace, rests, refusals and failures, so one that is rate-limited or refused
// rests while the others go on, and one that cannot connect is benched for a while.
// All calls are safe from many threads.
class Routes {
  public:
    using Clock = std::chrono::steady_clock;
    using milliseconds = std::chrono::milliseconds;

    struct Settings {
        milliseconds rateLimitPause{2000};  // a 429 without "Retry-After", doubling
        milliseconds paceStep{250};         // what a rate limit adds between requests
        milliseconds refusalCooldown{20000};
        int refusalTries = 4;       // refusals in a row a way takes before it is given up
        int deadRequests = 6;       // failures to connect before a way never reached is dead
        milliseconds bench{30000};  // how long a proxy that stopped connecting sits out
    };

    struct Choice {
        int route = 0;
        Clock::time_point when;  // not before then
        std::string proxy;       // "" for the straight way
    };

    enum class Unreached {
        Failed,   // one more failure of the request
        Benched,  // the proxy sits out a while; ask again on another way
        Dead,     // never reached, given up on for this run
    };

    // An empty list is one straight way (through `proxy`, when the user gave a single one).
    Routes(const std::vector<std::string>& proxies, std::string proxy, Settings settings);

    // The way to send the next request on, and when; none when every way is dead or refused.
    std::optional<Choice> Choose();

    void Reached(int route);  // it connected, whatever the answer
    void Succeeded(int route);
    // A rate limit: the way rests as asked (or a growing pause) and slows down; returns when
    // it may go again.
    Clock::time_point RateLimited(int route, std::optional<std::chrono::seconds> asked);
    // A refusal: the way rests its cool-down, doubled with each refusal in a row; none when it
    // has had too many and is given up.
    std::optional<Clock::time_point> Refused(int route);
    Unreached Unreachable(int route, const std::string& cause);

    bool AnyReached() const;
    bool AllDead() const;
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
        Clock::time_point nextFree{};
        Clock::time_point benchedUntil{};
        Clock::time_point lastSlowDown{};
        milliseconds limitPause{0};
        milliseconds paceDelay{0};
        int refusalsInRow = 0;
        int unreachableInRow = 0;
        int successesInRow = 0;
        int benched = 0;
        bool reached = false;
        bool dead = false;
        bool refused = false;
        std::string lastCause;
    };

    Settings settings_;
    mutable std::mutex mutex_;
    std::vector<Route> routes_;
    size_t turn_ = 0;  // where the search for the next way starts, so ties take turns
};

// A proxy as the user wrote it, shown without its password: "user@host:port" or "host:port".
std::string ProxyName(std::string_view proxy);

// The proxies of a list, one a line: http://, https://, socks5:// or socks5h:// addresses with
// an optional user:password, or a bare host:port for http. Blank lines and "#" lines are
// skipped. Fails naming the first line that is none, or when no line is one.
Result<std::vector<std::string>> ParseProxyList(std::string_view text);

}  // namespace zelvor
