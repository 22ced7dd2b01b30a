#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "collect/member_files.h"
#include "collect/run_ledger.h"

namespace zelvor {

// A job's ledger and its real-time files, written on a thread of their own so that the run
// never waits for the disk. What the run hands over is committed to the ledger in batches (all
// that came while the last batch was written, and at least a tenth of a second apart), and only
// then are its lines appended to the files: a file never holds a line the ledger does not know, so
// after any crash the ledger tells which lines are ours. Nickname lines go in record order; ID
// lines too, each waiting until every earlier member's lookup has ended, so that line N of the two
// files belong to one member wherever every member has an ID.
class JobStore {
  public:
    struct Page {
        int forum = 0;  // in the job
        int page = 0;
        bool read = true;  // false: given up after every pass
        std::optional<int> pageCount;
        uint64_t firstPageKey = 0;
        std::vector<MemberRecord> members;  // numbered, in page order; those with an ID have it
        long long belowLevel = 0;           // members left out for the level filter
    };

    // folder: where the real-time files are, "" for none. lookUpIds: whether this run asks for
    // IDs, so that a member whose lookup is to do holds back the ID lines after it. trouble is
    // called on the store's thread, once, when the ledger or a file cannot be written.
    JobStore(std::unique_ptr<RunLedger> ledger, long long job, std::string folder, bool lookUpIds,
             std::function<void(const std::string&)> trouble);
    ~JobStore();
    JobStore(const JobStore&) = delete;
    JobStore& operator=(const JobStore&) = delete;

    // Before Start: checks what the real-time files hold against the ledger. A half line this
    // program left is cut, lines it wrote but had not noted are noted, lines the ledger knows
    // but a file lost are written again; a file whose content is not what the job wrote is
    // never cut: the job's lines go to new files beside it (unless moveForeign is false). Each
    // such step is told in notes.
    Status Prepare(std::vector<std::string>& notes, bool moveForeign = true);
    void Start();

    void AddPage(Page page);
    void SetLookup(long long number, LookupState state, std::string userId);
    void SetForum(int forum, ForumState state, std::string problem);
    // The forum is read from the public list from now on, from its first page.
    void SetPublicList(int forum);

    // Commits and writes what is left and ends the thread. The job is left open, for the next
    // run to take up, when asked, or instead of ended when lines could not be written. The
    // first failure, if any.
    Status Finish(JobState state);
    // After Finish: lines that were due but are not in the files (a write failed).
    long long unwritten() const { return unwritten_; }
    // The real-time files the job writes: "用户呢称.txt" and "用户ID.txt", or new names beside
    // them when those were not the job's to continue.
    std::string NicknameFile() const;
    std::string UserIdFile() const;
    // After Finish: the files and the job's lines in them.
    SavedFiles Saved() const;

  private:
    struct Lookup {
        long long number;
        LookupState state;
        std::string userId;
    };
    struct ForumEnd {
        int forum;
        ForumState state;
        std::string problem;
    };
    struct PublicList {
        int forum;
    };
    using Item = std::variant<Page, Lookup, ForumEnd, PublicList>;
    struct IdSlot {
        LookupState state;
        std::string userId;
    };
    // What the files take next: the pending nickname lines, and the ID lines whose turn came.
    struct Lines {
        std::string bytes;
        long long count = 0;
    };

    void Push(Item item);
    void Loop();
    // early: the batch's lookups, by member, for members the batch lists too.
    void Apply(Item& item, std::unordered_map<long long, Lookup*>& early);
    void WriteFiles();
    void NoteWrites();
    void Trouble(const Status& status);
    Lines NextIdLines(std::vector<long long>& numbers) const;
    bool Blocks(LookupState state) const;
    Status CheckFile(RealtimeKind kind, const std::vector<std::string>& candidates,
                     long long knownWritten, long long& matched, bool& foreign);
    Status MoveBeside(std::vector<std::string>& notes);

    std::unique_ptr<RunLedger> ledger_;
    const long long job_;
    const std::string folder_;
    const bool lookUpIds_;
    std::function<void(const std::string&)> trouble_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Item> items_;
    bool finishing_ = false;
    std::thread thread_;

    // The store's thread only, after Start.
    Status failure_;
    bool broken_ = false;  // the ledger failed: nothing more is written anywhere
    std::unique_ptr<RealtimeFile> files_[2];
    LedgerFile state_[2];
    std::vector<std::string> nickPending_;   // lines with their CR LF, in number order
    std::map<long long, IdSlot> idPending_;  // saved members whose ID line is not decided
    // ID lines written since the last commit; noted in the next.
    std::vector<std::pair<long long, long long>> idWritten_;  // number, line
    long long unwritten_ = 0;
};

// Abandons a job the user chose not to take up or cleared: a half line this program left in its
// files beside the ledger is cut, and the job is marked abandoned and never offered again.
Status AbandonJob(const std::string& ledgerPath, long long job);

// The job's members as the ledger holds them, in order, every field.
Result<std::vector<MemberRecord>> JobMembers(const std::string& ledgerPath, long long job);

}  // namespace zelvor
