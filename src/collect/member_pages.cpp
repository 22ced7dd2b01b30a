#include "collect/member_pages.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>

#include "text/ascii.h"
#include "text/gbk.h"
#include "text/html_entities.h"
#include "text/regex_matcher.h"

namespace zelvor {

namespace {

// Every match of the page-count pattern starts with this text, which a plain search finds many
// times faster than the pattern's scan: the pager sits at the end of the page.
constexpr std::string_view kPageCountLead = R"(tbui_total_page">共)";
static_assert(kPageCountPattern.starts_with(kPageCountLead));

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

constexpr std::string_view kEmptyForumNote = ">本吧暂时空无会员";
constexpr std::string_view kClosedHomePageNote = "个人主页暂不开放";
constexpr std::string_view kSpaces = " \t\r\n\f";

// kSpaces, tested per byte where a search of it would cost a call.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Markup of the service's own pages: the member list, its pager, the empty-forum note, a home
// page, the user JSON. Forum names and nicknames on them may read like anything, a refusal too.
bool IsContentPage(std::string_view page) {
    return Contains(page, "tbui_total_page") || Contains(page, kEmptyForumNote) ||
           Contains(page, "/im/pcmsg?from=") || Contains(page, kClosedHomePageNote) ||
           Contains(page, R"("creator")") || !ParseMembers(page).empty();
}

// Each member is one line of the real-time files, whatever character references the
// nickname holds.
std::string OneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    // A NUL would end the name early for whatever reads the files in C.
    std::erase(text, '\0');
    return text;
}

// A start tag as written: its name lower-case and, of the attributes members are read from, the
// first value of each, raw. Other attributes are passed over, so that an endless tag of a
// million attributes is only read.
struct StartTag {
    std::string name;
    std::optional<std::string_view> classes;
    std::optional<std::string_view> href;
    std::optional<std::string_view> title;
    std::optional<std::string_view> id;
    std::optional<std::string_view> portrait;
    size_t end = 0;  // just past its ">"

    bool HasClass(std::string_view wanted) const {
        std::string_view rest = classes.value_or(std::string_view());
        while (!rest.empty()) {
            size_t start = rest.find_first_not_of(kSpaces);
            if (start == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(start);
            size_t length = std::min(rest.find_first_of(kSpaces), rest.size());
            if (rest.substr(0, length) == wanted) {
                return true;
            }
            rest.remove_prefix(length);
        }
        return false;
    }
};

bool IsTagNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':';
}

// Whether page[at] == '<' opens a start tag, not an end tag, a comment or a lone "<".
bool OpensStartTag(std::string_view page, size_t at) {
    return at + 1 < page.size() && IsTagNameChar(page[at + 1]);
}

// Reads the tag starting at page[at] == '<', across line breaks, with quoted or bare values.
// A tag still open at the end of the page is none.
std::optional<StartTag> ReadStartTag(std::string_view page, size_t at) {
    size_t i = at + 1;
    size_t nameEnd = i;
    while (nameEnd < page.size() && IsTagNameChar(page[nameEnd])) {
        ++nameEnd;
    }
    if (nameEnd == i) {
        return std::nullopt;
    }
    StartTag tag{.name = ToLowerAscii(page.substr(i, nameEnd - i))};
    i = nameEnd;
    auto skipSpaces = [&] {
        while (i < page.size() && IsSpace(page[i])) {
            ++i;
        }
    };
    while (true) {
        skipSpaces();
        if (i >= page.size()) {
            return std::nullopt;
        }
        if (page[i] == '>') {
            tag.end = i + 1;
            return tag;
        }
        if (page[i] == '/') {
            ++i;
            continue;
        }
        size_t nameStart = i;
        while (i < page.size() && !IsSpace(page[i]) && page[i] != '=' && page[i] != '>' &&
               page[i] != '/') {
            ++i;
        }
        const std::string_view name = page.substr(nameStart, i - nameStart);
        skipSpaces();
        std::string_view value;
        if (i < page.size() && page[i] == '=') {
            ++i;
            skipSpaces();
            if (i < page.size() && (page[i] == '"' || page[i] == '\'')) {
                size_t close = page.find(page[i], i + 1);
                if (close == std::string_view::npos) {
                    return std::nullopt;
                }
                value = page.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                size_t valueStart = i;
                while (i < page.size() && !IsSpace(page[i]) && page[i] != '>') {
                    ++i;
                }
                value = page.substr(valueStart, i - valueStart);
            }
        }
        for (auto [kept, slot] : {std::pair{"class", &tag.classes},
                                  {"href", &tag.href},
                                  {"title", &tag.title},
                                  {"id", &tag.id},
                                  {"portrait", &tag.portrait}}) {
            if (!*slot && EqualsIgnoreCase(name, kept)) {
                *slot = value;
            }
        }
    }
}

