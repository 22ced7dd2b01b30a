#pragma once

#include <string>
#include <string_view>

namespace zelvor {

// The user's login cookie as typed or saved from a browser: one "name=value" pair or several,
// separated by ";" or put on lines of their own ("#" lines are comments). Returns the pairs
// joined by "; ", or "" with error set when the text holds none or holds what no cookie may
// (control characters).
std::string NormalizeCookie(std::string_view text, std::string& error);

// A CA file the user names: "" when it is a readable PEM certificate file, else why not.
std::string CaFileError(const std::string& path);

}  // namespace zelvor
