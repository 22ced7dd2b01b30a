// Whole runs that must end exact: every forum read to its own end whatever other forums listed,
// blank pages asked again, lookups that could not find out kept apart from members without an
// ID, and a job taken up again from its ledger as if never stopped.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "collect/member_files.h"
#include "collect/run_ledger.h"
#include "collector_harness.h"
#include "forum_pages.h"
#include "text/gbk.h"

namespace zelvor {
namespace {

using collect_testing::CollectorTest;
using collect_testing::FileBytes;
using collect_testing::Recorder;
using fake_forum::FakeForumConfig;
namespace fs = std::filesystem;

class CollectorExactTest : public CollectorTest {
  protected:
    CollectOptions AllPages() const {
        CollectOptions options = Options();
        options.pageLimit = std::nullopt;
        return options;
    }

    // A forum's members, as the list shows them.
    static std::vector<std::string> Links(std::string_view forum, int count) {
        std::vector<std::string> links;
        for (const auto& m : fake_forum::MakeMembers(forum, count, FakeForumConfig{}.seed)) {
            links.push_back(fake_forum::HomeLink(m));
        }
        return links;
    }

    static std::vector<std::string> Listed(const Recorder& r) {
        std::vector<std::string> links;
        for (const MemberRecord& m : r.records) {
            links.push_back(m.homeLink);
        }
        return links;
    }
};

// Popular users join many forums: a forum whose first pages hold only members another forum of
// the run listed is still read to its last page.
TEST_F(CollectorExactTest, AForumOpeningWithMembersListedBeforeIsReadToItsEnd) {
    StartForum({.forums = {{"甲吧", 240}, {"乙吧", 264}},
                .shares = {{"乙吧", {.from = "甲吧", .count = 96}}}});
    Recorder r = Collect({"甲吧", "乙吧"}, AllPages());
    ASSERT_EQ(r.result.end, RunEnd::Finished) << RunEndMessage(r.result);
    std::vector<std::string> expected = Links("甲吧", 240);
    std::vector<std::string> own = Links("乙吧", 264);
    expected.insert(expected.end(), own.begin() + 96, own.end());
    EXPECT_EQ(Listed(r), expected);
    EXPECT_EQ(forum_->PageRequests("乙吧", 11), 1);
    EXPECT_EQ(r.ids.size(), expected.size());
}

// The service answers some pages with its frame and no member when it suspects a crawler.
TEST_F(CollectorExactTest, BlankPagesAreAskedAgainNeverTakenForTheEnd) {
    StartForum({.forums = {{"空白吧", 354}}, .blankRate = 0.2});
    Recorder r = Collect({"空白吧"}, AllPages());
    EXPECT_EQ(r.result.end, RunEnd::Finished) << RunEndMessage(r.result);
    EXPECT_EQ(Listed(r), Links("空白吧", 354));
    EXPECT_GT(forum_->counters().blank, 0);

    // Blank however often asked: given up and named, never "finished", never "closed".
    StartForum({.forums = {{"空白吧", 354}}, .blankRate = 1});
    Recorder blank = Collect({"空白吧"}, AllPages());
    EXPECT_EQ(blank.result.end, RunEnd::Incomplete);
    EXPECT_EQ(RunShortfalls(blank.result),
              std::vector<std::string>{"《空白吧》：连续3页读取失败，3页读取失败。"});
    EXPECT_NE(std::find(blank.warnings.begin(), blank.warnings.end(),
                        "《空白吧》第1页读取失败（页面上没有会员列表），试了3轮，已放弃"),
              blank.warnings.end());
}

// Only a member whose home page was read, and whose user JSON was read or who has no user
// name, has "no ID"; a lookup that could not read them failed, and says so.
TEST_F(CollectorExactTest, FailedLookupsAreNeverTakenForMembersWithoutAnId) {
    const std::string kCaDir = ZELVOR_TEST_CA_DIR;
    StartForum({.forums = {{"今吧", 240}},
                .failureRate = 0.3,
                .today = true,
                .tlsCert = kCaDir + "/server.pem",
                .tlsKey = kCaDir + "/server-key.pem"});
    fs::path folder = Folder("lookups");
    CollectOptions options = Options();
    options.site.caFile = kCaDir + "/ca.pem";
    options.saveFolder = folder.string();
    options.ledgerPath = (folder / kLedgerFileName).string();
    options.tries = 1;
    options.passes = 1;
    Recorder r = Collect({"今吧"}, options);

    std::set<std::string> withoutId;
    for (const auto& m : fake_forum::MakeTodayMembers("今吧", 240, FakeForumConfig{}.seed)) {
        if (m.userName.empty() && m.homePageClosed) {
            withoutId.insert(fake_forum::TodayHomeLink(m));
        }
    }
    Result<std::unique_ptr<RunLedger>> ledger = RunLedger::Open(options.ledgerPath);
    ASSERT_TRUE(ledger.ok());
    int none = 0;
    int failed = 0;
    for (const LedgerMember& m : ledger.value()->Members(r.result.job)) {
        if (m.lookup == LookupState::None) {
            ++none;
            EXPECT_TRUE(withoutId.contains(m.record.homeLink)) << m.record.homeLink;
        }
        failed += m.lookup == LookupState::Failed ? 1 : 0;
    }
    ASSERT_GT(failed, 0);
    EXPECT_EQ(r.result.forums[0].lookupsFailed, failed);
    EXPECT_EQ(r.result.forums[0].noIds, none);
    EXPECT_EQ(r.result.end, RunEnd::Incomplete);
    EXPECT_NE(RunEndMessage(r.result).find(std::to_string(failed) + "个用户的ID读取失败"),
              std::string::npos)
        << RunEndMessage(r.result);
    const std::string unfinished = GbkToUtf8(FileBytes(folder / kUnfinishedFileName));
    EXPECT_NE(unfinished.find("的ID"), std::string::npos) << unfinished;
}

// A stopped job taken up again lists no one twice, reads no page it handed on, looks up the IDs
// the stop cut off, and leaves the files as one whole run would.
TEST_F(CollectorExactTest, AStoppedJobTakenUpEndsAsOneWholeRun) {
    StartForum({.forums = {{"甲吧", 480}, {"乙吧", 120}},
                .shares = {{"乙吧", {.from = "甲吧", .count = 24}}},
                .latency = std::chrono::milliseconds(10)});
    fs::path whole = Folder("whole");
    fs::path taken = Folder("taken-up");
    auto options = [&](const fs::path& folder) {
        CollectOptions o = AllPages();
        o.saveFolder = folder.string();
        o.ledgerPath = (folder / kLedgerFileName).string();
        return o;
    };
    Recorder reference = Collect({"甲吧", "乙吧"}, options(whole));
    ASSERT_EQ(reference.result.end, RunEnd::Finished);
    const int pagesOfWhole = forum_->counters().memberPages;

    Recorder first;
    {
        Collector collector({"甲吧", "乙吧"}, options(taken), first);
        collector.Start();
        ASSERT_TRUE(first.WaitForRecords(200));
        collector.RequestStop();
        collector.Wait();
    }
    ASSERT_EQ(first.result.end, RunEnd::Stopped);
    CollectOptions again = options(taken);
    again.job = first.result.job;
    Recorder second = Collect({"甲吧", "乙吧"}, again);
    ASSERT_EQ(second.result.end, RunEnd::Finished) << RunEndMessage(second.result);

    std::vector<std::string> listed = Listed(first);
    std::vector<std::string> more = Listed(second);
    listed.insert(listed.end(), more.begin(), more.end());
    EXPECT_EQ(listed, Listed(reference));
    EXPECT_EQ(second.records.front().number, static_cast<long long>(first.records.size()) + 1);
    for (const char* name : {kNicknameFileName, kUserIdFileName}) {
        EXPECT_EQ(FileBytes(taken / name), FileBytes(whole / name)) << name;
    }
    // At most the pages in flight when the stop came were asked for again.
    const int pagesOfTwo = forum_->counters().memberPages - pagesOfWhole;
    EXPECT_LE(pagesOfTwo, pagesOfWhole + options(taken).concurrency + 1);
}

// A weekly run of the same forums lists only the members no earlier job of the folder listed.
TEST_F(CollectorExactTest, OnlyNewMembersSkipsThoseOfEarlierJobs) {
    StartForum({.forums = {{"甲吧", 48}, {"乙吧", 72}},
                .shares = {{"乙吧", {.from = "甲吧", .count = 48}}}});
    fs::path folder = Folder("weekly");
    CollectOptions options = Options();
    options.collectUserIds = false;
    options.ledgerPath = (folder / kLedgerFileName).string();
    ASSERT_EQ(Collect({"甲吧"}, options).result.end, RunEnd::Finished);

    options.onlyNew = true;
    Recorder weekly = Collect({"甲吧", "乙吧"}, options);
    EXPECT_EQ(weekly.result.end, RunEnd::Finished);
    std::vector<std::string> own = Links("乙吧", 72);
    EXPECT_EQ(Listed(weekly), std::vector<std::string>(own.begin() + 48, own.end()));
    EXPECT_EQ(weekly.records.front().number, 1);  // a job of its own
}

}  // namespace
}  // namespace zelvor