// A link's text as a browser shows it: tags dropped, references decoded, runs of white space
// one blank.
std::string VisibleText(std::string_view html) {
    std::string text;
    bool inTag = false;
    for (char c : html) {
        if (c == '<') {
            inTag = true;
        } else if (c == '>' && inTag) {
            inTag = false;
        } else if (!inTag) {
            text += c;
        }
    }
    std::string decoded = DecodeHtmlEntities(text);
    std::string shown;
    for (char c : decoded) {
        if (IsSpace(c)) {
            if (!shown.empty() && shown.back() != ' ') {
                shown += ' ';
            }
        } else {
            shown += c;
        }
    }
    if (!shown.empty() && shown.back() == ' ') {
        shown.pop_back();
    }
    return shown;
}

// One query value of a home link, as written (percent-encoded).
std::string_view QueryValue(std::string_view link, std::string_view key) {
    size_t query = link.find('?');
    while (query != std::string_view::npos) {
        std::string_view rest = link.substr(query + 1);
        size_t end = std::min(rest.find('&'), rest.size());
        std::string_view pair = rest.substr(0, end);
        if (pair.starts_with(key) && pair.size() > key.size() && pair[key.size()] == '=') {
            return pair.substr(key.size() + 1);
        }
        query = end == rest.size() ? std::string_view::npos : query + 1 + end;
    }
    return {};
}

// The account name a home link carries, in the charset its "ie" key names; without one, UTF-8
// when the bytes are UTF-8, else GBK as the service's older links were.
std::string LinkUserName(std::string_view decodedLink) {
    std::string bytes = PercentDecode(QueryValue(decodedLink, "un"));
    std::string charset = ToLowerAscii(QueryValue(decodedLink, "ie"));
    bool utf8 = charset == "utf-8" || charset == "utf8" || (charset.empty() && IsValidUtf8(bytes));
    return utf8 ? bytes : GbkToUtf8(bytes);
}

ParsedMember Member(std::string homeLink, std::string_view title, std::string_view linkHtml) {
    // Pages come decoded as UTF-8; a saved page given to the parser may hold anything. Line
    // breaks and tabs in a link are no part of it, as browsers read links.
    homeLink = ReplaceIllFormedUtf8(std::move(homeLink));
    std::erase_if(homeLink, [](char c) { return c == '\r' || c == '\n' || c == '\t'; });
    std::string decodedLink = DecodeHtmlEntities(homeLink);
    std::string decodedTitle = OneLine(DecodeHtmlEntities(title));
    std::string userName =
        QueryValue(decodedLink, "un").empty() ? decodedTitle : LinkUserName(decodedLink);
    std::string nickname = decodedTitle.empty() ? OneLine(VisibleText(linkHtml)) : decodedTitle;
    return {std::move(homeLink), ReplaceIllFormedUtf8(std::move(nickname)),
            ReplaceIllFormedUtf8(std::move(userName))};
}

bool IsHomeLink(std::string_view href) {
    return href.starts_with("/home/main?un=") || href.starts_with("/home/main?id=");
}

// The "<" nearest before the first "name_wrap" word past the first "<" from `from` on: the start
// of the tag that word stands in, if any does.
size_t NextNameWrapTag(std::string_view page, size_t from) {
    size_t open = page.find('<', from);
    size_t word = open == std::string_view::npos ? open : page.find("name_wrap", open + 1);
    if (word == std::string_view::npos) {
        return word;
    }
    return open + page.substr(open, word - open).rfind('<');
}

