/*
 * Tests RegexMatcher. A parameterised table runs the program's own patterns and the syntax they
 * rely on. Separate tests cover capture numbering, character versus byte positions, rejected
 * patterns, empty matches, invalid UTF-8, replacement syntax and limits on huge inputs. The
 * matcher takes the pattern, case folding, singleline and global flags; the third flag is false in
 * every call here.
 */
#include "text/regex_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collect/member_pages.h"

namespace zelvor {
namespace {

// One row of the syntax table: pattern, text, the case and singleline flags, and what each match
// should yield.
struct SyntaxCase {
    const char* name;
    std::string_view pattern;
    std::string text;
    bool ignoreCase;
    bool singleline;
    std::vector<std::string> expected;  // capture 1 of each match, or the match when none
};

// Global runs over the patterns of the program and the syntax they rely on.
const SyntaxCase kSyntaxCases[] = {
    {"PageCount",
     kPageCountPattern,
     R"(<span class="tbui_total_page">共12页</span>)",
     false,
     false,
     {"12"}},
    {"MemberBlock",
     kMemberPattern,
     R"(<div class="name_wrap"><a href="/home/main?un=%D5%C5&ie=gbk" class="user_name" title="张三">)",
     false,
     false,
     {"/home/main?un=%D5%C5&ie=gbk"}},
    {"MemberBlockIndented",
     kMemberPattern,
     "<div class=\"name_wrap\">\r\n\t  <a href=\"/home/main?un=a\" class=\"user_name\" "
     "title=\"甲\">",
     false,
     false,
     {"/home/main?un=a"}},
    {"QuestionMarkIsLiteral",
     R"(main\?un=(\w+))",
     "main?un=abc mainXun=def",
     false,
     false,
     {"abc"}},
    {"LazyStopsAtFirstQuote", R"re(from=(.*?)")re", R"(from=1" x="2")", false, false, {"1"}},
    {"GreedyRunsToLastQuote",
     R"re(from=(.*)")re",
     R"(from=1" x="2")",
     false,
     false,
     {R"(1" x="2)"}},
    {"DigitIsAsciiOnly", R"((\d+))", "１２3４5", false, false, {"3", "5"}},
    {"WordIsAsciiOnly", R"((\w+))", "ab中_9文", false, false, {"ab", "_9"}},
    {"DotStopsAtLineFeed", "a(.)b", "a\nb a-b", false, false, {"-"}},
    {"DotStopsAtCarriageReturn", "a(.)b", "a\rb a-b", false, false, {"-"}},
    {"SinglelineDotTakesBreaks", "a(.)b", "a\nb", false, true, {"\n"}},
    {"IgnoreCase", "(ABC)", "xabcx", true, false, {"abc"}},
    {"CaseMatters", "(ABC)", "xabcx", false, false, {}},
    {"CharsetDoubleQuoted",
     R"(<meta.+?charset=[^\w]?([-\w]+))",
     R"(<meta charset="UTF-8"><meta x>)",
     false,
     false,
     {"UTF-8"}},
    {"CharsetInContent",
     R"(<meta.+?charset=[^\w]?([-\w]+))",
     R"(<meta http-equiv="Content-Type" content="text/html; charset=gb2312" />)",
     false,
     false,
     {"gb2312"}},
    {"NoticeTakesBothTexts",
     "@1(.*?)#1(.*?)@1",
     "x@1第一条#1http://a.example/@1 @1第二条#1b@1",
     false,
     false,
     {"第一条", "第二条"}},
};

class RegexSyntaxTest : public testing::TestWithParam<SyntaxCase> {};

TEST_P(RegexSyntaxTest, FindsExpectedCaptures) {
    const SyntaxCase& c = GetParam();
    // The last argument is true for every row, so each expected list names every match in the
    // text.
    RegexMatcher re(c.pattern, c.ignoreCase, false, c.singleline, true);
    ASSERT_TRUE(re.IsValid()) << re.Error();
    ASSERT_EQ(re.Match(c.text), static_cast<int>(c.expected.size()));
    for (int i = 0; i < re.MatchCount(); ++i) {
        // Compares capture 1 when the pattern has groups, otherwise capture 0, the whole match.
        int k = re.CaptureCount() > 0 ? 1 : 0;
        EXPECT_EQ(re.Capture(i, k), c.expected[static_cast<size_t>(i)]) << "match " << i;
    }
}

