#include "collect/job_store.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <utility>

#include "text/gbk.h"

namespace zelvor {

namespace {

constexpr const char* kFileNames[2] = {kNicknameFileName, kUserIdFileName};

// Each commit waits for the disk: what comes within this time of one waits to share the next,
// or a fast run would spend a core on commits of a few items each.
constexpr auto kCommitGap = std::chrono::milliseconds(100);

std::string Line(const std::string& utf8) {
    return Utf8ToGbk(utf8 + "\r\n");
}

// "用户呢称.txt" as the n-th of its name: "用户呢称(2).txt" for n = 2.
std::string NumberedName(const char* name, int n) {
    if (n == 1) {
        return name;
    }
    std::string text = name;
    size_t dot = text.rfind('.');
    return text.substr(0, dot) + "(" + std::to_string(n) + ")" + text.substr(dot);
}

}  // namespace

JobStore::JobStore(std::unique_ptr<RunLedger> ledger, long long job, std::string folder,
                   bool lookUpIds, std::function<void(const std::string&)> trouble)
    : ledger_(std::move(ledger)),
      job_(job),
      folder_(std::move(folder)),
      lookUpIds_(lookUpIds),
      trouble_(std::move(trouble)) {}

JobStore::~JobStore() {
    if (ledger_) {
        Finish(JobState::Open);
    }
}

bool JobStore::Blocks(LookupState state) const {
    return state == LookupState::ToDo;
}

std::string JobStore::NicknameFile() const {
    return folder_.empty() ? std::string() : folder_ + "/" + state_[0].name;
}

std::string JobStore::UserIdFile() const {
    return folder_.empty() ? std::string() : folder_ + "/" + state_[1].name;
}

SavedFiles JobStore::Saved() const {
    return {.nicknameFile = NicknameFile(),
            .userIdFile = lookUpIds_ || state_[1].lines > 0 ? UserIdFile() : std::string(),
            .nicknameLines = state_[0].lines,
            .userIdLines = state_[1].lines,
            .ledgerFailed = broken_};
}

Status JobStore::CheckFile(RealtimeKind kind, const std::vector<std::string>& candidates,
                           long long knownWritten, long long& matched, bool& foreign) {
    const auto k = static_cast<size_t>(kind);
    std::optional<LedgerFile> known = ledger_->File(job_, kind);
    state_[k] = known.value_or(LedgerFile{kFileNames[k], 0, 0, 0});
    Result<std::unique_ptr<RealtimeFile>> file = RealtimeFile::Open(folder_ + "/" + state_[k].name);
    if (!file.ok()) {
        return file.status();
    }
    files_[k] = std::move(file).value();
    Result<long long> size = files_[k]->Size();
    if (!size.ok()) {
        return size.status();
    }
    matched = 0;
    if (!known) {
        // The job's first write to this file: whatever it holds is not ours and stays. A last
        // line without its line end gets one, so that ours start on a line of their own.
        state_[k].base = size.value();
        Result<std::string> last =
            size.value() > 0 ? files_[k]->ReadFrom(size.value() - 1) : std::string("\n");
        if (!last.ok()) {
            return last.status();
        }
        if (last.value() != "\n") {
            if (Status ended = files_[k]->AppendWhole("\r\n"); !ended.ok()) {
                return ended;
            }
            state_[k].base += 2;
        }
        foreign = foreign || knownWritten > 0;
        return {};
    }
    if (size.value() < state_[k].base) {
        foreign = true;
        return {};
    }
    Result<std::string> content = files_[k]->ReadFrom(state_[k].base);
    if (!content.ok()) {
        return content.status();
    }
    const std::string& bytes = content.value();
    size_t at = 0;
    size_t lines = 0;
    while (lines < candidates.size() &&
           bytes.compare(at, candidates[lines].size(), candidates[lines]) == 0 &&
           at + candidates[lines].size() <= bytes.size()) {
        at += candidates[lines].size();
        ++lines;
    }
    std::string_view rest = std::string_view(bytes).substr(at);
    if (!rest.empty()) {
        if (lines == candidates.size() || !candidates[lines].starts_with(rest)) {
            foreign = true;
            return {};
        }
        // Part of a line this job was writing when it was cut off.
        if (Status cut = files_[k]->CutTo(state_[k].base + static_cast<long long>(at)); !cut.ok()) {
            return cut;
        }
    }
    matched = static_cast<long long>(lines);
    state_[k].bytes = static_cast<long long>(at);
    state_[k].lines = matched;
    return {};
}

Status JobStore::MoveBeside(std::vector<std::string>& notes) {
    namespace fs = std::filesystem;
    int n = 2;
    while (fs::exists(fs::path(folder_) / NumberedName(kFileNames[0], n)) ||
           fs::exists(fs::path(folder_) / NumberedName(kFileNames[1], n))) {
        ++n;
    }
    notes.push_back(std::string(kNicknameFileName) + "或" + kUserIdFileName +
                    "已被改动，里面不是这次采集写下的内容；为不破坏它们，这次采集的会员改写到 " +
                    NumberedName(kFileNames[0], n) + " 和 " + NumberedName(kFileNames[1], n));
    for (size_t k = 0; k < 2; ++k) {
        state_[k] = {NumberedName(kFileNames[k], n), 0, 0, 0};
        Result<std::unique_ptr<RealtimeFile>> file =
            RealtimeFile::Open(folder_ + "/" + state_[k].name);
        if (!file.ok()) {
            return file.status();
        }
        files_[k] = std::move(file).value();
    }
    return {};
}

Status JobStore::Prepare(std::vector<std::string>& notes, bool moveForeign) {
    if (folder_.empty()) {
        return ledger_->status();
    }
    std::vector<LedgerMember> members = ledger_->Members(job_);
    std::erase_if(members, [](const LedgerMember& m) { return !m.saved; });

    // The lines the job has written and would write next, in the order it writes them.
    std::vector<std::string> nickLines;
    for (const LedgerMember& m : members) {
        nickLines.push_back(Line(m.record.nickname));
    }
    const std::optional<LedgerFile> nickFile = ledger_->File(job_, RealtimeKind::Nicknames);
    const long long nickKnown = nickFile ? nickFile->lines : 0;
    std::vector<const LedgerMember*> idOrder;
    for (const LedgerMember& m : members) {
        if (m.idLine) {
            idOrder.push_back(&m);
        }
    }
    std::sort(idOrder.begin(), idOrder.end(),
              [](const LedgerMember* a, const LedgerMember* b) { return *a->idLine < *b->idLine; });
    const auto idKnown = static_cast<long long>(idOrder.size());
    for (const LedgerMember& m : members) {
        if (m.idLine) {
            continue;
        }
        if (Blocks(m.lookup)) {
            break;
        }
        if (m.lookup == LookupState::Found) {
            idOrder.push_back(&m);
        }
    }
    std::vector<std::string> idLines;
    for (const LedgerMember* m : idOrder) {
        idLines.push_back(Line(m->record.userId));
    }

    bool foreign = false;
    long long nickMatched = 0;
    long long idMatched = 0;
    if (Status checked =
            CheckFile(RealtimeKind::Nicknames, nickLines, nickKnown, nickMatched, foreign);
        !checked.ok()) {
        return checked;
    }
    if (Status checked = CheckFile(RealtimeKind::UserIds, idLines, idKnown, idMatched, foreign);
        !checked.ok()) {
        return checked;
    }
    if (foreign && !moveForeign) {
        return {};
    }
    if (foreign) {
        nickMatched = idMatched = 0;
        if (Status moved = MoveBeside(notes); !moved.ok()) {
            return moved;
        }
    }

    ledger_->Begin();
    for (size_t k = 0; k < 2; ++k) {
        ledger_->SetFile(job_, static_cast<RealtimeKind>(k), state_[k]);
    }
    // What the files hold now is what the ledger notes: lines written but not noted before a
    // crash are noted, lines noted but lost (a power cut, a moved file) are to be written again.
    for (size_t i = 0; i < idOrder.size(); ++i) {
        const auto line = static_cast<long long>(i) + 1;
        std::optional<long long> kept = line <= idMatched ? std::optional(line) : std::nullopt;
        if (idOrder[i]->idLine != kept) {
            ledger_->SetIdLines(job_, idOrder[i]->record.number, idOrder[i]->record.number, kept);
        }
    }
    if (Status committed = ledger_->Commit(); !committed.ok()) {
        return committed;
    }
    if (idMatched > idKnown || nickMatched > nickKnown) {
        notes.push_back("已核对实时保存的文件：上次写入后还没记下的行已补记");
    }

    std::map<long long, long long> idLineOf;
    for (long long i = 0; i < idMatched; ++i) {
        idLineOf[idOrder[static_cast<size_t>(i)]->record.number] = i + 1;
    }
    for (size_t i = static_cast<size_t>(nickMatched); i < members.size(); ++i) {
        nickPending_.push_back(members[i].record.nickname + "\r\n");
    }
    for (const LedgerMember& m : members) {
        if (idLineOf.contains(m.record.number)) {
            continue;
        }
        LookupState state = m.lookup;
        // A lookup that failed or was not asked for is asked again by a run that looks IDs up.
        if (lookUpIds_ && (state == LookupState::Failed || state == LookupState::NotAsked)) {
            state = LookupState::ToDo;
        }
        if (state == LookupState::Found || (lookUpIds_ && state == LookupState::ToDo)) {
            idPending_[m.record.number] = {state, m.record.userId};
        }
    }
    return {};
}

void JobStore::Start() {
    thread_ = std::thread([this] { Loop(); });
}

void JobStore::Push(Item item) {
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        first = items_.empty();
        items_.push_back(std::move(item));
    }
    // Only the wait for a first item needs waking; a wake for each would cost a switch each.
    if (first) {
        wake_.notify_one();
    }
}

