#pragma once

#include <string>

namespace zelvor {

struct MemberRecord {
    long long number = 0;  // shown in the "编号" column; runs on across forums
    std::string nickname;  // as users see it, character references decoded
    std::string homeLink;  // site-relative, "/home/main?un=" or today's "/home/main?id="
    std::string userId;    // empty until looked up
    // The account name, for the ID lookup when the home page shows none; "" when unknown.
    std::string userName;
};

}  // namespace zelvor
