/*
 * Table tests for the ASCII helpers: trimming a given blank set from either or both ends,
 * case-insensitive equality and prefix checks, lowercasing, and all-digit checks. Each row gives
 * an input and its expected results, and SCOPED_TRACE prints the input when a row fails.
 */
#include "text/ascii.h"

#include <gtest/gtest.h>

namespace zelvor {
namespace {

TEST(AsciiTest, TrimTable) {
    struct Case {
        std::string_view text;
        std::string_view blanks;
        std::string_view start, end, both;
    };
    // Covers blanks at both ends, all blanks, empty text, no blanks, and multibyte bytes outside
    // the blank set, which stay. The last row uses a set holding only space, so tabs survive.
    const Case cases[] = {
        {" \ta b\r\n", kAsciiBlanks, "a b\r\n", " \ta b", "a b"},
        {"\r\n \t", kAsciiBlanks, "", "", ""},
        {"", kAsciiBlanks, "", "", ""},
        {"ab", kAsciiBlanks, "ab", "ab", "ab"},
        {"\xE3\x80\x80x\xE3\x80\x80", kAsciiBlanks, "\xE3\x80\x80x\xE3\x80\x80",
         "\xE3\x80\x80x\xE3\x80\x80", "\xE3\x80\x80x\xE3\x80\x80"},
        {" \ta\t ", " ", "\ta\t ", " \ta\t", "\ta\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(TrimStart(c.text, c.blanks), c.start);
        EXPECT_EQ(TrimEnd(c.text, c.blanks), c.end);
        EXPECT_EQ(Trim(c.text, c.blanks), c.both);
    }
}

TEST(AsciiTest, CaseTable) {
    struct Case {
        std::string_view a, b;
        bool equal, startsWith;
    };
    // The last row pairs [ with {, which differ by the same 0x20 as upper and lower case letters,
    // so only letters may be folded.
    const Case cases[] = {
        {"Content-TYPE", "content-type", true, true},
        {"HTTPS://host", "https://", false, true},
        {"http", "https://", false, false},
        {"", "", true, true},
        {"中文", "中文", true, true},
        // Bytes past 0x7F are no letters: Latin-1 "Ä" (C4) and "ä" (E4) differ.
        {"\xC4", "\xE4", false, false},
        {"a[", "A{", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " " + testing::PrintToString(c.b));
        EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal);
        // Checked both ways round because equality must not depend on argument order; the prefix
        // check tests whether a starts with b.
        EXPECT_EQ(EqualsIgnoreCase(c.b, c.a), c.equal);
        EXPECT_EQ(StartsWithIgnoreCase(c.a, c.b), c.startsWith);
    }
    // Only A to Z change; the punctuation next to the letter ranges and bytes above 0x7F pass
    // through unchanged.
    EXPECT_EQ(ToLowerAscii("UTF-8 GBK Zz@[`{ \xC4中"), "utf-8 gbk zz@[`{ \xC4中");
}

TEST(AsciiTest, DigitsTable) {
    struct Case {
        std::string_view text;
        bool digits;
    };
    // Only non-empty runs of 0 to 9 pass; sign, space, letters and fullwidth digits all fail.
    const Case cases[] = {
        {"0", true},   {"0123456789", true}, {"", false},     {" 1", false},
        {"1a", false}, {"-1", false},        {"１２", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAsciiDigits(c.text), c.digits) << c.text;
    }
}

}  // namespace
}  // namespace zelvor
