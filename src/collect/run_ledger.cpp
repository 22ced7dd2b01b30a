/*
 * Keeps the state of collection jobs in a SQLite file: each job's settings, its forums and their
 * page progress, the pages given up, the members found with their ID lookups, and how far each
 * output file has been written. Open locks the file, makes or upgrades the schema and hands back a
 * RunLedger. Every other call runs one cached prepared statement through Prepared, and any failure
 * is kept as the first error in status_. Callers group writes between Begin and Commit, and Commit
 * either commits or rolls back and reports that error. A failed ledger stays failed: Exec does
 * nothing after the first error.
 */
#include "collect/run_ledger.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <nlohmann/json.hpp>

#include "text/date_time.h"
#include "text/system_error.h"

namespace zelvor {

namespace {

// The schema of version 1. Members carry their job and number as the key, so a job's rows lie
// together; no index on links: a run reads the links it needs once, at its start. Nickname
// lines go out in number order, so the nickname file's line count says whose are written; ID
// lines may not (a lookup taken up later), so each member keeps its own.
constexpr const char* kSchema = R"sql(
CREATE TABLE jobs(
  id INTEGER PRIMARY KEY,
  created TEXT NOT NULL,
  settings TEXT NOT NULL,
  state INTEGER NOT NULL DEFAULT 0,
  saving INTEGER NOT NULL DEFAULT 0);
CREATE TABLE forums(
  job INTEGER NOT NULL,
  idx INTEGER NOT NULL,
  name TEXT NOT NULL,
  state INTEGER NOT NULL DEFAULT 0,
  page_count INTEGER,
  next_page INTEGER NOT NULL DEFAULT 1,
  first_key INTEGER NOT NULL DEFAULT 0,
  problem TEXT NOT NULL DEFAULT '',
  pages_read INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(job, idx)) WITHOUT ROWID;
CREATE TABLE given_up(
  job INTEGER NOT NULL,
  forum INTEGER NOT NULL,
  page INTEGER NOT NULL,
  PRIMARY KEY(job, forum, page)) WITHOUT ROWID;
CREATE TABLE members(
  job INTEGER NOT NULL,
  number INTEGER NOT NULL,
  forum INTEGER NOT NULL,
  page INTEGER NOT NULL,
  link TEXT NOT NULL,
  nickname TEXT NOT NULL,
  user_name TEXT NOT NULL,
  user_id TEXT NOT NULL DEFAULT '',
  lookup INTEGER NOT NULL,
  saved INTEGER NOT NULL,
  id_line INTEGER,
  portrait TEXT GENERATED ALWAYS AS (
    CASE WHEN link LIKE '/home/main?id=%' THEN
      substr(link, 15, CASE WHEN instr(substr(link, 15), '&') > 0
                            THEN instr(substr(link, 15), '&') - 1 ELSE length(link) END)
    END) VIRTUAL,
  PRIMARY KEY(job, number)) WITHOUT ROWID;
CREATE TABLE files(
  job INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  name TEXT NOT NULL,
  base INTEGER NOT NULL,
  bytes INTEGER NOT NULL,
  lines INTEGER NOT NULL,
  PRIMARY KEY(job, kind)) WITHOUT ROWID;
)sql";

// Each version's changes to the one before, in order: a ledger of any earlier version is
// brought up step by step, a new one made as version 1 and brought up the same way.
constexpr const char* kUpgrades[] = {
    // 2: the whole record. A level of 0 was not shown; counts and times the list did not
    // show are NULL and ''. Members a level filter left out are counted with their forum.
    R"sql(
ALTER TABLE members ADD COLUMN shown_nickname TEXT NOT NULL DEFAULT '';
ALTER TABLE members ADD COLUMN level INTEGER NOT NULL DEFAULT 0;
ALTER TABLE members ADD COLUMN experience INTEGER;
ALTER TABLE members ADD COLUMN threads INTEGER;
ALTER TABLE members ADD COLUMN featured_threads INTEGER;
ALTER TABLE members ADD COLUMN join_time TEXT NOT NULL DEFAULT '';
ALTER TABLE forums ADD COLUMN below_level INTEGER NOT NULL DEFAULT 0;
ALTER TABLE forums ADD COLUMN public_list INTEGER NOT NULL DEFAULT 0;
)sql",
};
// Version 1 is kSchema and each entry of kUpgrades adds one, so with one upgrade the current
// version is 2; a new upgrade only needs appending to kUpgrades.
constexpr long long kSchemaVersion = 1 + std::size(kUpgrades);

}  // namespace

