#include "collect/member_pages.h"

#include <gtest/gtest.h>
#include <time.h>

#include "collect/forum_reader.h"
#include "collect/user_id.h"
#include "forum_pages.h"
#include "text/regex_matcher.h"

namespace zelvor {
namespace {

using fake_forum::PageStyle;

constexpr std::string_view kRoot = "https://tieba.baidu.com";

// Today's markup as the service writes it: portrait links on lines of their own, the user name
// (empty for some) in the title, the nickname in the link's text; yesterday's one-line markup
// beside it, as a page in transition may hold both.
constexpr std::string_view kTodaysPage = R"(<html><head><meta charset="utf-8"></head><body><ul>
  <li><div class="name_wrap">
      <a href="/home/main?id=tb.1.6e2f0b1c.AbCdEfGhIjKlMnOpQrStUv&fr=furank" class="user_name" title="小明"
         target="_blank">明明&amp;😀</a>
  </div><span class="badge bawu-info-lv7"></span></li>
  <li><div class="avatar name_wrap">
      <a target="_blank"
         title=""
         class="j_user user_name" href="/home/main?id=tb.1.00000000.zzzzzzzzzzzzzzzzzzzzzz">
        <span class="nick">无名
           氏</span></a>
  </div></li>
  <li><div class="name_wrap"><a href="/home/main?un=%C0%EE%D2%E3&ie=gbk&fr=furank" class="user_name" title="李毅&lt;1&gt;">李毅</a></div><div class='lv3 forum_level'></div></li>
  <li><div class="name_wrap"><a href="/home/main?un=%E6%9D%8E&amp;ie=utf-8" class="user_name" title="李">李</a></div><div class="lv9"></div><div class="forum_level lv18"></div></li>
  <li><div class="name_wrap"><a href="/p/123" class="user_name" title="not a member">x</a></div></li>
  <li><div class="other"><a href="/home/main?id=tb.1.1.1" class="user_name" title="outside">x</a></div></li>
</ul><span class="tbui_total_page">共3页</span></body></html>)";

TEST(MemberPagesTest, UrlEncodesTheForumNameAsGbk) {
    EXPECT_EQ(MemberPageUrl("http://tieba.baidu.com", "李毅", 3),
              "http://tieba.baidu.com/bawu2/platform/listMemberInfo?word=%C0%EE%D2%E3&pn=3");
    EXPECT_EQ(MemberPageUrl("http://h", "a&pn=9#", 1),
              "http://h/bawu2/platform/listMemberInfo?word=a%26pn%3D9%23&pn=1");
    EXPECT_EQ(UrlHost("http://127.0.0.1:8080"), "127.0.0.1:8080");
    EXPECT_EQ(UrlHost("http://tieba.baidu.com/x?y"), "tieba.baidu.com");
}

TEST(MemberPagesTest, BothPageStylesYieldTheMembersAndThePageCount) {
    auto members = fake_forum::MakeMembers("吧", fake_forum::kMembersPerPage, 3);
    for (PageStyle style : {PageStyle::Minified, PageStyle::Indented}) {
        std::string page = fake_forum::RenderMemberPage("吧", 2, 2229, members, style);
        EXPECT_EQ(ParsePageCount(page), 2229);
        std::vector<ParsedMember> parsed = ParseMembers(page);
        ASSERT_EQ(parsed.size(), members.size());
        for (size_t i = 0; i < parsed.size(); ++i) {
            EXPECT_EQ(parsed[i].nickname, members[i].nickname);  // references decoded
            EXPECT_EQ(parsed[i].shownNickname, members[i].nickname);
            EXPECT_EQ(parsed[i].homeLink, fake_forum::HomeLink(members[i]));
            EXPECT_EQ(parsed[i].level, members[i].level);
        }
        EXPECT_FALSE(IsEmptyForum(page));
    }
}

TEST(MemberPagesTest, TodaysAndYesterdaysMarkupOnOnePage) {
    struct Expected {
        const char* homeLink;
        const char* nickname;
        const char* userName;
        const char* shownNickname;
        int level;  // a class "lv9" without "forum_level" is no badge
    };
    const Expected expected[] = {
        {"/home/main?id=tb.1.6e2f0b1c.AbCdEfGhIjKlMnOpQrStUv&fr=furank", "小明", "小明", "明明&😀",
         7},
        {"/home/main?id=tb.1.00000000.zzzzzzzzzzzzzzzzzzzzzz", "无名 氏", "", "无名 氏", 0},
        {"/home/main?un=%C0%EE%D2%E3&ie=gbk&fr=furank", "李毅<1>", "李毅", "李毅", 3},
        {"/home/main?un=%E6%9D%8E&amp;ie=utf-8", "李", "李", "李", 18},
    };
    std::vector<ParsedMember> parsed = ParseMembers(kTodaysPage);
    ASSERT_EQ(parsed.size(), std::size(expected));
    for (size_t i = 0; i < parsed.size(); ++i) {
        EXPECT_EQ(parsed[i].homeLink, expected[i].homeLink) << i;
        EXPECT_EQ(parsed[i].nickname, expected[i].nickname) << i;
        EXPECT_EQ(parsed[i].userName, expected[i].userName) << i;
        EXPECT_EQ(parsed[i].shownNickname, expected[i].shownNickname) << i;
        EXPECT_EQ(parsed[i].level, expected[i].level) << i;
    }
    EXPECT_EQ(PortraitOf(expected[0].homeLink), "tb.1.6e2f0b1c.AbCdEfGhIjKlMnOpQrStUv");
    EXPECT_EQ(PortraitOf("/home/main?id=tb.1.a.b?t=1700000000&amp;fr=furank"), "tb.1.a.b");
    EXPECT_EQ(PortraitOf(expected[2].homeLink), "");
    EXPECT_EQ(ParsePageCount(kTodaysPage), 3);
    EXPECT_FALSE(IsEmptyForum(kTodaysPage));
    EXPECT_FALSE(IsClosedForum(kTodaysPage));
}

// The columns are found by the header's words, whatever their order; the ID and portrait come
// from the one tag that carries both.
TEST(MemberPagesTest, TheModeratorsListIsReadByItsHeader) {
    const std::string page = R"(<div id="container"><table>
  <tr><th>等级</th><th>用户名</th><th>加入时间</th><th>精品数</th><th>经验值</th><th>发帖数</th><th></th></tr>
  <tr><td>Lv7</td><td><a href="/home/main?id=tb.1.a.b">小&amp;明</a></td><td> 2024-05-01 12:30 </td>
      <td>0</td><td>1,234</td><td>56</td>
      <td><div class="btn_group" portrait="tb.1.a.b" id="12345678901234"><a>封禁</a></div></td></tr>
  <tr><td><span class="bawu-info-lv12"></span></td><td><a>无门</a></td><td></td><td></td><td></td><td></td>
      <td><div id="x" portrait="p"></div></td></tr>
</table><span class="tbui_total_page">共2页</span></div>)";
    const std::optional<std::vector<ParsedMember>> members = ParseModeratorMembers(page);
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), 1u);  // the second row carries no numeric ID
    const ParsedMember& m = (*members)[0];
    EXPECT_EQ(m.userName, "小&明");
    EXPECT_EQ(m.nickname, "小&明");
    EXPECT_EQ(m.userId, "12345678901234");
    EXPECT_EQ(m.homeLink, "/home/main?id=tb.1.a.b");
    EXPECT_EQ(m.level, 7);
    EXPECT_EQ(m.experience, 1234);
    EXPECT_EQ(m.threads, 56);
    EXPECT_EQ(m.featuredThreads, 0);
    EXPECT_EQ(m.joinTime, "2024-05-01 12:30");

    // A page without the list is what a login without access gets.
    EXPECT_FALSE(ParseModeratorMembers("<html><body>登录</body></html>"));
    EXPECT_FALSE(ParseModeratorMembers("<table><tr><td>1</td></tr></table>"));
    const auto none = ParseModeratorMembers("<table><tr><th>用户名</th></tr></table>");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(ModeratorPageUrl("https://h", "李毅", 2),
              "https://h/bawu2/platform/listMember?word=%E6%9D%8E%E6%AF%85&pn=2&ie=utf-8");
}

