#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "collect/member_record.h"
#include "text/status.h"

namespace zelvor {

inline constexpr const char* kNicknameFileName = "用户呢称.txt";
inline constexpr const char* kUserIdFileName = "用户ID.txt";

inline constexpr const char* kUnfinishedFileName = "未完成.txt";

// One real-time file of a job: opened for reading back and appending, never truncated but to
// take back what this program wrote.
class RealtimeFile {
  public:
    // Opens path, creating it (and its folder) when missing.
    static Result<std::unique_ptr<RealtimeFile>> Open(const std::string& path);
    ~RealtimeFile();
    RealtimeFile(const RealtimeFile&) = delete;
    RealtimeFile& operator=(const RealtimeFile&) = delete;

    const std::string& path() const { return path_; }
    Result<long long> Size() const;
    // Everything from offset to the end.
    Result<std::string> ReadFrom(long long offset) const;
    // All of bytes or, on a failure, nothing: the file is cut back to where it ended.
    Status AppendWhole(const std::string& bytes);
    Status CutTo(long long size);

  private:
    RealtimeFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    Status Failure(const char* doing, int error) const;

    std::string path_;
    int fd_;
};

// Moves the real-time files and "未完成.txt" of folder aside, renamed with the time (for a new
// job to start afresh), never deleting any; the new names of those moved.
Result<std::vector<std::string>> MoveRealtimeFilesAside(const std::string& folder);

// Appends what a run could not get to "未完成.txt" in folder, under a heading line.
Status SaveUnfinished(const std::string& folder, const std::string& heading,
                      const std::vector<std::string>& items);

enum class ExportFields { Nicknames, UserIds, All };

// Writes one line per record, in order: the nickname, the user ID (records without one are
// skipped), or the nickname, the separator and the ID (empty when unknown). The file is written
// beside the target and renamed over it, so a failure never leaves half a file where an old
// one stood. On a failure nothing in memory is touched.
Status ExportMembers(const std::string& path, const std::vector<MemberRecord>& records,
                     ExportFields fields, const std::string& separator);

// Writes bytes to path the way ReplaceFileWith does.
Status ReplaceFile(const std::string& path, const std::string& bytes);

// Has write make the file under the name it is given, beside path, and renames it over path once
// it is on the disk, so a failure never leaves half a file where an old one stood; the name
// given is removed on any failure.
Status ReplaceFileWith(const std::string& path,
                       const std::function<Status(const std::string& temp)>& write);

}  // namespace zelvor
