#pragma once

#include <optional>
#include <string>

namespace zelvor {

struct MemberRecord {
    long long number = 0;  // shown in the "编号" column; runs on across forums
    std::string nickname;  // as users see it, character references decoded
    std::string homeLink;  // site-relative, "/home/main?un=" or today's "/home/main?id="
    std::string userId;    // empty until looked up
    // The account name, for the ID lookup when the home page shows none; "" when unknown.
    std::string userName;
    std::string forum;  // the forum that listed it
    // The link's text, which today's pages show apart from the account name in the title; ""
    // when the page showed none.
    std::string shownNickname;
    int level = 0;  // the forum's level badge; 0 when the page showed none
    // Only the moderators' list shows these; nullopt or "" when not known.
    std::optional<long long> experience;
    std::optional<long long> threads;
    std::optional<long long> featuredThreads;
    std::string joinTime;  // "2024-05-01 12:30"
};

}  // namespace zelvor
