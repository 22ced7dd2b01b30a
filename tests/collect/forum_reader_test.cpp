#include "collect/forum_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "forum_pages.h"

namespace zelvor {
namespace {

using fake_forum::Charset;
using fake_forum::PageStyle;

constexpr std::string_view kForum = "吧";
constexpr size_t kPerPage = fake_forum::kMembersPerPage;
constexpr int kWidth = 3;
constexpr int kDeadPagesInRow = 3;

// Page `page` of a forum whose pager says `pageCount`, each page with members of its own.
std::string MemberPage(int page, int pageCount) {
    const auto members = fake_forum::MakeMembers(std::string(kForum) + std::to_string(page),
                                                 fake_forum::kMembersPerPage, 1);
    return fake_forum::RenderMemberPage(kForum, page, pageCount, members, PageStyle::Minified);
}

PageOutcome Read(std::string_view text) {
    return {.read = true, .page = ReadMemberListPage(text)};
}

PageOutcome GivenUp() {
    return {.error = "HTTP 500"};
}

// A forum of `served` pages whose pager says `pageCount`: past the pages it serves, the service
// answers with the first page again.
std::function<PageOutcome(int)> Forum(int pageCount, int served) {
    return [=](int page) { return Read(MemberPage(page <= served ? page : 1, pageCount)); };
}

std::function<PageOutcome(int)> Forum(int pageCount) {
    return Forum(pageCount, pageCount);
}

struct Reading {
    std::vector<std::vector<int>> asked;  // each ToAsk's pages
    std::vector<ForumReader::Handed> handed;

