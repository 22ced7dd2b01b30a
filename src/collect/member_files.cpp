/*
 * Writes member lists in two ways: real-time files that grow by whole lines only, and exports that
 * are written to a temporary file beside the target, synced, and renamed over it. ExportMembers
 * builds CR LF text, converts it to GBK and passes it to ReplaceFile, which hands WriteNewFile to
 * ReplaceFileWith. SaveUnfinished appends to the side file of what a run could not get, through
 * RealtimeFile. MoveRealtimeFilesAside renames old files with a time stamp so that a new job
 * starts afresh. RealtimeFile owns its descriptor and closes it when destroyed.
 */
#include "collect/member_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>

#include "text/date_time.h"
#include "text/gbk.h"
#include "text/system_error.h"

namespace zelvor {

namespace {

// A short count means a stream error, which leaves its reason in errno.
bool WriteAll(std::FILE* file, const std::string& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Writes bytes to a new file of that name.
Status WriteNewFile(const std::string& temp, const std::string& path, const std::string& bytes) {
    // O_EXCL makes this fail if the temporary name already exists, so an existing file there is
    // never written into.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        int error = errno;
        return Status::Failed("无法写入 " + path + "：" + SystemErrorText(error), error);
    }
    std::FILE* file = fdopen(fd, "wb");
    // errno is cleared so that a short write without a new errno does not report an older error.
    errno = 0;
    bool ok = file != nullptr && WriteAll(file, bytes) && std::fflush(file) == 0;
    int error = errno;
    // A failed fdopen leaves the descriptor open, so it is closed directly; otherwise fclose
    // closes it.
    if (file == nullptr) {
        close(fd);
    } else if (std::fclose(file) != 0 && ok) {
        // A close can be the first to hear of a full disk; its errno is the one to report.
        ok = false;
        error = errno;
    }
    return ok ? Status()
              : Status::Failed("导出到 " + path + " 失败：" + SystemErrorText(error), error);
}

}  // namespace

Status ReplaceFile(const std::string& path, const std::string& bytes) {
    return ReplaceFileWith(
        path, [&](const std::string& temp) { return WriteNewFile(temp, path, bytes); });
}

Result<std::unique_ptr<RealtimeFile>> RealtimeFile::Open(const std::string& path) {
    std::error_code ignored;
    // Errors are ignored here; if the folder could not be made, the open below fails and reports
    // it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // There is no O_TRUNC or O_APPEND: existing content is kept, and AppendWhole places each write
    // at the end itself.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        int error = errno;
        return Status::Failed("无法打开保存文件 " + path + "：" + SystemErrorText(error), error);
    }
    return std::unique_ptr<RealtimeFile>(new RealtimeFile(path, fd));
}

RealtimeFile::~RealtimeFile() {
    close(fd_);
}

Status RealtimeFile::Failure(const char* doing, int error) const {
    return Status::Failed(std::string(doing) + " " + path_ + " 失败：" + SystemErrorText(error),
                          error);
}

Result<long long> RealtimeFile::Size() const {
    struct stat info {};
    if (fstat(fd_, &info) != 0) {
        return Failure("读取", errno);
    }
    return static_cast<long long>(info.st_size);
}