// A prepared statement owned by the ledger and reused across calls. Each use is bind, Step, then
// Reset, which both rewinds it and clears its bindings, so values never carry over to the next
// use.
class RunLedger::Statement {
  public:
    Statement(sqlite3* db, const char* sql) : sql_(sql) {
        // A failed prepare leaves statement_ null; ok() reports it, and Prepared turns it into the
        // ledger's failure.
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) !=
            SQLITE_OK) {
            statement_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return statement_ != nullptr; }
    const char* sql() const { return sql_; }

    Statement& Bind(int at, long long value) {
        sqlite3_bind_int64(statement_, at, value);
        return *this;
    }
    Statement& Bind(int at, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the string may be gone before Step.
        sqlite3_bind_text(statement_, at, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    // An absent value is stored as SQL NULL, which is how counts the list did not show are kept.
    Statement& Bind(int at, std::optional<long long> value) {
        if (value) {
            return Bind(at, *value);
        }
        sqlite3_bind_null(statement_, at);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or the failure.
    int Step() { return sqlite3_step(statement_); }
    // Clearing the bindings matters because several statements bind only some of their parameters
    // on one branch; stale values would otherwise be reused.
    void Reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

    long long Int(int column) const { return sqlite3_column_int64(statement_, column); }
    std::optional<long long> OptionalInt(int column) const {
        // A NULL column reads as none rather than 0, so a page count never learned differs from
        // one learned as zero.
        if (sqlite3_column_type(statement_, column) == SQLITE_NULL) {
            return std::nullopt;
        }
        return Int(column);
    }
    std::string Text(int column) const {
        // The text is fetched before its byte count, the order SQLite needs for the count to match
        // the UTF-8 text returned.
        const auto* text = sqlite3_column_text(statement_, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
                    : std::string();
    }

  private:
    // The address of the SQL text is the key Prepared looks statements up by, so it must point to
    // text that lives as long as the ledger.
    const char* sql_;
    sqlite3_stmt* statement_ = nullptr;
};

Result<std::unique_ptr<RunLedger>> RunLedger::Open(const std::string& path) {
    // An empty path gives an in-memory database with no file lock, shown in messages under a fixed
    // label.
    const std::string shown = path.empty() ? std::string("（内存）") : path;
    int lockFd = -1;
    if (!path.empty()) {
        // Held for the ledger's life: a second run on the same folder would mix its lines into
        // this one's files. Taken before SQLite opens the file and let go after it closes it,
        // since closing any descriptor of a file drops the process's fcntl locks on it.
        lockFd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lockFd < 0) {
            int error = errno;
            return Status::Failed("无法打开采集记录 " + shown + "：" + SystemErrorText(error),
                                  error);
        }
        // The lock is non-blocking: a second run fails at once with a message instead of waiting
        // for the first.
        if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
            close(lockFd);
            return Status::Failed("采集记录 " + shown + " 正被另一个采集使用，请等它结束后再试");
        }
    }
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.empty() ? ":memory:" : path.c_str(), &db, flags, nullptr) !=
        SQLITE_OK) {
        // sqlite3_open_v2 can fail without a handle, which happens only when memory runs out; with
        // a handle its message says why, and the handle must still be closed.
        std::string why = db ? sqlite3_errmsg(db) : "内存不足";
        sqlite3_close(db);
        if (lockFd >= 0) {
            close(lockFd);
        }
        return Status::Failed("无法打开采集记录 " + shown + "：" + why);
    }
    // Waits up to 2000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db, 2000);
    // From here the ledger owns db and lockFd, so each early return below closes both through its
    // destructor.
    std::unique_ptr<RunLedger> ledger(new RunLedger(path, db, lockFd));
    // WAL: a commit appends to the log, and synced there, it survives a power cut; a crash
    // loses at most the transaction in flight.
    ledger->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
    Statement& version = ledger->Prepared("PRAGMA user_version");
    // -1 marks a file whose version cannot be read, such as one that is not a SQLite database at
    // all.
    long long found = version.Step() == SQLITE_ROW ? version.Int(0) : -1;
    version.Reset();
    if (!ledger->status_.ok() || found < 0) {
        return Status::Failed("无法读取采集记录 " + shown + "：这不是本程序的采集记录文件");
    }
    // A file from a newer program is refused rather than opened under a schema this code does not
    // know.
    if (found > kSchemaVersion) {
        return Status::Failed("采集记录 " + shown + " 来自更新版本的程序，请用新版打开");
    }
    if (found == 0) {
        // A new file, or a database of something else: only an empty one becomes a ledger.
        Statement& tables = ledger->Prepared("SELECT count(*) FROM sqlite_schema");
        // Version 0 with tables means some other program's database; only one with no entries in
        // sqlite_schema is turned into a ledger.
        long long count = tables.Step() == SQLITE_ROW ? tables.Int(0) : -1;
        tables.Reset();
        if (count != 0) {
            return Status::Failed("采集记录 " + shown + " 不是本程序的采集记录文件");
        }
        ledger->Begin();
        // The new file is made at version 1 and then goes through the same upgrade loop, so a new
        // ledger and an upgraded old one end with the same schema.
        ledger->Exec(kSchema);
        ledger->Exec("PRAGMA user_version=1");
        if (Status made = ledger->Commit(); !made.ok()) {
            return made;
        }
        found = 1;
    }
    // Each step runs in its own transaction with its version number, so an interrupted upgrade
    // resumes from the last committed step. Example: a version-1 file runs kUpgrades[0] and is set
    // to version 2.
    for (; found < kSchemaVersion; ++found) {
        ledger->Begin();
        ledger->Exec(kUpgrades[found - 1]);
        ledger->Exec(("PRAGMA user_version=" + std::to_string(found + 1)).c_str());
        if (Status upgraded = ledger->Commit(); !upgraded.ok()) {
            return Status::Failed("无法升级采集记录 " + shown + "：" + upgraded.message());
        }
    }
    if (!ledger->status_.ok()) {
        return ledger->status_;
    }
    return ledger;
}

