// The pace and rests of one way out, on a clock of the test's own.

#include "collect/routes.h"

#include <gtest/gtest.h>

#include <random>

namespace zelvor {
namespace {

using namespace std::chrono_literals;
using Clock = Routes::Clock;

class RoutesTest : public ::testing::Test {
  protected:
    Routes Straight() {
        return Routes({}, "",
                      {.rateLimitPause = 2s,
                       .paceStep = 250ms,
                       .refusalCooldown = 1s,
                       .refusalTries = 4,
                       .deadRequests = 6,
                       .clock = [this] { return now_; }});
    }

    // A request sent now on the way and answered after `after`: its send time.
    Clock::time_point Send(Routes& routes, Clock::duration after = 50ms) {
        std::optional<Routes::Choice> way = routes.Choose();
        EXPECT_TRUE(way);
        now_ = std::max(now_, way->when);
        const Clock::time_point sent = now_;
        now_ += after;
        return sent;
    }

    Clock::time_point now_ = Clock::time_point() + std::chrono::hours(1);
};

// A busy service answers some requests 429 at random: each is waited out as asked, and none
// makes the way slower; nor does a chance burst of them hold it slower for long.
TEST_F(RoutesTest, RandomRateLimitsAreRestedAsAskedWithoutSlowingDown) {
    Routes routes = Straight();
    std::mt19937 random(7);
    std::bernoulli_distribution limited(0.05);
    auto answer = [&] {
        const Clock::time_point sent = Send(routes);
        if (limited(random)) {
            EXPECT_EQ(routes.RateLimited(0, 1s, sent), now_ + 1s);
        } else {
            routes.Succeeded(0);
        }
    };
    for (int i = 0; i < 2000; ++i) {
        answer();
        ASSERT_EQ(routes.PaceDelay(), 0ms) << i;
    }
    const Clock::time_point sent = Send(routes);
    for (int i = 0; i < 4; ++i) {
        routes.RateLimited(0, 1s, sent);
    }
    ASSERT_EQ(routes.PaceDelay(), 250ms);
    int slow = 0;
    for (; routes.PaceDelay() > 0ms && slow < 500; ++slow) {
        answer();
    }
    EXPECT_LT(slow, 200);
}

// Requests in flight when a limit comes meet that same limit: one rest, and one slow-down at
// most — none for two that happen to be limited together, one for a whole burst.
TEST_F(RoutesTest, RequestsInFlightMeetTheSameLimitAndRefusal) {
    Routes routes = Straight();
    Clock::time_point until{};
    for (auto [inFlight, pace] : {std::pair{2, 0ms}, std::pair{16, 250ms}}) {
        now_ = std::max(now_, until);
        const Clock::time_point sent = now_;
        now_ += 100ms;
        until = routes.RateLimited(0, 3s, sent);
        for (int i = 1; i < inFlight; ++i) {
            now_ += 10ms;
            EXPECT_EQ(routes.RateLimited(0, 1s, sent), until);
        }
        EXPECT_FALSE(routes.Ready(0));
        EXPECT_EQ(routes.PaceDelay(), pace) << inFlight;
    }

    // A wall of refusals: the first rests the way, those in flight are the same refusal, and
    // only refusals that outlast the doubling rests give the way up.
    now_ = until;
    const Clock::time_point wall = Send(routes);
    const std::optional<Clock::time_point> rest = routes.Refused(0, wall);
    ASSERT_TRUE(rest);
    EXPECT_EQ(*rest, now_ + 1s);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(routes.Refused(0, wall), rest);
    }
    Clock::time_point restEnd = *rest;
    for (Clock::duration coolDown : {2s, 4s, 8s}) {
        now_ = restEnd;
        const Clock::time_point again = Send(routes);
        const std::optional<Clock::time_point> next = routes.Refused(0, again);
        ASSERT_TRUE(next);
        EXPECT_EQ(*next, now_ + coolDown);
        restEnd = *next;
    }
    now_ = restEnd;
    EXPECT_FALSE(routes.Refused(0, Send(routes)));  // the fifth in a row
    EXPECT_FALSE(routes.Choose());
}

// A per-address limit: at the service's own rate nearly every request past its burst is 429.
// The way slows until the limits stop, holds that pace, and tries faster only after a minute
// without one, going back at the first limit there.
TEST_F(RoutesTest, APaceTheLimitSetsIsFoundAndHeld) {
    Routes routes = Straight();
    const Clock::duration allowed = 400ms;  // the service's rate: one request in 400 ms
    Clock::time_point tokenFree = now_;
    int limits = 0;
    auto ask = [&] {
        const Clock::time_point sent = Send(routes, 10ms);
        if (sent >= tokenFree) {
            tokenFree = sent + allowed;
            routes.Succeeded(0);
        } else {
            ++limits;
            routes.RateLimited(0, 1s, sent);
        }
    };
    for (int i = 0; i < 400; ++i) {
        ask();
    }
    const auto held = routes.PaceDelay();
    EXPECT_GE(held, allowed - 10ms);
    EXPECT_LE(held, 2 * allowed);
    // Held: ten minutes more bring at most a few limits a minute, from its tries to go faster.
    const Clock::time_point start = now_;
    limits = 0;
    while (now_ - start < 10min) {
        ask();
    }
    EXPECT_LE(limits, 10 * 3);
    EXPECT_GE(routes.PaceDelay(), allowed - 10ms);
}

// Without "Retry-After" the service gives no measure: each limit rests longer and slows the
// way, and successes give the pace back quickly.
TEST_F(RoutesTest, LimitsWithoutRetryAfterSlowDownForAWhile) {
    Routes routes = Straight();
    for (auto [rest, pace] : {std::pair{2s, 250ms}, std::pair{4s, 375ms}}) {
        const Clock::time_point sent = Send(routes);
        EXPECT_EQ(routes.RateLimited(0, std::nullopt, sent), now_ + rest);
        EXPECT_EQ(routes.PaceDelay(), pace);
        now_ += rest;
    }
    for (int i = 0; i < 20; ++i) {
        Send(routes);
        routes.Succeeded(0);
    }
    EXPECT_EQ(routes.PaceDelay(), 93ms);
}

TEST_F(RoutesTest, AWayThatStopsConnectingIsDeadAndSilenceIsMeasured) {
    Routes routes = Straight();
    routes.Reached(0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(routes.Unreachable(0, "连接被拒绝"), Routes::Unreached::Failed);
    }
    routes.Reached(0);  // one answer in between: the count starts again
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(routes.Unreachable(0, "连接被拒绝"), Routes::Unreached::Failed);
    }
    EXPECT_EQ(routes.Unreachable(0, "连接被拒绝"), Routes::Unreached::Dead);
    EXPECT_TRUE(routes.AllDead());
    EXPECT_EQ(routes.WhyNoneLeft("tieba.baidu.com"), "无法连接到 tieba.baidu.com：连接被拒绝");

    Routes limited = Straight();
    now_ += 10min;
    limited.RateLimited(0, 1s, Send(limited));
    EXPECT_EQ(limited.Starved(), 10min + 50ms);
    limited.Succeeded(0);
    EXPECT_EQ(limited.Starved(), 0s);
}

}  // namespace
}  // namespace zelvor