TEST(MemberPagesTest, AnEmptyTitleGivesTheLinksTextInYesterdaysMarkupToo) {
    std::vector<ParsedMember> parsed = ParseMembers(
        R"(<div class="name_wrap"><a href="/home/main?un=a" class="user_name" title="">甲</a></div>)"
        R"(<div class="name_wrap"><a href="/home/main?un=b" class="user_name" title="乙">乙</a></div>)");
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].nickname, "甲");
    EXPECT_EQ(parsed[1].nickname, "乙");
}

TEST(MemberPagesTest, ForumsTheServiceDoesNotOpen) {
    EXPECT_TRUE(IsClosedForum("<html><body><p>抱歉，本吧暂不开放。</p></body></html>"));
    EXPECT_TRUE(IsClosedForum("<html><body>nothing at all</body></html>"));
    EXPECT_FALSE(IsClosedForum(fake_forum::RenderEmptyForumPage("空")));
    EXPECT_FALSE(IsClosedForum(fake_forum::SampleMemberPage(PageStyle::Minified)));
}

TEST(MemberPagesTest, PagesWithoutMembers) {
    std::string empty = fake_forum::RenderEmptyForumPage("空吧");
    EXPECT_TRUE(IsEmptyForum(empty));
    EXPECT_TRUE(ParseMembers(empty).empty());
    EXPECT_EQ(ParsePageCount(empty), std::nullopt);
    // A title across a line break is still one attribute: the tolerant reading takes it.
    std::vector<ParsedMember> split = ParseMembers(
        "<div class=\"name_wrap\"><a href=\"/home/main?un=a\" class=\"user_name\" "
        "title=\"broken\nname\">");
    ASSERT_EQ(split.size(), 1u);
    EXPECT_EQ(split[0].nickname, "broken name");
}

