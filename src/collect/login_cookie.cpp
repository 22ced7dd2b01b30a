/*
 * Turns pasted cookie text into one "name=value; name=value" string, and checks that a named CA
 * file has a PEM certificate marker; both report problems as a failure text for the user.
 */
#include "collect/login_cookie.h"

#include "text/ascii.h"
#include "text/text_file.h"

namespace zelvor {

Result<std::string> NormalizeCookie(std::string_view text) {
    std::string cookie;
    while (!text.empty()) {
        // find gives npos when no '\n' is left, so the last line runs to the end of the text.
        size_t lineEnd = std::min(text.find('\n'), text.size());
        std::string_view line = Trim(text.substr(0, lineEnd));
        // Clamped so that a last line without '\n' does not step past the end.
        text.remove_prefix(std::min(lineEnd + 1, text.size()));
        if (line.starts_with('#')) {
            continue;
        }
        while (!line.empty()) {
            size_t end = std::min(line.find(';'), line.size());
            std::string_view pair = Trim(line.substr(0, end));
            line.remove_prefix(std::min(end + 1, line.size()));
            if (pair.empty()) {
                continue;
            }
            for (unsigned char c : pair) {
                if (c < 0x20 || c == 0x7F) {
                    return Status::Failed("Cookie里有控制字符，请重新复制");
                }
            }
            // A pair needs an '=' and a name before it: "=abc" fails, while "a=" passes with an
            // empty value.
            if (pair.find('=') == std::string_view::npos || pair.front() == '=') {
                return Status::Failed(
                    "Cookie的格式是 名称=值，多个用分号隔开，例如 BDUSS=…; STOKEN=…");
            }
            // Empty pairs were skipped above, so "a=1;; b=2\n# x\nc=3" gives "a=1; b=2; c=3".
            cookie += (cookie.empty() ? "" : "; ") + std::string(pair);
        }
    }
    if (cookie.empty()) {
        return Status::Failed("Cookie是空的");
    }
    return cookie;
}

Status CheckCaFile(const std::string& path) {
    Result<std::string> file = ReadTextFile(path, 16u << 20);
    if (!file.ok()) {
        return file.status();
    }
    // Only the marker's presence is checked, not whether the certificate parses.
    if (file.value().find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        return Status::Failed("“" + path +
                              "”不是PEM格式的证书文件（应含有 -----BEGIN CERTIFICATE-----）");
    }
    return {};
}

}  // namespace zelvor
