#include "text/terminal_text.h"

#include <gtest/gtest.h>

namespace zelvor {
namespace {

// A nickname like "&#27;[2J" (decoded: ESC [2J) must not clear the screen it is printed on.
TEST(TerminalTextTest, ControlsAndReorderingAreShownAsEscapes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"张三 abc", "张三 abc"},
        {"\x1b[2J清屏", "\\x1b[2J清屏"},
        {"a\tb\r\nc", "a\\tb\\r\\nc"},
        {"del\x7f", "del\\x7f"},
        {"c1\xc2\x85\xc2\x9b", "c1\\u0085\\u009b"},  // NEL and CSI as C1
        {"\xe2\x80\xae"
         "txt.exe",
         "\\u202etxt.exe"},                                // right-to-left override
        {"\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},  // isolates
        {"bad\xff\xc3", "bad\\xff\\xc3"},                  // not UTF-8
        {"😀", "😀"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(TerminalSafe(text), shown) << testing::PrintToString(text);
    }
    EXPECT_EQ(TerminalSafe("line 1\n\tline 2\r\n\x1b", true), "line 1\n\tline 2\\r\n\\x1b");
}

}  // namespace
}  // namespace zelvor
