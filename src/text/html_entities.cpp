/*
 * Decodes HTML character references: a short fixed list of named ones, plus decimal or hexadecimal
 * numeric ones, which AppendUtf8 writes as UTF-8. Anything that is not a complete known reference,
 * such as an unknown name or a "&" with no ";" within reach, is copied unchanged.
 */
#include "text/html_entities.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace zelvor {

namespace {

struct NamedEntity {
    std::string_view name;
    std::string_view text;
};

constexpr std::array<NamedEntity, 7> kNamed{{
    {"amp", "&"},
    {"lt", "<"},
    {"gt", ">"},
    {"quot", "\""},
    {"apos", "'"},
    {"nbsp", "\u00A0"},
    {"#39", "'"},
}};

// Eight digits in either base fit in the 32 bits an unsigned long holds at least, so from_chars
// cannot overflow on an accepted body; AppendUtf8 maps results that are too large to U+FFFD.
constexpr size_t kMostDigits = 8;
// "#x" and the digits: no body past it is a reference.
constexpr size_t kLongestReferenceBody = 2 + kMostDigits;
// Every name must fit the search window, or the window would hide its ";".
static_assert(std::ranges::all_of(kNamed, [](const NamedEntity& e) {
    return e.name.size() <= kLongestReferenceBody;
}));

// The character of a numeric reference body ("#123" or "#x7B"), or false when it is none.
bool NumericReference(std::string_view body, unsigned long& codePoint) {
    if (body.size() < 2 || body[0] != '#') {
        return false;
    }
    int base = 10;
    body.remove_prefix(1);
    if (body[0] == 'x' || body[0] == 'X') {
        base = 16;
        body.remove_prefix(1);
    }
    if (body.empty() || body.size() > kMostDigits) {
        return false;
    }
    // Leftover characters, such as the "a" of "#12a", stop from_chars short of the body's end and
    // reject the body.
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), codePoint, base);
    return ec == std::errc() && end == body.data() + body.size();
}

}  // namespace

void AppendUtf8(std::string& out, unsigned long cp) {
    // NUL, surrogate halves and values past U+10FFFF become U+FFFD, so the output stays
    // well-formed UTF-8 with no embedded NUL.
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        cp = 0xFFFD;
    }
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string DecodeHtmlEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            break;
        }
        out.append(text.substr(i, amp - i));
        // Only that far can the ";" of a reference be: a text of "&" and no ";" would otherwise
        // be searched to its end from each one.
        size_t semi = text.substr(0, amp + 1 + kLongestReferenceBody + 1).find(';', amp + 1);
        std::string_view body = semi == std::string_view::npos
                                    ? std::string_view()
                                    : text.substr(amp + 1, semi - amp - 1);
        unsigned long codePoint = 0;
        const NamedEntity* named = nullptr;
        // Names are unique, so at most one entry matches; "#39" is found here before the numeric
        // path sees it.
        for (const NamedEntity& e : kNamed) {
            if (e.name == body) {
                named = &e;
            }
        }
        if (named != nullptr) {
            out += named->text;
        } else if (NumericReference(body, codePoint)) {
            AppendUtf8(out, codePoint);
        } else {
            // Only the "&" is written and scanning resumes after it, so the rest of "&foo;" is
            // copied as plain text.
            out += '&';
            i = amp + 1;
            continue;
        }
        // Resuming past the ";" keeps output from being decoded twice: "&amp;lt;" gives "&lt;".
        i = semi + 1;
    }
    out.append(text.substr(std::min(i, text.size())));
    return out;
}

}  // namespace zelvor
