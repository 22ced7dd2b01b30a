/*
 * Builds the fake service's HTML and JSON answers: reproducible member lists, member, moderator,
 * home and notice pages, and pages built to slow a parser. Members draws each member's names and
 * stats from a Mersenne Twister seeded by the seed and a hash of the forum name. Today's members
 * reuse those draws and take their portraits from a second, separate stream. Renderers compose:
 * entries make a list, Pager appends page links, and MemberPageFrame wraps the list in a head
 * padded with Filler's cached styles. Nicknames, user names and forum names enter markup
 * HTML-escaped or percent-encoded.
 */
#include "forum_pages.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "text/gbk.h"

namespace zelvor::fake_forum {

namespace {

// Members picks from these pools in a fixed sequence. Changing a pool's size or order changes
// every member drawn after it, for every seed.
constexpr std::array<std::string_view, 16> kSyllables{
    "小", "明", "吧", "友", "云", "海", "星", "月", "风", "雪", "花", "龙", "猫", "鱼", "山", "水"};
constexpr std::array<std::string_view, 8> kWords{"tieba", "Neo",  "abc", "x",
                                                 "Cat",   "user", "Lee", "hi"};
// Nicknames users really pick: markup characters, quotes, emoji, full-width forms.
constexpr std::array<std::string_view, 8> kDecorations{"&", "<>", "\"", "'", "😀", "★", "１２", "_"};
// 64 characters, so random() % 64 is uniform over them, since 2^32 is a multiple of 64. All of
// them are URL-safe, which lets portraits go into links unencoded.
constexpr std::string_view kPortraitLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
constexpr std::string_view kGbkListMeta =
    R"(<meta http-equiv="Content-Type" content="text/html; charset=gbk"/>)";

// Works byte by byte. Multi-byte UTF-8 passes through unchanged, because its bytes are all 0x80 or
// above and match no case. For example "a&<b" becomes "a&amp;&lt;b".
std::string EscapeHtml(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            // As references, the way a page that escapes them writes them: the member
            // pattern reads a title on one line.
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Styles and scripts in the page head, about as heavy as the service's own. Made once: every
// member page holds them, and making them anew cost more than reading the page.
const std::string& Filler() {
    // The static is built once, and C++11 makes its first initialisation thread-safe. The loop
    // stops at the first rule that takes the size past 49 KiB, so the result is slightly longer
    // than 49 * 1024 bytes. Each rule differs by its number i.
    static const std::string filler = [] {
        std::string out;
        int i = 0;
        while (out.size() < 49 * 1024) {
            out += ".tb_rich_poster_" + std::to_string(i) + "{margin:0 " + std::to_string(i % 9) +
                   "px;color:#" + std::to_string(100 + i % 900) +
                   ";background:url(//tb2.bdstatic."
                   "com/tb/static-member/img/bg_" +
                   std::to_string(i) + ".png) no-repeat}\n";
            ++i;
        }
        return out;
    }();
    return filler;
}

std::string MetaCharset(Charset charset) {
    return charset == Charset::Gbk ? R"(<meta charset="gbk">)" : R"(<meta charset="utf-8">)";
}

// Yesterday's member pages declared GBK the old way, unlike its other pages.
std::string ListMeta(Charset charset) {
    return charset == Charset::Gbk ? std::string(kGbkListMeta) : MetaCharset(charset);
}

// title and message are inserted as given; callers escape any forum name before passing it.
std::string NoticePage(std::string_view title, std::string_view message, Charset charset) {
    return "<!DOCTYPE html><html><head>" + MetaCharset(charset) + "<title>" + std::string(title) +
           R"(</title></head><body><div class="notice_box"><p class="notice_text">)" +
           std::string(message) + "</p></div></body></html>";
}

// idDraw is the draw yesterday's ID came from; the rest comes from a stream of today's own.
void MakeToday(FakeMember& m, int index, uint64_t idDraw, std::mt19937& random) {
    // Rising with the index, so IDs stay unique in the forum without a suffix.
    m.userId =
        std::to_string(1000000000ULL + static_cast<uint64_t>(index) * 100000 + idDraw % 100000);
    // Eight hex digits plus the terminating NUL fill the nine bytes. The portrait is "tb.1.", the
    // hex, a dot and 22 letters: 36 characters.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(random()));
    m.portrait = "tb.1." + std::string(hex) + ".";
    for (int k = 0; k < 22; ++k) {
        m.portrait += kPortraitLetters[random() % kPortraitLetters.size()];
    }
    // The user name is cleared only after Members drew it, so the shared draws still line up with
    // yesterday's members.
    if (index % 7 == 2) {
        m.userName.clear();
    }
    m.homePageClosed = index % 5 == 2;
}

// Today's members take the same draws as yesterday's, so a forum keeps its nicknames and user
// names from one service to the other.
std::vector<FakeMember> Members(std::string_view forum, int count, uint32_t seed, bool today) {
    // The hash is std::hash, whose values the standard leaves to the library, so a seed can give
    // other members under another standard library. todaySeq differs only by the extra 1u. Today's
    // draws therefore come from their own stream and never shift yesterday's.
    const auto forumHash = static_cast<uint32_t>(std::hash<std::string_view>{}(forum));
    std::seed_seq seq{seed, forumHash};
    std::mt19937 random(seq);
    std::seed_seq todaySeq{seed, forumHash, 1u};
    std::mt19937 todayRandom(todaySeq);
    // Each pick advances random, so the order of picks below fixes every member of a seed.
    auto pick = [&random](const auto& pool) {
        return pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(random)];
    };
    std::vector<FakeMember> members;
    members.reserve(static_cast<size_t>(count));
    // Per member, the draws come in this order: a syllable, a word, a decoration when i % 5 == 0
    // (0, 5, 10, ...), a syllable for the user name, then idDraw. Ending the nickname with the
    // index keeps nicknames unique within a forum.
    for (int i = 0; i < count; ++i) {
        FakeMember m;
        m.nickname = std::string(pick(kSyllables)) + std::string(pick(kWords));
        if (i % 5 == 0) {
            m.nickname += pick(kDecorations);
        }
        m.nickname += std::to_string(i);
        // For example "u明37_甲" for index 37 of forum 甲. FindMemberPlace reads the index and forum
        // back from this form.
        m.userName =
            "u" + std::string(pick(kSyllables)) + std::to_string(i) + "_" + std::string(forum);
        const uint64_t idDraw = random();
        // From the ID's draw, so that the members of a seed stay who they were.
        m.level = 1 + static_cast<int>(idDraw / 7 % 18);
        // level lies in 1..18, and experience is level * 1000 plus 0..996. For idDraw = 100: level
        // is 1 + 14 = 15, experience is 15100, threads is 0 and featuredThreads is 5 % 4 = 1.
        m.experience = m.level * 1000LL + static_cast<long long>(idDraw % 997);
        m.threads = static_cast<int>(idDraw / 131 % 5000);
        m.featuredThreads = static_cast<int>(idDraw / 17 % 4);
        char joined[32];
        // The year runs 2010–2024 and the day 1–28, so every formatted date exists.
        std::snprintf(joined, sizeof joined, "20%02d-%02d-%02d %02d:%02d",
                      static_cast<int>(10 + idDraw % 15), static_cast<int>(1 + idDraw / 3 % 12),
                      static_cast<int>(1 + idDraw / 5 % 28), static_cast<int>(idDraw / 11 % 24),
                      static_cast<int>(idDraw / 13 % 60));
        m.joinTime = joined;
        // Today's IDs are 1000000000 + index * 100000 + draw % 100000, for example 1000300042 for
        // index 3. They stay ten digits below index 90000. Yesterday's are a ten-digit draw
        // suffixed with "_" and the index, for example "1234567890_3", so they stay unique even
        // when draws repeat.
        if (today) {
            MakeToday(m, i, idDraw, todayRandom);
        } else {
            m.userId =
                std::to_string(1000000000ULL + idDraw % 900000000ULL) + "_" + std::to_string(i);
        }
        members.push_back(std::move(m));
    }
    return members;
}

// Shows a window of up to nine pages, page - 4 through page + 4, clamped to 1..pageCount. For page
// 3 of 12 it lists 1 to 7, with 3 as the unlinked active item. A pageCount of 0 leaves only the
// "共0页" total.
std::string Pager(std::string_view forum, int page, int pageCount) {
    std::string out = R"(<div class="tbui_pagination"><ul>)";
    for (int p = std::max(1, page - 4); p <= std::min(pageCount, page + 4); ++p) {
        out +=
            p == page
                ? "<li class=\"active\"><span>" + std::to_string(p) + "</span></li>"
                : "<li><a href=\"/bawu2/platform/listMemberInfo?word=" + PercentEncodeGbk(forum) +
                      "&pn=" + std::to_string(p) + "\">" + std::to_string(p) + "</a></li>";
    }
    return out + R"(<li><span class="tbui_total_page">共)" + std::to_string(pageCount) +
           "页</span></li></ul></div>";
}

// Yesterday's entry for one member: avatar, name link and level, on one line or indented.
std::string MemberEntry(const FakeMember& m, PageStyle style) {
    const bool indented = style == PageStyle::Indented;
    const char* in1 = indented ? "\n    " : "";
    const char* in2 = indented ? "\n        " : "";
    std::string nick = EscapeHtml(m.nickname);
    std::string link = HomeLink(m);
    return std::string(in1) + R"(<li class="member"><div class="avatar"><a href=")" + link +
           R"(" target="_blank"><img src="//tb.himg.baidu.com/sys/portraitn/)" + "item/" +
           m.userId + R"("/></a></div>)" + in2 + R"(<div class="name_wrap">)" + in2 +
           R"(<a href=")" + link + R"(" class="user_name" title=")" + nick +
           R"(" target="_blank">)" + nick + "</a>" + in2 + "</div>" + in2 +
           R"(<div class="forum_level lv)" + std::to_string(m.level) + R"("></div></li>)";
}