// A forum or member may be named after the service's notes; the page stays what it is.
TEST(MemberPagesTest, NamesReadingLikeTheServicesNotesChangeNothing) {
    auto page = [](long status, std::string body) {
        HttpResponse r;
        r.status = status;
        r.body = std::move(body);
        return r;
    };
    for (const char* name : {"百度安全验证", "网络不给力，请稍后重试", "本吧暂时空无会员"}) {
        auto members = fake_forum::MakeMembers("吧", 3, 1);
        members[0].nickname = name;
        std::string list = fake_forum::RenderMemberPage(name, 1, 1, members, PageStyle::Minified);
        EXPECT_FALSE(IsRefusal(page(200, list), kRoot)) << name;
        EXPECT_FALSE(IsEmptyForum(list)) << name;
        EXPECT_EQ(ParseMembers(list).size(), 3u) << name;
        EXPECT_FALSE(IsRefusal(page(200, fake_forum::RenderHomePage(members[0])), kRoot)) << name;
        std::string empty = fake_forum::RenderEmptyForumPage(name);
        EXPECT_FALSE(IsRefusal(page(200, empty), kRoot)) << name;
        EXPECT_TRUE(IsEmptyForum(empty)) << name;
    }
}

// A nickname is one line of the real-time files, whatever it holds; other controls stay, for
// the files hold what the service showed (a terminal is kept safe where it is printed).
TEST(MemberPagesTest, NicknameLineBreaksAndNulsNeverSplitALine) {
    std::vector<ParsedMember> parsed = ParseMembers(
        R"(<div class="name_wrap"><a href="/home/main?un=a" class="user_name" title="a&#13;&#10;b&#x0A;c">)");
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].nickname, "a  b c");
    using namespace std::string_literals;
    parsed = ParseMembers(
        "<div class=\"name_wrap\"><a href=\"/home/main?un=b\" class=\"user_name\" title=\"x\0y\x1bz\">"s);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].nickname, "xy\x1bz");
}

