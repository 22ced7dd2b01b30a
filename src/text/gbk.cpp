/*
 * Converts between GB18030 and UTF-8 through iconv and percent-encodes text for URLs. Each thread
 * keeps one Converter for each common direction. Convert resets the converter, loops over iconv
 * and grows its buffer as needed. For each refused sequence it asks a fallback what to write and
 * how far to skip, so conversion runs on past bad input. Utf8SequenceLength underlies both the
 * UTF-8 checks and the encoding fallback.
 */
#include "gbk.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "text/ascii.h"

namespace zelvor {

namespace {

constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";
constexpr std::string_view kGb18030Replacement = "\x84\x31\xA4\x37";  // U+FFFD

}  // namespace

// Reads bytes[0] without a check, so the bytes must not be empty; every caller here passes a
// non-empty rest.
size_t Utf8SequenceLength(std::string_view bytes) {
    auto byte = [bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    // Leads 0x80 to 0xC1 and 0xF5 upward are continuation bytes, overlong two-byte starts or past
    // the code space, and give 0.
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || bytes.size() < length) {
        return 0;
    }
    // The second byte's range is what rules out overlong forms, surrogates and U+10FFFF+.
    unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    // Example: E0 80 80 fails because E0 needs a second byte from 0xA0, and ED A0 80, a surrogate,
    // fails because ED allows at most 0x9F.
    if (byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (size_t k = 2; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// iconv lets code points past U+10FFFF through from UTF-8 and UCS-4 input.
std::string ReplaceIllFormedUtf8(std::string text) {
    if (IsValidUtf8(text)) {
        return text;
    }
    std::string out;
    for (std::string_view rest = text; !rest.empty();) {
        size_t length = Utf8SequenceLength(rest);
        out += length == 0 ? kUtf8Replacement : rest.substr(0, length);
        // Each rejected byte becomes one replacement and is skipped alone, so the cut-off sequence
        // E4 B8 yields two replacements: E4 lacks its third byte and B8 is a continuation byte.
        rest.remove_prefix(std::max<size_t>(length, 1));
    }
    return out;
}

namespace {

// What to write for input iconv refused at the start of `rest`, and how many bytes it covers.
struct Substitute {
    std::string_view bytes;
    size_t consumed;
};
using Fallback = Substitute (*)(std::string_view rest);

class Converter {
  public:
    // iconv_open takes the target first; a failed open leaves cd_ at (iconv_t)-1, which ok()
    // reports and the destructor then skips.
    Converter(const char* from, const char* to, Fallback fallback)
        : cd_(iconv_open(to, from)), fallback_(fallback) {}
    ~Converter() {
        if (ok()) {
            iconv_close(cd_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    std::string Convert(std::string_view in) {
        // Clears any shift state that a previous call left in this reused descriptor.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        // A first guess at the output size; on E2BIG the buffer doubles and the loop resumes where
        // iconv stopped.
        out.resize(in.size() + in.size() / 2 + 16);
        char* inPtr = const_cast<char*>(in.data());
        size_t inLeft = in.size();
        size_t written = 0;
        while (inLeft > 0) {
            char* outPtr = out.data() + written;
            size_t outLeft = out.size() - written;
            size_t rc = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            written = out.size() - outLeft;
            // A result other than -1 means iconv took all of the input.
            if (rc != static_cast<size_t>(-1)) {
                break;
            }
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ: input iconv cannot take; EINVAL: a sequence cut off at the end.
            bool cutOff = errno == EINVAL;
            Substitute substitute = fallback_(std::string_view(inPtr, inLeft));
            EnsureRoom(out, written, substitute.bytes.size());
            // The substitute overwrites spare room past written, which EnsureRoom has just made
            // large enough.
            out.replace(written, substitute.bytes.size(), substitute.bytes);
            written += substitute.bytes.size();
            if (cutOff) {
                // A cut-off tail gets one substitute, and whatever remains of it is dropped.
                break;
            }
            inPtr += substitute.consumed;
            inLeft -= substitute.consumed;
        }
        out.resize(written);
        return out;
    }

  private:
    static void EnsureRoom(std::string& out, size_t written, size_t extra) {
        if (out.size() - written < extra) {
            // Twice the size plus the extra always leaves room for the extra.
            out.resize(out.size() * 2 + extra);
        }
    }

    iconv_t cd_;
    Fallback fallback_;
};

Substitute ReplaceByte(std::string_view) {
    // One replacement per refused byte; iconv then resumes at the next byte.
    return {kUtf8Replacement, 1};
}

// Private-use characters that GBK text from before GB18030-2022 (and Windows' code page 936)
// holds under these codes. Newer iconv reads the codes as the standard characters of the same
// glyphs and refuses to encode the private-use ones, which would drop them from nicknames.
struct LegacyCode {
    char32_t codePoint;
    std::string_view gbk;
};
constexpr LegacyCode kLegacyCodes[] = {
    {0xE78D, "\xA6\xD9"}, {0xE78E, "\xA6\xDA"}, {0xE78F, "\xA6\xDB"}, {0xE790, "\xA6\xDC"},
    {0xE791, "\xA6\xDD"}, {0xE792, "\xA6\xDE"}, {0xE793, "\xA6\xDF"}, {0xE794, "\xA6\xEC"},
    {0xE795, "\xA6\xED"}, {0xE796, "\xA6\xF3"}, {0xE816, "\xFE\x51"}, {0xE817, "\xFE\x52"},
    {0xE818, "\xFE\x53"}, {0xE81E, "\xFE\x59"}, {0xE826, "\xFE\x61"}, {0xE82B, "\xFE\x66"},
    {0xE82C, "\xFE\x67"}, {0xE831, "\xFE\x6C"}, {0xE832, "\xFE\x6D"}, {0xE83B, "\xFE\x76"},
    {0xE843, "\xFE\x7E"}, {0xE854, "\xFE\x90"}, {0xE855, "\xFE\x91"}, {0xE864, "\xFE\xA0"},
};

// A well-formed character iconv will not encode is replaced whole, not byte by byte.
Substitute EncodeRefused(std::string_view rest) {
    size_t length = Utf8SequenceLength(rest);
    if (length == 3) {
        auto bits = [rest](size_t i) { return static_cast<char32_t>(rest[i] & 0x3F); };
        // Rebuilds the code point of a three-byte sequence: four bits from the lead and six from
        // each continuation byte.
        char32_t codePoint = static_cast<char32_t>(rest[0] & 0x0F) << 12 | bits(1) << 6 | bits(2);
        for (const LegacyCode& legacy : kLegacyCodes) {
            if (legacy.codePoint == codePoint) {
                return {legacy.gbk, length};
            }
        }
    }
    // Any other refused character becomes one replacement for its whole sequence; an ill-formed
    // byte is consumed alone.
    return {kGb18030Replacement, std::max<size_t>(length, 1)};
}

// iconv_open is costly; each thread keeps its own pair for the common directions.
Converter& FromGbk() {
    thread_local Converter converter("GB18030", "UTF-8", ReplaceByte);
    return converter;
}

Converter& ToGbk() {
    thread_local Converter converter("UTF-8", "GB18030", EncodeRefused);
    return converter;
}

bool IsUnreserved(unsigned char c) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    bool digit = c >= '0' && c <= '9';
    return letter || digit || c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        size_t length = Utf8SequenceLength(bytes);
        if (length == 0) {
            return false;
        }
        bytes.remove_prefix(length);
    }
    return true;
}

std::string GbkToUtf8(std::string_view gbk) {
    return FromGbk().Convert(gbk);
}

std::string Utf8ToGbk(std::string_view utf8) {
    return ToGbk().Convert(utf8);
}

bool DecodeToUtf8(std::string_view bytes, std::string_view charset, std::string& out) {
    std::string name = ToLowerAscii(charset);
    // The GBK family goes to the cached per-thread converter; any other name opens a converter for
    // this call only.
    if (name.empty() || name == "gbk" || name == "gb2312" || name == "gb18030") {
        out = GbkToUtf8(bytes);
        return true;
    }
    Converter converter(name.c_str(), "UTF-8", ReplaceByte);
    if (!converter.ok()) {
        out = GbkToUtf8(bytes);
        return false;
    }
    out = ReplaceIllFormedUtf8(converter.Convert(bytes));
    return true;
}

namespace {

std::string PercentEncode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Example: "a b" becomes "a%20b"; each byte outside the unreserved set turns into three
    // characters.
    for (unsigned char c : bytes) {
        if (IsUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

std::string PercentEncodeGbk(std::string_view utf8) {
    return PercentEncode(Utf8ToGbk(utf8));
}

std::string PercentEncodeUtf8(std::string_view utf8) {
    return PercentEncode(utf8);
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The bound i + 2 < size makes sure both digits exist: "%41" becomes "A", while "%4" and
        // "%zz" stay. "%%41" gives "%A", since only the second "%" starts a valid pair. The
        // decoded bytes are not checked as UTF-8.
        int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace zelvor