// Every "user_name" link inside a "name_wrap" block, whatever the white space and the order of
// the attributes. Each "name_wrap" word is read in the tag the nearest "<" before it starts, so
// that broken markup before a block (a script, an unclosed quote) costs the block nothing. No
// byte is read twice, so that a hostile page costs no more than a long one: a block's tag ends
// before the next such tag starts, a tag inside a block before the block's end, and a tag that
// does not is the rest of its block, as browsers read a tag left open.
std::vector<ParsedMember> ReadMembersTolerantly(std::string_view page, std::vector<size_t>& links) {
    std::vector<ParsedMember> members;
    for (size_t open = NextNameWrapTag(page, 0); open != std::string_view::npos;) {
        const size_t next = NextNameWrapTag(page, open + 1);
        std::optional<StartTag> block = ReadStartTag(page.substr(0, next), open);
        if (!block || !block->HasClass("name_wrap")) {
            open = next;  // the words in a text or in another attribute
            continue;
        }
        const std::string_view inBlock =
            page.substr(0, std::min(page.find("</" + block->name, block->end), page.size()));
        for (size_t link = inBlock.find('<', block->end); link != std::string_view::npos;) {
            if (!OpensStartTag(inBlock, link)) {
                link = inBlock.find('<', link + 1);
                continue;
            }
            std::optional<StartTag> tag = ReadStartTag(inBlock, link);
            if (!tag) {
                break;
            }
            size_t after = tag->end;
            if (tag->name == "a") {
                after = std::min(inBlock.find("</a", tag->end), inBlock.size());
                std::string_view href = tag->href.value_or(std::string_view());
                if (tag->HasClass("user_name") && IsHomeLink(href)) {
                    links.push_back(link);
                    members.push_back(Member(std::string(href),
                                             tag->title.value_or(std::string_view()),
                                             inBlock.substr(tag->end, after - tag->end)));
                }
            }
            link = inBlock.find('<', after);
        }
        open = NextNameWrapTag(page, inBlock.size());
    }
    return members;
}

// The digits that start text, as a level; 0 when there are none or too many.
int LevelDigits(std::string_view text) {
    int level = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), level);
    return ec == std::errc() && end != text.data() && level > 0 && level <= kMaxLevel ? level : 0;
}

// A badge's classes: "forum_level lv7", or today's "bawu-info-lv7".
int BadgeLevel(std::string_view classes) {
    bool forumLevel = false;
    int level = 0;
    for (size_t at = 0; at < classes.size();) {
        const size_t start = classes.find_first_not_of(kSpaces, at);
        if (start == std::string_view::npos) {
            break;
        }
        const size_t end = std::min(classes.find_first_of(kSpaces, start), classes.size());
        const std::string_view word = classes.substr(start, end - start);
        forumLevel = forumLevel || word == "forum_level";
        if (word.starts_with("bawu-info-lv")) {
            return LevelDigits(word.substr(12));
        }
        if (word.starts_with("lv") && level == 0) {
            level = LevelDigits(word.substr(2));
        }
        at = end;
    }
    return forumLevel ? level : 0;
}

// The level of the first badge in part, read class value by class value, each once.
int FirstBadgeLevel(std::string_view part) {
    for (size_t at = part.find("class"); at != std::string_view::npos;
         at = part.find("class", at)) {
        size_t i = part.find_first_not_of(kSpaces, at + 5);
        if (i == std::string_view::npos || part[i] != '=') {
            at += 5;
            continue;
        }
        i = part.find_first_not_of(kSpaces, i + 1);
        if (i == std::string_view::npos || (part[i] != '"' && part[i] != '\'')) {
            at += 5;
            continue;
        }
        const size_t close = part.find(part[i], i + 1);
        if (close == std::string_view::npos) {
            return 0;
        }
        if (int level = BadgeLevel(part.substr(i + 1, close - i - 1)); level > 0) {
            return level;
        }
        at = close + 1;
    }
    return 0;
}

// Each member's link text and level, read from its link (at links[i]) to the next member's.
void ReadShownParts(std::string_view page, const std::vector<size_t>& links,
                    std::vector<ParsedMember>& members) {
    for (size_t i = 0; i < members.size(); ++i) {
        const std::string_view part =
            page.substr(0, i + 1 < links.size() ? links[i + 1] : page.size());
        std::optional<StartTag> tag = ReadStartTag(part, links[i]);
        if (!tag) {
            continue;
        }
        const size_t textEnd = std::min(part.find("</a", tag->end), part.size());
        members[i].shownNickname =
            ReplaceIllFormedUtf8(OneLine(VisibleText(part.substr(tag->end, textEnd - tag->end))));
        members[i].level = FirstBadgeLevel(part.substr(textEnd));
    }
}

