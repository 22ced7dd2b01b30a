/*
 * Checks that SystemErrorText gives a Chinese phrase for common errno values, adds the system's
 * own English wording in parentheses where the short phrase says less, and falls back to a
 * numbered 系统错误 line with that wording for codes without a phrase, negative ones included.
 */
#include "text/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zelvor {
namespace {

TEST(SystemErrorTextTest, ChineseFirstAndTheSystemsWordsWhereTheySayMore) {
    struct Case {
        int error;
        const char* text;
    };
    // Several codes may share one phrase, as EACCES and EPERM do here, and each fallback text
    // carries the code's own number.
    const Case cases[] = {
        {ENOENT, "文件或文件夹不存在"},
        {EACCES, "没有权限"},
        {EPERM, "没有权限"},
        {EROFS, "磁盘是只读的"},
        {ENOSPC, "磁盘空间不足"},
        {EDQUOT, "超出磁盘配额"},
        {EISDIR, "这是一个文件夹"},
        {ENOTDIR, "路径中有一部分不是文件夹"},
        {ENAMETOOLONG, "文件名太长"},
        {EMFILE, "打开的文件太多"},
        {ENFILE, "打开的文件太多"},
        {EIO, "读写出错（Input/output error）"},
        {EBUSY, "文件或设备正忙（Device or resource busy）"},
        {EINVAL, "文件名或参数无效（Invalid argument）"},
        {ENODEV, "设备不存在或不可用（No such device）"},
        {ENXIO, "设备不存在或不可用（No such device or address）"},
        {ECONNRESET, "系统错误 104（Connection reset by peer）"},
        {-3, "系统错误 -3（Unknown error -3）"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SystemErrorText(c.error), c.text) << c.error;
    }
}

}  // namespace
}  // namespace zelvor