// Names each instance after its row, so a failure reads as Patterns/RegexSyntaxTest.IgnoreCase and
// so on.
INSTANTIATE_TEST_SUITE_P(Patterns, RegexSyntaxTest, testing::ValuesIn(kSyntaxCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(RegexMatcherTest, MemberPatternTakesBothCapturesAndSkipsBrokenTitle) {
    RegexMatcher re(kMemberPattern, false, false, false, true);
    std::string page =
        R"(<div class="name_wrap"><a href="/home/main?un=a" class="user_name" title="甲">)"
        "\n"
        R"(<div class="name_wrap"><a href="/home/main?un=b" class="user_name" title="乙)"
        "\n"
        R"(丙">)"
        R"(<div class="name_wrap"><a href="/home/main?un=c" class="user_name" title="丁">)";
    // The middle block's title is broken by a newline, so it does not match, and matching goes on
    // to block c. Captures 1 and 2 are the href and the title.
    ASSERT_EQ(re.Match(page), 2);
    EXPECT_EQ(re.Capture(0, 1), "/home/main?un=a");
    EXPECT_EQ(re.Capture(0, 2), "甲");
    EXPECT_EQ(re.Capture(1, 1), "/home/main?un=c");
    EXPECT_EQ(re.Capture(1, 2), "丁");
}

TEST(RegexMatcherTest, NonGlobalFindsFirstOnly) {
    // Default construction is not global: one match, though the text holds two.
    RegexMatcher re("@1(.*?)#1(.*?)@1");
    ASSERT_EQ(re.Match("@1one#1u1@1 @1two#1u2@1"), 1);
    EXPECT_EQ(re.Capture(0, 1), "one");
    EXPECT_EQ(re.Capture(0, 2), "u1");
}

TEST(RegexMatcherTest, PositionsCountCharactersNotBytes) {
    RegexMatcher re("b", false, false, false, true);
    ASSERT_EQ(re.Match("中文b😀b"), 2);
    // 中 and 文 take three UTF-8 bytes each, so the first b is character 2 but byte 6. The second b
    // follows the emoji and is character 4.
    EXPECT_EQ(re.MatchPosition(0), 2);
    EXPECT_EQ(re.MatchBytePosition(0), 6);
    EXPECT_EQ(re.MatchPosition(1), 4);
}

TEST(RegexMatcherTest, OutOfRangeNumbersYieldEmptyResults) {
    // On b, group 1 took no part and group 3, match 1 and match -1 do not exist. All of them give
    // empty text, and a missing match's position is -1.
    RegexMatcher re("(a)|(b)", false, false, false, true);
    ASSERT_EQ(re.Match("b"), 1);
    EXPECT_EQ(re.Capture(0, 1), "");  // took no part in the match
    EXPECT_EQ(re.Capture(0, 2), "b");
    EXPECT_EQ(re.Capture(0, 3), "");
    EXPECT_EQ(re.Capture(1, 0), "");
    EXPECT_EQ(re.Capture(-1, 0), "");
    EXPECT_EQ(re.MatchText(1), "");
    EXPECT_EQ(re.MatchPosition(1), -1);
}

TEST(RegexMatcherTest, RejectedPatternReportsAndNeverMatches) {
    RegexMatcher re;
    // After a failed Create the matcher is invalid, keeps the error text, matches nothing and
    // returns text unchanged. A later successful Create clears the error.
    EXPECT_FALSE(re.Create("(unclosed"));
    EXPECT_FALSE(re.IsValid());
    EXPECT_NE(re.Error().find("正则表达式有误"), std::string::npos) << re.Error();
    EXPECT_EQ(re.Match("(unclosed"), 0);
    EXPECT_EQ(re.Replace("abc", "x"), "abc");
    EXPECT_TRUE(re.Create("ok"));
    EXPECT_TRUE(re.Error().empty());
}

