// What taking up a stopped job costs a run before its first request and at its end, and what the
// ledger takes on disk per member. The job is written once, as a run writes it: through a
// JobStore, a page of 24 members at a time with the page's lookups after it, the real-time files
// beside the ledger, and left open with its last forum half read and its last lookups to do.
// Prints "key value" lines: the members, the store's members per second while writing them,
// the median milliseconds of 5 resumes and of each of their steps, and the ledger's bytes per
// member once the last resume has closed it (and so folded its log in).
//
//   ledger_bench [--members N]      (default: 100000, over 4 forums)

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "collect/job_store.h"
#include "collect/run_ledger.h"

namespace {

using namespace zelvor;
using Clock = std::chrono::steady_clock;

constexpr int kMembersPerPage = 24;
constexpr int kResumes = 5;
const std::vector<std::string> kForums{"李毅", "魔兽世界", "英雄联盟", "原神"};

[[noreturn]] void Die(const std::string& why) {
    std::cerr << "ledger_bench: " << why << '\n';
    std::exit(1);
}

void Check(const Status& status) {
    if (!status.ok()) {
        Die(status.message());
    }
}

// Today's members: a portrait link, a nickname of 2 to 12 Chinese characters, a user name for
// most, and a ten-digit ID for all but those whose home page shows none.
class MemberMaker {
  public:
    MemberRecord Next(long long number) {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(random_()));
        MemberRecord m{.number = number,
                       .nickname = Chinese(2, 12),
                       .homeLink = "/home/main?id=tb.1." + std::string(hex) + "." +
                                   Letters(22, 22) + "&fr=furank"};
        if (number % 7 != 0) {
            m.userName = number % 2 == 0 ? Chinese(2, 6) + std::to_string(random_() % 10000)
                                         : Letters(6, 14);
        }
        return m;
    }
    std::string UserId() { return std::to_string(1'000'000'000 + random_() % 3'000'000'000ULL); }

  private:
    std::string Chinese(int least, int most) {
        std::string text;
        for (int n = Between(least, most); n > 0; --n) {
            // U+4E00 to U+9FA5, all in GBK, as three UTF-8 bytes.
            const unsigned c = 0x4E00 + static_cast<unsigned>(random_() % (0x9FA5 - 0x4E00 + 1));
            text += static_cast<char>(0xE0 | c >> 12);
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
        return text;
    }
    std::string Letters(int least, int most) {
        static constexpr std::string_view kLetters =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
        std::string text;
        for (int n = Between(least, most); n > 0; --n) {
            text += kLetters[random_() % kLetters.size()];
        }
        return text;
    }
    int Between(int least, int most) {
        return least + static_cast<int>(random_() % static_cast<unsigned>(most - least + 1));
    }

    std::mt19937 random_{20261213};
};

// The lookup a run got for a member: none shown for some, given up for a few.
LookupState LookupOf(long long number) {
    if (number % 41 == 0) {
        return LookupState::None;
    }
    return number % 251 == 0 ? LookupState::Failed : LookupState::Found;
}

// Returns the store's members per second.
double WriteStoppedJob(const std::string& folder, const std::string& ledgerPath, int members) {
    Result<std::unique_ptr<RunLedger>> opened = RunLedger::Open(ledgerPath);
    Check(opened.status());
    std::unique_ptr<RunLedger> ledger = std::move(opened).value();
    const JobSettings settings{.siteRoot = "https://tieba.baidu.com"};
    ledger->Begin();
    const long long job = ledger->CreateJob(settings, kForums, true);
    Check(ledger->Commit());
    JobStore store(std::move(ledger), job, folder, true, {});
    std::vector<std::string> notes;
    Check(store.Prepare(notes));
    store.Start();

    const auto started = Clock::now();
    MemberMaker maker;
    const int perForum =
        (members + static_cast<int>(kForums.size()) - 1) / static_cast<int>(kForums.size());
    // Lookups trail the pages: those of the last two pages were still to do at the stop.
    const long long lastLookup = std::max(0, members - 2 * kMembersPerPage);
    long long number = 0;
    for (int forum = 0; number < members; ++forum) {
        const int inForum = std::min(perForum, members - static_cast<int>(number));
        const int pages = (inForum + kMembersPerPage - 1) / kMembersPerPage;
        const bool last = number + inForum == members;
        for (int page = 1; page <= pages; ++page) {
            JobStore::Page read{.forum = forum,
                                .page = page,
                                .pageCount = last ? pages + 100 : pages,
                                .firstPageKey = 0x5EED0000ULL + static_cast<uint64_t>(forum)};
            const int onPage = std::min(kMembersPerPage, inForum - (page - 1) * kMembersPerPage);
            for (int i = 0; i < onPage; ++i) {
                read.members.push_back(maker.Next(++number));
            }
            store.AddPage(std::move(read));
            for (long long n = number - onPage + 1; n <= std::min(number, lastLookup); ++n) {
                const LookupState state = LookupOf(n);
                store.SetLookup(n, state,
                                state == LookupState::Found ? maker.UserId() : std::string());
            }
        }
        if (!last) {
            store.SetForum(forum, ForumState::Finished, {});
        }
    }
    Check(store.Finish(JobState::Open));
    return members / std::chrono::duration<double>(Clock::now() - started).count();
}

double Millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    int members = 100'000;
    if (!args.empty() &&
        (args.size() != 2 || args[0] != "--members" ||
         std::from_chars(args[1].data(), args[1].data() + args[1].size(), members).ec !=
             std::errc() ||
         members < 1)) {
        std::cerr << "usage: ledger_bench [--members N]\n";
        return 2;
    }
    std::string folder = (std::filesystem::temp_directory_path() / "ledger_bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        Die("cannot make a folder under " + std::filesystem::temp_directory_path().string());
    }
    const std::string ledgerPath = folder + "/" + kLedgerFileName;
    const double written = WriteStoppedJob(folder, ledgerPath, members);

