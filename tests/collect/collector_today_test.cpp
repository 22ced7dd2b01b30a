// Whole runs against a forum that behaves like the service does today: HTTPS, a 301 from plain
// HTTP, portrait links in today's markup, closed home pages, the user JSON, today's refusals.

#include <gtest/gtest.h>

#include <algorithm>

#include "collect/run_ledger.h"
#include "collector_harness.h"
#include "forum_pages.h"
#include "forward_proxy.h"
#include "loopback_server.h"
#include "tcp_tap.h"

namespace zelvor {
namespace {

using collect_testing::CollectorTest;
using collect_testing::FileBytes;
using collect_testing::Recorder;
using fake_forum::FakeForumConfig;
using fake_forum::FakeMember;
using fake_forum::StyleMode;
using testing_support::ForwardProxy;
using testing_support::TcpTap;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kCaDir = ZELVOR_TEST_CA_DIR;

class CollectorTodayTest : public CollectorTest {
  protected:
    // What the run must list for the forum's members, in order. On a mixed page, members
    // with a user name at positions 0, 3, 6, ... still have yesterday's markup.
    static std::vector<MemberRecord> Expected(std::string_view forum, int count, bool mixed) {
        std::vector<MemberRecord> records;
        auto members = fake_forum::MakeTodayMembers(forum, count, FakeForumConfig{}.seed);
        for (size_t i = 0; i < members.size(); ++i) {
            const FakeMember& m = members[i];
            bool yesterday =
                mixed && !m.userName.empty() && i % fake_forum::kMembersPerPage % 3 == 0;
            MemberRecord r;
            r.homeLink = yesterday ? fake_forum::HomeLink(m) : fake_forum::TodayHomeLink(m);
            r.nickname = yesterday || m.userName.empty() ? m.nickname : m.userName;
            r.userName = m.userName;
            r.forum = forum;
            r.shownNickname = m.nickname;
            r.level = m.level;
            // Neither route knows the ID of a member without user name and with a closed page.
            r.userId = m.userName.empty() && m.homePageClosed ? "" : m.userId;
            records.push_back(std::move(r));
        }
        return records;
    }

