#include "text/system_error.h"

#include <cerrno>
#include <cstring>

namespace zelvor {

namespace {

struct Known {
    int error;
    const char* text;
    bool withSystemText;
};

constexpr Known kKnown[] = {
    {ENOENT, "文件或文件夹不存在", false},
    {EACCES, "没有权限", false},
    {EPERM, "没有权限", false},
    {EROFS, "磁盘是只读的", false},
    {ENOSPC, "磁盘空间不足", false},
    {EDQUOT, "超出磁盘配额", false},
    {EISDIR, "这是一个文件夹", false},
    {ENOTDIR, "路径中有一部分不是文件夹", false},
    {EEXIST, "文件已存在", false},
    {ENAMETOOLONG, "文件名太长", false},
    {EMFILE, "打开的文件太多", false},
    {ENFILE, "打开的文件太多", false},
    {EFBIG, "文件太大", false},
    {ELOOP, "路径中的符号链接太多", false},
    {ETXTBSY, "文件正被程序使用", false},
    {EBUSY, "文件或设备正忙", true},
    {EIO, "读写出错", true},
    // A name the file system refuses (a FAT stick and ":" or "?") ends here, among others.
    {EINVAL, "文件名或参数无效", true},
    {ENODEV, "设备不存在或不可用", true},
    {ENXIO, "设备不存在或不可用", true},
};

}  // namespace

std::string SystemErrorText(int error) {
    // strerror may share one buffer between threads; this one is ours.
    char buffer[256];
    const std::string system = strerror_r(error, buffer, sizeof buffer);
    for (const Known& known : kKnown) {
        if (known.error == error) {
            return known.withSystemText ? std::string(known.text) + "（" + system + "）"
                                        : known.text;
        }
    }
    return "系统错误 " + std::to_string(error) + "（" + system + "）";
}

}  // namespace zelvor