std::vector<ParsedMember> ReadMembersTolerantly(std::string_view page) {
    std::vector<size_t> links;
    std::vector<ParsedMember> members = ReadMembersTolerantly(page, links);
    ReadShownParts(page, links, members);
    return members;
}

// The moderators' list's columns, by the words of its header; a table without one is read in the
// order the service shows them.
enum class ModeratorColumn { Name, Experience, Level, Threads, Featured, Joined, Other };

ModeratorColumn ColumnOf(std::string_view heading) {
    const std::pair<std::string_view, ModeratorColumn> words[] = {
        {"用户名", ModeratorColumn::Name}, {"经验", ModeratorColumn::Experience},
        {"等级", ModeratorColumn::Level},  {"精品", ModeratorColumn::Featured},
        {"帖", ModeratorColumn::Threads},  {"加入", ModeratorColumn::Joined},
        {"时间", ModeratorColumn::Joined},
    };
    for (const auto& [word, column] : words) {
        if (Contains(heading, word)) {
            return column;
        }
    }
    return ModeratorColumn::Other;
}

// A count as the list shows it, "1,234" too; nothing when the cell holds no number.
std::optional<long long> CountIn(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if (c != ',' && !IsSpace(c)) {
            break;
        }
    }
    long long value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return !digits.empty() && ec == std::errc() && end == digits.data() + digits.size()
               ? std::optional<long long>(value)
               : std::nullopt;
}

// The cells of a row ("<td" or "<th" up to the next, within the row), each tag read once.
std::vector<std::string_view> RowCells(std::string_view row, std::string_view cellTag) {
    std::vector<std::string_view> cells;
    for (size_t at = row.find(cellTag); at != std::string_view::npos;) {
        const size_t next = row.find(cellTag, at + cellTag.size());
        cells.push_back(row.substr(at, std::min(next, row.size()) - at));
        at = next;
    }
    return cells;
}

// A row's member: the cells by the header's columns, the ID and portrait from the tag that
// carries both. Nothing for a row without them.
std::optional<ParsedMember> ModeratorRow(std::string_view row,
                                         const std::vector<ModeratorColumn>& columns) {
    ParsedMember m;
    std::string portrait;
    for (size_t at = row.find('<'); at != std::string_view::npos; at = row.find('<', at + 1)) {
        if (!OpensStartTag(row, at)) {
            continue;
        }
        std::optional<StartTag> tag = ReadStartTag(row, at);
        if (!tag) {
            break;
        }
        if (tag->id && tag->portrait && IsAsciiDigits(*tag->id) && !tag->id->empty()) {
            m.userId = std::string(*tag->id);
            portrait = DecodeHtmlEntities(*tag->portrait);
            break;
        }
        at = tag->end - 1;
    }
    if (m.userId.empty() && portrait.empty()) {
        return std::nullopt;
    }
    const std::vector<std::string_view> cells = RowCells(row, "<td");
    for (size_t c = 0; c < cells.size() && c < columns.size(); ++c) {
        const std::string text = OneLine(
            VisibleText(cells[c].substr(std::min(cells[c].find('>'), cells[c].size() - 1) + 1)));
        switch (columns[c]) {
            case ModeratorColumn::Name:
                m.userName = m.nickname = ReplaceIllFormedUtf8(text);
                break;
            case ModeratorColumn::Experience:
                m.experience = CountIn(text);
                break;
            case ModeratorColumn::Level:
                m.level = LevelDigits(
                    text.substr(std::min(text.find_first_of("0123456789"), text.size())));
                m.level = m.level > 0 ? m.level : FirstBadgeLevel(cells[c]);
                break;
            case ModeratorColumn::Threads:
                m.threads = CountIn(text);
                break;
            case ModeratorColumn::Featured:
                m.featuredThreads = CountIn(text);
                break;
            case ModeratorColumn::Joined:
                m.joinTime = ReplaceIllFormedUtf8(text);
                break;
            case ModeratorColumn::Other:
                break;
        }
    }
    m.homeLink = portrait.empty() ? "/home/main?un=" + PercentEncodeUtf8(m.userName) + "&ie=utf-8"
                                  : "/home/main?id=" + portrait;
    return m;
}

size_t CountOf(std::string_view text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

}  // namespace

std::string NormalizeSiteRoot(std::string_view root) {
    while (root.ends_with('/')) {
        root.remove_suffix(1);
    }
    if (!root.starts_with("http://") && !root.starts_with("https://")) {
        return {};
    }
    return UrlHostName(root).empty() ? std::string() : std::string(root);
}

