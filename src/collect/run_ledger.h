#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "collect/member_record.h"
#include "collect/run_report.h"
#include "text/status.h"

struct sqlite3;

namespace zelvor {

// The run ledger's file, beside the real-time files: a plain SQLite database.
inline constexpr const char* kLedgerFileName = "采集记录.db";

// What makes two runs the same job: a run with other settings is another job. Connection
// settings (pace, proxies, requests at once) may change between runs of one job.
struct JobSettings {
    std::optional<int> pageLimit;  // nullopt: every page
    bool collectUserIds = true;
    bool onlyNew = false;  // members of the ledger's earlier jobs are not listed again
    std::string siteRoot;
    int minLevel = 0;            // members below it are counted, not listed; 0: every member
    bool moderatorList = false;  // read from the moderators' list
    bool operator==(const JobSettings&) const = default;
};

// Open: a run of it stopped, failed or was killed: the next run takes it up. Ended: a run got
// to its end (perhaps leaving something out, which stays listed). Abandoned: the user started
// afresh instead.
enum class JobState { Open = 0, Ended = 1, Abandoned = 2 };

// A member's lookup: to do (or in flight when the run stopped), an ID found, read and found to
// have none, given up after every pass, or not asked for.
enum class LookupState { ToDo = 0, Found = 1, None = 2, Failed = 3, NotAsked = 4 };

struct LedgerForum {
    int index = 0;  // in the job
    std::string name;
    ForumState state = ForumState::NotStarted;
    std::optional<int> pageCount;  // the pager's, once read
    int nextPage = 1;              // the first page not yet handed on
    uint64_t firstPageKey = 0;     // tells the service's answer past its cap: page 1 again
    std::string problem;
    int pagesRead = 0;
    std::vector<int> givenUpPages;
    // Of the job's members listed under this forum.
    long long members = 0;
    long long userIds = 0;
    long long noIds = 0;
    long long lookupsFailed = 0;
    long long belowLevel = 0;    // not listed, for the job's level filter
    long long levelUnknown = 0;  // listed without a level the page showed
    // Read from the public list, the login not moderating it, though the job asked for the
    // moderators'.
    bool publicList = false;
};

struct LedgerJob {
    long long id = 0;
    JobSettings settings;
    JobState state = JobState::Open;
    bool saving = false;  // real-time files beside the ledger
    std::string created;  // local time, "2026-12-13 10:15:00"
    std::vector<LedgerForum> forums;
    long long members = 0;
};

// A member as the ledger keeps it.
struct LedgerMember {
    MemberRecord record;
    int forum = 0;
    int page = 0;
    LookupState lookup = LookupState::ToDo;
    bool saved = false;               // belongs in the real-time files
    std::optional<long long> idLine;  // 1-based line of its ID in this job's part of the ID file
};

enum class RealtimeKind { Nicknames = 0, UserIds = 1 };

// A real-time file as the job left it: its name in the folder, the size it had when the job
// first wrote to it, and how much the job has written since: for the nickname file, the lines
// of its first `lines` saved members in number order.
struct LedgerFile {
    std::string name;
    long long base = 0;
    long long bytes = 0;
    long long lines = 0;
};

// The run's truth, in SQLite: each job's forums and settings, how far each forum was read and
// what was given up, every member with its lookup and whether its lines are in the real-time
// files, and what those files hold. Written in transactions (WAL, each commit synced), so a
// crash loses at most what was not committed, and whatever a real-time file holds was committed
// first. One process at a time: another gets a clear failure instead of a shared file.
// Not thread-safe: one thread uses it.
class RunLedger {
  public:
    // Opens or creates the ledger; "" for one in memory that lasts as long as the object. Fails
    // with what went wrong, in Chinese: the file cannot be opened, is no ledger of ours, is of
    // a newer version, or is in use by another run.
    static Result<std::unique_ptr<RunLedger>> Open(const std::string& path);
    ~RunLedger();
    RunLedger(const RunLedger&) = delete;
    RunLedger& operator=(const RunLedger&) = delete;

    const std::string& path() const { return path_; }
    // The first failure since the ledger was opened; everything after it does nothing.
    const Status& status() const { return status_; }

    // The newest job that is not abandoned.
    std::optional<LedgerJob> LastJob();
    std::optional<LedgerJob> Job(long long id);
    long long CreateJob(const JobSettings& settings, const std::vector<std::string>& forums,
                        bool saving);
    // Forums not in the job yet are added after its own; the index of each name, in order.
    std::vector<int> AddForums(long long job, const std::vector<std::string>& names);
    void SetSettings(long long job, const JobSettings& settings, bool saving);
    void SetJobState(long long job, JobState state);

    // Home links of the job's members; with otherJobs, of every other job's too.
    std::vector<std::string> Links(long long job, bool otherJobs);
    long long NextNumber(long long job);
    // Every member of every job whose ID was found: its home link, user name and ID.
    std::vector<MemberRecord> KnownIds();
    std::vector<LedgerMember> Members(long long job);
    // Members without an ID whose lookup is to do, failed, or was not asked for, in order.
    std::vector<LedgerMember> LookupsLeft(long long job);

    // Writes happen inside Begin/Commit; Commit fails with the first failure since Open.
    void Begin();
    Status Commit();

    void AddMembers(long long job, const std::vector<LedgerMember>& members);
    // A page handed on: read, or given up after every pass; the forum goes on from the next.
    // belowLevel: its members left out for the job's level filter.
    void PageHandedOn(long long job, int forum, int page, bool read, std::optional<int> pageCount,
                      uint64_t firstPageKey, long long belowLevel = 0);
    void SetForum(long long job, int forum, ForumState state, const std::string& problem);
    // The forum is to be read again from its first page.
    void ResetForum(long long job, int forum);
    // The forum is read from the public list from now on.
    void SetPublicList(long long job, int forum);
    void SetLookup(long long job, long long number, LookupState state, const std::string& userId);
    // Members fromNumber to toNumber have their IDs on the lines from firstLine on, one each;
    // none: they have no ID line.
    void SetIdLines(long long job, long long fromNumber, long long toNumber,
                    std::optional<long long> firstLine);

    std::optional<LedgerFile> File(long long job, RealtimeKind kind);
    void SetFile(long long job, RealtimeKind kind, const LedgerFile& file);

  private:
    class Statement;

    RunLedger(std::string path, sqlite3* db, int lockFd);
    bool Exec(const char* sql);
    Statement& Prepared(const char* sql);
    void Fail(const std::string& what);
    void ReadForums(LedgerJob& job);
    std::vector<LedgerMember> ReadMembers(Statement& read, long long job);

    std::string path_;
    sqlite3* db_ = nullptr;
    int lockFd_ = -1;
    Status status_;
    std::vector<std::unique_ptr<Statement>> statements_;
};

// Where the ledger lives when nothing is saved in real time: $XDG_DATA_HOME/zelvor, else
// ~/.local/share/zelvor.
std::string DataFolder();
// The job for the user: "《甲》《乙》，已采集264人，2026-12-13 10:15:00开始".
std::string DescribeJob(const LedgerJob& job);

// The job's settings as the ledger keeps them, in JSON.
std::string SettingsJson(const JobSettings& settings);
std::optional<JobSettings> SettingsFromJson(const std::string& json);

}  // namespace zelvor
