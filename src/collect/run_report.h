#pragma once

#include <chrono>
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
    // Read in page order up to pageReached, of the pageCount pages the job reads of it (0 while
    // the pager has not been read).
    int pageReached = 0;
    int pageCount = 0;
    // What was given up, for the user to collect later: "第3页", "用户“甲”（/home/main?…）的ID".
    std::vector<std::string> givenUp;
};

// Finished: every forum read to its end and every lookup answered. Incomplete: the run got to
// its end but left something out. Failed: it could not go on. A job that stopped or failed is
// taken up again by the next run of it.
enum class RunEnd { Finished, Incomplete, Stopped, Failed };

// How long a run waited for the service, for one reason ("服务器限制访问频率").
struct RunWait {
    std::string reason;
    std::chrono::seconds length{0};
};

// What the real-time files hold of a job after a run.
struct SavedFiles {
    std::string nicknameFile;     // "" when the job saves nothing in real time
    std::string userIdFile;       // "" as well when the job has no ID to write
    long long nicknameLines = 0;  // the job's lines in each
    long long userIdLines = 0;
    // The ledger could not be written: the pages it missed are read again by the next run.
    bool ledgerFailed = false;
};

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
    std::vector<RunWait> waits;  // longest first; waits under a second are left out
    SavedFiles files;
    // Members whose ID the run was to look up and did not get to.
    long long lookupsLeft = 0;
};

// A run that stopped or failed: the job is taken up again by the next run of it.
inline bool RunCutShort(const RunResult& result) {
    return result.end == RunEnd::Stopped || result.end == RunEnd::Failed;
}

// The one line to end a run with: "采集完成！", "采集结束：2个贴吧未完成，37个用户的ID读取失败",
// the stop text or the failure's reason.
std::string RunEndMessage(const RunResult& result);
// A line for each forum that left something out, has members without an ID, had members
// counted out by the level filter, or took IDs from the ledger, naming what.
std::vector<std::string> RunShortfalls(const RunResult& result);
// "共等待2分10秒：服务器要求安全验证1分40秒，服务器限制访问频率30秒"; empty when the run
// never waited.
std::string RunWaitsText(const RunResult& result);
// Where each forum stands after a run that stopped or failed: "《武魂》：读到第6/42页，已停止",
// "《旧版》：完成", one line for the forums not started.
std::vector<std::string> ForumStandings(const RunResult& result);
// The lines that go under a run's end message: where each forum stands when the run was cut
// short, its shortfalls, the proxies' notes and how long it waited.
std::vector<std::string> RunDetails(const RunResult& result);
// What the real-time files hold and what they still lack; empty when nothing is saved.
std::vector<std::string> SavedFilesLines(const RunResult& result);
// What "未完成.txt" lists of a run: forums and what of them was given up; empty when nothing.
std::vector<std::string> UnfinishedItems(const RunResult& result);

}  // namespace zelvor