std::string MemberPageUrl(std::string_view root, std::string_view forum, int page) {
    return std::string(root) + "/bawu2/platform/listMemberInfo?word=" + PercentEncodeGbk(forum) +
           "&pn=" + std::to_string(page);
}

HttpRequest ForumSiteRequest(const ForumSite& site, std::string url) {
    HttpRequest request;
    request.headers = BrowserHeaderLines(url);
    request.url = std::move(url);
    request.cookies = site.cookie;
    request.cookiesNeedTls = true;
    request.proxy = site.proxy;
    request.proxyUser = site.proxyUser;
    request.proxyPassword = site.proxyPassword;
    request.caFile = site.caFile;
    request.timeouts = site.timeouts;
    request.cancel = site.cancel;
    request.pool = site.pool;
    request.maxBodyBytes = kMaxForumPageBytes;
    // The service's redirects are followed by GetFromSite, which sees where each one leads.
    request.followRedirects = false;
    return request;
}

void PermanentRedirects::Note(std::string_view from, std::string_view to) {
    const std::string origin = UrlOrigin(from);
    const std::string target = UrlOrigin(to);
    if (origin.empty() || target == origin || !target.starts_with("https://") ||
        UrlHostName(from) != UrlHostName(to) ||
        UrlWithOrigin(from, target) != UrlWithOrigin(to, target)) {
        return;
    }
    std::lock_guard lock(mutex_);
    moves_[origin] = target;
}

std::string PermanentRedirects::Apply(std::string url) const {
    std::lock_guard lock(mutex_);
    // Moves may chain, to HTTPS and then to another port; a circle of them ends after a round.
    for (size_t step = 0; step < moves_.size(); ++step) {
        auto move = moves_.find(UrlOrigin(url));
        if (move == moves_.end()) {
            break;
        }
        url = UrlWithOrigin(url, move->second);
    }
    return url;
}

HttpResponse GetFromSite(const ForumSite& site, std::string url) {
    const std::string host = UrlHostName(site.root);
    if (site.redirects != nullptr) {
        url = site.redirects->Apply(std::move(url));
    }
    HttpResponse response;
    for (int hop = 0;; ++hop) {
        response = SendHttpRequest(ForumSiteRequest(site, url));
        bool redirect = response.ok() && response.status >= 300 && response.status < 400;
        if (!redirect || hop == kMaxSiteRedirects) {
            return response;
        }
        std::string next = ResolveUrl(url, response.location);
        if (next.empty() || UrlHostName(next) != host) {
            return response;  // a login or captcha page: the caller decides
        }
        if (site.redirects != nullptr && (response.status == 301 || response.status == 308)) {
            site.redirects->Note(url, next);
        }
        url = std::move(next);
    }
}

HttpResponse ReadMemberPage(const ForumSite& site, std::string_view forum, int page) {
    return GetFromSite(site, MemberPageUrl(site.root, forum, page));
}

std::optional<int> ParsePageCount(std::string_view page) {
    static const std::boyer_moore_horspool_searcher lead(kPageCountLead.begin(),
                                                         kPageCountLead.end());
    const auto at = std::search(page.begin(), page.end(), lead);
    thread_local RegexMatcher pattern(kPageCountPattern);
    if (at == page.end() ||
        pattern.Match(page.substr(static_cast<size_t>(at - page.begin()))) == 0) {
        return std::nullopt;
    }
    return ParsePageLimit(pattern.Capture(0, 1));
}

std::vector<ParsedMember> ParseMembers(std::string_view page) {
    thread_local RegexMatcher pattern(kMemberPattern, false, false, false, true);
    // Only the JIT remembers where a lazy capture failed: PCRE2's interpreter tries the rest of
    // the line again from every block, which a page of broken blocks makes take the square of
    // its length. Without the JIT, or where the pattern gave up, every block is read tolerantly.
    if (!pattern.IsJitCompiled()) {
        return ReadMembersTolerantly(page);
    }
    const int count = pattern.Match(page);
    // Blocks the pattern missed are in today's markup, or hold a link it cannot read.
    if (!pattern.Error().empty() || CountOf(page, "name_wrap") > static_cast<size_t>(count)) {
        return ReadMembersTolerantly(page);
    }
    std::vector<ParsedMember> members;
    std::vector<size_t> links;
    members.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string title = pattern.Capture(i, 2);
        if (title.empty()) {
            // The nickname is the link's text, which the pattern does not reach.
            return ReadMembersTolerantly(page);
        }
        // The pattern's block holds only white space before its link.
        links.push_back(page.find('<', static_cast<size_t>(pattern.MatchBytePosition(i)) + 1));
        members.push_back(Member(pattern.Capture(i, 1), title, {}));
    }
    ReadShownParts(page, links, members);
    return members;
}

