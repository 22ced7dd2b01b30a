#include "text/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "text/gbk.h"
#include "text/system_error.h"

namespace zelvor {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// All of fd into bytes; answers "" or the message for the user.
std::string ReadOpenFile(int fd, const std::string& path, size_t maxBytes, std::string& bytes) {
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return "无法读取文件 " + path + "：" + SystemErrorText(errno);
    }
    if (S_ISDIR(status.st_mode)) {
        return "这是一个文件夹，不是文本文件：" + path;
    }
    // The size is known only for plain files; a device or a pipe may never end, so no more
    // than the limit is read from anything.
    bool tooLarge = S_ISREG(status.st_mode) && static_cast<uintmax_t>(status.st_size) > maxBytes;
    std::array<char, 64 * 1024> chunk;
    while (!tooLarge) {
        ssize_t n = read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return "读取文件出错 " + path + "：" + SystemErrorText(errno);
        }
        if (n == 0) {
            return {};
        }
        bytes.append(chunk.data(), static_cast<size_t>(n));
        tooLarge = bytes.size() > maxBytes;
    }
    return "文件过大（超过" + std::to_string(maxBytes >> 20) + "MB）：" + path;
}

}  // namespace

std::string DecodeUserText(std::string_view bytes) {
    std::string out;
    if (bytes.starts_with(kUtf8Bom)) {
        DecodeToUtf8(bytes.substr(kUtf8Bom.size()), "UTF-8", out);
    } else if (bytes.starts_with(kUtf16LeBom)) {
        DecodeToUtf8(bytes.substr(kUtf16LeBom.size()), "UTF-16LE", out);
    } else if (bytes.starts_with(kUtf16BeBom)) {
        DecodeToUtf8(bytes.substr(kUtf16BeBom.size()), "UTF-16BE", out);
    } else if (IsValidUtf8(bytes)) {
        out.assign(bytes);
    } else {
        out = GbkToUtf8(bytes);
    }
    return out;
}

Result<std::string> ReadTextFile(const std::string& path, size_t maxBytes) {
    // One descriptor answers every question, so the file checked is the file read.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        return Status::Failed(error == ENOENT
                                  ? "文件不存在：" + path
                                  : "无法读取文件 " + path + "：" + SystemErrorText(error),
                              error);
    }
    std::string bytes;
    std::string error = ReadOpenFile(fd, path, maxBytes, bytes);
    close(fd);
    if (!error.empty()) {
        return Status::Failed(std::move(error));
    }
    bool utf16 = bytes.starts_with(kUtf16LeBom) || bytes.starts_with(kUtf16BeBom);
    if (!utf16 && bytes.find('\0') != std::string::npos) {
        return Status::Failed("不是文本文件：" + path);
    }
    return DecodeUserText(bytes);
}

}  // namespace zelvor
