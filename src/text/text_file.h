#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/status.h"

namespace zelvor {

// Bytes of a user's text file as UTF-8: a UTF-8 or UTF-16 byte-order mark decides, then valid
// UTF-8 stays as it is, and anything else is read as GBK.
std::string DecodeUserText(std::string_view bytes);

// Reads a whole text file as UTF-8, refusing (with a Chinese message naming the file) one that
// is missing, unreadable, a folder, larger than maxBytes, or binary.
Result<std::string> ReadTextFile(const std::string& path, size_t maxBytes = 64u << 20);

}  // namespace zelvor
