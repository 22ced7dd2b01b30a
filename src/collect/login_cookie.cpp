#include "collect/login_cookie.h"

#include "text/ascii.h"
#include "text/text_file.h"

namespace zelvor {

std::string NormalizeCookie(std::string_view text, std::string& error) {
    std::string cookie;
    error.clear();
    while (!text.empty()) {
        size_t lineEnd = std::min(text.find('\n'), text.size());
        std::string_view line = Trim(text.substr(0, lineEnd));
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
                    error = "Cookie里有控制字符，请重新复制";
                    return {};
                }
            }
            if (pair.find('=') == std::string_view::npos || pair.front() == '=') {
                error = "Cookie的格式是 名称=值，多个用分号隔开，例如 BDUSS=…; STOKEN=…";
                return {};
            }
            cookie += (cookie.empty() ? "" : "; ") + std::string(pair);
        }
    }
    if (cookie.empty()) {
        error = "Cookie是空的";
    }
    return cookie;
}

std::string CaFileError(const std::string& path) {
    TextFile file = ReadTextFile(path, 16u << 20);
    if (!file.ok()) {
        return file.error;
    }
    if (file.text.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        return "“" + path + "”不是PEM格式的证书文件（应含有 -----BEGIN CERTIFICATE-----）";
    }
    return {};
}

}  // namespace zelvor
