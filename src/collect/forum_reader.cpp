/*
 * Reads one forum's member-list pages and decides, from the pages alone, where the forum ends. The
 * free functions turn a page's text or response into a MemberListPage: its rows, its pager, and
 * whether it says the forum is empty, closed or not open to this login. ForumReader wraps a
 * PageWindow. ToAsk names the pages to request, with pages an earlier run gave up coming first.
 * Arrived stores each outcome, and TakeNext passes outcomes through HandOn in page order, which
 * updates the forum's summary and ends the window when a page gives reason to. Callers repeat
 * ToAsk, Arrived and TakeNext until Done.
 */
#include "collect/forum_reader.h"

#include <algorithm>

namespace zelvor {

namespace {

constexpr std::string_view kClosedForumNote = "本吧暂不开放";

std::string Quoted(std::string_view forum) {
    return "《" + std::string(forum) + "》";
}

}  // namespace

MemberListPage ReadMemberListPage(std::string_view text, bool countKnown) {
    MemberListPage page;
    page.members = ParseMembers(text);
    // The pager is parsed when the count is not yet known, or when the page has no rows and may be
    // the forum's last word.
    if (!countKnown || page.members.empty()) {
        page.pageCount = ParsePageCount(text);
    }
    page.emptyForum = page.members.empty() && IsEmptyForum(text);
    // Closed only when nothing else explains a rowless page: no pager, no empty note, and the text
    // holds the notice.
    page.closedForum = page.members.empty() && !page.pageCount && !page.emptyForum &&
                       text.find(kClosedForumNote) != std::string_view::npos;
    return page;
}

MemberListPage ReadModeratorListPage(const HttpResponse& response) {
    MemberListPage page;
    std::optional<std::vector<ParsedMember>> members =
        response.status < 300 ? ParseModeratorMembers(response.body) : std::nullopt;
    page.noAccess = !members;
    if (members) {
        page.members = std::move(*members);
        page.pageCount = ParsePageCount(response.body);
        // A list that is present but has no rows and no pager means the forum has no member.
        page.emptyForum = page.members.empty() && !page.pageCount;
    }
    return page;
}

std::string BlankPageProblem(const MemberListPage& page, int pageNumber, int membersBefore) {
    // Access is the first page's to tell; a later page without the list is one not shown.
    if (page.noAccess) {
        return pageNumber == 1 ? std::string() : "页面上没有吧务后台的会员列表";
    }
    if (!page.members.empty() || page.pageCount || page.emptyForum || page.closedForum) {
        return {};
    }
    // For example, with membersBefore 5, a blank page 3 is reported, while a blank page 6 may
    // simply lie past the list's end.
    if (pageNumber == 1 || pageNumber < membersBefore) {
        return "页面上没有会员列表";
    }
    return {};
}

uint64_t Fnv1a(std::string_view bytes, uint64_t key) {
    for (unsigned char c : bytes) {
        // Each byte is XORed into the key and then multiplied by the 64-bit FNV prime, so calls
        // chain by passing the previous key.
        key = (key ^ c) * 0x100000001b3ULL;
    }
    return key;
}

uint64_t MembersKey(const std::vector<ParsedMember>& members) {
    // The same on every build, since the ledger keeps it.
    uint64_t key = kFnvBasis;
    for (const ParsedMember& m : members) {
        // The '\n' after each link keeps link boundaries in the hash, so ["ab","c"] and ["a","bc"]
        // get different keys.
        key = Fnv1a(m.homeLink + '\n', key);
    }
    // An empty list yields 0.
    return members.empty() ? 0 : key;
}

ForumReader::ForumReader(std::string name, std::optional<int> pageLimit, int width,
                         int deadPagesInRow, const Resume& resume)
    : pageLimit_(pageLimit),
      deadPagesInRow_(std::max(1, deadPagesInRow)),
      // A forum none of whose pages was read (closed, or its first pages given up) starts
      // again from its first page.
      pages_(std::min(pageLimit.value_or(kMaxMemberPages), kMaxMemberPages), width,
             resume.pagesRead > 0 ? resume.nextPage : 1) {
    summary_.name = std::move(name);
    // A forum resumed after at least one read page keeps its count, first-page key and problem.
    // handed_ continues from nextPage − 1, and the pages given up are queued to be asked for
    // again.
    if (resume.pagesRead > 0) {
        pageCount_ = resume.pageCount;
        firstPageKey_ = resume.firstPageKey;
        summary_.pagesRead = resume.pagesRead;
        summary_.problem = resume.problem;
        retries_.assign(resume.givenUpPages.begin(), resume.givenUpPages.end());
        handed_ = resume.nextPage - 1;
        if (pageCount_) {
            pages_.LimitTo(*pageCount_);
        }
    }
}

int ForumReader::membersBefore() const {
    if (pageCount_) {
        return *pageCount_;
    }
    // If pages were read but no pager was seen, 0 makes no blank page a problem. If nothing was
    // read, every page up to the service's last must list members.
    return summary_.pagesRead > 0 ? 0 : kMaxMemberPages + 1;
}

std::vector<int> ForumReader::ToAsk() {
    std::vector<int> asked(retries_.begin(), retries_.end());
    for (int page : retries_) {
        // A nullopt entry marks a retried page as awaited, so that Arrived keeps its outcome out
        // of the window.
        retried_[page] = std::nullopt;
    }
    retries_.clear();
    std::vector<int> more = pages_.ToAsk(pageCount_.has_value() || summary_.pagesRead > 0);
    asked.insert(asked.end(), more.begin(), more.end());
    return asked;
}

void ForumReader::Arrived(int page, PageOutcome outcome) {
    // Only a retried page that is still awaited takes the outcome. A second arrival for it goes to
    // the window.
    if (auto it = retried_.find(page); it != retried_.end() && !it->second) {
        it->second = std::move(outcome);
        return;
    }
    pages_.Arrived(page, std::move(outcome));
}

std::optional<ForumReader::Handed> ForumReader::TakeNext() {
    // Retried pages go out as soon as they come, lowest first, ahead of window pages. Unlike
    // window pages, they do not add to handed_.
    for (auto it = retried_.begin(); it != retried_.end(); ++it) {
        if (it->second) {
            int page = it->first;
            PageOutcome outcome = std::move(*it->second);
            retried_.erase(it);
            return HandOn(page, outcome);
        }
    }
    std::optional<std::pair<int, PageOutcome>> next = pages_.TakeNext();
    if (!next) {
        return std::nullopt;
    }
    ++handed_;
    return HandOn(next->first, next->second);
}

ForumReader::Handed ForumReader::HandOn(int page, PageOutcome& outcome) {
    Handed handed{.page = page, .read = outcome.read, .error = outcome.error};
    const std::string& name = summary_.name;
    if (!outcome.read) {
        ++summary_.pagesFailed;
        summary_.givenUp.push_back("第" + std::to_string(page) + "页");
        // Only before any page is read and while the count is unknown: with deadPagesInRow 3, the
        // third failure in a row ends the forum.
        if (!pageCount_ && summary_.pagesRead == 0 && ++givenUpInRow_ >= deadPagesInRow_) {
            summary_.problem = "连续" + std::to_string(givenUpInRow_) + "页读取失败";
            pages_.End();
        }
        return handed;
    }
    givenUpInRow_ = 0;
    MemberListPage& read = outcome.page;
    // The access, empty and closed notes are trusted only on page 1 or while the count is unknown.
    if (page == 1 || !pageCount_) {
        if (read.noAccess) {
            handed.read = false;
            handed.noAccess = true;
            summary_.problem = "没有" + Quoted(name) + "的吧务权限";
            pages_.End();
            return handed;
        }
        if (read.emptyForum) {
            ++summary_.pagesRead;
            pages_.End();
            return handed;
        }
        if (read.closedForum) {
            // Not read: a later run asks for it again.
            handed.read = false;
            summary_.problem = "不存在或暂不开放";
            handed.warning = Quoted(name) + "不存在或暂不开放";
            pages_.End();
            return handed;
        }
    }
    ++summary_.pagesRead;
    const auto takePageCount = [&] {
        pageCount_ = handed.pageCount = read.pageCount;
        pages_.LimitTo(*read.pageCount);
        if (!pageLimit_ && *read.pageCount > kMaxMemberPages) {
            // The estimate is the pages past the cap times this page's rows: 700 extra pages of 20
            // members each give about 14000. No estimate is made when the user set a page limit.
            const long long left = static_cast<long long>(*read.pageCount - kMaxMemberPages) *
                                   static_cast<long long>(read.members.size());
            summary_.problem = "共" + std::to_string(*read.pageCount) + "页，服务只提供前" +
                               std::to_string(kMaxMemberPages) + "页（约" + std::to_string(left) +
                               "人未能采集）";
            handed.warning = Quoted(name) + summary_.problem;
        }
    };
    if (page == 1) {
        firstPageKey_ = handed.firstPageKey = MembersKey(read.members);
        if (read.pageCount) {
            takePageCount();
        }
    } else if (!read.members.empty() && MembersKey(read.members) == firstPageKey_) {
        // The service's answer for a page past those it serves.
        if (pageCount_ && page <= *pageCount_) {
            summary_.problem = "第" + std::to_string(page) + "页起服务只返回第1页的内容，共" +
                               std::to_string(*pageCount_) + "页只读到第" +
                               std::to_string(page - 1) + "页";
            handed.warning = Quoted(name) + summary_.problem;
        }
        // The rows repeat page 1, so they are dropped rather than handed on as new members.
        read.members.clear();
        pages_.End();
    } else if (read.members.empty() && !pageCount_) {
        pages_.End();  // no pager to say otherwise: the list ends here
    } else if (!pageCount_ && read.pageCount) {
        // Page 1 was given up, so no key tells the service's answers past the forum's last
        // page: without the count, every page up to the service's last would be asked for.
        takePageCount();
    }
    handed.members = std::move(read.members);
    return handed;
}

}  // namespace zelvor