    // What a run does with the ledger when it takes the job up, in order.
    constexpr const char* kSteps[] = {"open",         "last_job", "links", "next_number",
                                      "lookups_left", "prepare",  "finish"};
    std::vector<std::vector<double>> steps(std::size(kSteps));
    std::vector<double> totals;
    for (int resume = 0; resume < kResumes; ++resume) {
        std::vector<Clock::time_point> at{Clock::now()};
        Result<std::unique_ptr<RunLedger>> opened = RunLedger::Open(ledgerPath);
        Check(opened.status());
        std::unique_ptr<RunLedger> ledger = std::move(opened).value();
        at.push_back(Clock::now());
        const std::optional<LedgerJob> job = ledger->LastJob();
        at.push_back(Clock::now());
        if (!job || job->state != JobState::Open || job->members != members) {
            Die("the ledger holds no open job of " + std::to_string(members) + " members");
        }
        const size_t links = ledger->Links(job->id, false).size();
        at.push_back(Clock::now());
        const long long next = ledger->NextNumber(job->id);
        at.push_back(Clock::now());
        const size_t left = ledger->LookupsLeft(job->id).size();
        at.push_back(Clock::now());
        if (links != static_cast<size_t>(members) || next != members + 1 || left == 0) {
            Die("the ledger gives back other members than were written");
        }
        JobStore store(std::move(ledger), job->id, folder, true, {});
        std::vector<std::string> notes;
        Check(store.Prepare(notes));
        if (!notes.empty()) {
            Die("the real-time files do not match the ledger: " + notes.front());
        }
        at.push_back(Clock::now());
        store.Start();
        Check(store.Finish(JobState::Open));
        at.push_back(Clock::now());
        for (size_t i = 0; i < steps.size(); ++i) {
            steps[i].push_back(Millis(at[i + 1] - at[i]));
        }
        totals.push_back(Millis(at.back() - at.front()));
    }

    std::error_code ignored;
    if (std::filesystem::exists(ledgerPath + "-wal", ignored)) {
        Die("the closed ledger left its log beside it");
    }
    const auto bytes = std::filesystem::file_size(ledgerPath);
    std::filesystem::remove_all(folder, ignored);

    std::printf("members %d\n", members);
    std::printf("written_members_per_s %.0f\n", written);
    std::printf("resume_ms %.1f\n", Median(totals));
    for (size_t i = 0; i < steps.size(); ++i) {
        std::printf("%s_ms %.1f\n", kSteps[i], Median(steps[i]));
    }
    std::printf("bytes_per_member %.1f\n", static_cast<double>(bytes) / members);
    return 0;
}
