#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "collect/member_record.h"
#include "text/status.h"

namespace zelvor {

inline constexpr const char* kNicknameFileName = "用户呢称.txt";
inline constexpr const char* kUserIdFileName = "用户ID.txt";

inline constexpr const char* kUnfinishedFileName = "未完成.txt";

// The two real-time files: each record's nickname, and each user ID once known, as a GBK line
// ending in CR LF. Lines are appended, each batch in one write, so a crash loses at most the
// batch being written; a file an earlier run or a crash left ending in half a line has that
// half cut off before anything is added, and a failed write is taken back to the last whole
// line. A new run continues the files an earlier one left.
class RealtimeWriter {
  public:
    explicit RealtimeWriter(std::string folder);
    ~RealtimeWriter();
    RealtimeWriter(const RealtimeWriter&) = delete;
    RealtimeWriter& operator=(const RealtimeWriter&) = delete;

    // Each fails, with the file and the reason, when the lines could not be written.
    Status SaveRecordNow(const MemberRecord& record);
    Status SaveRecords(const std::vector<MemberRecord>& records);

    // ID lines go in record order, so that the two files pair up line by line: a record whose
    // lookup is to come is expected, in order, and its ID line waits until every record
    // expected before it has settled (with an ID, or with "" for none).
    void ExpectUserId(long long number);
    Status SettleUserId(long long number, const std::string& userId);
    // Expected records whose ID line is not written yet, in record order.
    std::vector<long long> UnsettledIds() const;

    // Appends what a run could not get to "未完成.txt", under a heading line.
    Status SaveUnfinished(const std::string& heading, const std::vector<std::string>& items);

    const std::string& folder() const { return folder_; }

  private:
    class File;

    Status Append(std::unique_ptr<File>& file, const char* name, const std::string& utf8Lines);

    std::string folder_;
    std::unique_ptr<File> nicknames_;
    std::unique_ptr<File> userIds_;
    std::unique_ptr<File> unfinished_;
    std::deque<long long> expected_;
    std::map<long long, std::string> settled_;  // of expected records, not yet written
};

enum class ExportFields { Nicknames, UserIds, All };

// Writes one line per record, in order: the nickname, the user ID (records without one are
// skipped), or the nickname, the separator and the ID (empty when unknown). The file is written
// beside the target and renamed over it, so a failure never leaves half a file where an old
// one stood. On a failure nothing in memory is touched.
Status ExportMembers(const std::string& path, const std::vector<MemberRecord>& records,
                     ExportFields fields, const std::string& separator);

// The list for spreadsheets, written the same way: UTF-8 with a byte-order mark, CR LF line ends,
// fields quoted as RFC 4180 has it, a header row, then number, nickname, user ID (empty when
// unknown) and home link for each record.
Status ExportMembersCsv(const std::string& path, const std::vector<MemberRecord>& records);

}  // namespace zelvor