// Today's entry; the position on the page picks how the name link is written (see the header).
std::string TodayMemberEntry(const FakeMember& m, size_t position) {
    // Attributes start in the order href, class, title, target. For example, position 7 gives 7 %
    // 3 = 1 (no swap), 7 % 5 = 2 (a space before title), 7 % 2 = 1 (a break before target) and 7 %
    // 4 = 3 (the nickname wrapped in a span).
    const std::string link = TodayHomeLink(m);
    const std::string nick = EscapeHtml(m.nickname);
    std::array<std::string, 4> attributes{"href=\"" + link + "\"", R"(class="user_name")",
                                          "title=\"" + EscapeHtml(m.userName) + "\"",
                                          R"(target="_blank")"};
    if (position % 3 == 2) {
        std::swap(attributes[0], attributes[1]);
    }
    const std::string lineBreak = "\n               ";
    std::string tag = "<a " + attributes[0] + " " + attributes[1] +
                      (position % 5 == 4 ? lineBreak : " ") + attributes[2] +
                      (position % 2 == 1 ? lineBreak : " ") + attributes[3] + ">" +
                      (position % 4 == 3 ? "<span>" + nick + "</span>" : nick) + "</a>";
    return "\n    <li class=\"member\">\n        <div class=\"avatar\">\n            <a href=\"" +
           link +
           R"(" target="_blank"><img src="https://gss0.bdstatic.com/6LZ1dD3d1sgCo2Kml5_Y_D3/sys/portrait/item/)" +
           m.portrait + R"(" alt=""/></a>)" +
           "\n        </div>\n        <div class=\"name_wrap\">\n            " + tag +
           "\n        </div>\n        <span class=\"bawu-info-lv" + std::to_string(m.level) +
           "\"></span>\n    </li>";
}