    static void ExpectRecords(const Recorder& r, const std::vector<MemberRecord>& expected) {
        ASSERT_EQ(r.records.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(r.records[i].number, static_cast<long long>(i + 1));
            EXPECT_EQ(r.records[i].homeLink, expected[i].homeLink) << i;
            EXPECT_EQ(r.records[i].nickname, expected[i].nickname) << i;
            EXPECT_EQ(r.records[i].userName, expected[i].userName) << i;
            EXPECT_EQ(r.records[i].forum, expected[i].forum) << i;
            EXPECT_EQ(r.records[i].shownNickname, expected[i].shownNickname) << i;
            EXPECT_EQ(r.records[i].level, expected[i].level) << i;
            auto id = r.ids.find(r.records[i].number);
            EXPECT_EQ(id == r.ids.end() ? "" : id->second, expected[i].userId) << i;
        }
    }
};

TEST_F(CollectorTodayTest, TodaysAndMixedMarkupGiveEveryMemberAndEveryIdThereIs) {
    for (StyleMode style : {StyleMode::Minified, StyleMode::MixedMarkup}) {
        StartForum(Today({.forums = {{"今吧", 100}}, .style = style}));
        Recorder r = Collect({"今吧"}, TodayOptions());
        std::vector<MemberRecord> expected = Expected("今吧", 100, style == StyleMode::MixedMarkup);
        ExpectRecords(r, expected);
        long long missing = std::count_if(expected.begin(), expected.end(),
                                          [](const MemberRecord& m) { return m.userId.empty(); });
        ASSERT_GT(missing, 0);
        // IDs came by both routes: home pages, and the user JSON for closed ones.
        EXPECT_GT(forum_->counters().homePages, 0);
        EXPECT_GT(forum_->counters().userJson, 0);
        EXPECT_EQ(r.progress.noIds, missing);
        EXPECT_EQ(r.progress.failures, 0);
        // Members whose pages were read and have no ID to give are no shortfall of the run, but
        // the user hears of them.
        EXPECT_EQ(r.result.end, RunEnd::Finished);
        EXPECT_EQ(r.states[0].back(), ForumState::Finished);
        EXPECT_EQ(RunShortfalls(r.result),
                  std::vector<std::string>{"《今吧》：" + std::to_string(missing) +
                                           "个用户没有ID（主页不开放，也没有用户名）。"});
    }
}

// The 301 holds for the run: pages and lookups go straight to HTTPS once it came, so a run pays
// for it about once, not once a request.
TEST_F(CollectorTodayTest, PlainHttpIsRedirectedToHttpsOnTheSameHostOnce) {
    StartForum(Today({.forums = {{"转吧", 72}}}));
    CollectOptions options = TodayOptions();
    options.site.root = forum_->PlainUrl();
    Recorder r = Collect({"转吧"}, options);
    EXPECT_EQ(r.result.end, RunEnd::Finished) << RunEndMessage(r.result);
    EXPECT_EQ(r.records.size(), 72u);
    const auto& counted = forum_->counters();
    EXPECT_EQ(counted.memberPages, 3);
    EXPECT_GE(counted.homePages, 72);
    // Only requests sent before the first redirect came back pay it: the first page is read
    // alone, as it tells how many there are.
    EXPECT_EQ(counted.redirected, 1);
}

// Through a proxy, which reads plain HTTP wherever it stands, the cookie does not go to a
// service spoken to in plain HTTP; the run goes on without it and says so, once.
TEST_F(CollectorTodayTest, OverPlainHttpThroughAProxyTheCookieStaysBackAndTheUserIsToldOnce) {
    StartForum({.forums = {{"明吧", 48}}});
    ForwardProxy proxy;
    ASSERT_TRUE(proxy.running()) << "tinyproxy did not start";
    TcpTap tap(proxy.port());
    CollectOptions options = Options();
    options.site.cookie = "BDUSS=secret-bduss";
    options.proxies = {"http://" + tap.Address()};
    Recorder r = Collect({"明吧"}, options);
    EXPECT_EQ(r.result.end, RunEnd::Finished) << RunEndMessage(r.result);
    EXPECT_EQ(r.records.size(), 48u);
    EXPECT_EQ(r.warnings, std::vector<std::string>{"登录Cookie只通过HTTPS发送：" + forum_->Url() +
                                                   " 是明文HTTP，这些请求没有带Cookie"});
    for (const std::string& cookie : forum_->CookiesSeen()) {
        EXPECT_EQ(cookie, "");
    }
    EXPECT_EQ(tap.Seen().find("secret"), std::string::npos);
}

TEST_F(CollectorTodayTest, TheLoginCookieReachesTheServiceOnlyAndEveryRequestCarriesIt) {
    StartForum(Today({.forums = {{"饼吧", 50}}}));
    fs::path folder = Folder("cookie");
    CollectOptions options = TodayOptions();
    options.site.cookie = "BDUSS=secret-bduss; STOKEN=secret-stoken";
    options.saveFolder = folder.string();
    Recorder r = Collect({"饼吧"}, options);
    ASSERT_EQ(r.records.size(), 50u);
    std::vector<std::string> seen = forum_->CookiesSeen();
    ASSERT_FALSE(seen.empty());
    for (const std::string& cookie : seen) {
        EXPECT_EQ(cookie, options.site.cookie);
    }
    for (const auto& file : fs::directory_iterator(folder)) {
        EXPECT_EQ(FileBytes(file.path()).find("secret"), std::string::npos) << file.path();
    }
    for (const std::string& text : r.warnings) {
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    }
}

TEST_F(CollectorTodayTest, CertificatesAreCheckedAndAFailureIsNamed) {
    StartForum(Today({.forums = {{"证吧", 10}}}));
    for (const std::string& ca : {std::string(), kCaDir + "/other-ca.pem"}) {
        CollectOptions options = TodayOptions();
        options.site.caFile = ca;
        options.retryBackoff = 1ms;
        Recorder r = Collect({"证吧", "证吧二"}, options);
        EXPECT_EQ(r.result.end, RunEnd::Failed) << ca;
        EXPECT_NE(r.result.reason.find("无法连接到 127.0.0.1：证书无法验证"), std::string::npos)
            << r.result.reason;
        EXPECT_TRUE(r.records.empty());
    }
}

TEST_F(CollectorTodayTest, TodaysRefusalsAreWaitedOutAndNamed) {
    StartForum(Today({.forums = {{"拒吧", 48}}, .refuse = 2}));
    Recorder r = Collect({"拒吧"}, TodayOptions());
    EXPECT_EQ(r.records.size(), 48u);
    EXPECT_EQ(forum_->counters().refused, 2);
    // The captcha redirect and the security page each made the run wait, and said so.
    auto waits = std::count_if(r.warnings.begin(), r.warnings.end(), [](const std::string& w) {
        return w.find("秒后重试…") != std::string::npos;
    });
    EXPECT_EQ(waits, 2);
    EXPECT_NE(std::find(r.warnings.begin(), r.warnings.end(), "服务器要求验证，1秒后重试…"),
              r.warnings.end());
}

TEST_F(CollectorTodayTest, AClosedForumIsNamedNotFinished) {
    StartForum(Today({.forums = {{"开吧", 24}}, .closedForums = {"关吧"}}));
    Recorder r = Collect({"关吧", "开吧"}, TodayOptions());
    EXPECT_EQ(r.result.end, RunEnd::Incomplete);
    EXPECT_EQ(r.states[0].back(), ForumState::Incomplete);
    EXPECT_EQ(r.records.size(), 24u);
    std::vector<std::string> lines = RunShortfalls(r.result);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "《关吧》：不存在或暂不开放。"), lines.end());
    EXPECT_TRUE(RunEndMessage(r.result).starts_with("采集结束：1个贴吧未完成"))
        << RunEndMessage(r.result);
}

