#pragma once

#include <string>

namespace zelvor {

// An errno value as users meet it with files, in Chinese, for the end of a message such as
// "无法写入 …：". Where the Chinese is vague, the system's own text follows in full-width
// brackets, so that a report names the exact cause.
std::string SystemErrorText(int error);

}  // namespace zelvor
