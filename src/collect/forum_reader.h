#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/member_pages.h"
#include "collect/page_window.h"
#include "collect/run_report.h"

namespace zelvor {

// What a member-list page says, as far as its members and its forum's end go.
struct MemberListPage {
    std::vector<ParsedMember> members;
    std::optional<int> pageCount;
    bool emptyForum = false;   // the note that the forum has no member
    bool closedForum = false;  // the notice that the service does not open it
    bool noAccess = false;     // the moderators' list, not shown to this login
};
// Once the page count is known (countKnown), a page with members is not searched for its pager:
// nothing would be done with it.
MemberListPage ReadMemberListPage(std::string_view text, bool countKnown = false);
// A page of the moderators' list: its rows and pager; no access when the login was sent away or
// the page holds no list.
MemberListPage ReadModeratorListPage(const HttpResponse& response);

// Why a page the service answered is not the member list asked for; "" when it is one. A first
// page with no member, no pager and neither note, or such a page before membersBefore, is the
// frame the service shows clients it suspects: asked again, the page is there.
std::string BlankPageProblem(const MemberListPage& page, int pageNumber, int membersBefore);

// Tells a page apart from another by its members: the service answers a page past those it
// serves with the first page again.
uint64_t MembersKey(const std::vector<ParsedMember>& members);
// 64-bit FNV-1a of the bytes, going on from key.
inline constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ULL;
uint64_t Fnv1a(std::string_view bytes, uint64_t key = kFnvBasis);

// A page after its tries and passes: read, or given up with why.
struct PageOutcome {
    bool read = false;
    MemberListPage page;
    std::string error;
};

// One forum's pages in a run: which to ask for, and when the forum ends, by its own evidence:
// past its page count (or the limit), at an empty or closed forum, or at a page that repeats its
// first page. Pages are handed on in page order. Whether members were listed before is not the
// reader's to know: that never ends a forum.
class ForumReader {
  public:
    // How far an earlier run of the job got; a forum never read starts at page 1.
    struct Resume {
        int nextPage = 1;
        std::optional<int> pageCount;
        uint64_t firstPageKey = 0;
        int pagesRead = 0;
        std::vector<int> givenUpPages;  // asked for again, before the pages still to come
        std::string problem;            // kept when the forum was read before
    };

    struct Handed {
        int page = 0;
        bool read = false;  // false: given up
        std::vector<ParsedMember> members;
        std::optional<int> pageCount;  // the pager's, when this page told it first
        uint64_t firstPageKey = 0;     // when this was the first page
        std::string error;             // why it was given up
        std::string warning;           // for the user: the forum is closed, and the like
        bool noAccess = false;         // the login does not moderate the forum
    };

    // pageLimit: nullopt for every page. width: pages read ahead of the one to hand on.
    // deadPagesInRow: given-up pages in a row, before the page count is known, that end it.
    ForumReader(std::string name, std::optional<int> pageLimit, int width, int deadPagesInRow,
                const Resume& resume);

    std::vector<int> ToAsk();
    // Pages before this one must list members: those before the pager's last; while no page
    // was read, any. (Past a first page read without a pager, an empty page ends the forum.)
    int membersBefore() const;
    void Arrived(int page, PageOutcome outcome);
    std::optional<Handed> TakeNext();
    // Every page asked for has come and been handed on, and none is left to ask for.
    bool Done() const { return pages_.Done() && retries_.empty() && retried_.empty(); }

    ForumSummary& summary() { return summary_; }
    const ForumSummary& summary() const { return summary_; }
    // The pages this run reads of it, as far as known; 0 while unknown.
    int lastPage() const { return pageCount_ ? pages_.lastPage() : 0; }
    int pagesHanded() const { return handed_; }

  private:
    Handed HandOn(int page, PageOutcome& outcome);

    std::optional<int> pageLimit_;
    int deadPagesInRow_;
    PageWindow<PageOutcome> pages_;
    std::optional<int> pageCount_;
    uint64_t firstPageKey_ = 0;
    int givenUpInRow_ = 0;
    int handed_ = 0;
    // Pages an earlier run gave up: asked for first, handed on as they come.
    std::deque<int> retries_;
    std::map<int, std::optional<PageOutcome>> retried_;
    ForumSummary summary_;
};

}  // namespace zelvor
