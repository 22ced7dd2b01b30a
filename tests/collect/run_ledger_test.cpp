/*
 * Tests RunLedger, the SQLite file that records collection jobs with their forums, pages and
 * members. Data written between Begin and Commit is checked after reopening. Opening is refused
 * while another handle holds the file, or when the file is of another kind or from a newer
 * version. A first-version file is upgraded on open, and the members table can be read with plain
 * SQLite.
 */
#include "collect/run_ledger.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "test_folder.h"

namespace zelvor {
namespace {

namespace fs = std::filesystem;

class RunLedgerTest : public collect_testing::FolderTest {
  protected:
    RunLedgerTest() : FolderTest("ledger"), path_((dir_ / kLedgerFileName).string()) {}

    // Runs SQL on the file as another program would.
    void Sql(const std::string& sql) {
        // Opens a second, independent connection; sqlite3_open creates the file if it is absent,
        // which lets the tests below build files of other kinds.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    std::string path_;
};

TEST_F(RunLedgerTest, KeepsJobsTheirForumsAndMembers) {
    const JobSettings settings{.pageLimit = 3, .collectUserIds = false, .siteRoot = "https://x"};
    long long job = 0;
    {
        Result<std::unique_ptr<RunLedger>> ledger = RunLedger::Open(path_);
        ASSERT_TRUE(ledger.ok()) << ledger.status().message();
        RunLedger& l = *ledger.value();
        l.Begin();
        // Forums are 0 甲吧 and 1 乙吧. Adding 乙吧 again returns its existing index 1, and 丙吧 gets 2,
        // so the job ends with 3 forums.
        job = l.CreateJob(settings, {"甲吧", "乙吧"}, true);
        EXPECT_EQ(l.AddForums(job, {"乙吧", "丙吧"}), (std::vector<int>{1, 2}));
        l.AddMembers(
            job, {{.record = {1, "张三", "/home/main?id=tb.1.abc&fr=furank", {}, "zs"},
                   .forum = 1,
                   .page = 1},
                  {.record = {2, "李四", "/home/main?un=ls", {}, "ls"}, .forum = 1, .page = 1}});
        // Page 1 of forum 1 is read, with a count of 7 and key 42. Page 2 is given up, so
        // reopening shows pagesRead 1, givenUpPages {2} and nextPage 3.
        l.PageHandedOn(job, 1, 1, true, 7, 42);
        l.PageHandedOn(job, 1, 2, false, std::nullopt, 0);
        // Member number 1 (张三) gets its ID. This leaves userIds at 1 and 李四 as the only lookup
        // still to do.
        l.SetLookup(job, 1, LookupState::Found, "12345678901234");
        l.SetForum(job, 1, ForumState::Stopped, "");
        ASSERT_TRUE(l.Commit().ok());
    }
    Result<std::unique_ptr<RunLedger>> reopened = RunLedger::Open(path_);
    ASSERT_TRUE(reopened.ok()) << reopened.status().message();
    std::optional<LedgerJob> last = reopened.value()->LastJob();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->id, job);
    EXPECT_EQ(last->settings, settings);
    EXPECT_EQ(last->state, JobState::Open);
    ASSERT_EQ(last->forums.size(), 3u);
    const LedgerForum& second = last->forums[1];
    EXPECT_EQ(second.name, "乙吧");
    EXPECT_EQ(second.state, ForumState::Stopped);
    EXPECT_EQ(second.pageCount, 7);
    EXPECT_EQ(second.nextPage, 3);
    EXPECT_EQ(second.firstPageKey, 42u);
    EXPECT_EQ(second.pagesRead, 1);
    EXPECT_EQ(second.givenUpPages, std::vector<int>{2});
    EXPECT_EQ(second.members, 2);
    EXPECT_EQ(second.userIds, 1);
    EXPECT_EQ(last->members, 2);
    // Members numbered 1 and 2 make the next number 3.
    EXPECT_EQ(reopened.value()->NextNumber(job), 3);
    std::vector<LedgerMember> left = reopened.value()->LookupsLeft(job);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].record.nickname, "李四");
    EXPECT_EQ(reopened.value()->Members(job)[0].record.userId, "12345678901234");

    reopened.value()->Begin();
    reopened.value()->SetJobState(job, JobState::Abandoned);
    ASSERT_TRUE(reopened.value()->Commit().ok());
    // An abandoned job is no longer returned as the last job.
    EXPECT_FALSE(reopened.value()->LastJob());
}

TEST_F(RunLedgerTest, OneRunAtATimeAndOnlyItsOwnKindOfFile) {
    {
        Result<std::unique_ptr<RunLedger>> first = RunLedger::Open(path_);
        ASSERT_TRUE(first.ok());
        // While the first handle is open in this block, a second Open is refused; once it closes,
        // opening succeeds again.
        EXPECT_EQ(RunLedger::Open(path_).status().message(),
                  "采集记录 " + path_ + " 正被另一个采集使用，请等它结束后再试");
    }
    EXPECT_TRUE(RunLedger::Open(path_).ok());

    // Each file below is made fresh: user_version 99 marks a newer program, an unknown table marks
    // a SQLite file of another kind, and plain text is not SQLite at all.
    Sql("PRAGMA user_version = 99");
    EXPECT_EQ(RunLedger::Open(path_).status().message(),
              "采集记录 " + path_ + " 来自更新版本的程序，请用新版打开");
    fs::remove(path_);
    Sql("CREATE TABLE notes(text)");
    EXPECT_EQ(RunLedger::Open(path_).status().message(),
              "采集记录 " + path_ + " 不是本程序的采集记录文件");
    fs::remove(path_);
    std::ofstream(path_) << "用户呢称\r\n";
    EXPECT_EQ(RunLedger::Open(path_).status().message(),
              "无法读取采集记录 " + path_ + "：这不是本程序的采集记录文件");
}