TEST(RegexMatcherTest, EmptyMatchesAdvanceByWholeCharacters) {
    RegexMatcher re("x*", false, false, false, true);
    // x* matches empty at character boundaries 0, 1, 2 and 4: CR LF is stepped over as one unit,
    // so there is no match between its two bytes.
    ASSERT_EQ(re.Match("中a\r\n"), 4);  // before 中, before a, before CR LF, at the end
    EXPECT_EQ(re.MatchPosition(1), 1);
    EXPECT_EQ(re.MatchPosition(3), 4);
}

TEST(RegexMatcherTest, InvalidUtf8IsSearchedNotRejected) {
    RegexMatcher re("charset=(\\w+)", false, false, false, true);
    // Bytes that are not valid UTF-8 around the match do not make Match fail; the ASCII part still
    // matches.
    ASSERT_EQ(re.Match("\xD6\xD0\xFF charset=gbk \xCE"), 1);
    EXPECT_EQ(re.Capture(0, 1), "gbk");
}

struct ReplaceCase {
    const char* pattern;
    bool global;
    const char* text;
    const char* replacement;
    const char* expected;
};

TEST(RegexMatcherTest, ReplaceSubstitutesCapturesAndWholeMatch) {
    // $n inserts group n, $& the whole match and $$ one dollar. $5 with no fifth group and a
    // trailing $ stay literal. An empty match inserts at every boundary, giving -a-b-, and no
    // match leaves the text unchanged.
    const ReplaceCase cases[] = {
        {"(\\w+)=(\\w+)", true, "a=1; b=2", "$2=$1", "1=a; 2=b"},
        {"(\\w+)=(\\w+)", false, "a=1; b=2", "$2=$1", "1=a; b=2"},
        {"\\d", true, "a1b2", "[$&]", "a[1]b[2]"},
        {"\\d", true, "a1", "$$", "a$"},
        {"(\\d)", true, "a1", "$5$", "a$5$"},
        {"x*", true, "ab", "-", "-a-b-"},
        {"z", true, "中文", "y", "中文"},
    };
    for (const ReplaceCase& c : cases) {
        RegexMatcher re(c.pattern, false, false, false, c.global);
        EXPECT_EQ(re.Replace(c.text, c.replacement), c.expected) << c.pattern << " on " << c.text;
    }
}

TEST(RegexMatcherTest, FiftyMegabytesMatchWithoutBlowUp) {
    const std::string block =
        R"(<li><div class="name_wrap"><a href="/home/main?un=abc" class="user_name" title="nick">nick</a></div></li>)";
    std::string page;
    // 50u << 20 is 50 MiB, and the page is built from whole blocks, so the expected match count is
    // page size divided by block size.
    page.reserve(50u << 20);
    while (page.size() < (50u << 20)) {
        page += block;
    }
    RegexMatcher members(kMemberPattern, false, false, false, true);
    EXPECT_EQ(members.Match(page), static_cast<int>(page.size() / block.size()));
    EXPECT_TRUE(members.Error().empty());

    // Deep backtracking runs out of its own stack and says so instead of crashing.
    RegexMatcher deep("(?:a|b)*c", false, false, false, true);
    std::string letters(50u << 20, 'a');
    EXPECT_EQ(deep.Match(letters), 0);
    EXPECT_FALSE(deep.Error().empty());
}

// A lazy capture over a line longer than the limit allows gives up and says so, for a search
// left unfinished is no "not found"; the next run starts afresh.
TEST(RegexMatcherTest, ASearchPastTheMatchLimitGivesUp) {
    RegexMatcher link(R"re(from=(.*?)")re");
    // Twice kMatchLimit characters drive the lazy scan past the limit, giving 0 with an error. The
    // next Match on short text succeeds and clears the error.
    EXPECT_EQ(link.Match("from=" + std::string(2 * RegexMatcher::kMatchLimit, '1')), 0);
    EXPECT_FALSE(link.Error().empty());
    EXPECT_EQ(link.Match(R"(from=1")"), 1);
    EXPECT_TRUE(link.Error().empty());
}

}  // namespace
}  // namespace zelvor