// Everything of a member page around its list: the head, heavy with styles, and the forum's
// heading. Yesterday's frame is GBK, on one line or broken into lines; today's is UTF-8 and
// always broken into lines of its own.
std::string MemberPageFrame(std::string_view forum, Charset charset, PageStyle style,
                            std::string_view list) {
    // The forum name is escaped once and used in both the title and the heading.
    const std::string forumText = EscapeHtml(forum);
    const std::string title = "<title>" + forumText + "吧会员_百度贴吧</title>";
    const std::string heading = R"(<div class="forum_info"><h1>)" + forumText + "吧</h1></div>";
    // The UTF-8 frame ignores style and is always broken into lines; only the GBK frame follows
    // style.
    if (charset == Charset::Utf8) {
        return "<!DOCTYPE html>\n<html>\n<head>\n    " + ListMeta(charset) + "\n    " + title +
               "\n    <style>\n" + Filler() + "    </style>\n</head>\n<body>\n" +
               "<div id=\"container\">\n" + heading + "\n" + std::string(list) +
               "\n</div>\n</body>\n</html>\n";
    }
    const char* br = style == PageStyle::Indented ? "\n" : "";
    return "<!DOCTYPE html><html><head>" + std::string(br) + ListMeta(charset) + title + br +
           "<style>" + Filler() + "</style></head>" + br + R"(<body><div id="container">)" +
           heading + br + std::string(list) + br + "</div></body></html>";
}

}  // namespace