RunLedger::RunLedger(std::string path, sqlite3* db, int lockFd)
    : path_(std::move(path)), db_(db), lockFd_(lockFd) {}

// Statements are finalized before the close, since SQLite leaves a connection open while any of
// its statements are unfinalized.
RunLedger::~RunLedger() {
    statements_.clear();
    sqlite3_close(db_);
    if (lockFd_ >= 0) {
        close(lockFd_);
    }
}

// Only the first failure is kept; later ones are usually its consequences, and the message carries
// SQLite's own text for the connection's latest error.
void RunLedger::Fail(const std::string& what) {
    if (status_.ok()) {
        status_ =
            Status::Failed("写入采集记录 " + (path_.empty() ? std::string("（内存）") : path_) +
                           " 失败：" + what + "（" + sqlite3_errmsg(db_) + "）");
    }
}

bool RunLedger::Exec(const char* sql) {
    if (!status_.ok()) {
        return false;
    }
    // On failure the SQL text itself goes into the message as what was being done.
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        Fail(sql);
        return false;
    }
    return true;
}

// A linear search by pointer identity: the same text at another address is prepared again as a new
// statement. Callers pass literals or function-static strings so each query is prepared once per
// ledger.
RunLedger::Statement& RunLedger::Prepared(const char* sql) {
    for (const auto& statement : statements_) {
        if (statement->sql() == sql) {
            return *statement;
        }
    }
    statements_.push_back(std::make_unique<Statement>(db_, sql));
    if (!statements_.back()->ok()) {
        Fail("准备语句");
    }
    return *statements_.back();
}

void RunLedger::Begin() {
    // IMMEDIATE takes the write lock at the start, so a busy database shows up at Begin rather
    // than partway through the writes.
    Exec("BEGIN IMMEDIATE");
}

