#include "collect/job_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "test_folder.h"
#include "text/gbk.h"

namespace zelvor {
namespace {

namespace fs = std::filesystem;
using collect_testing::FileBytes;

MemberRecord Member(long long number) {
    return {number,
            "会员" + std::to_string(number),
            "/home/main?un=u" + std::to_string(number),
            {},
            "u" + std::to_string(number)};
}

// A job of one forum in a ledger beside its real-time files, and stores that take it up, as
// runs do one after another.
class JobStoreTest : public collect_testing::FolderTest {
  protected:
    JobStoreTest() : FolderTest("store") {}

    void SetUp() override {
        ledger_ = (dir_ / kLedgerFileName).string();
        std::unique_ptr<RunLedger> ledger = Ledger();
        ledger->Begin();
        job_ = ledger->CreateJob({}, {"甲吧"}, true);
        ASSERT_TRUE(ledger->Commit().ok());
    }
    std::unique_ptr<RunLedger> Ledger() {
        Result<std::unique_ptr<RunLedger>> ledger = RunLedger::Open(ledger_);
        EXPECT_TRUE(ledger.ok()) << ledger.status().message();
        return std::move(ledger).value();
    }

    // A run of the job: prepares a store, lets it take what run() gives, and finishes it.
    void Run(const std::function<void(JobStore&)>& run, JobState end = JobState::Open,
             std::vector<std::string>* notes = nullptr) {
        JobStore store(Ledger(), job_, dir_.string(), true,
                       [this](const std::string& trouble) { troubles_.push_back(trouble); });
        std::vector<std::string> told;
        ASSERT_EQ(store.Prepare(notes ? *notes : told).message(), "");
        store.Start();
        run(store);
        finished_ = store.Finish(end);
        unwritten_ = store.unwritten();
    }

    static void AddPage(JobStore& store, int page, std::vector<long long> numbers) {
        JobStore::Page added{.forum = 0, .page = page};
        for (long long n : numbers) {
            added.members.push_back(Member(n));
        }
        store.AddPage(std::move(added));
    }

    static std::string Lines(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\r\n";
        }
        return Utf8ToGbk(text);
    }

    std::string ledger_;
    long long job_ = 0;
    std::vector<std::string> troubles_;
    Status finished_;
    long long unwritten_ = 0;
};

TEST_F(JobStoreTest, IdLinesWaitForEveryEarlierLookupAcrossRuns) {
    Run([](JobStore& store) {
        AddPage(store, 1, {1, 2, 3, 4});
        store.SetLookup(4, LookupState::Found, "444");
        store.SetLookup(3, LookupState::Found, "333");
        store.SetLookup(1, LookupState::None, {});  // no ID: its place is passed
    });
    EXPECT_EQ(FileBytes(dir_ / kNicknameFileName), Lines({"会员1", "会员2", "会员3", "会员4"}));
    EXPECT_EQ(FileBytes(dir_ / kUserIdFileName), "");  // member 2 was still being looked up
    EXPECT_EQ(unwritten_, 0);                          // waiting for it, not failed
    EXPECT_EQ(Ledger()->Job(job_)->state, JobState::Open);

    std::vector<MemberRecord> left;
    for (const LedgerMember& m : Ledger()->LookupsLeft(job_)) {
        left.push_back(m.record);
    }
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].number, 2);
    EXPECT_EQ(left[0].userName, "u2");
    Run(
        [](JobStore& store) {
            AddPage(store, 2, {5});
            store.SetLookup(2, LookupState::Found, "222");
            store.SetLookup(5, LookupState::Found, "555");
        },
        JobState::Ended);
    EXPECT_EQ(FileBytes(dir_ / kNicknameFileName),
              Lines({"会员1", "会员2", "会员3", "会员4", "会员5"}));
    EXPECT_EQ(FileBytes(dir_ / kUserIdFileName), Lines({"222", "333", "444", "555"}));
    EXPECT_EQ(Ledger()->Job(job_)->state, JobState::Ended);
    EXPECT_TRUE(troubles_.empty());
}

