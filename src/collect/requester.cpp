#include "collect/requester.h"

#include <algorithm>

namespace zelvor {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string Seconds(Clock::duration duration) {
    return std::to_string(std::chrono::ceil<std::chrono::seconds>(duration).count());
}

Routes::Settings RouteSettings(const CollectOptions& options) {
    return {.rateLimitPause = options.rateLimitPause,
            .paceStep = options.paceStep,
            .refusalCooldown = options.refusalCooldown,
            .refusalTries = options.refusalTries,
            // Every request in flight, and as many again, found nothing there.
            .deadRequests = std::max(options.deadSiteRequests, 2 * options.concurrency),
            .bench = options.proxyBench};
}

}  // namespace

AnswerKind ClassifyAnswer(const HttpResponse& response, std::string_view siteRoot,
                          bool redirectIsAnswer) {
    if (!response.ok()) {
        return AnswerKind::Failed;
    }
    if (IsRateLimited(response)) {
        return AnswerKind::RateLimited;
    }
    if (redirectIsAnswer && response.status >= 300 && response.status < 400 &&
        !IsCaptchaRedirect(response)) {
        return AnswerKind::Page;
    }
    if (IsRefusal(response, siteRoot)) {
        return AnswerKind::Refused;
    }
    if (response.status >= 500) {
        return AnswerKind::Failed;
    }
    return response.status < 300 ? AnswerKind::Page : AnswerKind::Final;
}

Requester::Requester(const CollectOptions& options, const std::vector<std::string>& forums,
                     TaskQueue<Outcome>& queue)
    : options_(options),
      forums_(forums),
      queue_(queue),
      site_(options.site),
      routes_(options.proxies, options.site.proxy, RouteSettings(options)) {
    site_.cancel = &queue_.stopFlag();
    site_.redirects = &redirects_;
    if (options.keepConnections) {
        pool_ = std::make_unique<ConnectionPool>(options.connectionsPerHost);
        site_.pool = pool_.get();
    }
}

Requester::~Requester() = default;

Outcome Requester::Perform(const Task& task, std::mt19937& random) {
    return task.lookup ? LookUp(task, random) : ReadPage(task, random);
}

Outcome Requester::ReadPage(const Task& task, std::mt19937& random) {
    const std::string& forum = forums_[static_cast<size_t>(task.forum)];
    const std::string url = task.moderatorList ? ModeratorPageUrl(site_.root, forum, task.page)
                                               : MemberPageUrl(site_.root, forum, task.page);
    Outcome outcome{.task = task};
    // A blank page is a failure like a server error: asked again after a rest, it is there.
    for (int blank = 0;;) {
        Fetched fetched = Fetch(url, random, task.moderatorList);
        outcome.kind = fetched.kind;
        outcome.error = std::move(fetched.error);
        if (fetched.kind != Outcome::Kind::Done) {
            return outcome;
        }
        outcome.page = task.moderatorList
                           ? ReadModeratorListPage(fetched.response)
                           : ReadMemberListPage(fetched.response.body, task.countKnown);
        outcome.error = BlankPageProblem(outcome.page, task.page, task.membersBefore);
        if (outcome.error.empty()) {
            return outcome;
        }
        outcome.kind = Outcome::Kind::Failed;
        if (++blank >= options_.tries ||
            !queue_.RestFor(options_.retryBackoff * (1 << std::min(blank - 1, 10)))) {
            return outcome;
        }
    }
}

Outcome Requester::LookUp(const Task& task, std::mt19937& random) {
    Outcome outcome{.task = task};
    std::string why;  // of the last page that gave no answer
    // A page of the lookup: its answer, or nothing when the run cannot go on (outcome says why).
    auto ask = [&](const std::string& url, IdAnswer (*read)(std::string_view),
                   const char* unreadable) -> std::optional<IdAnswer> {
        Fetched fetched = Fetch(url, random);
        if (fetched.kind == Outcome::Kind::Refused || fetched.kind == Outcome::Kind::Unreachable ||
            fetched.kind == Outcome::Kind::Starved) {
            outcome.kind = fetched.kind;
            outcome.error = std::move(fetched.error);
            return std::nullopt;
        }
        if (fetched.kind != Outcome::Kind::Done) {
            why = std::move(fetched.error);
            return IdAnswer{};
        }
        IdAnswer answer = read(fetched.response.body);
        if (answer.finding == IdFinding::Unreadable) {
            why = unreadable;
        }
        return answer;
    };
    const std::optional<IdAnswer> fromHome =
        ask(HomePageUrl(site_.root, task.record), ReadHomePage, "个人主页无法识别");
    if (!fromHome) {
        return outcome;
    }
    if (fromHome->finding == IdFinding::Found ||
        (fromHome->finding == IdFinding::None && task.record.userName.empty())) {
        outcome.id = *fromHome;
        return outcome;
    }
    if (!task.record.userName.empty() && !queue_.stopped()) {
        // A closed home page, or one that could not be read: the user JSON knows the ID.
        const std::optional<IdAnswer> fromJson =
            ask(UserJsonUrl(site_.root, task.record.userName), ReadUserJson, "用户信息无法识别");
        if (!fromJson) {
            return outcome;
        }
        // None only when both were read and both say so.
        if (fromJson->finding == IdFinding::Found ||
            (fromJson->finding == IdFinding::None && fromHome->finding == IdFinding::None)) {
            outcome.id = *fromJson;
            return outcome;
        }
    }
    outcome.kind = Outcome::Kind::Failed;
    outcome.error = why;
    return outcome;
}

