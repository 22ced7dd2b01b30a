// What a flaky or rate-limiting service must not cost: later passes, rate limits waited out,
// the ID file in record order, a forum whose first pages never come.

#include <gtest/gtest.h>

#include "collect/member_files.h"
#include "collector_harness.h"
#include "forum_pages.h"
#include "text/gbk.h"

namespace zelvor {
namespace {

using collect_testing::CollectorTest;
using collect_testing::FileBytes;
using collect_testing::Recorder;
using fake_forum::FakeForumConfig;
using namespace std::chrono_literals;

const std::map<std::string, int> kForums{{"甲吧", 100}, {"乙吧", 60}, {"丙吧", 48}};

class CollectorPassesTest : public CollectorTest {
  protected:
    // Every member of every forum, once, in page order, with its ID; and the two files pair up
    // line by line.
    void ExpectEverything(const Recorder& r, const std::filesystem::path& folder) const {
        std::string names;
        std::string ids;
        size_t i = 0;
        for (const char* forum : {"甲吧", "乙吧", "丙吧"}) {
            for (const auto& m : fake_forum::MakeMembers(forum, kForums.at(forum), 1)) {
                ASSERT_LT(i, r.records.size());
                const MemberRecord& got = r.records[i++];
                EXPECT_EQ(got.number, static_cast<long long>(i));
                EXPECT_EQ(got.homeLink, fake_forum::HomeLink(m));
                auto id = r.ids.find(got.number);
                EXPECT_EQ(id == r.ids.end() ? "" : id->second, m.userId) << got.number;
                names += m.nickname + "\r\n";
                ids += m.userId + "\r\n";
            }
        }
        EXPECT_EQ(r.records.size(), i);
        EXPECT_EQ(FileBytes(folder / kNicknameFileName), Utf8ToGbk(names));
        EXPECT_EQ(FileBytes(folder / kUserIdFileName), ids);
    }
};

TEST_F(CollectorPassesTest, ThirtyPercentTransientFaultsLoseNothing) {
    StartForum({.forums = kForums,
                .failureRate = 0.15,
                .dropRate = 0.1,
                .cutRate = 0.05,
                .truncateRate = 0.05});
    auto folder = Folder("passes");
    CollectOptions options = Options();
    options.pageLimit = std::nullopt;
    options.saveFolder = folder.string();
    Recorder r = Collect({"甲吧", "乙吧", "丙吧"}, options);
    EXPECT_EQ(r.result.end, RunEnd::Finished) << RunEndMessage(r.result);
    EXPECT_EQ(r.progress.failures, 0);
    ExpectEverything(r, folder);
    EXPECT_FALSE(std::filesystem::exists(folder / kUnfinishedFileName));
}

TEST_F(CollectorPassesTest, RateLimitsAreWaitedOutNeverCountedAsFailures) {
    StartForum({.forums = kForums, .limitRate = 0.05, .retryAfter = 1});
    auto folder = Folder("limits");
    CollectOptions options = Options();
    options.pageLimit = std::nullopt;
    options.saveFolder = folder.string();
    options.tries = 1;  // a 429 taken for a failure would show at once
    options.passes = 1;
    auto start = std::chrono::steady_clock::now();
    Recorder r = Collect({"甲吧", "乙吧", "丙吧"}, options);
    auto took = std::chrono::steady_clock::now() - start;
    int limited = forum_->counters().limited;
    ASSERT_GT(limited, 0);
    EXPECT_EQ(r.result.end, RunEnd::Finished) << RunEndMessage(r.result);
    EXPECT_EQ(r.progress.failures, 0);
    ExpectEverything(r, folder);
    // Each 429 rests every request the second it asks, and no longer; some rests overlap.
    EXPECT_LT(took, std::chrono::seconds(limited + 3));
    EXPECT_TRUE(std::any_of(r.warnings.begin(), r.warnings.end(), [](const std::string& w) {
        return w == "服务器限制访问频率，1秒后重试…";
    }));
    // The summary says how long the run waited and why: overlapping rests once.
    ASSERT_EQ(r.result.waits.size(), 1u);
    EXPECT_EQ(r.result.waits[0].reason, "服务器限制访问频率");
    EXPECT_GE(r.result.waits[0].length, std::chrono::seconds(1));
    EXPECT_LE(r.result.waits[0].length, std::chrono::ceil<std::chrono::seconds>(took));
    EXPECT_TRUE(RunWaitsText(r.result).starts_with("共等待"));
}

TEST_F(CollectorPassesTest, WhatStaysMissingAfterEveryPassIsNamedInAFile) {
    // A forum no page of which ever comes: a few pages are tried, not five hundred.
    StartForum({.forums = {{"坏吧", 5000}}, .failureRate = 1});
    auto folder = Folder("dead-pages");
    CollectOptions options = Options();
    options.pageLimit = std::nullopt;
    options.saveFolder = folder.string();
    Recorder r = Collect({"坏吧"}, options);
    EXPECT_EQ(r.result.end, RunEnd::Incomplete);
    const int asked = options.deadPagesInRow * options.passes * options.tries;
    EXPECT_EQ(forum_->counters().memberPages, asked);
    ASSERT_EQ(r.result.forums.size(), 1u);
    EXPECT_EQ(r.result.forums[0].problem, "连续3页读取失败");
    EXPECT_EQ(r.result.forums[0].givenUp, (std::vector<std::string>{"第1页", "第2页", "第3页"}));
    std::string unfinished = GbkToUtf8(FileBytes(folder / kUnfinishedFileName));
    for (const char* line : {"这次采集没有得到下面这些", "  《坏吧》：连续3页读取失败\r\n",
                             "  《坏吧》第1页\r\n", "  《坏吧》第3页\r\n"}) {
        EXPECT_NE(unfinished.find(line), std::string::npos) << line << "\n" << unfinished;
    }
}

// Neither a service that only ever says "later" nor one that went away keeps a run going: each
// ends it, soon, as failed, with what was collected kept for the next run.
TEST_F(CollectorPassesTest, ARunEndsWhenTheServiceOnlyLimitsOrIsGone) {
    StartForum({.forums = kForums, .limitRate = 1, .retryAfter = 1});
    CollectOptions options = Options();
    options.giveUpAfter = 2s;
    auto start = std::chrono::steady_clock::now();
    Recorder limited = Collect({"甲吧"}, options);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(limited.result.end, RunEnd::Failed);
    EXPECT_TRUE(limited.result.reason.starts_with("服务器已有")) << limited.result.reason;
    EXPECT_NE(limited.result.reason.find("秒只回答限制访问频率或拒绝访问"), std::string::npos)
        << limited.result.reason;

    StartForum({.forums = {{"慢吧", 2400}}, .latency = 10ms});
    options = Options();
    options.pageLimit = std::nullopt;
    options.concurrency = 8;
    Recorder gone;
    Collector collector({"慢吧"}, options, gone);
    collector.Start();
    ASSERT_TRUE(gone.WaitForRecords(48));
    forum_->Stop();
    start = std::chrono::steady_clock::now();
    collector.Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(gone.result.end, RunEnd::Failed);
    EXPECT_TRUE(gone.result.reason.starts_with("无法连接到 127.0.0.1：")) << gone.result.reason;
    // Not pages and lookups given up by the hundred: the run stopped, to go on later.
    EXPECT_TRUE(gone.result.forums[0].givenUp.empty());
    EXPECT_EQ(gone.result.forums[0].state, ForumState::Incomplete);
}

TEST_F(CollectorPassesTest, ASecondStartDoesNothing) {
    StartForum({.forums = kForums});
    Recorder r;
    Collector collector({"丙吧"}, Options(), r);
    collector.Start();
    collector.Start();
    collector.Wait();
    EXPECT_EQ(r.result.end, RunEnd::Finished);
    EXPECT_EQ(r.records.size(), 48u);
}

}  // namespace
}  // namespace zelvor
