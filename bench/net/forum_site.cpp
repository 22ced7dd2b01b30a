// forum_site: the requests a collection of one forum with IDs makes, site-relative, one a line,
// pages first; the URLs come from the collector's own functions, the members from the fake
// forum's, so both agree with what zelvor-cli asks and what zelvor-fake-forum serves.
//   --today      the members and links of the fake forum's --today mode, user_json included
//   --write DIR  also the pages as GBK files under DIR, named by the raw query values nginx
//                hands over as $arg_word, $arg_pn and $arg_un

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "collect/member_pages.h"
#include "collect/user_id.h"
#include "forum_pages.h"
#include "text/gbk.h"

namespace {

namespace pages = zelvor::fake_forum;

constexpr const char* kUsage = "usage: forum_site [--today | --write DIR] FORUM MEMBERS\n";
// The fake forum's default seed, so its members are these.
constexpr uint32_t kSeed = 1;

// The value as the URL carries it, still percent-encoded, like nginx's $arg_NAME.
std::string RawArg(std::string_view url, std::string_view name) {
    for (size_t separator = url.find('?'); separator != std::string_view::npos;) {
        const size_t next = url.find('&', separator + 1);
        std::string_view pair = url.substr(separator + 1, next - separator - 1);
        if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
            return std::string(pair.substr(name.size() + 1));
        }
        separator = next;
    }
    throw std::invalid_argument(std::string(url) + " has no " + std::string(name));
}

void WriteGbk(const std::filesystem::path& path, std::string_view utf8Page) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << zelvor::Utf8ToGbk(utf8Page);
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    bool today = false;
    std::filesystem::path site;
    if (args.size() == 3 && args[0] == "--today") {
        today = true;
        args.erase(args.begin());
    } else if (args.size() == 4 && args[0] == "--write") {
        site = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    int count = 0;
    if (args.size() != 2 ||
        std::from_chars(args[1].data(), args[1].data() + args[1].size(), count).ec != std::errc() ||
        count < 1) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string forum(args[0]);
    const std::vector<pages::FakeMember> members =
        today ? pages::MakeTodayMembers(forum, count, kSeed)
              : pages::MakeMembers(forum, count, kSeed);
    const int pageCount = (count + pages::kMembersPerPage - 1) / pages::kMembersPerPage;
    try {
        for (int page = 1; page <= pageCount; ++page) {
            const std::string url = zelvor::MemberPageUrl("", forum, page);
            std::cout << url << '\n';
            if (!site.empty()) {
                const size_t first = static_cast<size_t>(page - 1) * pages::kMembersPerPage;
                const auto shown = std::span(members).subspan(
                    first, std::min<size_t>(pages::kMembersPerPage, members.size() - first));
                WriteGbk(site / "members" / RawArg(url, "word") / (RawArg(url, "pn") + ".html"),
                         pages::RenderMemberPage(forum, page, pageCount, shown,
                                                 pages::PageStyle::Minified));
            }
        }
        for (const pages::FakeMember& member : members) {
            zelvor::MemberRecord record;
            record.homeLink = today ? pages::TodayHomeLink(member) : pages::HomeLink(member);
            const std::string url = zelvor::HomePageUrl("", record);
            std::cout << url << '\n';
            if (!site.empty()) {
                WriteGbk(site / "home" / (RawArg(url, "un") + ".html"),
                         pages::RenderHomePage(member));
            }
            // A closed home page shows no ID; the collector then asks the user JSON.
            if (today && member.homePageClosed && !member.userName.empty()) {
                std::cout << zelvor::UserJsonUrl("", member.userName) << '\n';
            }
        }
    } catch (const std::exception& error) {
        std::cerr << "forum_site: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