bool Requester::Starved(Fetched& fetched) const {
    const auto starved = std::chrono::duration_cast<std::chrono::seconds>(routes_.Starved());
    if (starved < options_.giveUpAfter) {
        return false;
    }
    const long long seconds = starved.count();
    fetched.kind = Outcome::Kind::Starved;
    fetched.error =
        "服务器已有" +
        (seconds >= 60 ? std::to_string(seconds / 60) + "分钟" : std::to_string(seconds) + "秒") +
        "只回答限制访问频率或拒绝访问";
    return true;
}

Requester::Fetched Requester::Fetch(const std::string& url, std::mt19937& random,
                                    bool redirectIsAnswer) {
    Fetched fetched;
    std::uniform_int_distribution<long long> pause(options_.pauseMin.count(),
                                                   options_.pauseMax.count());
    int failures = 0;
    while (!queue_.stopped()) {
        std::optional<Routes::Choice> way = routes_.Choose();
        if (!way) {
            // Every way out is dead or refused.
            fetched.kind = routes_.AllDead() ? Outcome::Kind::Unreachable : Outcome::Kind::Refused;
            fetched.error = routes_.WhyNoneLeft(UrlHostName(site_.root));
            return fetched;
        }
        // A proxy's name goes with what happened on it, when there are several.
        const std::string on = routes_.several() ? "代理 " + routes_.Name(way->route) + "：" : "";
        if (!queue_.RestFor(std::max<Clock::duration>(way->when - routes_.Now(),
                                                      milliseconds(pause(random))))) {
            break;
        }
        // Another request may have met a limit or refusal meanwhile: choose again.
        if (!routes_.Ready(way->route)) {
            continue;
        }
        const Clock::time_point sentAt = routes_.Now();
        ForumSite site = site_;
        site.proxy = way->proxy;
        HttpResponse response = GetFromSite(site, url);
        ++requests_;
        if (queue_.stopped()) {
            break;
        }
        if (!response.cookiesWithheldFrom.empty() && !cookieWithheldTold_.exchange(true)) {
            queue_.Post({.kind = Outcome::Kind::Warning,
                         .error = "登录Cookie只通过HTTPS发送：" + response.cookiesWithheldFrom +
                                  " 是明文HTTP，这些请求没有带Cookie"});
        }
        if (!response.ok() && !response.connected) {
            const std::string cause =
                response.errorCause.empty() ? response.errorMessage : response.errorCause;
            switch (routes_.Unreachable(way->route, cause)) {
                case Routes::Unreached::Dead:
                    if (routes_.AllDead()) {
                        fetched.kind = Outcome::Kind::Unreachable;
                        fetched.error = routes_.WhyNoneLeft(UrlHostName(site_.root));
                        return fetched;
                    }
                    queue_.Post({.kind = Outcome::Kind::Warning,
                                 .error = on + "无法连接（" + cause + "），已停用"});
                    continue;
                case Routes::Unreached::Benched:
                    queue_.Post({.kind = Outcome::Kind::Warning,
                                 .error = on + "暂时无法连接（" + cause + "），暂停使用" +
                                          Seconds(options_.proxyBench) + "秒"});
                    continue;
                case Routes::Unreached::Failed:
                    break;
            }
        } else {
            routes_.Reached(way->route);
        }
        switch (ClassifyAnswer(response, site_.root, redirectIsAnswer)) {
            case AnswerKind::Page:
                routes_.Succeeded(way->route);
                fetched.kind = Outcome::Kind::Done;
                fetched.response = std::move(response);
                return fetched;
            case AnswerKind::RateLimited: {
                // Not a failure: the service will answer, later.
                Clock::time_point until =
                    routes_.RateLimited(way->route, RetryAfter(response.headers), sentAt);
                queue_.Post({.kind = Outcome::Kind::Rest,
                             .restReason = on + "服务器限制访问频率",
                             .restUntil = until});
                if (Starved(fetched)) {
                    return fetched;
                }
                continue;
            }
            case AnswerKind::Refused:
                if (Starved(fetched)) {
                    return fetched;
                }
                if (std::optional<Clock::time_point> until = routes_.Refused(way->route, sentAt)) {
                    queue_.Post({.kind = Outcome::Kind::Rest,
                                 .restReason = on + RefusalText(response),
                                 .restUntil = *until});
                } else if (routes_.several()) {
                    queue_.Post({.kind = Outcome::Kind::Warning,
                                 .error = on + "一再被服务器拒绝访问，已停用"});
                }
                continue;
            case AnswerKind::Final:
                fetched.kind = Outcome::Kind::Failed;
                fetched.error = "HTTP " + std::to_string(response.status);
                return fetched;
            case AnswerKind::Failed:
                break;
        }
        fetched.kind = Outcome::Kind::Failed;
        fetched.error =
            response.ok() ? "HTTP " + std::to_string(response.status) : response.errorMessage;
        if (++failures >= options_.tries) {
            return fetched;
        }
        if (!queue_.RestFor(options_.retryBackoff * (1 << std::min(failures - 1, 10)))) {
            break;
        }
    }
    return fetched;
}

}  // namespace zelvor