std::vector<FakeMember> MakeMembers(std::string_view forum, int count, uint32_t seed) {
    return Members(forum, count, seed, false);
}

std::vector<FakeMember> MakeTodayMembers(std::string_view forum, int count, uint32_t seed) {
    return Members(forum, count, seed, true);
}

// Reads back the form Members writes by walking left from the first '_' over decimal digits. A
// syllable's UTF-8 bytes are never ASCII digits, so the walk stops at them. "u明37_甲_乙" gives forum
// "甲_乙" and index 37. The syllable itself is not checked, so "u5_x" gives index 5. A name with no
// digits before '_', or one whose digits overflow int, gives nothing.
std::optional<MemberPlace> FindMemberPlace(std::string_view userName) {
    // "u", one syllable, the index in decimal, "_", the forum.
    size_t separator = userName.find('_');
    if (separator == std::string_view::npos || !userName.starts_with('u')) {
        return std::nullopt;
    }
    size_t digits = separator;
    while (digits > 0 && userName[digits - 1] >= '0' && userName[digits - 1] <= '9') {
        --digits;
    }
    MemberPlace place{std::string(userName.substr(separator + 1)), 0};
    auto [end, error] =
        std::from_chars(userName.data() + digits, userName.data() + separator, place.index);
    if (digits == separator || error != std::errc() || end != userName.data() + separator) {
        return std::nullopt;
    }
    return place;
}

// The user name is percent-encoded as GBK, which ie=gbk declares.
std::string HomeLink(const FakeMember& member) {
    return "/home/main?un=" + PercentEncodeGbk(member.userName) + "&ie=gbk&fr=furank";
}

std::string TodayHomeLink(const FakeMember& member) {
    return "/home/main?id=" + member.portrait + "&fr=furank";
}

// The page declares GBK through ListMeta, though the text built here is UTF-8.
std::string RenderMemberPage(std::string_view forum, int page, int pageCount,
                             std::span<const FakeMember> members, PageStyle style) {
    const char* br = style == PageStyle::Indented ? "\n" : "";
    std::string list = R"(<div class="member_list"><ul>)";
    for (const FakeMember& m : members) {
        list += MemberEntry(m, style);
    }
    list += std::string(br) + "</ul></div>" + Pager(forum, page, pageCount);
    return MemberPageFrame(forum, Charset::Gbk, style, list);
}

