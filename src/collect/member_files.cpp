#include "collect/member_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "text/gbk.h"
#include "text/system_error.h"

namespace zelvor {

namespace {

bool WriteAll(std::FILE* file, const std::string& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Writes bytes beside path and renames them over it, so a failure never leaves half a file where
// an old one stood.
Status ReplaceFile(const std::string& path, const std::string& bytes) {
    // The file is renamed over the target: that fails late over a folder, and replaces a device
    // (for root) instead of writing into it.
    struct stat target {};
    if (stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
        return Status::Failed("无法写入 " + path + "：这不是普通文件");
    }

    // A name of our own rather than mkstemp, so the export gets the user's usual permissions.
    static std::atomic<unsigned> counter{0};
    std::string temp = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        int error = errno;
        return Status::Failed("无法写入 " + path + "：" + SystemErrorText(error), error);
    }
    std::FILE* file = fdopen(fd, "wb");
    errno = 0;
    bool ok = file != nullptr && WriteAll(file, bytes) && std::fflush(file) == 0 &&
              fsync(fileno(file)) == 0;
    int error = errno;
    if (file == nullptr) {
        close(fd);
    } else if (std::fclose(file) != 0 && ok) {
        // A close can be the first to hear of a full disk; its errno is the one to report.
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        std::remove(temp.c_str());
        return Status::Failed("导出到 " + path + " 失败：" + SystemErrorText(error), error);
    }
    return {};
}

// A field as RFC 4180 has it: quoted, quotes doubled, only when it holds a delimiter.
std::string CsvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        return value;
    }
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

// One real-time file, opened for appending on first use.
class RealtimeWriter::File {
  public:
    explicit File(int fd) : fd_(fd) {}
    ~File() { close(fd_); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Cuts a half line a crash or a failed write left at the end; a lone CR gets its LF.
    bool RepairTail() {
        off_t size = lseek(fd_, 0, SEEK_END);
        if (size < 0) {
            return false;
        }
        std::string tail;
        for (off_t from = size; from > 0;) {
            off_t length = std::min<off_t>(from, 4096);
            from -= length;
            std::string chunk(static_cast<size_t>(length), '\0');
            if (pread(fd_, chunk.data(), chunk.size(), from) != length) {
                return false;
            }
            tail.insert(0, chunk);
            if (tail.ends_with("\r\n")) {
                return true;
            }
            if (tail.ends_with('\r')) {
                return WriteAll("\n");
            }
            // The last whole line ends at the last CR LF; nothing before it needs reading.
            if (size_t end = tail.rfind("\r\n"); end != std::string::npos) {
                return ftruncate(fd_, from + static_cast<off_t>(end) + 2) == 0;
            }
        }
        return size == 0 || ftruncate(fd_, 0) == 0;
    }

    // All of bytes or, on a failure, nothing: the file is cut back to where it ended.
    bool AppendWhole(const std::string& bytes) {
        off_t before = lseek(fd_, 0, SEEK_END);
        if (before < 0) {
            return false;
        }
        if (WriteAll(bytes)) {
            return true;
        }
        int error = errno;
        if (ftruncate(fd_, before) != 0) {
            // Never leave half a line: what a later run appends would join it.
            RepairTail();
        }
        errno = error;
        return false;
    }

  private:
    bool WriteAll(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t written = write(fd_, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                errno = written == 0 ? ENOSPC : errno;
                return false;
            }
            bytes.remove_prefix(static_cast<size_t>(written));
        }
        return true;
    }

    int fd_;
};

RealtimeWriter::RealtimeWriter(std::string folder) : folder_(std::move(folder)) {
    while (folder_.size() > 1 && folder_.back() == '/') {
        folder_.pop_back();
    }
}

RealtimeWriter::~RealtimeWriter() = default;

Status RealtimeWriter::Append(std::unique_ptr<File>& file, const char* name,
                              const std::string& utf8Lines) {
    std::string path = folder_ + "/" + name;
    if (!file) {
        std::error_code ignored;
        std::filesystem::create_directories(folder_, ignored);
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            int error = errno;
            return Status::Failed("无法打开保存文件 " + path + "：" + SystemErrorText(error),
                                  error);
        }
        file = std::make_unique<File>(fd);
        if (!file->RepairTail()) {
            int error = errno;
            file.reset();
            return Status::Failed("无法整理保存文件 " + path + " 的结尾：" + SystemErrorText(error),
                                  error);
        }
    }
    if (!file->AppendWhole(Utf8ToGbk(utf8Lines))) {
        int error = errno;
        return Status::Failed("写入 " + path + " 失败：" + SystemErrorText(error), error);
    }
    return {};
}

Status RealtimeWriter::SaveRecordNow(const MemberRecord& record) {
    return Append(nicknames_, kNicknameFileName, record.nickname + "\r\n");
}

Status RealtimeWriter::SaveRecords(const std::vector<MemberRecord>& records) {
    std::string lines;
    for (const MemberRecord& r : records) {
        lines += r.nickname + "\r\n";
    }
    return lines.empty() ? Status() : Append(nicknames_, kNicknameFileName, lines);
}

void RealtimeWriter::ExpectUserId(long long number) {
    expected_.push_back(number);
}

Status RealtimeWriter::SettleUserId(long long number, const std::string& userId) {
    settled_[number] = userId;
    std::string lines;
    size_t written = 0;
    for (; written < expected_.size(); ++written) {
        auto it = settled_.find(expected_[written]);
        if (it == settled_.end()) {
            break;
        }
        if (!it->second.empty()) {
            lines += it->second + "\r\n";
        }
        settled_.erase(it);
    }
    if (!lines.empty()) {
        if (Status saved = Append(userIds_, kUserIdFileName, lines); !saved.ok()) {
            return saved;
        }
    }
    expected_.erase(expected_.begin(), expected_.begin() + static_cast<std::ptrdiff_t>(written));
    return {};
}

std::vector<long long> RealtimeWriter::UnsettledIds() const {
    return {expected_.begin(), expected_.end()};
}

Status RealtimeWriter::SaveUnfinished(const std::string& heading,
                                      const std::vector<std::string>& items) {
    std::string lines = heading + "\r\n";
    for (const std::string& item : items) {
        lines += "  " + item + "\r\n";
    }
    return Append(unfinished_, kUnfinishedFileName, lines);
}

Status ExportMembers(const std::string& path, const std::vector<MemberRecord>& records,
                     ExportFields fields, const std::string& separator) {
    std::string text;
    for (const MemberRecord& r : records) {
        switch (fields) {
            case ExportFields::Nicknames:
                text += r.nickname + "\r\n";
                break;
            case ExportFields::UserIds:
                if (!r.userId.empty()) {
                    text += r.userId + "\r\n";
                }
                break;
            case ExportFields::All:
                text += r.nickname + separator + r.userId + "\r\n";
                break;
        }
    }
    return ReplaceFile(path, Utf8ToGbk(text));
}

Status ExportMembersCsv(const std::string& path, const std::vector<MemberRecord>& records) {
    // Spreadsheets take a file without the mark for the local code page, GBK on Chinese Windows.
    std::string text = "\xEF\xBB\xBF编号,用户呢称,用户ID,主页链接\r\n";
    for (const MemberRecord& r : records) {
        text += std::to_string(r.number) + "," + CsvField(r.nickname) + "," + CsvField(r.userId) +
                "," + CsvField(r.homeLink) + "\r\n";
    }
    return ReplaceFile(path, text);
}

}  // namespace zelvor