Status RunLedger::Commit() {
    if (!status_.ok()) {
        // sqlite3_get_autocommit returns 0 only inside an open transaction; the rollback then
        // undoes the partial writes, and the earlier failure is still returned.
        if (!sqlite3_get_autocommit(db_)) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        return status_;
    }
    Exec("COMMIT");
    return status_;
}

namespace {

// Runs a statement that returns no rows; false when it failed.
template <class Run>
bool Done(Run& statement) {
    // Reset runs even on failure, so the cached statement is ready for its next use.
    int step = statement.Step();
    statement.Reset();
    return step == SQLITE_DONE;
}

}  // namespace

std::string DataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME is used only when it is an absolute path; otherwise the folder falls back to
    // HOME's .local/share, or to the working directory when HOME is unset.
    if (data != nullptr && data[0] == '/') {
        return std::string(data) + "/zelvor";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.local/share/zelvor";
}

// Names at most three forums and then the total. Example: five forums give the first three names
// followed by the count 5.
std::string DescribeJob(const LedgerJob& job) {
    std::string names;
    for (size_t i = 0; i < job.forums.size(); ++i) {
        if (i == 3) {
            names += "等" + std::to_string(job.forums.size()) + "个贴吧";
            break;
        }
        names += "《" + job.forums[i].name + "》";
    }
    return names + "，已采集" + std::to_string(job.members) + "人，" + job.created + "开始";
}

std::string SettingsJson(const JobSettings& settings) {
    // An absent page limit is stored as 0, which SettingsFromJson reads back as none.
    nlohmann::ordered_json json{{"pages", settings.pageLimit ? *settings.pageLimit : 0},
                                {"ids", settings.collectUserIds},
                                {"onlyNew", settings.onlyNew},
                                {"site", settings.siteRoot},
                                {"minLevel", settings.minLevel},
                                {"moderator", settings.moderatorList}};
    return json.dump();
}

std::optional<JobSettings> SettingsFromJson(const std::string& text) {
    // Parsing without exceptions yields a discarded value on bad text, which fails the object
    // check; missing keys take the defaults below, so a settings text written before a key existed
    // still loads.
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    JobSettings settings;
    int pages = json.value("pages", 0);
    // Any value of 0 or below means no page limit.
    settings.pageLimit = pages > 0 ? std::optional<int>(pages) : std::nullopt;
    settings.collectUserIds = json.value("ids", true);
    settings.onlyNew = json.value("onlyNew", false);
    settings.siteRoot = json.value("site", std::string());
    settings.minLevel = json.value("minLevel", 0);
    settings.moderatorList = json.value("moderator", false);
    return settings;
}

std::optional<LedgerJob> RunLedger::LastJob() {
    // Jobs whose state is 2 are skipped. max() over no rows still returns one row holding NULL,
    // which OptionalInt turns into none, so a ledger with no such job gives none.
    Statement& last = Prepared("SELECT max(id) FROM jobs WHERE state != 2");
    std::optional<long long> id = last.Step() == SQLITE_ROW ? last.OptionalInt(0) : std::nullopt;
    last.Reset();
    return id ? Job(*id) : std::nullopt;
}

std::optional<LedgerJob> RunLedger::Job(long long id) {
    Statement& read = Prepared("SELECT created, settings, state, saving FROM jobs WHERE id = ?");
    read.Bind(1, id);
    std::optional<LedgerJob> job;
    if (read.Step() == SQLITE_ROW) {
        // Settings that cannot be read fall back to the defaults instead of losing the job.
        job = LedgerJob{.id = id,
                        .settings = SettingsFromJson(read.Text(1)).value_or(JobSettings{}),
                        .state = static_cast<JobState>(read.Int(2)),
                        .saving = read.Int(3) != 0,
                        .created = read.Text(0)};
    }
    read.Reset();
    if (job) {
        ReadForums(*job);
    }
    return job;
}