// After a crash the files may hold less than the ledger noted (a power cut), more (lines
// written but not yet noted), or half a line: whatever the job wrote ends whole and once.
TEST_F(JobStoreTest, ATakenUpJobMendsItsOwnLinesOnly) {
    Run([](JobStore& store) {
        AddPage(store, 1, {1, 2, 3});
        for (long long n : {1, 2, 3}) {
            store.SetLookup(n, LookupState::Found, std::to_string(n * 111));
        }
    });
    const std::string names = Lines({"会员1", "会员2", "会员3"});
    const std::string ids = Lines({"111", "222", "333"});
    ASSERT_EQ(FileBytes(dir_ / kNicknameFileName), names);

    const std::function<void()> crashes[] = {
        // Cut in the middle of a line.
        [&] { fs::resize_file(dir_ / kNicknameFileName, names.size() - 3); },
        // Lost its last lines.
        [&] { fs::resize_file(dir_ / kUserIdFileName, 0); },
        // Written, but the ledger had not noted it yet.
        [&] {
            std::unique_ptr<RunLedger> ledger = Ledger();
            ledger->Begin();
            LedgerFile nicknames = *ledger->File(job_, RealtimeKind::Nicknames);
            nicknames.lines = 1;
            ledger->SetFile(job_, RealtimeKind::Nicknames, nicknames);
            ledger->SetIdLines(job_, 3, 3, std::nullopt);
            ASSERT_TRUE(ledger->Commit().ok());
        },
    };
    for (const auto& crash : crashes) {
        crash();
        Run([](JobStore&) {});
        EXPECT_EQ(FileBytes(dir_ / kNicknameFileName), names);
        EXPECT_EQ(FileBytes(dir_ / kUserIdFileName), ids);
        EXPECT_EQ(unwritten_, 0);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 3);  // the two files and the ledger
}

TEST_F(JobStoreTest, AFileWithOtherContentIsNeverCut) {
    // Another tool's file, with its own line ends and no last one: appended to, never cut.
    std::ofstream(dir_ / kNicknameFileName, std::ios::binary) << "甲\n乙";
    Run([](JobStore& store) { AddPage(store, 1, {1}); });
    EXPECT_EQ(FileBytes(dir_ / kNicknameFileName), "甲\n乙" + Lines({"", "会员1"}));

    // Changed by hand behind the job's back: the job goes on in new files beside it.
    std::ofstream(dir_ / kNicknameFileName, std::ios::binary) << "改过了\r\n";
    std::vector<std::string> notes;
    Run([](JobStore& store) { AddPage(store, 2, {2}); }, JobState::Ended, &notes);
    EXPECT_EQ(FileBytes(dir_ / kNicknameFileName), "改过了\r\n");
    EXPECT_EQ(FileBytes(dir_ / "用户呢称(2).txt"), Lines({"会员1", "会员2"}));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("用户呢称(2).txt 和 用户ID(2).txt"), std::string::npos) << notes[0];
}

TEST_F(JobStoreTest, LinesAFailedWriteLeftOutAreWrittenWhenTheJobIsTakenUp) {
    fs::create_symlink("/dev/full", dir_ / kNicknameFileName);
    Run([](JobStore& store) { AddPage(store, 1, {1, 2}); }, JobState::Ended);
    ASSERT_EQ(troubles_.size(), 1u);
    EXPECT_EQ(troubles_[0], "写入 " + (dir_ / kNicknameFileName).string() + " 失败：磁盘空间不足");
    EXPECT_EQ(finished_.message(), troubles_[0]);
    EXPECT_EQ(unwritten_, 2);
    // Asked to end, but its lines are not all out: it stays open for the next run.
    EXPECT_EQ(Ledger()->Job(job_)->state, JobState::Open);

    fs::remove(dir_ / kNicknameFileName);
    std::ofstream(dir_ / kNicknameFileName, std::ios::binary);
    Run([](JobStore& store) { AddPage(store, 2, {3}); }, JobState::Ended);
    EXPECT_EQ(FileBytes(dir_ / kNicknameFileName), Lines({"会员1", "会员2", "会员3"}));
    EXPECT_EQ(unwritten_, 0);
}

TEST_F(JobStoreTest, AnAbandonedJobKeepsItsFilesWholeAndIsNotOfferedAgain) {
    Run([](JobStore& store) { AddPage(store, 1, {1, 2}); });
    const std::string names = Lines({"会员1", "会员2"});
    fs::resize_file(dir_ / kNicknameFileName, names.size() - 2);
    EXPECT_EQ(AbandonJob(ledger_, job_).message(), "");
    EXPECT_EQ(FileBytes(dir_ / kNicknameFileName), Lines({"会员1"}));
    EXPECT_FALSE(Ledger()->LastJob());
}

}  // namespace
}  // namespace zelvor
