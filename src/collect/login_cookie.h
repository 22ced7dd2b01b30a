#pragma once

#include <string>
#include <string_view>

#include "text/status.h"

namespace zelvor {

// The user's login cookie as typed or saved from a browser: one "name=value" pair or several,
// separated by ";" or put on lines of their own ("#" lines are comments). Gives the pairs
// joined by "; ", or fails when the text holds none or holds what no cookie may (control
// characters).
Result<std::string> NormalizeCookie(std::string_view text);

// A CA file the user names: fine when it is a readable PEM certificate file, else why not.
Status CheckCaFile(const std::string& path);

}  // namespace zelvor