// Fills the job's forums, then attaches given-up pages and member counts by using the stored forum
// number as a position in that list. This relies on AddForums numbering a job's forums 0, 1, 2…
// without gaps; rows whose number is outside the list are skipped.
void RunLedger::ReadForums(LedgerJob& job) {
    Statement& forums = Prepared(
        "SELECT idx, name, state, page_count, next_page, first_key, problem, pages_read, "
        "below_level, public_list FROM forums WHERE job = ? ORDER BY idx");
    forums.Bind(1, job.id);
    while (forums.Step() == SQLITE_ROW) {
        std::optional<long long> count = forums.OptionalInt(3);
        job.forums.push_back(
            {.index = static_cast<int>(forums.Int(0)),
             .name = forums.Text(1),
             .state = static_cast<ForumState>(forums.Int(2)),
             .pageCount = count ? std::optional<int>(static_cast<int>(*count)) : std::nullopt,
             .nextPage = static_cast<int>(forums.Int(4)),
             .firstPageKey = static_cast<uint64_t>(forums.Int(5)),
             .problem = forums.Text(6),
             .pagesRead = static_cast<int>(forums.Int(7)),
             .belowLevel = forums.Int(8),
             .publicList = forums.Int(9) != 0});
    }
    forums.Reset();
    Statement& givenUp =
        Prepared("SELECT forum, page FROM given_up WHERE job = ? ORDER BY forum, page");
    givenUp.Bind(1, job.id);
    while (givenUp.Step() == SQLITE_ROW) {
        auto at = static_cast<size_t>(givenUp.Int(0));
        if (at < job.forums.size()) {
            job.forums[at].givenUpPages.push_back(static_cast<int>(givenUp.Int(1)));
        }
    }
    givenUp.Reset();
    Statement& counts = Prepared(
        "SELECT forum, count(*), sum(lookup = 1), sum(lookup = 2), sum(lookup = 3), "
        "sum(level = 0) FROM members WHERE job = ? GROUP BY forum");
    counts.Bind(1, job.id);
    while (counts.Step() == SQLITE_ROW) {
        auto at = static_cast<size_t>(counts.Int(0));
        if (at < job.forums.size()) {
            LedgerForum& f = job.forums[at];
            f.members = counts.Int(1);
            f.userIds = counts.Int(2);
            f.noIds = counts.Int(3);
            f.lookupsFailed = counts.Int(4);
            f.levelUnknown = counts.Int(5);
            // The job's total is added to, not set, and is built only from forums that were found.
            job.members += f.members;
        }
    }
    counts.Reset();
}

long long RunLedger::CreateJob(const JobSettings& settings, const std::vector<std::string>& forums,
                               bool saving) {
    Statement& insert =
        Prepared("INSERT INTO jobs(created, settings, saving) VALUES(?, ?, ?) RETURNING id");
    insert.Bind(1, LocalTimeNowText()).Bind(2, SettingsJson(settings)).Bind(3, saving ? 1LL : 0LL);
    long long id = insert.Step() == SQLITE_ROW ? insert.Int(0) : 0;
    insert.Reset();
    if (id == 0) {
        Fail("新建采集任务");
        return 0;
    }
    // The job's forums are numbered in list order, starting from 0.
    AddForums(id, forums);
    return id;
}

// Returns each name's index, adding unknown names at the next free index, so names already present
// and repeats in the list share one index. Example: known [a, b] and names [b, c, c] give [1, 2,
// 2] and add c as 2.
std::vector<int> RunLedger::AddForums(long long job, const std::vector<std::string>& names) {
    std::vector<std::string> known;
    Statement& read = Prepared("SELECT name FROM forums WHERE job = ? ORDER BY idx");
    read.Bind(1, job);
    while (read.Step() == SQLITE_ROW) {
        known.push_back(read.Text(0));
    }
    read.Reset();
    Statement& insert = Prepared("INSERT INTO forums(job, idx, name) VALUES(?, ?, ?)");
    std::vector<int> indexes;
    for (const std::string& name : names) {
        auto it = std::find(known.begin(), known.end(), name);
        if (it == known.end()) {
            insert.Bind(1, job).Bind(2, static_cast<long long>(known.size())).Bind(3, name);
            if (!Done(insert)) {
                Fail("添加贴吧");
            }
            known.push_back(name);
            it = known.end() - 1;
        }
        indexes.push_back(static_cast<int>(it - known.begin()));
    }
    return indexes;
}