    std::vector<int> HandedPages() const {
        std::vector<int> pages;
        for (const ForumReader::Handed& h : handed) {
            pages.push_back(h.page);
        }
        return pages;
    }
};

void TakeAll(ForumReader& reader, Reading& reading) {
    while (std::optional<ForumReader::Handed> handed = reader.TakeNext()) {
        reading.handed.push_back(std::move(*handed));
    }
}

// Answers what the reader asks for until it asks for nothing more. A batch's answers come last
// first, as pages read ahead often overtake the one asked before them.
Reading ReadThrough(ForumReader& reader, const std::function<PageOutcome(int)>& answer) {
    Reading reading;
    for (std::vector<int> asked = reader.ToAsk(); !asked.empty(); asked = reader.ToAsk()) {
        reading.asked.push_back(asked);
        for (auto page = asked.rbegin(); page != asked.rend(); ++page) {
            reader.Arrived(*page, answer(*page));
            TakeAll(reader, reading);
        }
    }
    EXPECT_TRUE(reader.Done());
    return reading;
}

std::vector<int> Pages(int first, int last) {
    std::vector<int> pages;
    for (int page = first; page <= last; ++page) {
        pages.push_back(page);
    }
    return pages;
}

ForumReader NewReader(std::optional<int> pageLimit = std::nullopt) {
    return ForumReader(std::string(kForum), pageLimit, kWidth, kDeadPagesInRow, {});
}

TEST(ForumReaderTest, ReadMemberListPageTellsMembersCountAndTheForumsEnd) {
    struct Case {
        const char* name;
        std::string text;
        size_t members;
        std::optional<int> pageCount;
        bool empty;
        bool closed;
    };
    // A forum named after the closed notice is no closed forum.
    const std::string notice = "本吧暂不开放";
    const auto members = fake_forum::MakeMembers(notice, 3, 1);
    const Case cases[] = {
        {"member page", MemberPage(2, 7), kPerPage, 7, false, false},
        {"empty forum", fake_forum::RenderEmptyForumPage(kForum), 0, std::nullopt, true, false},
        {"closed, GBK", fake_forum::RenderClosedForumPage(kForum, Charset::Gbk), 0, std::nullopt,
         false, true},
        {"closed, UTF-8", fake_forum::RenderClosedForumPage(kForum, Charset::Utf8), 0, std::nullopt,
         false, true},
        {"blank", fake_forum::RenderBlankMemberPage(kForum, Charset::Gbk), 0, std::nullopt, false,
         false},
        {"named after the notice",
         fake_forum::RenderMemberPage(notice, 1, 1, members, PageStyle::Indented), 3, 1, false,
         false},
        {"empty, named after the notice", fake_forum::RenderEmptyForumPage(notice), 0, std::nullopt,
         true, false},
    };
    for (const Case& c : cases) {
        MemberListPage page = ReadMemberListPage(c.text);
        EXPECT_EQ(page.members.size(), c.members) << c.name;
        EXPECT_EQ(page.pageCount, c.pageCount) << c.name;
        EXPECT_EQ(page.emptyForum, c.empty) << c.name;
        EXPECT_EQ(page.closedForum, c.closed) << c.name;
    }
}

// The blank frame the service shows a client it suspects is a failure where members must be,
// and the list's end where they need not.
TEST(ForumReaderTest, ABlankPageIsAProblemWhereMembersMustBe) {
    for (Charset charset : {Charset::Gbk, Charset::Utf8}) {
        const MemberListPage blank =
            ReadMemberListPage(fake_forum::RenderBlankMemberPage(kForum, charset));
        const std::tuple<int, int, bool> cases[] = {
            {1, 0, true}, {1, 5, true}, {4, 5, true}, {5, 5, false}, {2, 0, false},
        };
        for (const auto& [page, membersBefore, problem] : cases) {
            EXPECT_EQ(BlankPageProblem(blank, page, membersBefore).empty(), !problem)
                << page << " of " << membersBefore;
        }
    }
    for (const std::string& text : {MemberPage(1, 5), fake_forum::RenderEmptyForumPage(kForum),
                                    fake_forum::RenderClosedForumPage(kForum, Charset::Utf8)}) {
        EXPECT_EQ(BlankPageProblem(ReadMemberListPage(text), 1, 5), "");
    }
    // The moderators' list: a login sent away from its first page has no access, which the run
    // answers; a later page without the list is a failure like a blank one, wherever it stands.
    const MemberListPage away =
        ReadModeratorListPage({.status = 302, .location = "https://tieba.baidu.com/index.html"});
    EXPECT_TRUE(away.noAccess);
    EXPECT_EQ(BlankPageProblem(away, 1, 0), "");
    EXPECT_EQ(BlankPageProblem(away, 7, 0), "页面上没有吧务后台的会员列表");
    EXPECT_TRUE(ReadModeratorListPage({.status = 200, .body = "<html>登录</html>"}).noAccess);
}

// The ledger keeps the key from run to run: it must not change with the build, nor with what
// the service shows beside the links.
TEST(ForumReaderTest, MembersKeyIsTheLinksAlone) {
    const ParsedMember a{.homeLink = "/home/main?un=a", .nickname = "甲"};
    const ParsedMember b{.homeLink = "/home/main?un=b", .nickname = "乙"};
    EXPECT_EQ(MembersKey({a}), 0x5a110778636902a5ULL);
    EXPECT_EQ(MembersKey({a, b}), MembersKey({{.homeLink = a.homeLink, .nickname = "改名"}, b}));
    EXPECT_NE(MembersKey({a, b}), MembersKey({b, a}));
    EXPECT_EQ(MembersKey({}), 0u);
}

TEST(ForumReaderTest, ReadsOnePageUntilTheCountIsKnownThenAheadHandingOnInOrder) {
    ForumReader reader = NewReader();
    Reading reading = ReadThrough(reader, Forum(7));
    EXPECT_EQ(reading.asked, (std::vector<std::vector<int>>{{1}, {2, 3, 4}, {5, 6, 7}}));
    ASSERT_EQ(reading.HandedPages(), Pages(1, 7));
    for (const ForumReader::Handed& h : reading.handed) {
        EXPECT_TRUE(h.read) << h.page;
        EXPECT_EQ(MembersKey(h.members), MembersKey(Forum(7)(h.page).page.members)) << h.page;
        EXPECT_EQ(h.warning, "") << h.page;
    }
    EXPECT_EQ(reading.handed[0].pageCount, 7);
    EXPECT_EQ(reading.handed[0].firstPageKey, MembersKey(reading.handed[0].members));
    EXPECT_EQ(reading.handed[1].pageCount, std::nullopt);
    EXPECT_EQ(reader.summary().pagesRead, 7);
    EXPECT_EQ(reader.summary().problem, "");
    EXPECT_EQ(reader.lastPage(), 7);
    EXPECT_EQ(reader.pagesHanded(), 7);
}

// The service serves no page past its 500th, whatever its pager says: a forum the user asked
// all pages of is short of what is past them, and says by about how many members.
TEST(ForumReaderTest, EndsAtThePageCountTheLimitOrTheServicesLastPage) {
    struct Case {
        int pageCount;
        std::optional<int> limit;
        int lastPage;
        std::string problem;
    };
    const Case cases[] = {
        {7, 2, 2, ""},
        {7, 9, 7, ""},
        {520, 500, 500, ""},
        {520, std::nullopt, 500, "共520页，服务只提供前500页（约480人未能采集）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pageCount << " pages, limit " << c.limit.value_or(0));
        ForumReader reader = NewReader(c.limit);
        Reading reading = ReadThrough(reader, Forum(c.pageCount));
        EXPECT_EQ(reading.HandedPages(), Pages(1, c.lastPage));
        EXPECT_EQ(reader.lastPage(), c.lastPage);
        EXPECT_EQ(reader.summary().problem, c.problem);
        EXPECT_EQ(reading.handed[0].warning,
                  c.problem.empty() ? "" : "《" + std::string(kForum) + "》" + c.problem);
    }
}

TEST(ForumReaderTest, AnEmptyOrClosedForumEndsAtItsFirstPage) {
    ForumReader empty = NewReader();
    Reading reading =
        ReadThrough(empty, [](int) { return Read(fake_forum::RenderEmptyForumPage(kForum)); });
    ASSERT_EQ(reading.asked, (std::vector<std::vector<int>>{{1}}));
    EXPECT_TRUE(reading.handed[0].read);
    EXPECT_TRUE(reading.handed[0].members.empty());
    EXPECT_EQ(empty.summary().pagesRead, 1);
    EXPECT_EQ(empty.summary().problem, "");

    // Not read, so that a later run asks for it again; but no page was given up.
    ForumReader closed = NewReader();
    reading = ReadThrough(
        closed, [](int) { return Read(fake_forum::RenderClosedForumPage(kForum, Charset::Gbk)); });
    ASSERT_EQ(reading.asked, (std::vector<std::vector<int>>{{1}}));
    EXPECT_FALSE(reading.handed[0].read);
    EXPECT_EQ(reading.handed[0].warning, "《吧》不存在或暂不开放");
    EXPECT_EQ(closed.summary().problem, "不存在或暂不开放");
    EXPECT_EQ(closed.summary().pagesRead, 0);
    EXPECT_EQ(closed.summary().pagesFailed, 0);
    EXPECT_TRUE(closed.summary().givenUp.empty());
}

// The service answers a page past those it serves with the first page again: its members are
// no new ones, and the forum ends there, short of its pager's count if it has one.
TEST(ForumReaderTest, APageRepeatingTheFirstEndsTheForum) {
    // Pages 5 and 6, read ahead past the repeat, are dropped.
    ForumReader reader(std::string(kForum), std::nullopt, 5, kDeadPagesInRow, {});
    Reading reading = ReadThrough(reader, Forum(6, 3));
    ASSERT_EQ(reading.HandedPages(), Pages(1, 4));
    EXPECT_TRUE(reading.handed[3].members.empty());
    EXPECT_EQ(reader.summary().problem, "第4页起服务只返回第1页的内容，共6页只读到第3页");
    EXPECT_EQ(reading.handed[3].warning, "《吧》" + reader.summary().problem);

    // Without a pager, nothing says there were more.
    ForumReader noPager = NewReader();
    reading = ReadThrough(noPager, [](int page) {
        PageOutcome outcome = Read(MemberPage(page <= 2 ? page : 1, 1));
        outcome.page.pageCount.reset();
        return outcome;
    });
    ASSERT_EQ(reading.HandedPages(), Pages(1, 3));
    EXPECT_TRUE(reading.handed[2].members.empty());
    EXPECT_EQ(noPager.summary().problem, "");
}

TEST(ForumReaderTest, GivenUpPagesAreCountedAndNamedAndTheReadingGoesOn) {
    ForumReader reader = NewReader();
    Reading reading = ReadThrough(
        reader, [](int page) { return page == 3 || page == 5 ? GivenUp() : Forum(6)(page); });
    ASSERT_EQ(reading.HandedPages(), Pages(1, 6));
    EXPECT_FALSE(reading.handed[2].read);
    EXPECT_EQ(reading.handed[2].error, "HTTP 500");
    EXPECT_EQ(reader.summary().pagesRead, 4);
    EXPECT_EQ(reader.summary().pagesFailed, 2);
    EXPECT_EQ(reader.summary().givenUp, (std::vector<std::string>{"第3页", "第5页"}));
    EXPECT_EQ(reader.summary().problem, "");
}

// Until a page is read, nothing says the forum has more pages to try.
TEST(ForumReaderTest, PagesGivenUpInARowBeforeAnyIsReadEndTheForum) {
    ForumReader reader = NewReader();
    Reading reading = ReadThrough(reader, [](int) { return GivenUp(); });
    EXPECT_EQ(reading.asked, (std::vector<std::vector<int>>{{1}, {2}, {3}}));
    EXPECT_EQ(reader.summary().problem, "连续3页读取失败");
    EXPECT_EQ(reader.summary().givenUp, (std::vector<std::string>{"第1页", "第2页", "第3页"}));
}

// Past its last page the service answers with page 1 again, which a forum whose first page was
// given up cannot tell: the count must come from the next page read, or every page up to the
// service's 500th is asked for.
TEST(ForumReaderTest, AGivenUpFirstPageLeavesTheCountToTheNextPageRead) {
    ForumReader reader = NewReader();
    Reading reading =
        ReadThrough(reader, [](int page) { return page == 1 ? GivenUp() : Forum(4)(page); });
    EXPECT_EQ(reading.HandedPages(), Pages(1, 4));
    EXPECT_EQ(reading.handed[1].pageCount, 4);
    EXPECT_EQ(reader.lastPage(), 4);
    EXPECT_EQ(reader.summary().givenUp, (std::vector<std::string>{"第1页"}));
}

TEST(ForumReaderTest, AResumeAsksTheGivenUpPagesFirstThenGoesOn) {
    const std::string problem = "共520页，服务只提供前500页（约480人未能采集）";
    const auto forum = Forum(8, 7);  // page 8 repeats the first
    ForumReader reader(std::string(kForum), std::nullopt, 2, kDeadPagesInRow,
                       {.nextPage = 5,
                        .pageCount = 8,
                        .firstPageKey = MembersKey(forum(1).page.members),
                        .pagesRead = 2,
                        .givenUpPages = {2, 3},
                        .problem = problem});
    EXPECT_EQ(reader.summary().problem, problem);
    EXPECT_EQ(reader.pagesHanded(), 4);
    EXPECT_EQ(reader.lastPage(), 8);
    ASSERT_EQ(reader.ToAsk(), (std::vector<int>{2, 3, 5, 6}));
    // A given-up page asked again is handed on as it comes, whatever is still to come.
    Reading reading;
    for (auto [page, handed] : std::vector<std::pair<int, std::vector<int>>>{
             {3, {3}}, {6, {3}}, {2, {3, 2}}, {5, {3, 2, 5, 6}}}) {
        reader.Arrived(page, page == 2 ? GivenUp() : forum(page));
        TakeAll(reader, reading);
        EXPECT_EQ(reading.HandedPages(), handed) << "after page " << page;
    }
    EXPECT_EQ(reading.handed[0].members.size(), kPerPage);

    EXPECT_EQ(ReadThrough(reader, forum).HandedPages(), (std::vector<int>{7, 8}));
    EXPECT_EQ(reader.summary().pagesRead, 2 + 5);
    EXPECT_EQ(reader.summary().givenUp, (std::vector<std::string>{"第2页"}));
    EXPECT_EQ(reader.summary().problem, "第8页起服务只返回第1页的内容，共8页只读到第7页");
}

// What an earlier run found of a forum none of whose pages it read is no finding: the forum is
// read as if for the first time.
TEST(ForumReaderTest, AResumeWithNoPageReadStartsAfresh) {
    for (const char* problem : {"不存在或暂不开放", "连续3页读取失败"}) {
        ForumReader reader(
            std::string(kForum), std::nullopt, kWidth, kDeadPagesInRow,
            {.nextPage = 4, .pageCount = 9, .givenUpPages = {1, 2, 3}, .problem = problem});
        EXPECT_EQ(reader.summary().problem, "") << problem;
        Reading reading = ReadThrough(reader, Forum(4));
        EXPECT_EQ(reading.asked, (std::vector<std::vector<int>>{{1}, {2, 3, 4}})) << problem;
        EXPECT_EQ(reader.summary().pagesRead, 4) << problem;
    }
}

}  // namespace
}  // namespace zelvor