void JobStore::AddPage(Page page) {
    Push(std::move(page));
}

void JobStore::SetLookup(long long number, LookupState state, std::string userId) {
    Push(Lookup{number, state, std::move(userId)});
}

void JobStore::SetForum(int forum, ForumState state, std::string problem) {
    Push(ForumEnd{forum, state, std::move(problem)});
}

void JobStore::SetPublicList(int forum) {
    Push(PublicList{forum});
}

void JobStore::Trouble(const Status& status) {
    if (failure_.ok()) {
        failure_ = status;
        if (trouble_) {
            trouble_(status.message());
        }
    }
}

void JobStore::Apply(Item& item, std::unordered_map<long long, Lookup*>& early) {
    const bool saving = !folder_.empty();
    if (auto* page = std::get_if<Page>(&item)) {
        std::vector<LedgerMember> members;
        members.reserve(page->members.size());
        for (MemberRecord& r : page->members) {
            // An ID may come with the member, from the list or the ledger.
            const LookupState lookup = !r.userId.empty() ? LookupState::Found
                                       : lookUpIds_      ? LookupState::ToDo
                                                         : LookupState::NotAsked;
            LedgerMember& m = members.emplace_back(LedgerMember{.record = std::move(r),
                                                                .forum = page->forum,
                                                                .page = page->page,
                                                                .lookup = lookup,
                                                                .saved = saving});
            // Looked up before the batch was written: written once, with its answer.
            if (auto found = early.find(m.record.number); found != early.end()) {
                m.lookup = found->second->state;
                m.record.userId = std::exchange(found->second->userId, {});
                found->second->number = 0;
            }
            if (saving) {
                nickPending_.push_back(m.record.nickname + "\r\n");
                if (lookUpIds_ || m.lookup == LookupState::Found) {
                    idPending_[m.record.number] = {m.lookup, m.record.userId};
                }
            }
        }
        ledger_->AddMembers(job_, members);
        ledger_->PageHandedOn(job_, page->forum, page->page, page->read, page->pageCount,
                              page->firstPageKey, page->belowLevel);
    } else if (auto* lookup = std::get_if<Lookup>(&item)) {
        if (lookup->number == 0) {
            return;  // written with its member
        }
        ledger_->SetLookup(job_, lookup->number, lookup->state, lookup->userId);
        if (auto slot = idPending_.find(lookup->number); slot != idPending_.end()) {
            slot->second = {lookup->state, std::move(lookup->userId)};
        }
    } else if (auto* end = std::get_if<ForumEnd>(&item)) {
        ledger_->SetForum(job_, end->forum, end->state, end->problem);
    } else {
        ledger_->SetPublicList(job_, std::get<PublicList>(item).forum);
    }
}