// Broken markup costs a block its members at most, never the page's rest or a later block.
TEST(MemberPagesTest, GarbledBlocksCostOnlyThemselves) {
    constexpr std::string_view kGood =
        R"(<div class="name_wrap"><a href="/home/main?un=b" class="user_name" title="">乙</a></div>)";
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        // A link still open at its block's end is no member, and its text is not the page's.
        {R"(<div class="name_wrap"><a href="/home/main?un=a" class="user_name" title='a</div>)" +
             std::string(kGood),
         {"乙"}},
        {R"(<div class="name_wrap"><a href="/home/main?un=a" class="user_name" title="" </div>)" +
             std::string(kGood),
         {"乙"}},
        // What stands in a tag's quotes is no tag.
        {R"(<div class="name_wrap"><span title='<a href="/home/main?un=a" class="user_name">'>)"
         R"(</span></div>)" +
             std::string(kGood),
         {"乙"}},
        // A tag left open is the rest of its block.
        {R"(<div class="name_wrap"><span title="x></span><a href="/home/main?un=a" )"
         R"(class="user_name" title="">甲</a></div>)" +
             std::string(kGood),
         {"乙"}},
        // A link without "</a" ends at its block's end.
        {R"(<div class="name_wrap"><a href="/home/main?un=a" class="user_name" title="">甲</div>)",
         {"甲"}},
        // A "name_wrap" word in text, or in a tag that never ends, opens no block.
        {"name_wrap <x name_wrap " + std::string(kGood), {"乙"}},
        // References in a title too long to be references stay as written.
        {R"(<div class="name_wrap"><a href="/home/main?un=a" class="user_name" title="&amp;&)" +
             std::string(20, 'x') + R"(;">甲</a></div>)",
         {"&&" + std::string(20, 'x') + ";"}},
    };
    for (const auto& [page, nicknames] : cases) {
        std::vector<std::string> read;
        for (const ParsedMember& m : ParseMembers(page)) {
            read.push_back(m.nickname);
        }
        EXPECT_EQ(read, nicknames) << page;
    }
}

// CPU time of this thread: other work on the machine adds little to it.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Every reader a page meets in a run; the CPU time they took.
double SecondsToRead(const std::string& page) {
    HttpResponse response;
    response.status = 200;
    response.body = page;
    const double start = ThreadSeconds();
    ReadMemberListPage(page);
    IsClosedForum(page);
    IsRefusal(response, kRoot);
    ReadHomePage(page);
    return ThreadSeconds() - start;
}

// A page at the cap read in quadratic time takes most of an hour; in linear time, a fraction of
// a second, or some seconds under a sanitizer that slows every memory access many times over.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kSlowestPage = 60;
#else
constexpr double kSlowestPage = 5;
#endif

// Each step makes the page four times longer, up to the cap. Reading it should take four times
// as long; reading bytes over again, sixteen times. Eight, and a little for a coarse clock and
// for sanitizers, tells them apart, and no page of the cap may take long.
TEST(MemberPagesTest, HostilePagesTakeTimeInProportionToTheirLength) {
    for (const fake_forum::HostileShape& shape : fake_forum::HostileShapes()) {
        double before = 0;
        for (size_t bytes = 32 << 10; bytes <= kMaxForumPageBytes; bytes *= 4) {
            const double seconds = SecondsToRead(fake_forum::RenderHostilePage(shape, bytes));
            if (before > 0) {
                EXPECT_LE(seconds, 8 * before + 0.02) << shape.name << ", " << bytes << " bytes";
            }
            EXPECT_LT(seconds, kSlowestPage) << shape.name << ", " << bytes << " bytes";
            before = seconds;
        }
    }
}

// Past what a pattern may scan in one search, it gives up: that tells nothing of the page, which
// is then read another way or not taken as read.
TEST(MemberPagesTest, APatternGivingUpIsNeverTakenForAnAnswer) {
    const size_t past = 2 * RegexMatcher::kMatchLimit;
    const std::string title(past, 'x');
    std::vector<ParsedMember> parsed = ParseMembers(
        R"(<div class="name_wrap"><a href="/home/main?un=a" class="user_name" title=")" + title +
        R"(">x</a></div>)");
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].nickname, title);
    const std::string home =
        R"(<html><a href="/im/pcmsg?from=)" + std::string(past, '1') + "</html>";
    EXPECT_EQ(ReadHomePage(home).finding, IdFinding::Unreadable);
}

TEST(MemberPagesTest, UserIdIsTheFirstMessageLink) {
    EXPECT_EQ(ParseUserId(R"(<a href="/im/pcmsg?from=111">x</a><a href="/im/pcmsg?from=222">)"),
              "111");
    EXPECT_EQ(ParseUserId("<html>no link</html>"), "");
}

