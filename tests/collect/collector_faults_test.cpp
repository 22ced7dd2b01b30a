// The run against a service that misbehaves for as long as it talks, and against a user who
// stops it at any moment: it ends by itself, loses and repeats nothing it was served, and its
// files hold exactly what it reported.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "collect/collector.h"
#include "collect/member_files.h"
#include "collector_harness.h"
#include "forum_pages.h"
#include "text/gbk.h"
#include "web/http_request.h"

namespace zelvor {
namespace {

namespace fs = std::filesystem;
using collect_testing::CollectorTest;
using collect_testing::FileBytes;
using collect_testing::Recorder;
using fake_forum::FakeForum;
using fake_forum::FakeForumConfig;
using fake_forum::FakeMember;
using fake_forum::kMembersPerPage;
using namespace std::chrono_literals;

// Three pages, two, none at all, and one.
const std::vector<std::pair<std::string, int>> kForums{
    {"甲吧", 72}, {"乙吧", 30}, {"丙吧", 0}, {"丁吧", 24}};

std::vector<std::string> ForumNames() {
    std::vector<std::string> names;
    for (const auto& forum : kForums) {
        names.push_back(forum.first);
    }
    return names;
}

// Matches a part of a message, not the whole message, because warnings carry further text after
// the forum, page or nickname they name. An empty list never holds anything.
bool AnyHolds(const std::vector<std::string>& messages, const std::string& part) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& m) { return m.find(part) != std::string::npos; });
}

// Counts the entries of /proc/self/task, one for each thread of this process, server threads
// included. The stop test compares the count before a run with the count after it to show the
// collector left no thread behind.
size_t ThreadCount() {
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/task"), {}));
}

class CollectorFaultTest : public CollectorTest {
  protected:
    // Adds the four kForums to the given fault settings, so every case runs against the same 126
    // members. insert leaves alone any forum the faults already named.
    FakeForumConfig ForumConfig(FakeForumConfig faults) const {
        faults.forums.insert(kForums.begin(), kForums.end());
        return faults;
    }

    // Each page the server sent whole is collected, once; each page not collected was reported
    // lost; each member's ID was found or reported missing.
    void ExpectNothingServedLostOrRepeated(const Recorder& r) const {
        // Where the fake forum lists a member: its forum, the page it falls on, and what the
        // server knows of it, including its user name and ID.
        struct Place {
            std::string forum;
            int page;
            FakeMember member;
        };
        std::map<std::string, Place> listed;  // by home link
        for (const auto& [forum, count] : kForums) {
            auto members = fake_forum::MakeMembers(forum, count, FakeForumConfig{}.seed);
            for (size_t i = 0; i < members.size(); ++i) {
                // Pages count from 1: members 0 to kMembersPerPage-1 fall on page 1, and member
                // kMembersPerPage opens page 2.
                listed[fake_forum::HomeLink(members[i])] = {
                    forum, static_cast<int>(i) / kMembersPerPage + 1, members[i]};
            }
        }
        // Counts collected members by forum and page, so that each page can be checked to be
        // wholly collected or not collected at all.
        std::map<std::pair<std::string, int>, int> collectedOnPage;
        std::set<std::string> links;
        for (size_t i = 0; i < r.records.size(); ++i) {
            const MemberRecord& m = r.records[i];
            // Record numbers run 1, 2, 3 and onward across all forums, with no gap and no repeat.
            EXPECT_EQ(m.number, static_cast<long long>(i) + 1);
            // insert returns false in .second when the link was already there, which means the
            // member was collected twice.
            EXPECT_TRUE(links.insert(m.homeLink).second) << "collected twice: " << m.homeLink;
            auto place = listed.find(m.homeLink);
            ASSERT_NE(place, listed.end()) << "no member has " << m.homeLink;
            EXPECT_EQ(m.nickname, place->second.member.nickname);
            ++collectedOnPage[{place->second.forum, place->second.page}];

            const std::string& userName = place->second.member.userName;
            // IDs are reported by record number, so a record without an entry here had its lookup
            // fail.
            auto id = r.ids.find(m.number);
            if (id != r.ids.end()) {
                EXPECT_EQ(id->second, place->second.member.userId);
            } else {
                // A missing ID is allowed only when the server never sent that member's home page
                // whole, and a warning names the member's nickname.
                EXPECT_FALSE(forum_->HomePageServed(userName)) << userName << " lost";
                EXPECT_TRUE(AnyHolds(r.warnings, "用户“" + m.nickname + "”的ID读取失败"));
            }
        }
        for (const auto& [forum, count] : kForums) {
            // The page count rounds up: count + kMembersPerPage - 1, divided by kMembersPerPage. A
            // forum with 0 members, 丙吧, gives no page to check.
            for (int page = 1; page <= (count + kMembersPerPage - 1) / kMembersPerPage; ++page) {
                // Every page holds kMembersPerPage members except the last, which holds whatever
                // remains of count.
                int onPage = std::min(kMembersPerPage, count - (page - 1) * kMembersPerPage);
                int collected = collectedOnPage[{forum, page}];
                bool reported = AnyHolds(
                    r.warnings, "《" + forum + "》第" + std::to_string(page) + "页读取失败");
                SCOPED_TRACE(forum + " page " + std::to_string(page));
                // A page is never partly collected.
                EXPECT_TRUE(collected == 0 || collected == onPage) << collected;
                // A page is either collected whole or reported lost, never both and never neither.
                EXPECT_NE(collected == onPage, reported);
                // A page the server sent in full must have been collected, whatever the warnings
                // say.
                if (forum_->PageServed(forum, page)) {
                    EXPECT_EQ(collected, onPage);
                }
            }
        }
        // Counts every failure warning, for pages and for IDs alike; the progress counter must
        // agree with this count.
        auto failures = std::count_if(r.warnings.begin(), r.warnings.end(), [](const auto& w) {
            return w.find("读取失败") != std::string::npos;
        });
        EXPECT_EQ(r.progress.failures, failures);
        EXPECT_EQ(r.progress.members, std::ssize(r.records));
        EXPECT_EQ(r.progress.userIds, std::ssize(r.ids));
    }

