/*
 * Turns command-line arguments into StartOptions, skipping the program name first. Arguments that
 * are not options become absolute file paths. Each of the four value options takes its value
 * either after "=" or from the next argument. Web addresses must be http or https with a host.
 * Folders and CA files are made absolute, and a CA file must also pass CheckCaFile. Parsing stops
 * at the first problem and fills only error, leaving the options read so far.
 */
#include "app/window/start_options.h"

#include "collect/login_cookie.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <array>

namespace zelvor {
namespace {

bool IsWebAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") &&
           !url.host().isEmpty();
}

enum class ValueKind { WebAddress, Folder, CaFile };

// The member pointer lets the one loop below write whichever StartOptions field the matched option
// names.
struct ValueOption {
    QString name;
    QString StartOptions::*field;
    ValueKind kind;  // folders and files are made absolute
};

}  // namespace

ParsedStartOptions ParseStartOptions(const QStringList& arguments) {
    const std::array<ValueOption, 4> valueOptions = {{
        {QStringLiteral("--site"), &StartOptions::site, ValueKind::WebAddress},
        {QStringLiteral("--notice-url"), &StartOptions::noticeUrl, ValueKind::WebAddress},
        {QStringLiteral("--save-folder"), &StartOptions::saveFolder, ValueKind::Folder},
        {QStringLiteral("--cacert"), &StartOptions::caFile, ValueKind::CaFile},
    }};
    ParsedStartOptions parsed;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A lone "-" and anything after "--" count as files, even when they begin with a dash.
        if (optionsEnded || !argument.startsWith(u'-') || argument == u"-") {
            parsed.options.files.append(QFileInfo(argument).absoluteFilePath());
            continue;
        }
        if (argument == u"--") {
            optionsEnded = true;
            continue;
        }
        const ValueOption* option = nullptr;
        for (const ValueOption& candidate : valueOptions) {
            // Matches the exact name or the name followed by "=". So "--site=x" matches, while
            // "--sitex" matches nothing and is reported as unknown.
            if (argument == candidate.name || argument.startsWith(candidate.name + u'=')) {
                option = &candidate;
            }
        }
        if (option == nullptr) {
            parsed.error = QStringLiteral("未知的选项：") + argument;
            return parsed;
        }
        // Indexed by ValueKind, so the order here must follow the enum: web address, folder,
        // certificate file.
        static const QString kMissing[] = {QStringLiteral(" 后面缺少网址"),
                                           QStringLiteral(" 后面缺少文件夹"),
                                           QStringLiteral(" 后面缺少证书文件")};
        QString value;
        // "--site=" gives an empty value and so does a value option given last. Both report the
        // missing value. A separate value is taken as it is, even when it starts with a dash.
        if (argument != option->name) {
            value = argument.mid(option->name.size() + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        }
        if (value.isEmpty()) {
            parsed.error = option->name + kMissing[static_cast<int>(option->kind)];
            return parsed;
        }
        if (option->kind == ValueKind::WebAddress) {
            if (!IsWebAddress(value)) {
                parsed.error = option->name +
                               QStringLiteral(" 需要以 http:// 或 https:// 开头的网址：") + value;
                return parsed;
            }
            parsed.options.*option->field = value;
            continue;
        }
        // Relative paths are resolved against the current directory at start-up.
        value = QFileInfo(value).absoluteFilePath();
        if (option->kind == ValueKind::CaFile) {
            if (Status checked = CheckCaFile(QFile::encodeName(value).toStdString());
                !checked.ok()) {
                parsed.error =
                    option->name + QStringLiteral("：") + QString::fromStdString(checked.message());
                return parsed;
            }
        }
        parsed.options.*option->field = value;
    }
    return parsed;
}

QString StartUsage() {
    return QStringLiteral(
        "用法：zelvor [--site 网址] [--notice-url 公告网址] [--save-folder 实时保存文件夹] "
        "[--cacert 证书文件] [文件...]\n"
        "       zelvor --help | --version");
}

}  // namespace zelvor
