/*
 * Tests how user bytes become UTF-8 text and how files are read. DecodeUserText honours a
 * byte-order mark first, then accepts well-formed UTF-8, and otherwise reads the bytes as GBK,
 * replacing what GBK cannot map. IsValidUtf8 is the strict check behind the middle step.
 * ReadTextFile adds file checks on top, and each refusal is expected to give a Chinese message
 * that names the path and an empty value.
 */
#include "text/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "text/gbk.h"

namespace zelvor {
namespace {

TEST(DecodeUserTextTest, MarksThenUtf8ThenGbk) {
    struct Case {
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF吧名", "吧名"},
        {"吧名\r\n", "吧名\r\n"},
        {Utf8ToGbk("吧名\r\n"), "吧名\r\n"},
        {std::string("\xFF\xFE\x27\x54\x0D\x00", 6), "吧\r"},
        {std::string("\xFE\xFF\x54\x27", 4), "吧"},
        {"", ""},
        // Not UTF-8 once surrogates count as ill-formed, so read as GBK: text, never garbage.
        {"\xED\xBB\xBF+I", "\u7818\uFFFD+I"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeUserText(c.bytes), c.text);
    }
}

TEST(DecodeUserTextTest, OnlyWellFormedUtf8IsValid) {
    EXPECT_TRUE(IsValidUtf8("a\u00E9\u4E2D\U0010FFFF"));
    // Beyond the commented cases, F8 opens a five-byte form that UTF-8 does not allow, and a lone
    // 80 is a continuation byte with no lead.
    for (const char* bad : {
             "\xC0\x80",          // overlong
             "\xE0\x80\x80",      // overlong
             "\xF0\x80\x80\x80",  // overlong
             "\xED\xA0\x80",      // surrogate
             "\xF4\x90\x80\x80",  // past U+10FFFF
             "\xF8\x88\x80\x80\x80",
             "\xE4\xB8",  // cut off
             "\x80",
         }) {
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
    }
}

TEST(ReadTextFileTest, RefusesWhatIsNotAReadableTextFile) {
    namespace fs = std::filesystem;
    // The process id keeps test runs that overlap from sharing one directory.
    fs::path dir = fs::temp_directory_path() / ("zelvor-text-file-" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    std::string good = write("good.txt", Utf8ToGbk("贴吧一\r\n贴吧二\r\n"));
    // A zip signature followed by NUL bytes, which ReadTextFile is expected to refuse as not text.
    std::string binary = write("binary.txt", std::string("PK\x03\x04\0\0", 6));
    // 2 MiB of 'a', twice the 1 MiB limit the failure cases pass to ReadTextFile.
    std::string big = write("big.txt", std::string(2u << 20, 'a'));

    Result<std::string> read = ReadTextFile(good);
    ASSERT_TRUE(read.ok()) << read.status().message();
    EXPECT_EQ(read.value(), "贴吧一\r\n贴吧二\r\n");

    struct Case {
        std::string path;
        const char* messageStart;
        const char* messageEnd = "";
    };
    // Adding a name under a regular file's path makes one component a non-directory, which gives
    // ENOTDIR.
    const Case cases[] = {
        {(dir / "missing.txt").string(), "文件不存在："},
        {dir.string(), "这是一个文件夹"},
        {binary, "不是文本文件："},
        {big, "文件过大"},
        {good + "/names.txt", "无法读取文件 ", "：路径中有一部分不是文件夹"},
        // Opens, then fails on the first read: nothing is mapped at address 0.
        {"/proc/self/mem", "读取文件出错 ", "：读写出错（Input/output error）"},
    };
    for (const Case& c : cases) {
        Result<std::string> failed = ReadTextFile(c.path, 1u << 20);
        const std::string& message = failed.status().message();
        EXPECT_TRUE(message.starts_with(c.messageStart)) << message;
        EXPECT_TRUE(message.ends_with(c.messageEnd)) << message;
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
        // A failed read still hands back an empty value instead of throwing.
        EXPECT_EQ(failed.value(), "");
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zelvor