std::string PortraitOf(std::string_view homeLink) {
    if (!homeLink.starts_with("/home/main?id=")) {
        return {};
    }
    const std::string link = DecodeHtmlEntities(homeLink);
    const std::string_view id = QueryValue(link, "id");
    return std::string(id.substr(0, std::min(id.find('?'), id.size())));
}

std::string ModeratorPageUrl(std::string_view root, std::string_view forum, int page) {
    return std::string(root) + "/bawu2/platform/listMember?word=" + PercentEncodeUtf8(forum) +
           "&pn=" + std::to_string(page) + "&ie=utf-8";
}

std::optional<std::vector<ParsedMember>> ParseModeratorMembers(std::string_view page) {
    const size_t table = page.find("<table");
    if (table == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view rest = page.substr(table, page.find("</table", table) - table);
    std::vector<ModeratorColumn> columns{ModeratorColumn::Name,     ModeratorColumn::Experience,
                                         ModeratorColumn::Level,    ModeratorColumn::Threads,
                                         ModeratorColumn::Featured, ModeratorColumn::Joined};
    bool headed = false;
    std::vector<ParsedMember> members;
    for (const std::string_view row : RowCells(rest, "<tr")) {
        if (const std::vector<std::string_view> headings = RowCells(row, "<th");
            !headings.empty()) {
            columns.clear();
            for (std::string_view heading : headings) {
                columns.push_back(ColumnOf(VisibleText(heading.substr(heading.find('>') + 1))));
            }
            headed =
                std::find(columns.begin(), columns.end(), ModeratorColumn::Name) != columns.end();
        } else if (std::optional<ParsedMember> m = ModeratorRow(row, columns)) {
            members.push_back(std::move(*m));
        }
    }
    // A table without the list's header and without a member is some other table.
    if (!headed && members.empty()) {
        return std::nullopt;
    }
    return members;
}

bool IsEmptyForum(std::string_view page) {
    // A forum or member may be named after the note; a page listing members is never empty.
    return Contains(page, kEmptyForumNote) && ParseMembers(page).empty();
}

bool IsClosedForum(std::string_view page) {
    return !Contains(page, kEmptyForumNote) && !ParsePageCount(page) && ParseMembers(page).empty();
}

bool IsRateLimited(const HttpResponse& response) {
    return response.status == 429 || (response.status == 503 && RetryAfter(response.headers));
}

bool IsRefusal(const HttpResponse& response, std::string_view siteRoot) {
    if (response.status >= 300 && response.status < 400 && !response.location.empty()) {
        if (IsCaptchaRedirect(response) || Contains(ToLowerAscii(response.location), "passport")) {
            return true;
        }
        // Same-host redirects were followed; one that is left leads off the service.
        std::string target = ResolveUrl(siteRoot, response.location);
        return !target.empty() && UrlHostName(target) != UrlHostName(siteRoot);
    }
    return (Contains(response.body, "百度安全验证") ||
            Contains(response.body, "网络不给力，请稍后重试")) &&
           !IsContentPage(response.body);
}

bool IsCaptchaRedirect(const HttpResponse& response) {
    const std::string to = ToLowerAscii(response.location);
    return Contains(to, "captcha") || Contains(to, "wappass");
}

std::string RefusalText(const HttpResponse& response) {
    if (!response.location.empty()) {
        return "服务器要求验证";
    }
    return "服务器要求安全验证";
}

std::optional<int> PageLimitToRead(std::string_view text, bool& clamped) {
    bool digits = IsAsciiDigits(text);
    bool zero = text.find_first_not_of('0') == std::string_view::npos;
    std::optional<int> limit = ParsePageLimit(text);
    clamped = digits && !zero && (!limit || *limit > kMaxMemberPages);
    return clamped ? std::optional<int>(kMaxMemberPages) : limit;
}

std::optional<int> ParsePageLimit(std::string_view text) {
    int value = 0;
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value <= 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace zelvor