// i counts positions within this page, not indexes in the forum. Members without a user name
// always get today's markup, because yesterday's links need one.
std::string RenderTodayMemberPage(std::string_view forum, int page, int pageCount,
                                  std::span<const FakeMember> members, TodayMarkup markup) {
    std::string list = R"(<div class="member_list"><ul>)";
    for (size_t i = 0; i < members.size(); ++i) {
        const FakeMember& m = members[i];
        list += markup == TodayMarkup::Mixed && !m.userName.empty() && i % 3 == 0
                    ? "\n    " + MemberEntry(m, PageStyle::Minified)
                    : TodayMemberEntry(m, i);
    }
    list += "\n</ul></div>\n" + Pager(forum, page, pageCount);
    return MemberPageFrame(forum, Charset::Utf8, PageStyle::Indented, list);
}

// User names are escaped. Portraits and IDs go in unescaped; Members builds them only from digits,
// '_' and URL-safe letters.
std::string RenderModeratorPage(std::string_view forum, int page, int pageCount,
                                std::span<const FakeMember> members) {
    std::string list =
        "<table class=\"member_table\">\n<thead><tr><th>用户名</th><th>经验值</th><th>等级</th>"
        "<th>发帖数</th><th>精品数</th><th>加入时间</th><th>操作</th></tr></thead>\n<tbody>";
    for (const FakeMember& m : members) {
        list += "\n<tr>\n  <td class=\"name\"><a href=\"/home/main?id=" + m.portrait +
                "\" target=\"_blank\">" + EscapeHtml(m.userName) + "</a></td>\n  <td>" +
                std::to_string(m.experience) + "</td>\n  <td><span class=\"bawu-info-lv" +
                std::to_string(m.level) + "\">" + std::to_string(m.level) + "</span></td>\n  <td>" +
                std::to_string(m.threads) + "</td>\n  <td>" + std::to_string(m.featuredThreads) +
                "</td>\n  <td>" + m.joinTime + "</td>\n  <td><div class=\"btn_group\" id=\"" +
                m.userId + "\" portrait=\"" + m.portrait +
                "\"><a class=\"btn_block\">封禁</a><a class=\"btn_del\">删除</a></div></td>\n</tr>";
    }
    list += "\n</tbody></table>\n" + Pager(forum, page, pageCount);
    return MemberPageFrame(forum, Charset::Utf8, PageStyle::Indented, list);
}

// An empty list, so the page has the frame's heading but no member list and no pager.
std::string RenderBlankMemberPage(std::string_view forum, Charset charset) {
    return MemberPageFrame(forum, charset, PageStyle::Minified, "");
}

std::string RenderEmptyForumPage(std::string_view forum, Charset charset) {
    return "<!DOCTYPE html><html><head>" + ListMeta(charset) + "<title>" + EscapeHtml(forum) +
           R"(吧会员_百度贴吧</title></head><body><div class="member_list">)"
           R"(<p class="empty_tip">本吧暂时空无会员</p></div></body></html>)";
}

std::string RenderClosedForumPage(std::string_view forum, Charset charset) {
    return NoticePage(EscapeHtml(forum) + "吧_百度贴吧", "抱歉，本吧暂不开放。", charset);
}

std::string RenderHomePage(const FakeMember& member, Charset charset) {
    std::string nick = EscapeHtml(member.nickname);
    std::string inPlaceOfLink = member.homePageClosed
                                    ? R"(<p class="private_tip">抱歉，该用户的个人主页暂不开放</p>)"
                                    : R"(<a href="/im/pcmsg?from=)" + member.userId +
                                          R"(" class="btn_sendmsg" target="_blank">发私信</a>)";
    return "<!DOCTYPE html><html><head>" + MetaCharset(charset) + "<title>" + nick +
           R"(的贴吧</title></head><body><div class="userinfo"><span class="userinfo_username">)" +
           nick + "</span>" + inPlaceOfLink + "</div></body></html>";
}

