#include "collect/routes.h"

#include <algorithm>

#include "text/ascii.h"

namespace zelvor {

namespace {

using Clock = Routes::Clock;
using std::chrono::milliseconds;

// Rate limits and refusals never ask for more than this.
constexpr Clock::duration kLongestRest = std::chrono::minutes(10);
constexpr int kLongestPaceSteps = 40;
// A way's successes in a row that shorten a pause a limit without "Retry-After" set.
constexpr int kSuccessesToSpeedUp = 10;
// Answers a share of limits is judged on, and the share that says the pace is too fast: random
// limits of a busy service stay far below it, a limit held by the pace is near all.
constexpr int kWindow = 50;
constexpr int kFewestToJudge = 20;
constexpr int kLimitedShare = 5;  // one in five
// Limits within one rest, of requests sent close together, that say the same; and limits that
// a held pace does not stop, which say it was not the pace.
constexpr int kSeveral = 4;
// Streaks of successes without a limit that make a slower pace the one to hold.
constexpr int kStreaksToHold = 3;
// After this long without a limit a held pace is tried a little faster.
constexpr Clock::duration kProbeAfter = std::chrono::seconds(60);
// A proxy that worked and then fails to connect this many times in a row sits out a while.
constexpr int kFailuresToBench = 2;

}  // namespace

std::string ProxyName(std::string_view proxy) {
    if (size_t scheme = proxy.find("://"); scheme != std::string_view::npos) {
        proxy.remove_prefix(scheme + 3);
    }
    size_t at = proxy.rfind('@');
    if (at == std::string_view::npos) {
        return std::string(proxy);
    }
    std::string_view user = proxy.substr(0, at);
    return std::string(user.substr(0, user.find(':'))) + "@" + std::string(proxy.substr(at + 1));
}

Result<std::vector<std::string>> ParseProxyList(std::string_view text) {
    std::vector<std::string> proxies;
    int number = 0;
    while (!text.empty()) {
        ++number;
        size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        size_t scheme = line.find("://");
        std::string_view kind = scheme == std::string_view::npos ? "http" : line.substr(0, scheme);
        std::string_view rest = scheme == std::string_view::npos ? line : line.substr(scheme + 3);
        std::string_view host = rest.substr(rest.rfind('@') + 1);
        bool knownKind = kind == "http" || kind == "https" || kind == "socks5" || kind == "socks5h";
        size_t colon = host.rfind(':');
        bool hasPort = colon != std::string_view::npos && IsAsciiDigits(host.substr(colon + 1));
        if (!knownKind || !hasPort || colon == 0 || line.find(' ') != std::string_view::npos) {
            return Status::Failed("第" + std::to_string(number) +
                                  "行不是代理地址（应是 http://主机:端口、https://、socks5:// 或 "
                                  "socks5h://，可带 用户名:密码@）：" +
                                  ProxyName(line));
        }
        proxies.emplace_back(scheme == std::string_view::npos ? "http://" + std::string(line)
                                                              : std::string(line));
    }
    if (proxies.empty()) {
        return Status::Failed("代理列表里没有代理");
    }
    return proxies;
}

Routes::Routes(const std::vector<std::string>& proxies, std::string proxy, Settings settings)
    : settings_(std::move(settings)) {
    if (proxies.empty()) {
        routes_.push_back({.proxy = std::move(proxy)});
    }
    for (const std::string& p : proxies) {
        routes_.push_back({.proxy = p});
    }
    for (Route& r : routes_) {
        r.name = r.proxy.empty() ? "" : ProxyName(r.proxy);
        r.limitPause = settings_.rateLimitPause;
    }
    lastAnswered_ = Now();
}

Clock::time_point Routes::Now() const {
    return settings_.clock ? settings_.clock() : Clock::now();
}

std::optional<Routes::Choice> Routes::Choose() {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Now();
    const Route* best = nullptr;
    Clock::time_point bestReady{};
    for (size_t i = 0; i < routes_.size(); ++i) {
        const Route& r = routes_[(turn_ + i) % routes_.size()];
        if (r.dead || r.refused) {
            continue;
        }
        Clock::time_point ready = std::max({r.restUntil, r.nextFree, r.benchedUntil, now});
        if (best == nullptr || ready < bestReady) {
            best = &r;
            bestReady = ready;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    ++turn_;
    Route& chosen = routes_[static_cast<size_t>(best - routes_.data())];
    chosen.nextFree = bestReady + chosen.paceDelay;
    return Choice{static_cast<int>(best - routes_.data()), bestReady, chosen.proxy};
}

bool Routes::Ready(int route) const {
    std::lock_guard lock(mutex_);
    const Route& r = routes_[static_cast<size_t>(route)];
    const Clock::time_point now = Now();
    return !r.dead && !r.refused && r.restUntil <= now && r.benchedUntil <= now;
}

void Routes::Reached(int route) {
    std::lock_guard lock(mutex_);
    Route& r = routes_[static_cast<size_t>(route)];
    r.reached = true;
    r.unreachableInRow = 0;
}

void Routes::Count(Route& r, bool limit) {
    if (++r.answers > kWindow) {
        r.answers /= 2;
        r.limited /= 2;
    }
    r.limited += limit ? 1 : 0;
}

void Routes::SetPace(Route& r, milliseconds pace) {
    r.paceDelay = std::min(pace, settings_.paceStep * kLongestPaceSteps);
    r.answers = r.limited = 0;  // a new pace is judged by its own answers
}

void Routes::Succeeded(int route) {
    std::lock_guard lock(mutex_);
    Route& r = routes_[static_cast<size_t>(route)];
    const Clock::time_point now = Now();
    lastAnswered_ = now;
    r.refusalsInRow = 0;
    r.limitPause = settings_.rateLimitPause;
    Count(r, false);
    if (++r.successesInRow < kSuccessesToSpeedUp) {
        return;
    }
    r.successesInRow = 0;
    if (r.slowStreaks > 0) {
        // The slower pace stopped the limits: it is the service's, and held.
        if (--r.slowStreaks == 0) {
            r.heldPace = r.paceDelay;
            r.limitsAtHeld = 0;
        }
    } else if (r.paceDelay > r.heldPace) {
        SetPace(r, std::max(r.heldPace, r.paceDelay / 2));
    } else if (r.paceDelay > milliseconds(0) && now - r.lastLimited >= kProbeAfter) {
        // Long without a limit: perhaps the service allows more now.
        const milliseconds faster = r.paceDelay * 9 / 10;
        SetPace(r, faster < settings_.paceStep / 2 ? milliseconds(0) : faster);
        r.lastLimited = now;  // the next try faster comes after as long again
    }
}

Clock::time_point Routes::RateLimited(int route, std::optional<std::chrono::seconds> asked,
                                      Clock::time_point sentAt) {
    std::lock_guard lock(mutex_);
    Route& r = routes_[static_cast<size_t>(route)];
    const Clock::time_point now = Now();
    const Clock::duration wait = asked ? Clock::duration(*asked) : Clock::duration(r.limitPause);
    r.successesInRow = 0;
    // Every limit counts towards the share; but requests in flight meet the same limit
    // together: one rest, one slow-down at most.
    Count(r, true);
    const bool newLimit = sentAt >= r.restSince;
    if (newLimit) {
        r.restSince = r.lastLimited = now;
        r.limitsThisRest = 0;
        r.slowedThisRest = false;
        r.slowStreaks = 0;  // the slower pace did not stop them
        if (!asked) {
            r.limitPause =
                std::min(r.limitPause * 2, std::chrono::duration_cast<milliseconds>(kLongestRest));
        }
    }
    // Several requests sent close together all limited, or a large share of the answers: the
    // pace itself is too fast.
    const bool tooFast = ++r.limitsThisRest >= kSeveral ||
                         (r.answers >= kFewestToJudge && r.limited * kLimitedShare >= r.answers);
    if (!r.slowedThisRest && (newLimit || tooFast)) {
        if (r.paceDelay < r.heldPace) {
            SetPace(r, r.heldPace);  // trying faster met the limit again
            r.slowedThisRest = true;
        } else if (!asked || tooFast) {
            SetPace(r, std::max(settings_.paceStep, r.paceDelay * 3 / 2));
            r.slowedThisRest = true;
            // Held once it has stopped the limits; a pace set without a word of how long to
            // wait is only a guess, and given back after successes.
            r.slowStreaks = asked ? kStreaksToHold : 0;
        } else if (newLimit && r.paceDelay == r.heldPace && r.heldPace > milliseconds(0) &&
                   ++r.limitsAtHeld >= kSeveral) {
            // Limits the held pace does not stop come whatever the pace: let it go.
            r.heldPace = milliseconds(0);
        }
    }
    r.restUntil = std::max(r.restUntil, now + std::min(wait, kLongestRest));
    return r.restUntil;
}

std::optional<Clock::time_point> Routes::Refused(int route, Clock::time_point sentAt) {
    std::lock_guard lock(mutex_);
    Route& r = routes_[static_cast<size_t>(route)];
    if (sentAt < r.restSince) {
        return r.restUntil;  // sent before the refusal was known: the same refusal
    }
    if (++r.refusalsInRow > settings_.refusalTries) {
        r.refused = true;
        return std::nullopt;
    }
    const Clock::time_point now = Now();
    auto coolDown = settings_.refusalCooldown * (1 << std::min(r.refusalsInRow - 1, 10));
    r.restSince = now;
    r.restUntil = std::max(r.restUntil, now + std::min<Clock::duration>(coolDown, kLongestRest));
    return r.restUntil;
}

Routes::Unreached Routes::Unreachable(int route, const std::string& cause) {
    std::lock_guard lock(mutex_);
    Route& r = routes_[static_cast<size_t>(route)];
    r.lastCause = cause;
    ++r.unreachableInRow;
    // One that worked before may come back: with others to go on, it sits out a while.
    if (r.reached && routes_.size() > 1 && r.unreachableInRow >= kFailuresToBench) {
        r.unreachableInRow = 0;
        ++r.benched;
        r.benchedUntil = Now() + settings_.bench;
        return Unreached::Benched;
    }
    // Every request of the last so many, whichever worker sent it, found nothing there: the
    // site (or proxy) is down, whether it ever answered or not.
    if (r.unreachableInRow >= settings_.deadRequests) {
        r.dead = true;
        return Unreached::Dead;
    }
    return Unreached::Failed;
}

bool Routes::AnyReached() const {
    std::lock_guard lock(mutex_);
    return std::any_of(routes_.begin(), routes_.end(), [](const Route& r) { return r.reached; });
}

Clock::duration Routes::Starved() const {
    std::lock_guard lock(mutex_);
    return Now() - lastAnswered_;
}

bool Routes::AllDead() const {
    std::lock_guard lock(mutex_);
    return std::all_of(routes_.begin(), routes_.end(), [](const Route& r) { return r.dead; });
}

std::string Routes::Name(int route) const {
    std::lock_guard lock(mutex_);
    return routes_[static_cast<size_t>(route)].name;
}

milliseconds Routes::PaceDelay() const {
    std::lock_guard lock(mutex_);
    milliseconds longest{0};
    for (const Route& r : routes_) {
        if (!r.dead && !r.refused) {
            longest = std::max(longest, r.paceDelay);
        }
    }
    return longest;
}

std::string Routes::WhyNoneLeft(const std::string& host) const {
    std::lock_guard lock(mutex_);
    if (routes_.size() == 1 && routes_[0].dead) {
        return "无法连接到 " + (routes_[0].proxy.empty() ? host : "代理 " + routes_[0].name) +
               "：" + routes_[0].lastCause;
    }
    std::string why = "所有代理都无法使用：";
    for (size_t i = 0; i < routes_.size(); ++i) {
        const Route& r = routes_[i];
        why += (i > 0 ? "；" : "") + r.name + "（" +
               (r.refused ? std::string("被拒绝访问") : r.lastCause) + "）";
    }
    return why;
}

std::vector<std::string> Routes::Notes() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> notes;
    for (const Route& r : routes_) {
        if (r.proxy.empty() || routes_.size() == 1) {
            continue;
        }
        if (r.dead) {
            notes.push_back("代理 " + r.name + "：无法连接（" + r.lastCause + "），已停用");
        } else if (r.refused) {
            notes.push_back("代理 " + r.name + "：一再被服务器拒绝访问，已停用");
        } else if (r.benched > 0) {
            notes.push_back("代理 " + r.name + "：连不上时暂停过" + std::to_string(r.benched) +
                            "次（" + r.lastCause + "）");
        }
    }
    return notes;
}

}  // namespace zelvor