void RunLedger::SetSettings(long long job, const JobSettings& settings, bool saving) {
    Statement& update = Prepared("UPDATE jobs SET settings = ?, saving = ? WHERE id = ?");
    update.Bind(1, SettingsJson(settings)).Bind(2, saving ? 1LL : 0LL).Bind(3, job);
    if (!Done(update)) {
        Fail("保存采集设置");
    }
}

void RunLedger::SetJobState(long long job, JobState state) {
    Statement& update = Prepared("UPDATE jobs SET state = ? WHERE id = ?");
    update.Bind(1, static_cast<long long>(state)).Bind(2, job);
    if (!Done(update)) {
        Fail("保存任务状态");
    }
}

std::vector<std::string> RunLedger::Links(long long job, bool otherJobs) {
    // With otherJobs, links of every job are read and the job is not bound; the two texts are
    // separate cached statements.
    Statement& read =
        Prepared(otherJobs ? "SELECT link FROM members" : "SELECT link FROM members WHERE job = ?");
    if (!otherJobs) {
        read.Bind(1, job);
    }
    std::vector<std::string> links;
    while (read.Step() == SQLITE_ROW) {
        links.push_back(read.Text(0));
    }
    read.Reset();
    return links;
}

long long RunLedger::NextNumber(long long job) {
    // Numbers continue after the largest one used in the job; an empty job starts at 1. Example:
    // with 41 the largest, the next is 42.
    Statement& read = Prepared("SELECT coalesce(max(number), 0) + 1 FROM members WHERE job = ?");
    read.Bind(1, job);
    long long next = read.Step() == SQLITE_ROW ? read.Int(0) : 1;
    read.Reset();
    return next;
}

std::vector<MemberRecord> RunLedger::KnownIds() {
    // Taken from every job, so an ID found in an earlier run can be reused without another lookup.
    Statement& read =
        Prepared("SELECT link, user_name, user_id FROM members WHERE lookup = 1 AND user_id != ''");
    std::vector<MemberRecord> known;
    while (read.Step() == SQLITE_ROW) {
        known.push_back(
            {.homeLink = read.Text(0), .userId = read.Text(2), .userName = read.Text(1)});
    }
    read.Reset();
    return known;
}

namespace {

// With the forum's name, from the forums table as "f".
constexpr const char* kMemberColumns =
    "number, nickname, link, user_id, user_name, forum, page, lookup, saved, id_line, f.name, "
    "shown_nickname, level, experience, threads, featured_threads, join_time";
// Members whose forum number has no row in forums drop out of the join.
constexpr const char* kMembersWithForum =
    " FROM members JOIN forums AS f ON f.job = members.job AND f.idx = members.forum"
    " WHERE members.job = ?";

}  // namespace

// The column positions below follow kMemberColumns exactly; f.name is column 10, between id_line
// and shown_nickname.
std::vector<LedgerMember> RunLedger::ReadMembers(Statement& read, long long job) {
    read.Bind(1, job);
    std::vector<LedgerMember> members;
    while (read.Step() == SQLITE_ROW) {
        members.push_back({.record = {.number = read.Int(0),
                                      .nickname = read.Text(1),
                                      .homeLink = read.Text(2),
                                      .userId = read.Text(3),
                                      .userName = read.Text(4),
                                      .forum = read.Text(10),
                                      .shownNickname = read.Text(11),
                                      .level = static_cast<int>(read.Int(12)),
                                      .experience = read.OptionalInt(13),
                                      .threads = read.OptionalInt(14),
                                      .featuredThreads = read.OptionalInt(15),
                                      .joinTime = read.Text(16)},
                           .forum = static_cast<int>(read.Int(5)),
                           .page = static_cast<int>(read.Int(6)),
                           .lookup = static_cast<LookupState>(read.Int(7)),
                           .saved = read.Int(8) != 0,
                           .idLine = read.OptionalInt(9)});
    }
    read.Reset();
    return members;
}