JobStore::Lines JobStore::NextIdLines(std::vector<long long>& numbers) const {
    Lines lines;
    for (const auto& [number, slot] : idPending_) {
        if (Blocks(slot.state)) {
            break;
        }
        numbers.push_back(number);
        if (slot.state == LookupState::Found) {
            lines.bytes += slot.userId + "\r\n";
            ++lines.count;
        }
    }
    // One conversion for them all: a call for each line would cost more than the lines.
    lines.bytes = Utf8ToGbk(lines.bytes);
    return lines;
}

void JobStore::WriteFiles() {
    if (folder_.empty() || broken_ || !files_[0]) {
        return;
    }
    if (!nickPending_.empty()) {
        std::string text;
        for (const std::string& line : nickPending_) {
            text += line;
        }
        const std::string bytes = Utf8ToGbk(text);
        if (Status written = files_[0]->AppendWhole(bytes); !written.ok()) {
            Trouble(written);
        } else {
            state_[0].bytes += static_cast<long long>(bytes.size());
            state_[0].lines += static_cast<long long>(nickPending_.size());
            nickPending_.clear();
        }
    }
    std::vector<long long> numbers;
    Lines ids = NextIdLines(numbers);
    if (numbers.empty()) {
        return;
    }
    if (ids.count > 0) {
        if (Status written = files_[1]->AppendWhole(ids.bytes); !written.ok()) {
            Trouble(written);
            return;
        }
        state_[1].bytes += static_cast<long long>(ids.bytes.size());
    }
    for (long long number : numbers) {
        auto slot = idPending_.find(number);
        if (slot->second.state == LookupState::Found) {
            idWritten_.emplace_back(number, ++state_[1].lines);
        }
        idPending_.erase(slot);
    }
}