// ordered_json keeps keys in insertion order rather than sorting them. stoll reads the leading
// digits, which is the whole of today's IDs. sex comes from the ID's last digit: '7' gives 7 % 2 +
// 1 = 2, and an even digit gives 1.
std::string RenderUserJson(const FakeMember& member) {
    nlohmann::ordered_json creator{{"id", std::stoll(member.userId)},
                                   {"name", member.userName},
                                   {"portrait", member.portrait},
                                   {"sex", (member.userId.back() - '0') % 2 + 1}};
    return nlohmann::ordered_json{{"creator", creator}, {"is_login", 0}}.dump();
}

std::string RenderUnknownUserJson() {
    return R"({"creator":null,"error":"用户不存在"})";
}

std::string RenderUnknownUserPage(Charset charset) {
    return NoticePage("贴吧404", "抱歉，您访问的用户不存在或已被屏蔽。", charset);
}

std::string RenderSecurityCheckPage() {
    return NoticePage("百度安全验证", "网络环境存在异常，请完成下方验证后继续访问。", Charset::Gbk);
}

std::string RenderNetworkBusyPage() {
    return NoticePage("百度贴吧", "网络不给力，请稍后重试", Charset::Gbk);
}

// Unlike the two GBK pages above, this one declares UTF-8.
std::string RenderTodaySecurityPage() {
    return NoticePage("百度安全验证", "网络不给力，请稍后重试", Charset::Utf8);
}

// The array is static, so the returned span stays valid for the whole run.
std::span<const HostileShape> HostileShapes() {
    static constexpr std::string_view kLink =
        R"(<div class="name_wrap"><a href="/home/main?un=a" class="user_name" title=")";
    static constexpr std::array<HostileShape, 8> kShapes{{
        // Links whose title quote closes only in the next block, and no "</a" on the page.
        {"unclosed-quotes", "",
         R"(<div class="name_wrap"><a href="/home/main?un=a" class="user_name" title="a</div>)",
         ""},
        // Block tags without a ">".
        {"endless-tags", "", R"(<div class="name_wrap" )", ""},
        // Blocks inside blocks, none closed, each with a link.
        {"nested-blocks", "",
         R"(<div class="name_wrap"><a href="/home/main?un=a" class="user_name">a)", ""},
        // A block full of "<" that open tags, with the block's word among them.
        {"lt-storm", R"(<div class="name_wrap">)", "<a <x < name_wrap ", ""},
        // The block's word far from any "<", and in tags that never end.
        {"word-storm", "", "name_wrap ", "<x name_wrap"},
        // One member whose title is the page, of "&" that no ";" ends.
        {"huge-title", kLink, "&a", R"(">a</a></div>)"},
        // A title that runs to the end of the page.
        {"open-title", kLink, "name_wrap <a ", ""},
        // Message links of home pages that never close.
        {"open-message-links", "", R"(<a href="/im/pcmsg?from=1 )", ""},
    }};
    return kShapes;
}

// The result is exactly bytes long whenever bytes is at least the tail's length. For bytes = 100
// and a 13-byte tail, units are appended past 87 bytes, cut back to 87, then the tail is added.
// The last unit may be cut part-way. If bytes is below the title plus head, resize cuts into them
// instead.
std::string RenderHostilePage(const HostileShape& shape, size_t bytes) {
    // The refusal words make the refusal check read the page for members too.
    std::string page = "<title>百度安全验证</title>" + std::string(shape.head);
    const size_t beforeTail = bytes - std::min(bytes, shape.tail.size());
    page.reserve(bytes);
    while (page.size() < beforeTail) {
        page += shape.unit;
    }
    page.resize(beforeTail);
    return page + std::string(shape.tail);
}

// A fixed forum, page 3 of 12, with 24 members from seed 7, so every call gives the same page
// under the same standard library.
std::string SampleMemberPage(PageStyle style) {
    return RenderMemberPage("李毅", 3, 12, MakeMembers("李毅", kMembersPerPage, 7), style);
}

}  // namespace zelvor::fake_forum
