#include "collect/collector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "collect/member_files.h"
#include "collect/run_ledger.h"
#include "collector_harness.h"
#include "forum_pages.h"
#include "text/gbk.h"

namespace zelvor {
namespace {

using collect_testing::CollectorTest;
using collect_testing::Recorder;
using fake_forum::FakeForumConfig;

TEST_F(CollectorTest, PageLimitAndPageCountDecideThePagesRead) {
    StartForum({.forums = {{"十页吧", 240}, {"两页吧", 48}}});
    struct Case {
        const char* forum;
        std::optional<int> limit;
        size_t records;
        int pagesRead;
    };
    const Case cases[] = {
        {"十页吧", 3, 72, 3},
        {"两页吧", 3, 48, 2},
        {"十页吧", std::nullopt, 240, 10},
    };
    for (const Case& c : cases) {
        CollectOptions options = Options();
        options.pageLimit = c.limit;
        options.collectUserIds = false;
        int before = forum_->counters().memberPages;
        Recorder r = Collect({c.forum}, options);
        EXPECT_EQ(r.result.end, RunEnd::Finished) << r.result.reason;
        EXPECT_EQ(r.records.size(), c.records) << c.forum;
        EXPECT_EQ(forum_->counters().memberPages - before, c.pagesRead) << c.forum;
        EXPECT_EQ(forum_->PageRequests(c.forum, c.pagesRead + 1), 0) << c.forum;
        EXPECT_EQ(r.states[0], (std::vector<ForumState>{ForumState::Waiting, ForumState::Collecting,
                                                        ForumState::Finished}));
    }
    EXPECT_EQ(forum_->counters().homePages, 0);
}

TEST_F(CollectorTest, RecordsArriveInPageOrderWithTheirOwnIds) {
    StartForum({.forums = {{"甲吧", 100}, {"空吧", 0}}, .style = fake_forum::StyleMode::Mixed});
    CollectOptions options = Options();
    // The second "甲吧" is read to its end again, but lists no one twice.
    Recorder r = Collect({"甲吧", "空吧", "甲吧"}, options);
    ASSERT_EQ(r.result.end, RunEnd::Finished) << r.result.reason;
    auto expected = fake_forum::MakeMembers("甲吧", 100, FakeForumConfig{}.seed);
    ASSERT_EQ(r.records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const MemberRecord& got = r.records[i];
        EXPECT_EQ(got.number, static_cast<long long>(1 + i));
        EXPECT_EQ(got.nickname, expected[i].nickname);
        EXPECT_EQ(got.homeLink, fake_forum::HomeLink(expected[i]));
        EXPECT_EQ(r.ids[got.number], expected[i].userId) << got.nickname;
    }
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(r.states[f].back(), ForumState::Finished) << f;
    }
    EXPECT_EQ(forum_->PageRequests("空吧", 1), 1);
    EXPECT_EQ(r.progress.members, 100);
    EXPECT_EQ(r.progress.userIds, 100);
}

TEST_F(CollectorTest, AForumPastTheServedPagesIsReadAsFarAsServedAndSaysWhatIsMissing) {
    StartForum({.forums = {{"大吧", 53485}}});
    CollectOptions options = Options();
    options.pageLimit = std::nullopt;
    options.collectUserIds = false;
    options.concurrency = 8;
    Recorder r = Collect({"大吧"}, options);
    EXPECT_EQ(r.result.end, RunEnd::Incomplete);
    EXPECT_EQ(
        RunShortfalls(r.result),
        std::vector<std::string>{"《大吧》：共2229页，服务只提供前500页（约41496人未能采集）。"});
    // The pager says 2229; the run reads, and counts, the 500 the service serves.
    EXPECT_EQ(r.progress.pageCount, kMaxMemberPages);
    EXPECT_EQ(forum_->counters().highestPage, kMaxMemberPages);
    EXPECT_EQ(r.records.size(), static_cast<size_t>(kMaxMemberPages * fake_forum::kMembersPerPage));
}

TEST_F(CollectorTest, FailedRequestsAreRetriedOrSkippedAndCounted) {
    StartForum({.forums = {{"乱吧", 120}}, .failureRate = 0.3, .dropRate = 0.1});
    CollectOptions options = Options();
    options.tries = 8;
    Recorder patient = Collect({"乱吧"}, options);
    EXPECT_EQ(patient.result.end, RunEnd::Finished);
    EXPECT_EQ(patient.records.size(), 120u);
    EXPECT_EQ(patient.ids.size(), 120u);
    EXPECT_EQ(patient.progress.failures, 0);

    options.tries = 1;
    Recorder hasty = Collect({"乱吧"}, options);
    EXPECT_EQ(hasty.result.end, RunEnd::Incomplete);
    EXPECT_EQ(RunShortfalls(hasty.result).size(), 1u);
    EXPECT_GT(hasty.progress.failures, 0);
    EXPECT_EQ(hasty.warnings.size(), static_cast<size_t>(hasty.progress.failures));
}

TEST_F(CollectorTest, RefusalsCoolDownThenEndTheRunWithoutFinishingTheForum) {
    StartForum({.forums = {{"守吧", 48}}, .refuse = 3});
    CollectOptions options = Options();
    Recorder recovered = Collect({"守吧"}, options);
    EXPECT_EQ(recovered.result.end, RunEnd::Finished);
    EXPECT_EQ(recovered.records.size(), 48u);

    StartForum({.forums = {{"守吧", 48}}, .refuse = 1000});
    options = Options();
    Recorder blocked = Collect({"守吧", "守吧"}, options);
    EXPECT_EQ(blocked.result.end, RunEnd::Failed);
    EXPECT_NE(blocked.result.reason.find("拒绝"), std::string::npos) << blocked.result.reason;
    // The refused forum was partly read; the other was never reached.
    EXPECT_EQ(blocked.states[0].back(), ForumState::Incomplete);
    EXPECT_EQ(blocked.states[1].back(), ForumState::NotStarted);
}

TEST_F(CollectorTest, StopKeepsEveryCollectedRecordSaved) {
    StartForum({.forums = {{"慢吧", 2400}}, .latency = std::chrono::milliseconds(30)});
    std::filesystem::path folder = Folder("stopped-run");
    CollectOptions options = Options();
    options.pageLimit = std::nullopt;
    options.saveFolder = folder.string();

    Recorder r;
    Collector collector({"慢吧", "后吧"}, options, r);
    collector.Start();
    ASSERT_TRUE(r.WaitForRecords(48));
    auto asked = std::chrono::steady_clock::now();
    collector.RequestStop();
    collector.Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));

    EXPECT_EQ(r.result.end, RunEnd::Stopped);
    EXPECT_EQ(r.states[0].back(), ForumState::Stopped);
    EXPECT_EQ(r.states[1].back(), ForumState::NotStarted);
    std::string names;
    for (const MemberRecord& m : r.records) {
        names += m.nickname + "\r\n";
    }
    std::ifstream in(folder / kNicknameFileName, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), Utf8ToGbk(names));
}