std::vector<LedgerMember> RunLedger::Members(long long job) {
    // Built once and kept in a function-static string, so its c_str address stays the same and
    // Prepared reuses the statement.
    static const std::string sql =
        std::string("SELECT ") + kMemberColumns + kMembersWithForum + " ORDER BY number";
    return ReadMembers(Prepared(sql.c_str()), job);
}

std::vector<LedgerMember> RunLedger::LookupsLeft(long long job) {
    // Takes the members whose lookup is 0, 3 or 4; 3 is the state ReadForums counts as a failed
    // lookup.
    static const std::string sql = std::string("SELECT ") + kMemberColumns + kMembersWithForum +
                                   " AND lookup IN (0, 3, 4) ORDER BY number";
    return ReadMembers(Prepared(sql.c_str()), job);
}

void RunLedger::AddMembers(long long job, const std::vector<LedgerMember>& members) {
    Statement& insert = Prepared(
        "INSERT INTO members(job, number, forum, page, link, nickname, user_name, user_id, "
        "lookup, saved, shown_nickname, level, experience, threads, featured_threads, join_time) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // id_line is not inserted and starts NULL until SetIdLines sets it. The first failed insert
    // stops the loop, and the caller's Commit then rolls back the whole batch.
    for (const LedgerMember& m : members) {
        const MemberRecord& r = m.record;
        insert.Bind(1, job)
            .Bind(2, r.number)
            .Bind(3, static_cast<long long>(m.forum))
            .Bind(4, static_cast<long long>(m.page))
            .Bind(5, r.homeLink)
            .Bind(6, r.nickname)
            .Bind(7, r.userName)
            .Bind(8, r.userId)
            .Bind(9, static_cast<long long>(m.lookup))
            .Bind(10, m.saved ? 1LL : 0LL)
            .Bind(11, r.shownNickname)
            .Bind(12, static_cast<long long>(r.level))
            .Bind(13, r.experience)
            .Bind(14, r.threads)
            .Bind(15, r.featuredThreads)
            .Bind(16, r.joinTime);
        if (!Done(insert)) {
            Fail("添加会员");
            return;
        }
    }
}

void RunLedger::PageHandedOn(long long job, int forum, int page, bool read,
                             std::optional<int> pageCount, uint64_t firstPageKey,
                             long long belowLevel) {
    // max() keeps next_page from moving back when pages finish out of order. Example: next_page 7
    // and page 5 leave 7; page 9 sets 10. A NULL count keeps the known page count, and a key of 0
    // keeps the stored key.
    Statement& update = Prepared(
        "UPDATE forums SET next_page = max(next_page, ? + 1), pages_read = pages_read + ?, "
        "page_count = coalesce(?, page_count), "
        "first_key = CASE WHEN ? != 0 THEN ? ELSE first_key END, below_level = below_level + ? "
        "WHERE job = ? AND idx = ?");
    // The cast keeps all 64 bits, and ReadForums casts back to uint64_t, so a key above the signed
    // range survives the round trip. It is bound twice because each ? is a separate parameter.
    const auto key = static_cast<long long>(firstPageKey);
    update.Bind(1, static_cast<long long>(page))
        .Bind(2, read ? 1LL : 0LL)
        .Bind(3, pageCount ? std::optional<long long>(*pageCount) : std::nullopt)
        .Bind(4, key)
        .Bind(5, key)
        .Bind(6, belowLevel)
        .Bind(7, job)
        .Bind(8, static_cast<long long>(forum));
    if (!Done(update)) {
        Fail("保存页面进度");
    }
    // A page that was read leaves the given-up list; a page handed on unread joins it, and the
    // primary key with OR IGNORE makes a repeat harmless.
    Statement& givenUp =
        Prepared(read ? "DELETE FROM given_up WHERE job = ? AND forum = ? AND page = ?"
                      : "INSERT OR IGNORE INTO given_up VALUES(?, ?, ?)");
    givenUp.Bind(1, job)
        .Bind(2, static_cast<long long>(forum))
        .Bind(3, static_cast<long long>(page));
    if (!Done(givenUp)) {
        Fail("保存放弃的页面");
    }
}

void RunLedger::SetForum(long long job, int forum, ForumState state, const std::string& problem) {
    Statement& update =
        Prepared("UPDATE forums SET state = ?, problem = ? WHERE job = ? AND idx = ?");
    update.Bind(1, static_cast<long long>(state))
        .Bind(2, problem)
        .Bind(3, job)
        .Bind(4, static_cast<long long>(forum));
    if (!Done(update)) {
        Fail("保存贴吧状态");
    }
}

void RunLedger::ResetForum(long long job, int forum) {
    Statement& reset = Prepared(
        "UPDATE forums SET state = 0, page_count = NULL, next_page = 1, first_key = 0, "
        "problem = '', pages_read = 0, below_level = 0, public_list = 0 "
        "WHERE job = ? AND idx = ?");
    reset.Bind(1, job).Bind(2, static_cast<long long>(forum));
    Statement& pages = Prepared("DELETE FROM given_up WHERE job = ? AND forum = ?");
    pages.Bind(1, job).Bind(2, static_cast<long long>(forum));
    // Both statements are bound before either runs; when the forum reset fails, the page deletion
    // is not run.
    if (!Done(reset) || !Done(pages)) {
        Fail("重置贴吧");
    }
}

void RunLedger::SetPublicList(long long job, int forum) {
    // Paging starts over from page 1 for the public list, while state, problem, below_level and
    // the given-up pages stay as they were.
    Statement& update = Prepared(
        "UPDATE forums SET public_list = 1, page_count = NULL, next_page = 1, first_key = 0, "
        "pages_read = 0 WHERE job = ? AND idx = ?");
    update.Bind(1, job).Bind(2, static_cast<long long>(forum));
    if (!Done(update)) {
        Fail("保存贴吧的会员列表");
    }
}

void RunLedger::SetLookup(long long job, long long number, LookupState state,
                          const std::string& userId) {
    Statement& update =
        Prepared("UPDATE members SET lookup = ?, user_id = ? WHERE job = ? AND number = ?");
    update.Bind(1, static_cast<long long>(state)).Bind(2, userId).Bind(3, job).Bind(4, number);
    if (!Done(update)) {
        Fail("保存用户ID");
    }
}

void RunLedger::SetIdLines(long long job, long long fromNumber, long long toNumber,
                           std::optional<long long> firstLine) {
    Statement& update = Prepared(
        "UPDATE members SET id_line = ? + number - ? WHERE job = ? AND number BETWEEN ? AND ?");
    update.Bind(1, firstLine)
        .Bind(2, fromNumber)
        .Bind(3, job)
        .Bind(4, fromNumber)
        .Bind(5, toNumber);
    if (!Done(update)) {
        Fail("保存写入进度");
    }
}

std::optional<LedgerFile> RunLedger::File(long long job, RealtimeKind kind) {
    Statement& read =
        Prepared("SELECT name, base, bytes, lines FROM files WHERE job = ? AND kind = ?");
    read.Bind(1, job).Bind(2, static_cast<long long>(kind));
    std::optional<LedgerFile> file;
    if (read.Step() == SQLITE_ROW) {
        // The columns go to LedgerFile's members in declaration order: name, base, bytes, lines.
        file = LedgerFile{read.Text(0), read.Int(1), read.Int(2), read.Int(3)};
    }
    read.Reset();
    return file;
}

void RunLedger::SetFile(long long job, RealtimeKind kind, const LedgerFile& file) {
    // The (job, kind) primary key makes this replace the file's earlier row; the values follow the
    // table's column order, since no columns are named.
    Statement& upsert = Prepared("INSERT OR REPLACE INTO files VALUES(?, ?, ?, ?, ?, ?)");
    upsert.Bind(1, job)
        .Bind(2, static_cast<long long>(kind))
        .Bind(3, file.name)
        .Bind(4, file.base)
        .Bind(5, file.bytes)
        .Bind(6, file.lines);
    if (!Done(upsert)) {
        Fail("保存文件进度");
    }
}

}  // namespace zelvor
