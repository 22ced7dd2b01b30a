// What exporting a job's members for spreadsheets costs: an Excel workbook and a CSV of every
// field, written the way "导出全部" and --export write them, into a temporary folder. The
// members are today's, with what the moderators' list shows too. Prints "key value" lines: the
// members, and the median milliseconds of 5 exports of each kind, with the goals beside.
//
//   export_bench [--members N]      (default: 100000)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "collect/member_sheets.h"
#include "forum_pages.h"

namespace {

using namespace zelvor;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;

std::vector<MemberRecord> Members(int count) {
    std::vector<MemberRecord> records;
    long long number = 0;
    for (const fake_forum::FakeMember& m : fake_forum::MakeTodayMembers("原神", count, 7)) {
        records.push_back({.number = ++number,
                           .nickname = m.userName.empty() ? m.nickname : m.userName,
                           .homeLink = fake_forum::TodayHomeLink(m),
                           .userId = m.userId,
                           .userName = m.userName,
                           .forum = "原神",
                           .shownNickname = m.nickname,
                           .level = m.level,
                           .experience = m.experience,
                           .threads = m.threads,
                           .featuredThreads = m.featuredThreads,
                           .joinTime = m.joinTime});
    }
    return records;
}

double MedianMs(const std::function<Status()>& run) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        if (Status done = run(); !done.ok()) {
            std::cerr << "export_bench: " << done.message() << '\n';
            std::exit(1);
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int count = 100000;
    if (argc == 3 && std::string(argv[1]) == "--members") {
        count = std::atoi(argv[2]);
    } else if (argc != 1 || count <= 0) {
        std::cerr << "usage: export_bench [--members N]\n";
        return 2;
    }
    const std::vector<MemberRecord> records = Members(count);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("zelvor-export-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string root = "https://tieba.baidu.com";
    const double xlsx = MedianMs([&] {
        return ExportMembersXlsx((folder / "会员.xlsx").string(), records, root, "采集任务1");
    });
    const double csv =
        MedianMs([&] { return ExportMembersCsv((folder / "会员.csv").string(), records, root); });
    std::printf("members %d\nxlsx_ms %.0f\nxlsx_goal_ms 3000\nxlsx_bytes %lld\n", count, xlsx,
                static_cast<long long>(std::filesystem::file_size(folder / "会员.xlsx")));
    std::printf("csv_ms %.0f\ncsv_goal_ms 500\ncsv_bytes %lld\n", csv,
                static_cast<long long>(std::filesystem::file_size(folder / "会员.csv")));
    std::filesystem::remove_all(folder);
    return 0;
}