// Where a stop leaves each forum, told from the job's truth: the forum being read by how far, the
// files by what they hold, and a forum an earlier run stopped in as stopped, with its pages,
// when this run is stopped before reaching it.
TEST_F(CollectorTest, AStopSaysWhereEachForumStandsAndWhatTheFilesHold) {
    StartForum(
        {.forums = {{"慢吧", 2400}, {"后吧", 2400}}, .latency = std::chrono::milliseconds(30)});
    CollectOptions options = Options();
    options.pageLimit = std::nullopt;
    options.saveFolder = Folder("standings").string();
    options.ledgerPath = options.saveFolder + "/" + kLedgerFileName;
    auto stopAfter = [&](const std::vector<std::string>& forums, size_t records) {
        Recorder r;
        Collector collector(forums, options, r);
        collector.Start();
        EXPECT_TRUE(r.WaitForRecords(records));
        collector.RequestStop();
        collector.Wait();
        return r;
    };

    Recorder first = stopAfter({"慢吧", "新吧"}, 72);
    ASSERT_EQ(first.result.end, RunEnd::Stopped);
    const ForumSummary& slow = first.result.forums[0];
    EXPECT_EQ(slow.pageCount, 100);
    EXPECT_GE(slow.pageReached, 3);
    EXPECT_EQ(slow.members, 24 * slow.pageReached);
    EXPECT_EQ(ForumStandings(first.result),
              (std::vector<std::string>{
                  "《慢吧》：读到第" + std::to_string(slow.pageReached) + "/100页，已停止",
                  "《新吧》：未开始"}));
    EXPECT_EQ(first.result.files.nicknameFile, options.saveFolder + "/" + kNicknameFileName);
    EXPECT_EQ(first.result.files.nicknameLines, slow.members);
    // IDs found after one still looked up wait for it, so that line N is member N's.
    EXPECT_LE(first.result.files.userIdLines + first.result.lookupsLeft, slow.members);

    // The same job, this time stopped in a forum before the one it stopped in last time.
    options.job = first.result.job;
    Recorder second = stopAfter({"后吧", "慢吧"}, 48);
    ASSERT_EQ(second.result.end, RunEnd::Stopped);
    EXPECT_EQ(second.states[1].back(), ForumState::Stopped);
    EXPECT_EQ(second.result.forums[1].state, ForumState::Stopped);
    EXPECT_EQ(second.result.forums[1].members, slow.members);
    EXPECT_EQ(ForumStandings(second.result)[1],
              "《慢吧》：读到第" + std::to_string(slow.pageReached) + "/100页，已停止");
}