// A ledger the previous version wrote: its members come back with what it did not keep left
// unknown, and the whole record can be kept from then on.
TEST_F(RunLedgerTest, ALedgerOfTheFirstVersionIsUpgraded) {
    long long job = 0;
    {
        Result<std::unique_ptr<RunLedger>> ledger = RunLedger::Open(path_);
        ASSERT_TRUE(ledger.ok());
        ledger.value()->Begin();
        job = ledger.value()->CreateJob({}, {"甲吧"}, false);
        ledger.value()->AddMembers(job, {{.record = {1, "a", "/home/main?un=a", "7", "a"}}});
        ASSERT_TRUE(ledger.value()->Commit().ok());
    }
    // Drops the columns added since version 1 and sets user_version to 1, reproducing an old file
    // that Open must upgrade.
    Sql("ALTER TABLE members DROP COLUMN shown_nickname; ALTER TABLE members DROP COLUMN level;"
        "ALTER TABLE members DROP COLUMN experience; ALTER TABLE members DROP COLUMN threads;"
        "ALTER TABLE members DROP COLUMN featured_threads;"
        "ALTER TABLE members DROP COLUMN join_time; ALTER TABLE forums DROP COLUMN below_level;"
        "ALTER TABLE forums DROP COLUMN public_list;"
        "PRAGMA user_version = 1");

    Result<std::unique_ptr<RunLedger>> ledger = RunLedger::Open(path_);
    ASSERT_TRUE(ledger.ok()) << ledger.status().message();
    RunLedger& l = *ledger.value();
    std::vector<LedgerMember> members = l.Members(job);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].record.userId, "7");
    EXPECT_EQ(members[0].record.forum, "甲吧");
    // Fields the old file never kept come back unknown: level 0 and no experience.
    EXPECT_EQ(members[0].record.level, 0);
    EXPECT_FALSE(members[0].record.experience);
    const MemberRecord full{.number = 2,
                            .nickname = "b",
                            .homeLink = "/home/main?id=tb.1.b",
                            .userId = "12345678901234",
                            .userName = "bb",
                            .forum = "甲吧",
                            .shownNickname = "小b",
                            .level = 12,
                            .experience = 3456,
                            .threads = 78,
                            .featuredThreads = 0,
                            .joinTime = "2024-05-01 12:30"};
    l.Begin();
    // After the upgrade, a record with every field set goes through whole.
    l.AddMembers(job, {{.record = full}});
    ASSERT_TRUE(l.Commit().ok());
    members = l.Members(job);
    ASSERT_EQ(members.size(), 2u);
    const MemberRecord& back = members[1].record;
    EXPECT_EQ(back.shownNickname, full.shownNickname);
    EXPECT_EQ(back.level, full.level);
    EXPECT_EQ(back.experience, full.experience);
    EXPECT_EQ(back.threads, full.threads);
    EXPECT_EQ(back.featuredThreads, full.featuredThreads);
    EXPECT_EQ(back.joinTime, full.joinTime);
}

// The ledger is a plain SQLite file: a user may open it and read the portrait of today's links.
TEST_F(RunLedgerTest, ShowsThePortraitOfTodaysLinks) {
    {
        Result<std::unique_ptr<RunLedger>> ledger = RunLedger::Open(path_);
        ASSERT_TRUE(ledger.ok());
        ledger.value()->Begin();
        long long job = ledger.value()->CreateJob({}, {"甲吧"}, false);
        ledger.value()->AddMembers(
            job, {{.record = {1, "a", "/home/main?id=tb.1.abc.def&fr=furank", {}, {}}},
                  {.record = {2, "b", "/home/main?id=tb.1.xyz", {}, {}}},
                  {.record = {3, "c", "/home/main?un=c", {}, {}}}});
        ASSERT_TRUE(ledger.value()->Commit().ok());
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* read = nullptr;
    // coalesce shows a NULL portrait as '-'. The portrait is the id= value up to any '&', and a
    // un= link has none.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT coalesce(portrait, '-') FROM members ORDER BY number",
                                 -1, &read, nullptr),
              SQLITE_OK);
    std::vector<std::string> portraits;
    while (sqlite3_step(read) == SQLITE_ROW) {
        // The text pointer lasts only until the next step, so each value is copied into a string.
        portraits.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(read, 0)));
    }
    sqlite3_finalize(read);
    sqlite3_close(db);
    EXPECT_EQ(portraits, (std::vector<std::string>{"tb.1.abc.def", "tb.1.xyz", "-"}));
}

}  // namespace
}  // namespace zelvor