void JobStore::NoteWrites() {
    if (folder_.empty()) {
        return;
    }
    // One update for each run of members on lines one after another, as most are.
    for (size_t from = 0, to = 0; from < idWritten_.size(); from = to) {
        const auto [number, line] = idWritten_[from];
        for (to = from + 1; to < idWritten_.size() &&
                            idWritten_[to].first - number == static_cast<long long>(to - from) &&
                            idWritten_[to].second - line == static_cast<long long>(to - from);
             ++to) {
        }
        ledger_->SetIdLines(job_, number, idWritten_[to - 1].first, line);
    }
    idWritten_.clear();
    for (size_t k = 0; k < 2; ++k) {
        ledger_->SetFile(job_, static_cast<RealtimeKind>(k), state_[k]);
    }
}

void JobStore::Loop() {
    // Lines the ledger holds but the files do not yet: those of a job taken up.
    WriteFiles();
    auto lastCommit = std::chrono::steady_clock::now() - kCommitGap;
    for (;;) {
        std::vector<Item> batch;
        bool last = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return finishing_ || !items_.empty(); });
            wake_.wait_until(lock, lastCommit + kCommitGap, [this] { return finishing_; });
            lastCommit = std::chrono::steady_clock::now();
            batch.swap(items_);
            last = finishing_ && batch.empty();
        }
        if (last) {
            return;
        }
        if (broken_) {
            continue;
        }
        ledger_->Begin();
        NoteWrites();
        std::unordered_map<long long, Lookup*> early;
        // Members are numbered in the order they come: the batch's are the highest.
        long long firstNew = std::numeric_limits<long long>::max();
        for (Item& item : batch) {
            if (auto* lookup = std::get_if<Lookup>(&item)) {
                early.emplace(lookup->number, lookup);
            } else if (auto* page = std::get_if<Page>(&item); page && !page->members.empty()) {
                firstNew = std::min(firstNew, page->members.front().number);
            }
        }
        const size_t nickBefore = nickPending_.size();
        for (Item& item : batch) {
            Apply(item, early);
        }
        if (Status committed = ledger_->Commit(); !committed.ok()) {
            // Nothing the ledger does not hold may reach a file, nor be counted as due: the
            // batch's pages are read again by the next run.
            broken_ = true;
            nickPending_.resize(nickBefore);
            idPending_.erase(idPending_.lower_bound(firstNew), idPending_.end());
            Trouble(committed);
            continue;
        }
        WriteFiles();
    }
}

Status JobStore::Finish(JobState state) {
    if (!ledger_) {
        return failure_;  // finished before
    }
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            finishing_ = true;
        }
        wake_.notify_one();
        thread_.join();
        // One more try for lines a failed write left out, which no batch came to try again.
        WriteFiles();
    }
    // Lines that were due but not written; ID lines still waiting for a lookup are not.
    std::vector<long long> due;
    unwritten_ = static_cast<long long>(nickPending_.size()) + NextIdLines(due).count;
    if (!broken_) {
        ledger_->Begin();
        NoteWrites();
        // Lines a failed write left out are written when the job is taken up again.
        ledger_->SetJobState(job_,
                             unwritten_ > 0 && state == JobState::Ended ? JobState::Open : state);
        if (Status committed = ledger_->Commit(); !committed.ok()) {
            Trouble(committed);
        }
    }
    // Let go of the file, so that the program can read it at once.
    ledger_.reset();
    return failure_;
}

Status AbandonJob(const std::string& ledgerPath, long long job) {
    Result<std::unique_ptr<RunLedger>> ledger = RunLedger::Open(ledgerPath);
    if (!ledger.ok()) {
        return ledger.status();
    }
    std::optional<LedgerJob> found = ledger.value()->Job(job);
    if (!found || found->state == JobState::Abandoned) {
        return {};
    }
    // Its files are beside the ledger when it saved any there.
    const std::filesystem::path folder = std::filesystem::path(ledgerPath).parent_path();
    std::optional<LedgerFile> file = ledger.value()->File(job, RealtimeKind::Nicknames);
    const bool files = file && std::filesystem::exists(folder / file->name);
    JobStore store(std::move(ledger).value(), job, files ? folder.string() : std::string(), false,
                   {});
    std::vector<std::string> notes;
    Status prepared = store.Prepare(notes, false);
    Status finished = store.Finish(JobState::Abandoned);
    return prepared.ok() ? finished : prepared;
}

Result<std::vector<MemberRecord>> JobMembers(const std::string& ledgerPath, long long job) {
    Result<std::unique_ptr<RunLedger>> ledger = RunLedger::Open(ledgerPath);
    if (!ledger.ok()) {
        return ledger.status();
    }
    std::vector<MemberRecord> records;
    for (LedgerMember& m : ledger.value()->Members(job)) {
        records.push_back(std::move(m.record));
    }
    return records;
}

}  // namespace zelvor