TEST_F(CollectorTest, RealtimeFilesHoldEveryNicknameAndId) {
    StartForum({.forums = {{"存吧", 30}}});
    std::filesystem::path folder = Folder("realtime");
    CollectOptions options = Options();
    options.saveFolder = folder.string();
    options.concurrency = 1;  // one worker: IDs arrive in record order
    Recorder r = Collect({"存吧"}, options);
    ASSERT_EQ(r.result.end, RunEnd::Finished);
    std::string names, ids;
    for (const auto& m : fake_forum::MakeMembers("存吧", 30, FakeForumConfig{}.seed)) {
        names += m.nickname + "\r\n";
        ids += m.userId + "\r\n";
    }
    auto bytes = [&](const char* name) {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytes(kNicknameFileName), Utf8ToGbk(names));
    EXPECT_EQ(bytes(kUserIdFileName), ids);
}

// A page read brings the next lookups, but IDs must not wait for the last page: on a slow,
// polite run that would show hundreds of members without one, and a stop would leave them so.
TEST_F(CollectorTest, IdsKeepUpWithThePagesOnASingleWorker) {
    StartForum({.forums = {{"轮吧", 24 * 8}}});
    CollectOptions options = Options();
    options.concurrency = 1;
    struct Listener : Recorder {
        std::atomic<size_t> idsSoFar = 0;
        std::vector<size_t> idsAtEachPage;  // only the run's thread touches it until the end
        void OnUserId(long long number, const std::string& id) override {
            ++idsSoFar;
            Recorder::OnUserId(number, id);
        }
        void OnRecords(const std::vector<MemberRecord>& batch) override {
            idsAtEachPage.push_back(idsSoFar);
            Recorder::OnRecords(batch);
        }
    } listener;
    Collector collector({"轮吧"}, options, listener);
    collector.Start();
    collector.Wait();
    ASSERT_EQ(listener.result.end, RunEnd::Finished);
    ASSERT_EQ(listener.idsAtEachPage.size(), 8u);
    // Seven pages listed before the last: their IDs may trail by a page and a few lookups.
    EXPECT_GE(listener.idsAtEachPage.back(), 24u * 5) << "IDs fell pages behind";
}

}  // namespace
}  // namespace zelvor
