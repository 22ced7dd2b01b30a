#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Pages in the forum service's markup, for the fake forum server, tests and benchmarks.
namespace zelvor::fake_forum {

struct FakeMember {
    std::string userName;  // the account name carried in the home link; today some have none
    std::string nickname;  // shown to users; may hold "&", "<", quotes and emoji
    std::string userId;
    std::string portrait;         // today's home links name members by it
    bool homePageClosed = false;  // today's home page then shows a notice, not the message link
    int level = 1;                // of the forum's badge, 1 to 18
    // What the moderators' list shows besides.
    long long experience = 0;
    int threads = 0;
    int featuredThreads = 0;
    std::string joinTime;  // "2024-05-01 12:30"
};

// The service's layouts: everything on one line, or tags on lines of their own, indented.
enum class PageStyle { Minified, Indented };
// Today's member pages, or today's with some members still in yesterday's one-line markup.
enum class TodayMarkup { Today, Mixed };
// Yesterday's service wrote GBK; today's writes UTF-8.
enum class Charset { Gbk, Utf8 };

constexpr int kMembersPerPage = 24;
constexpr int kModeratorRowsPerPage = 20;

// The same forum name, count and seed always give the same members. User names carry the
// forum and the member's index, so names never clash across forums and a server can find the
// member behind a home link.
std::vector<FakeMember> MakeMembers(std::string_view forum, int count, uint32_t seed);
// The same members as the service shows them today: the same nicknames and user names, but
// user IDs of ten digits, unique in the forum, and a portrait each. Members at index % 7 == 2
// have no user name and those at index % 5 == 2 a closed home page, so index 2, 37, 72, ...
// have both.
std::vector<FakeMember> MakeTodayMembers(std::string_view forum, int count, uint32_t seed);

struct MemberPlace {
    std::string forum;
    int index = 0;
};
// Where MakeMembers put the member with this user name; nothing for names it cannot have made.
std::optional<MemberPlace> FindMemberPlace(std::string_view userName);

// The home link of a member as the member list shows it.
std::string HomeLink(const FakeMember& member);
// Today's: "/home/main?id=PORTRAIT&fr=furank".
std::string TodayHomeLink(const FakeMember& member);

// A member-list page (UTF-8; the server sends it as GBK) with the pager's page count.
std::string RenderMemberPage(std::string_view forum, int page, int pageCount,
                             std::span<const FakeMember> members, PageStyle style);
// Today's member-list page, indented and in UTF-8. Each name link is TodayHomeLink with the user
// name, HTML-escaped, as its title (empty for members without one) and the escaped nickname as
// its text. By a member's position on the page: odd ones break the tag before target, every
// fifth from the fifth breaks it before title, every third from the third puts class before
// href, every fourth from the fourth wraps the nickname in a span. A Mixed page shows members
// with a user name at positions 0, 3, 6, ... in yesterday's one-line markup instead: HomeLink
// and the nickname as title.
std::string RenderTodayMemberPage(std::string_view forum, int page, int pageCount,
                                  std::span<const FakeMember> members, TodayMarkup markup);
// A page of today's moderators' list (UTF-8): a table under a header of 用户名, 经验值, 等级,
// 发帖数, 精品数, 加入时间 and 操作, a row a member with the user name as the text of a link by
// portrait (empty for members without one), the level as a number in a badge, and the buttons in
// a group carrying the ID and portrait as "id" and "portrait"; then the pager.
std::string RenderModeratorPage(std::string_view forum, int page, int pageCount,
                                std::span<const FakeMember> members);
// What the service sometimes answers for a member page when it suspects a crawler: the frame of
// a member page of that charset's service, yesterday's on one line, with nothing inside it: no
// member, no pager and no note. Asked again, it shows the page.
std::string RenderBlankMemberPage(std::string_view forum, Charset charset);
std::string RenderEmptyForumPage(std::string_view forum, Charset charset = Charset::Gbk);
// What the service shows for a forum it has closed: a notice, no members and no pager.
std::string RenderClosedForumPage(std::string_view forum, Charset charset);
// A member's home page holding the private-message link with the user ID, or for a closed one
// a notice in its place.
std::string RenderHomePage(const FakeMember& member, Charset charset = Charset::Gbk);
// What /i/sys/user_json answers for a user name, in UTF-8, and for a name it does not know.
std::string RenderUserJson(const FakeMember& member);
std::string RenderUnknownUserJson();

// A full page of a typical forum in the given style, for measurements.
std::string SampleMemberPage(PageStyle style);
// A page garbled, or made to cost a reader time: the refusal words, `head`, then `unit` again
// and again, then `tail`. Each shape is one way a reader could be made to read the same bytes
// again and again.
struct HostileShape {
    std::string_view name;
    std::string_view head;
    std::string_view unit;
    std::string_view tail;
};
std::span<const HostileShape> HostileShapes();
// The shape's page, `bytes` long.
std::string RenderHostilePage(const HostileShape& shape, size_t bytes);

// The home page the service shows for a user name it does not know: no private-message link.
std::string RenderUnknownUserPage(Charset charset = Charset::Gbk);

// The service's answers when it suspects a robot, sent with status 200 in place of the page.
std::string RenderSecurityCheckPage();
std::string RenderNetworkBusyPage();
// Today's, sent with status 403, in UTF-8.
std::string RenderTodaySecurityPage();

}  // namespace zelvor::fake_forum
