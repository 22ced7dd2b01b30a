#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvor {

// Incomplete: read as far as the service let it be read, with something left out (pages or
// lookups given up, a forum that is not open, pages past what the service serves); a later run
// takes it up again. Stopped: a stop came while it was read; its members so far are kept.
enum class ForumState { NotStarted, Waiting, Collecting, Finished, Incomplete, Stopped };
// "未开始", "等待采集", "采集中", "完成", "未完成", "已停止".
std::string_view ForumStateText(ForumState state);

inline constexpr std::string_view kRunStoppedText = "已停止采集";
inline constexpr std::string_view kRunFinishedText = "采集完成！";

// What a job got of one forum, earlier runs of the job included, and why it is not finished
// when it is not.
struct ForumSummary {
    std::string name;
    ForumState state = ForumState::NotStarted;
    std::string problem;  // "" when nothing beyond the counts below went wrong
    long long members = 0;
    long long userIds = 0;
    // Of userIds, those this run knew from the ledger's earlier lookups and did not look up.
    long long reusedIds = 0;
    // Lookups that read the member's pages and found that there is no ID to be had.
    long long noIds = 0;
    // Lookups that could not find out: given up after every pass.
    long long lookupsFailed = 0;
    long long belowLevel = 0;    // not listed, for the run's level filter
    long long levelUnknown = 0;  // listed under the level filter, the page showing no level
    int pagesRead = 0;
    int pagesFailed = 0;
    // What was given up, for the user to collect later: "第3页", "用户“甲”（/home/main?…）的ID".
    std::vector<std::string> givenUp;
};

// Finished: every forum read to its end and every lookup answered. Incomplete: the run got to
// its end but left something out. Failed: it could not go on. A job that stopped or failed is
// taken up again by the next run of it.
enum class RunEnd { Finished, Incomplete, Stopped, Failed };

struct RunResult {
    RunEnd end = RunEnd::Finished;
    std::string reason;                // for Failed: what the user should know
    std::vector<ForumSummary> forums;  // every forum of the run, in order
    std::vector<std::string> notes;    // proxies that had trouble, and what it was
    long long job = 0;                 // the job in the run ledger
    int minLevel = 0;                  // the level filter; 0: none
    // Members whose lines the real-time files do not hold yet (a write failed); the ledger keeps
    // them and writes them when the job is taken up again.
    long long unwritten = 0;
};

// The one line to end a run with: "采集完成！", "采集结束：2个贴吧未完成，37个用户的ID读取失败",
// the stop text or the failure's reason.
std::string RunEndMessage(const RunResult& result);
// A line for each forum that left something out, has members without an ID, had members
// counted out by the level filter, or took IDs from the ledger, naming what.
std::vector<std::string> RunShortfalls(const RunResult& result);
// What "未完成.txt" lists of a run: forums and what of them was given up; empty when nothing.
std::vector<std::string> UnfinishedItems(const RunResult& result);

}  // namespace zelvor