    // Whole CR LF lines: the nicknames in the order reported, the IDs in record order, all of
    // them or, after a stop, those before the first lookup the stop cut off.
    static void ExpectFilesHoldWhatWasReported(const Recorder& r, const fs::path& folder) {
        // The expected nickname file: each nickname in report order, ending in CR LF, in the
        // encoding Utf8ToGbk gives.
        std::string names;
        for (const MemberRecord& m : r.records) {
            names += m.nickname + "\r\n";
        }
        EXPECT_EQ(FileBytes(folder / kNicknameFileName), Utf8ToGbk(names));
        std::string idBytes = FileBytes(folder / kUserIdFileName);
        // A non-empty ID file ends on a whole line, so no line is left half written.
        EXPECT_TRUE(idBytes.empty() || idBytes.ends_with("\r\n"));
        std::vector<std::string> inFile;
        for (size_t start = 0, end; (end = idBytes.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            inFile.push_back(idBytes.substr(start, end - start));
        }
        // std::map iterates in ascending record number, so this list is in record order.
        std::vector<std::string> reported;  // by record number
        for (const auto& id : r.ids) {
            reported.push_back(id.second);
        }
        // After a stop, the file may hold only the first of the reported IDs. It must still match
        // them from the start.
        ASSERT_LE(inFile.size(), reported.size());
        EXPECT_TRUE(std::equal(inFile.begin(), inFile.end(), reported.begin()));
        // Unless the run was stopped, every reported ID is in the file.
        if (r.result.end != RunEnd::Stopped) {
            EXPECT_EQ(inFile.size(), reported.size());
        }
    }
};

// Each case starts a fresh server with one kind of fault, and the run must still end Finished with
// all 126 members and their IDs.
TEST_F(CollectorFaultTest, WhateverTheServerDoesEveryPageServedIsCollectedOnce) {
    struct Case {
        const char* what;
        FakeForumConfig faults;
        std::atomic<int> FakeForum::Counters::*seen;
    };
    const Case cases[] = {
        {"bursts of 500s and 429s",
         {.burstRate = 0.4, .burstLength = 3},
         &FakeForum::Counters::burst},
        {"connections dropped before or halfway through the body",
         {.dropRate = 0.2, .cutRate = 0.2},
         &FakeForum::Counters::cut},
        {"slow and truncated bodies",
         {.slowRate = 0.3, .slowPause = 5ms, .truncateRate = 0.3},
         &FakeForum::Counters::truncated},
        {"answers after the client has given up",
         {.lateRate = 0.03, .lateBy = 1500ms},
         &FakeForum::Counters::late},
        {"redirects to the very same address", {.loopRate = 0.2}, &FakeForum::Counters::looped},
        {"100 MB pages", {.hugeRate = 0.15}, &FakeForum::Counters::huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartForum(ForumConfig(c.faults));
        fs::path folder = Folder("faults");
        CollectOptions options = Options();
        options.pageLimit = std::nullopt;
        options.saveFolder = folder.string();
        // Noticed only after about a second: libcurl calls back that seldom while nothing comes.
        options.site.timeouts.receive = 300ms;
        // Three tries for each request within a pass; pages still missing are left to later
        // passes.
        options.tries = 3;
        options.refusalCooldown = 1ms;
        options.refusalTries = 20;  // bursts of 429 are waited out here, not given up on
        // The time bound covers answers 1500 ms late, which the 300 ms receive timeout has to cut
        // short.
        auto start = std::chrono::steady_clock::now();
        Recorder r = Collect(ForumNames(), options);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
        // Later passes get what the first tries could not: nothing is left out.
        EXPECT_EQ(r.result.end, RunEnd::Finished) << RunEndMessage(r.result);
        EXPECT_EQ(r.progress.failures, 0);
        // 126 is 72 + 30 + 0 + 24, every member of the four forums.
        EXPECT_EQ(r.records.size(), 126u);
        EXPECT_EQ(r.ids.size(), 126u);
        EXPECT_GT((forum_->counters().*c.seen).load(), 0);
        EXPECT_GT(r.records.size(), 0u);
        ExpectNothingServedLostOrRepeated(r);
        ExpectFilesHoldWhatWasReported(r, folder);
    }
}

// Each moment picks a server behaviour and a condition that marks the point at which stop is asked
// for. The stop, with the collector's destruction, must end within 3 s and leave the thread count
// as it was.
TEST_F(CollectorFaultTest, StoppedAtAnyMomentTheFilesAreWholeAndNoThreadIsLeft) {
    using Reached = std::function<bool(const Recorder&, const FakeForum&)>;
    struct Moment {
        const char* what;
        FakeForumConfig forum;
        std::function<void(CollectOptions&)> adjust;
        Reached reached;
        bool atTheEnd = false;
    };
    // Leaves the options as Options() made them.
    const auto asIs = [](CollectOptions&) {};
    const Moment moments[] = {
        // Slow enough that the whole run cannot be over by the time the stop comes.
        {"before the first page",
         {.latency = 50ms},
         asIs,
         [](const Recorder&, const FakeForum&) { return true; }},
        {"halfway through a page",
         {.slowRate = 1, .slowPause = 100ms},
         asIs,
         [](const Recorder&, const FakeForum& f) { return f.counters().slowed >= 3; }},
        {"amid the user-ID lookups",
         {.latency = 5ms},
         asIs,
         [](const Recorder& r, const FakeForum&) { return r.ids.size() >= 10; }},
        {"during a refusal cool-down",
         {.refuse = 1000},
         [](CollectOptions& o) { o.refusalCooldown = 30s; },
         [](const Recorder&, const FakeForum& f) { return f.counters().refused >= 1; }},
        {"during a retry's back-off",
         {.failureRate = 1},
         [](CollectOptions& o) { o.retryBackoff = 30s; },
         [](const Recorder&, const FakeForum& f) { return f.counters().failed >= 1; }},
        {"right at the end",
         {},
         asIs,
         [](const Recorder& r, const FakeForum&) {
             // The index of the last forum given. The run has reached its end once that forum's
             // latest state is Finished.
             auto last = r.states.find(static_cast<int>(kForums.size()) - 1);
             return last != r.states.end() && last->second.back() == ForumState::Finished;
         },
         true},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.what);
        StartForum(ForumConfig(m.forum));
        // The server's threads are all there once it has answered.
        HttpRequest warmUp;
        warmUp.url = forum_->Url() + "/Soft_Notice.txt";
        ASSERT_TRUE(SendHttpRequest(warmUp).ok());
        // Taken after the warm-up request, so the server's own threads are counted both before and
        // after the run.
        const size_t threads = ThreadCount();

        fs::path folder = Folder("stop");
        CollectOptions options = Options();
        options.pageLimit = std::nullopt;
        options.saveFolder = folder.string();
        m.adjust(options);
        Recorder r;
        auto collector = std::make_unique<Collector>(ForumNames(), options, r);
        collector->Start();
        // Polls the condition with the recorder locked until it holds, for at most 10 s.
        ASSERT_TRUE(r.WaitUntil([&] { return m.reached(r, *forum_); }));
        // Lets the run go 20 ms further into the chosen moment before the stop is asked for.
        std::this_thread::sleep_for(20ms);
        auto asked = std::chrono::steady_clock::now();
        collector->RequestStop();
        // Destroying the collector joins its threads. The time checked on the next line includes
        // this teardown.
        collector.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
        EXPECT_EQ(ThreadCount(), threads);

        if (m.atTheEnd) {
            // Here the run may have finished before the stop, so only a failed run is ruled out,
            // and all 126 members must have been reported.
            EXPECT_NE(r.result.end, RunEnd::Failed);
            EXPECT_EQ(r.records.size(), 126u);
        } else {
            EXPECT_EQ(r.result.end, RunEnd::Stopped) << RunEndMessage(r.result);
        }
        // Whether stopped or finished, the progress count agrees with the records reported.
        EXPECT_EQ(r.progress.members, std::ssize(r.records));
        ExpectFilesHoldWhatWasReported(r, folder);
    }
}

}  // namespace
}  // namespace zelvor