// Badges of both markups are read; members below the level are counted, never listed, and the
// count is kept with the job.
TEST_F(CollectorTodayTest, TheLevelFilterListsExactlyTheMembersAtOrAboveTheLevel) {
    StartForum(Today({.forums = {{"级吧", 96}}, .style = StyleMode::MixedMarkup}));
    const fs::path folder = Folder("level");
    CollectOptions options = TodayOptions();
    options.minLevel = 10;
    options.ledgerPath = (folder / kLedgerFileName).string();
    Recorder r = Collect({"级吧"}, options);

    std::vector<MemberRecord> kept = Expected("级吧", 96, true);
    const auto below = std::erase_if(kept, [](const MemberRecord& m) { return m.level < 10; });
    ASSERT_GT(below, 0u);
    ASSERT_FALSE(kept.empty());
    ExpectRecords(r, kept);
    EXPECT_EQ(r.result.end, RunEnd::Finished);
    EXPECT_EQ(r.progress.belowLevel, static_cast<long long>(below));
    EXPECT_EQ(r.result.forums[0].belowLevel, static_cast<long long>(below));
    const std::vector<std::string> lines = RunShortfalls(r.result);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find(std::to_string(below) + "个用户等级低于10级，没有列入"),
              std::string::npos)
        << lines[0];
    Result<std::unique_ptr<RunLedger>> ledger = RunLedger::Open(options.ledgerPath);
    ASSERT_TRUE(ledger.ok());
    std::optional<LedgerJob> job = ledger.value()->LastJob();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->settings.minLevel, 10);
    EXPECT_EQ(job->forums[0].belowLevel, static_cast<long long>(below));
}

// A weekly run of the same forum looks up only what the ledger does not know: members of
// today's markup are known by portrait, those a page still shows in yesterday's by user name.
TEST_F(CollectorTodayTest, ASecondJobLooksUpNoIdTheLedgerKnows) {
    const fs::path folder = Folder("known-ids");
    StartForum(Today({.forums = {{"周吧", 72}}}));
    CollectOptions options = TodayOptions();
    options.saveFolder = folder.string();
    options.ledgerPath = (folder / kLedgerFileName).string();
    ASSERT_EQ(Collect({"周吧"}, options).progress.reusedIds, 0);

    StartForum(Today({.forums = {{"周吧", 72}}, .style = StyleMode::MixedMarkup}));
    options.site.root = forum_->Url();
    Recorder r = Collect({"周吧"}, options);
    const std::vector<MemberRecord> expected = Expected("周吧", 72, true);
    ExpectRecords(r, expected);
    const auto missing = std::count_if(expected.begin(), expected.end(),
                                       [](const MemberRecord& m) { return m.userId.empty(); });
    // Only members whose lookup found no ID are asked again: home page only, no user name.
    EXPECT_EQ(forum_->counters().homePages, missing);
    EXPECT_EQ(forum_->counters().userJson, 0);
    EXPECT_EQ(r.progress.reusedIds, 72 - missing);
    EXPECT_EQ(r.result.forums[0].reusedIds, 72 - missing);
    EXPECT_EQ(r.result.job, 2);
    // The second job's ID file holds every ID, in record order.
    std::string ids;
    for (const MemberRecord& m : expected) {
        ids += m.userId.empty() ? "" : m.userId + "\r\n";
    }
    EXPECT_EQ(FileBytes(folder / "用户ID.txt"), ids + ids);
}

