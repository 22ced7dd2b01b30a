/*
 * Copies UTF-8 text one code point at a time into a string for the terminal, decoding each
 * sequence itself so the code point can be tested: bytes that begin no sequence, and control, C1
 * and direction-changing points, become printable escapes, and everything else is copied byte for
 * byte.
 */
#include "text/terminal_text.h"

#include <cstdio>

#include "text/gbk.h"

namespace zelvor {

namespace {

std::string Escape(const char* format, unsigned value) {
    char text[12];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// These are the Arabic letter mark, the left-to-right and right-to-left marks, the embeddings and
// overrides U+202A..U+202E, and the isolates U+2066..U+2069.
bool Reorders(char32_t point) {
    return point == 0x061C || point == 0x200E || point == 0x200F ||
           (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

}  // namespace

std::string TerminalSafe(std::string_view utf8, bool keepLines) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const size_t length = Utf8SequenceLength(utf8);
        if (length == 0) {
            out += Escape("\\x%02x", static_cast<unsigned char>(utf8.front()));
            utf8.remove_prefix(1);
            continue;
        }
        // The lead byte keeps 7 minus length bits: C3 A9 gives 0xC3 & 0x1F = 0x03, then 0x03 << 6
        // | 0x29 = 0xE9.
        char32_t point = length == 1 ? static_cast<unsigned char>(utf8[0])
                                     : static_cast<unsigned char>(utf8[0]) & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            point = point << 6 | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        }
        if (keepLines && (point == '\n' || point == '\t')) {
            out += static_cast<char>(point);
        } else if (point == '\t') {
            out += "\\t";
        } else if (point == '\r') {
            out += "\\r";
        } else if (point == '\n') {
            out += "\\n";
        } else if (point < 0x20 || point == 0x7F) {
            out += Escape("\\x%02x", static_cast<unsigned>(point));
        } else if ((point >= 0x80 && point <= 0x9F) || Reorders(point)) {
            out += Escape("\\u%04x", static_cast<unsigned>(point));
        } else {
            out.append(utf8.substr(0, length));
        }
        utf8.remove_prefix(length);
    }
    return out;
}

}  // namespace zelvor
