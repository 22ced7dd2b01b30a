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
// A way's pause between requests shrinks by a step after this many successes in a row.
constexpr int kSuccessesToSpeedUp = 10;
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
    : settings_(settings) {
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
}

std::optional<Routes::Choice> Routes::Choose() {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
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

void Routes::Reached(int route) {
    std::lock_guard lock(mutex_);
    Route& r = routes_[static_cast<size_t>(route)];
    r.reached = true;
    r.unreachableInRow = 0;
}

void Routes::Succeeded(int route) {
    std::lock_guard lock(mutex_);
    Route& r = routes_[static_cast<size_t>(route)];
    r.refusalsInRow = 0;
    r.limitPause = settings_.rateLimitPause;
    if (++r.successesInRow >= kSuccessesToSpeedUp) {
        r.successesInRow = 0;
        r.paceDelay = std::max(r.paceDelay - settings_.paceStep, milliseconds(0));
    }
}

Clock::time_point Routes::RateLimited(int route, std::optional<std::chrono::seconds> asked) {
    std::lock_guard lock(mutex_);
    Route& r = routes_[static_cast<size_t>(route)];
    const Clock::time_point now = Clock::now();
    Clock::duration wait = asked ? Clock::duration(*asked) : Clock::duration(r.limitPause);
    // Requests in flight meet the same limit together, and a limit met during a rest came
    // before it: one longer rest and one slow-down for them all.
    if (!asked && now >= r.restUntil) {
        r.limitPause =
            std::min(r.limitPause * 2, std::chrono::duration_cast<milliseconds>(kLongestRest));
    }
    if (now - r.lastSlowDown > r.paceDelay + settings_.paceStep * 4) {
        r.lastSlowDown = now;
        r.paceDelay = std::min(std::max(r.paceDelay * 2, settings_.paceStep),
                               settings_.paceStep * kLongestPaceSteps);
    }
    r.successesInRow = 0;
    r.restUntil = std::max(r.restUntil, now + std::min(wait, kLongestRest));
    return r.restUntil;
}

std::optional<Clock::time_point> Routes::Refused(int route) {
    std::lock_guard lock(mutex_);
    Route& r = routes_[static_cast<size_t>(route)];
    if (++r.refusalsInRow > settings_.refusalTries) {
        r.refused = true;
        return std::nullopt;
    }
    auto coolDown = settings_.refusalCooldown * (1 << std::min(r.refusalsInRow - 1, 10));
    r.restUntil =
        std::max(r.restUntil, Clock::now() + std::min<Clock::duration>(coolDown, kLongestRest));
    return r.restUntil;
}

Routes::Unreached Routes::Unreachable(int route, const std::string& cause) {
    std::lock_guard lock(mutex_);
    Route& r = routes_[static_cast<size_t>(route)];
    r.lastCause = cause;
    ++r.unreachableInRow;
    if (!r.reached && r.unreachableInRow >= settings_.deadRequests) {
        r.dead = true;
        return Unreached::Dead;
    }
    // One that worked before may come back: it sits out a while. One that never worked is
    // dropped above once it has had its chances.
    if (r.reached && routes_.size() > 1 && r.unreachableInRow >= kFailuresToBench) {
        r.unreachableInRow = 0;
        ++r.benched;
        r.benchedUntil = Clock::now() + settings_.bench;
        return Unreached::Benched;
    }
    return Unreached::Failed;
}

bool Routes::AnyReached() const {
    std::lock_guard lock(mutex_);
    return std::any_of(routes_.begin(), routes_.end(), [](const Route& r) { return r.reached; });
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