// With a moderator's login, the moderators' list gives every member's ID, level and counts:
// no home page and no user JSON is asked for.
TEST_F(CollectorTodayTest, TheModeratorsListGivesEveryIdWithNoLookup) {
    StartForum(Today({.forums = {{"管吧", 45}}, .moderatorOf = {"管吧"}}));
    CollectOptions options = TodayOptions();
    options.site.cookie = "BDUSS=bawu; STOKEN=x";
    options.moderatorList = true;
    Recorder r = Collect({"管吧"}, options);
    EXPECT_EQ(r.result.end, RunEnd::Finished) << r.result.reason;
    const auto members = fake_forum::MakeTodayMembers("管吧", 45, FakeForumConfig{}.seed);
    ASSERT_EQ(r.records.size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        const MemberRecord& got = r.records[i];
        const FakeMember& m = members[i];
        EXPECT_EQ(got.homeLink, "/home/main?id=" + m.portrait) << i;
        EXPECT_EQ(got.userName, m.userName) << i;
        EXPECT_EQ(got.nickname, m.userName) << i;
        EXPECT_EQ(got.userId, m.userId) << i;
        EXPECT_EQ(r.ids[got.number], m.userId) << i;
        EXPECT_EQ(got.level, m.level) << i;
        EXPECT_EQ(got.experience, m.experience) << i;
        EXPECT_EQ(got.threads, m.threads) << i;
        EXPECT_EQ(got.featuredThreads, m.featuredThreads) << i;
        EXPECT_EQ(got.joinTime, m.joinTime) << i;
    }
    EXPECT_EQ(forum_->counters().moderatorPages, 3);
    EXPECT_EQ(forum_->counters().memberPages, 0);
    EXPECT_EQ(forum_->counters().homePages, 0);
    EXPECT_EQ(forum_->counters().userJson, 0);
    EXPECT_EQ(r.progress.userIds, 45);
}

// A forum the login does not moderate is named; the run reads its public list instead, or
// stops there, as the user chose. A forum it does moderate is read from its list either way.
TEST_F(CollectorTodayTest, AForumWithoutModeratorAccessIsNamedAndFallsBackOrStops) {
    for (const bool fallback : {true, false}) {
        StartForum(Today({.forums = {{"管吧", 20}, {"公吧", 30}}, .moderatorOf = {"管吧"}}));
        CollectOptions options = TodayOptions();
        options.site.cookie = "BDUSS=bawu";
        options.moderatorList = true;
        options.moderatorFallback = fallback;
        Recorder r = Collect({"管吧", "公吧"}, options);
        const std::string message = "没有《公吧》的吧务权限";
        if (fallback) {
            EXPECT_EQ(r.result.end, RunEnd::Finished) << r.result.reason;
            EXPECT_NE(
                std::find(r.warnings.begin(), r.warnings.end(), message + "，改用公开会员列表"),
                r.warnings.end());
            ASSERT_EQ(r.records.size(), 50u);
            const std::vector<MemberRecord> open = Expected("公吧", 30, false);
            for (size_t i = 0; i < open.size(); ++i) {
                EXPECT_EQ(r.records[20 + i].homeLink, open[i].homeLink) << i;
                EXPECT_EQ(r.records[20 + i].forum, "公吧") << i;
            }
            EXPECT_GT(forum_->counters().homePages, 0);
        } else {
            EXPECT_EQ(r.result.end, RunEnd::Failed);
            EXPECT_TRUE(r.result.reason.starts_with(message + "，已停止采集。")) << r.result.reason;
            EXPECT_EQ(r.records.size(), 20u);
            EXPECT_EQ(forum_->counters().memberPages, 0);
        }
        EXPECT_EQ(r.records[0].forum, "管吧");
        EXPECT_FALSE(r.records[0].userId.empty());
    }
}

// The moderators' list links a member by portrait alone, the public list with more after it:
// one person either way, listed once.
TEST_F(CollectorTodayTest, AMemberOfBothListsIsListedOnce) {
    StartForum(Today({.forums = {{"管吧", 20}, {"公吧", 30}},
                      .shares = {{"公吧", {.from = "管吧", .count = 10}}},
                      .moderatorOf = {"管吧"}}));
    CollectOptions options = TodayOptions();
    options.site.cookie = "BDUSS=bawu";
    options.moderatorList = true;
    Recorder r = Collect({"管吧", "公吧"}, options);
    EXPECT_EQ(r.result.end, RunEnd::Finished) << r.result.reason;
    EXPECT_EQ(r.records.size(), 40u);
    EXPECT_EQ(r.result.forums[1].members, 20);
}

TEST(CollectorDeadSiteTest, ASiteThatCannotBeReachedEndsTheRunAtOnce) {
    collect_testing::Recorder r;
    CollectOptions options;
    options.site.root = "http://127.0.0.1:" + std::to_string(testing_support::UnusedPort());
    options.retryBackoff = 1ms;
    options.pauseMin = options.pauseMax = 0ms;
    std::vector<std::string> forums(50, "死吧");
    auto start = std::chrono::steady_clock::now();
    Collector collector(forums, options, r);
    collector.Start();
    collector.Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(r.result.end, RunEnd::Failed);
    EXPECT_TRUE(r.result.reason.starts_with("无法连接到 127.0.0.1：连接被拒绝")) << r.result.reason;
    // Only the first forums were tried; the rest were never reached.
    EXPECT_EQ(r.result.forums.back().state, ForumState::NotStarted);
}

}  // namespace
}  // namespace zelvor