// Found, none and unreadable stay apart: only what was read and says so is "none".
TEST(MemberPagesTest, LookupPagesAnswerFoundNoneOrUnreadable) {
    EXPECT_EQ(UserJsonUrl("https://h", "李 a&b"),
              "https://h/i/sys/user_json?un=%E6%9D%8E%20a%26b&ie=utf-8");
    using enum IdFinding;
    const std::tuple<const char*, IdFinding, const char*> json[] = {
        {R"({"creator":{"id":1234567890,"portrait":"tb.1.x"},"is_login":0})", Found, "1234567890"},
        {R"({"creator":{"id":"987"}})", Found, "987"},
        {R"({"creator":null,"error":"用户不存在"})", None, ""},
        {R"({"creator":{}})", None, ""},
        {"", None, ""},  // the service's answer for a name it does not know
        {R"({"creator":{"id":"tb.1"}})", Unreadable, ""},
        {R"({"creator":{"id":-5}})", Unreadable, ""},
        {R"({"no":0})", Unreadable, ""},
        {R"([1,2])", Unreadable, ""},
        {R"({"creator":{"id":12)", Unreadable, ""},  // cut short
        {"<html>百度安全验证</html>", Unreadable, ""},
    };
    for (const auto& [body, finding, id] : json) {
        IdAnswer answer = ReadUserJson(body);
        EXPECT_EQ(answer.finding, finding) << body;
        EXPECT_EQ(answer.userId, id) << body;
    }
    const std::tuple<const char*, IdFinding> homes[] = {
        {R"(<html><a href="/im/pcmsg?from=111">x</a></html>)", Found},
        {R"(<html><p>该用户的个人主页暂不开放</p></html>)", None},
        {"<HTML><body>用户不存在</body></HTML>\r\n", None},
        {R"(<html><p class="userinfo">)", Unreadable},  // cut short: the link may have followed
        {"", Unreadable},
    };
    for (const auto& [page, finding] : homes) {
        EXPECT_EQ(ReadHomePage(page).finding, finding) << page;
    }
}

TEST(MemberPagesTest, PageLimitMustBeAPositiveWholeNumber) {
    EXPECT_EQ(ParsePageLimit("10"), 10);
    EXPECT_EQ(ParsePageLimit("007"), 7);
    for (const char* bad : {"", "0", "-3", "1-2", "abc", "3 ", " 3", "99999999999", "+1"}) {
        EXPECT_EQ(ParsePageLimit(bad), std::nullopt) << bad;
    }
    // What is read: past the service's 500 pages, 500, however long the number.
    const std::tuple<const char*, std::optional<int>, bool> read[] = {
        {"10", 10, false},
        {"500", 500, false},
        {"501", 500, true},
        {"99999999999999", 500, true},
        {"000", std::nullopt, false},
        {"-1", std::nullopt, false},
    };
    for (const auto& [text, limit, clamped] : read) {
        bool wasClamped = !clamped;
        EXPECT_EQ(PageLimitToRead(text, wasClamped), limit) << text;
        EXPECT_EQ(wasClamped, clamped) << text;
    }
}

TEST(MemberPagesTest, RefusalsAreRecognised) {
    auto response = [](long status, std::string location, std::string body) {
        HttpResponse r;
        r.status = status;
        r.location = std::move(location);
        r.body = std::move(body);
        return r;
    };
    struct Case {
        HttpResponse response;
        bool refusal;
    };
    const Case cases[] = {
        {response(429, "", ""), false},  // a rate limit, waited out apart
        {response(302, "https://wappass.baidu.com/static/captcha/x", ""), true},
        {response(302, "https://passport.example.com/login", ""), true},
        {response(403, "", "<title>百度安全验证</title><p>网络不给力，请稍后重试</p>"), true},
        {response(200, "", "<title>百度安全验证</title>"), true},
        {response(200, "", "网络不给力，请稍后重试"), true},
        {response(200, "", fake_forum::RenderEmptyForumPage("x")), false},
        {response(302, "/home/main?un=a", ""), false},
        {response(301, "http://TIEBA.baidu.com:8080/x", ""), false},
        {response(200, "", R"({"creator":{"id":1,"name":"百度安全验证"}})"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsRefusal(c.response, kRoot), c.refusal)
            << c.response.status << " " << c.response.location << " " << c.response.body;
    }
}

}  // namespace
}  // namespace zelvor