Result<std::string> RealtimeFile::ReadFrom(long long offset) const {
    Result<long long> size = Size();
    if (!size.ok()) {
        return size.status();
    }
    // A negative length is clamped to zero, so an offset past the end gives an empty string. With
    // size 10 and offset 9, one byte is read.
    std::string bytes(static_cast<size_t>(std::max(0LL, size.value() - offset)), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        // pread leaves the file offset alone, so reading back does not move where appends go.
        ssize_t n = pread(fd_, bytes.data() + done, bytes.size() - done,
                          static_cast<off_t>(offset + static_cast<long long>(done)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n < 0) {
                return Failure("读取", errno);
            }
            break;  // cut shorter meanwhile
        }
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

Status RealtimeFile::AppendWhole(const std::string& bytes) {
    // The end offset positions the writes and is also the size to cut back to on failure.
    off_t before = lseek(fd_, 0, SEEK_END);
    if (before < 0) {
        return Failure("写入", errno);
    }
    std::string_view rest = bytes;
    while (!rest.empty()) {
        ssize_t written = write(fd_, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write that takes nothing without an error sets no errno, so it is reported as a
            // full disk.
            const int error = written == 0 ? ENOSPC : errno;
            // Never leave part of a line: what is appended later would join it. (A device such
            // as /dev/full cannot be cut, nor has it anything to take back.)
            [[maybe_unused]] int cut = ftruncate(fd_, before);
            return Failure("写入", error);
        }
        rest.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

Status RealtimeFile::CutTo(long long size) {
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        return Failure("整理", errno);
    }
    return {};
}

Result<std::vector<std::string>> MoveRealtimeFilesAside(const std::string& folder) {
    namespace fs = std::filesystem;
    const double now = OaDateFromLocalTime(std::chrono::system_clock::now());
    // The stamp is computed once, so every file moved in one call shares it.
    const std::string stamp = FormatDateTime(now, DateTimeGroup::YearMonthDay, 4, true) + "-" +
                              FormatDateTime(now, DateTimeGroup::HourMinuteSecond, 4, true);
    std::vector<std::string> moved;
    for (const char* name : {kNicknameFileName, kUserIdFileName, kUnfinishedFileName}) {
        const fs::path from = fs::path(folder) / name;
        std::error_code error;
        if (!fs::exists(from, error)) {
            continue;
        }
        const fs::path stem = fs::path(name).stem();
        fs::path to = fs::path(folder) / (stem.string() + "-" + stamp + ".txt");
        // A taken name gets "-2", "-3" and so on after the stamp until one is free. An error while
        // checking counts as free.
        for (int n = 2; fs::exists(to, error); ++n) {
            to =
                fs::path(folder) / (stem.string() + "-" + stamp + "-" + std::to_string(n) + ".txt");
        }
        // If a rename fails, files renamed earlier in the loop stay renamed.
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            int code = errno;
            return Status::Failed(
                "无法把 " + from.string() + " 改名为 " + to.string() + "：" + SystemErrorText(code),
                code);
        }
        moved.push_back(to.filename().string());
    }
    return moved;
}

Status SaveUnfinished(const std::string& folder, const std::string& heading,
                      const std::vector<std::string>& items) {
    // The heading and items are CR LF lines, and each item is indented by two spaces.
    std::string lines = heading + "\r\n";
    for (const std::string& item : items) {
        lines += "  " + item + "\r\n";
    }
    Result<std::unique_ptr<RealtimeFile>> file =
        RealtimeFile::Open(folder + "/" + kUnfinishedFileName);
    if (!file.ok()) {
        return file.status();
    }
    // A file another hand left without a last line end gets one first.
    Result<long long> size = file.value()->Size();
    // Only the last byte is read. An empty file, or a size that could not be read, counts as
    // already ending in "\n".
    Result<std::string> last = size.ok() && size.value() > 0
                                   ? file.value()->ReadFrom(size.value() - 1)
                                   : Result<std::string>(std::string("\n"));
    // If the read fails, no line end is added in front.
    if (last.ok() && last.value() != "\n") {
        lines = "\r\n" + lines;
    }
    Status appended = file.value()->AppendWhole(Utf8ToGbk(lines));
    // An empty file left by a failed write would say that nothing is missing.
    if (!appended.ok() && size.ok() && size.value() == 0) {
        std::error_code ignored;
        std::filesystem::remove(file.value()->path(), ignored);
    }
    return appended;
}

Status ExportMembers(const std::string& path, const std::vector<MemberRecord>& records,
                     ExportFields fields, const std::string& separator) {
    std::string text;
    for (const MemberRecord& r : records) {
        // Nicknames writes a line for every record. All writes the separator even when the ID is
        // empty: nickname "甲", no ID and separator "\t" give "甲\t\r\n".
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

Status ReplaceFileWith(const std::string& path,
                       const std::function<Status(const std::string& temp)>& write) {
    // The file is renamed over the target: that fails late over a folder, and replaces a device
    // (for root) instead of writing into it.
    struct stat target {};
    // A path that does not exist passes this check; only an existing entry that is not a regular
    // file is refused.
    if (stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
        return Status::Failed("无法写入 " + path + "：这不是普通文件");
    }
    // A name of our own rather than mkstemp, so the export gets the user's usual permissions.
    static std::atomic<unsigned> counter{0};
    // The process ID and a counter shared by all calls keep concurrent temporary names apart;
    // O_EXCL in WriteNewFile refuses any that still clash.
    const std::string temp =
        path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    Status written = write(temp);
    if (written.ok()) {
        // On the disk before it takes the old file's place.
        const int fd = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || fsync(fd) != 0 || std::rename(temp.c_str(), path.c_str()) != 0) {
            // Because of short-circuiting, errno comes from whichever of open, fsync or rename
            // failed first.
            const int error = errno;
            written = Status::Failed("导出到 " + path + " 失败：" + SystemErrorText(error), error);
        }
        if (fd >= 0) {
            close(fd);
        }
    }
    if (!written.ok()) {
        // The temporary file is removed after any failure, whether in the callback or after it;
        // once the rename succeeds, that name no longer exists.
        std::remove(temp.c_str());
    }
    return written;
}

}  // namespace zelvor
