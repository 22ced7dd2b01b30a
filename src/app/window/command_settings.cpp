/*
 * Builds the window program's start-up settings and keeps parts of them between starts in
 * QSettings. The "connection" group holds proxies without passwords, pauses, request and
 * connection counts, cooldown, give-up time, CA file, save folder and collection flags. The
 * "panel" group holds the option panel's state. Each call opens its own store through Store.
 * DefaultCommandSettings picks a save folder, loads the kept values, then applies start-up options
 * and records what they gave. That record lets SaveConnectionSettings leave those values unwritten
 * until the user changes them.
 */
#include "app/window/command_settings.h"

#include "app/window/maker.h"
#include "collect/routes.h"
#include "notice/notice.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace zelvor {

using namespace Qt::StringLiterals;

namespace {

// An empty settingsFile uses the platform's per-user store for organisation "Zelvor" and
// application "zelvor"; otherwise an INI file at that path is used.
std::unique_ptr<QSettings> Store(const CommandSettings& settings) {
    if (settings.settingsFile.isEmpty()) {
        return std::make_unique<QSettings>(u"Zelvor"_s, u"zelvor"_s);
    }
    return std::make_unique<QSettings>(settings.settingsFile, QSettings::IniFormat);
}

// A proxy as kept: its password left out.
QString WithoutPassword(const std::string& proxy) {
    const QString text = QString::fromStdString(proxy);
    const qsizetype scheme = text.indexOf(u"://"_s);
    const qsizetype at = text.lastIndexOf(u'@');
    const qsizetype colon = text.indexOf(u':', scheme + 3);
    if (at < 0 || colon < 0 || colon > at) {
        return text;
    }
    return text.left(colon) + text.mid(at);
}

}  // namespace

CommandSettings DefaultCommandSettings(const StartOptions& options) {
    CommandSettings settings;
    // When the platform reports no documents location, the home folder is used instead.
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) {
        documents = QDir::homePath();
    }
    settings.saveFolder = documents + u"/Zelvor采集结果"_s;
    // Loading runs after the default folder is set, so a kept folder replaces it. It runs before
    // the start-up options, so those options override both.
    LoadConnectionSettings(settings);
    if (!options.site.isEmpty()) {
        settings.collect.site.root = NormalizeSiteRoot(options.site.toStdString());
    }
    if (!options.caFile.isEmpty()) {
        settings.collect.site.caFile = QFile::encodeName(options.caFile).toStdString();
        // Recording the given value lets SaveConnectionSettings tell an untouched start-up value
        // from a user change.
        settings.givenCaFile = settings.collect.site.caFile;
    }
    if (!options.saveFolder.isEmpty()) {
        settings.saveFolder = options.saveFolder;
        settings.givenSaveFolder = settings.saveFolder;
    }
    // With no notice URL given, one is derived from MakerSite.
    settings.noticeUrl = options.noticeUrl.isEmpty() ? NoticeUrl(MakerSite().toStdString())
                                                     : options.noticeUrl.toStdString();
    // A notice that is slow to come is not worth holding "初始化完成！" back for long.
    settings.noticeTimeouts = {.resolve = std::chrono::seconds(5),
                               .connect = std::chrono::seconds(5),
                               .send = std::chrono::seconds(5),
                               .receive = std::chrono::seconds(10)};
    return settings;
}

void SaveConnectionSettings(const CommandSettings& settings) {
    const CollectOptions& c = settings.collect;
    QStringList proxies;
    for (const std::string& proxy : c.proxies) {
        proxies.append(WithoutPassword(proxy));
    }
    std::unique_ptr<QSettings> store = Store(settings);
    store->beginGroup(u"connection"_s);
    store->setValue(u"proxies"_s, proxies);
    store->setValue(u"pauseMin"_s, static_cast<int>(c.pauseMin.count()));
    store->setValue(u"pauseMax"_s, static_cast<int>(c.pauseMax.count()));
    store->setValue(u"concurrency"_s, c.concurrency);
    store->setValue(u"connectionsPerHost"_s, c.connectionsPerHost);
    // The cooldown is stored in whole seconds, so any fraction of a second is dropped.
    store->setValue(
        u"cooldownSeconds"_s,
        static_cast<int>(
            std::chrono::duration_cast<std::chrono::seconds>(c.refusalCooldown).count()));
    // The give-up time is stored in whole minutes; for example, 90 seconds is saved as 1.
    store->setValue(
        u"giveUpAfterMinutes"_s,
        static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(c.giveUpAfter).count()));
    // A value a start-up option gave is kept only once the user has changed it.
    if (c.site.caFile != settings.givenCaFile) {
        // This branch also runs when no CA file was given at start-up, because an empty optional
        // never equals a string, so the current value is written.
        store->setValue(u"caFile"_s, QFile::decodeName(c.site.caFile.c_str()));
    }
    if (settings.saveFolder != settings.givenSaveFolder) {
        // The same rule holds here: with no start-up folder given, the current folder is always
        // written.
        store->setValue(u"saveFolder"_s, settings.saveFolder);
    }
    store->setValue(u"onlyNew"_s, c.onlyNew);
    store->setValue(u"minLevel"_s, c.minLevel);
    store->setValue(u"moderatorList"_s, c.moderatorList);
    store->setValue(u"moderatorFallback"_s, c.moderatorFallback);
    store->endGroup();
    // sync writes the store out now rather than when the QSettings object is destroyed.
    store->sync();
}

void LoadConnectionSettings(CommandSettings& settings) {
    std::unique_ptr<QSettings> store = Store(settings);
    store->beginGroup(u"connection"_s);
    CollectOptions& c = settings.collect;
    const QStringList proxies = store->value(u"proxies"_s).toStringList();
    // The kept list is joined with newlines into the one-per-line text that ParseProxyList reads.
    // If parsing fails, the proxies already set stay as they are.
    if (Result<std::vector<std::string>> kept = ParseProxyList(proxies.join(u'\n').toStdString());
        kept.ok()) {
        c.proxies = std::move(kept).value();
    }
    // A missing, non-numeric or out-of-range value keeps the current one. For example, a stored
    // concurrency of 100 lies outside 1..64, so it is ignored.
    auto number = [&](const QString& key, int fallback, int low, int high) {
        bool ok = false;
        const int value = store->value(key).toInt(&ok);
        return ok && value >= low && value <= high ? value : fallback;
    };
    c.pauseMin = std::chrono::milliseconds(
        number(u"pauseMin"_s, static_cast<int>(c.pauseMin.count()), 0, 600'000));
    c.pauseMax = std::chrono::milliseconds(
        number(u"pauseMax"_s, static_cast<int>(c.pauseMax.count()), 0, 600'000));
    c.concurrency = number(u"concurrency"_s, c.concurrency, 1, 64);
    c.connectionsPerHost = number(u"connectionsPerHost"_s, c.connectionsPerHost, 0, 64);
    c.refusalCooldown = std::chrono::seconds(
        number(u"cooldownSeconds"_s,
               static_cast<int>(
                   std::chrono::duration_cast<std::chrono::seconds>(c.refusalCooldown).count()),
               1, 3600));
    c.giveUpAfter = std::chrono::minutes(number(
        u"giveUpAfterMinutes"_s,
        static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(c.giveUpAfter).count()),
        1, 24 * 60));
    // An empty stored CA file or folder leaves the current value in place.
    if (const QString ca = store->value(u"caFile"_s).toString(); !ca.isEmpty()) {
        c.site.caFile = QFile::encodeName(ca).toStdString();
    }
    if (const QString folder = store->value(u"saveFolder"_s).toString(); !folder.isEmpty()) {
        settings.saveFolder = folder;
    }
    // A missing key falls back to the current value, so defaults survive an absent entry.
    c.onlyNew = store->value(u"onlyNew"_s, c.onlyNew).toBool();
    c.minLevel = number(u"minLevel"_s, c.minLevel, 0, kMaxLevel);
    c.moderatorList = store->value(u"moderatorList"_s, c.moderatorList).toBool();
    c.moderatorFallback = store->value(u"moderatorFallback"_s, c.moderatorFallback).toBool();
    store->endGroup();
}

std::optional<RunOptions> LoadRunOptions(const CommandSettings& settings) {
    std::unique_ptr<QSettings> store = Store(settings);
    store->beginGroup(u"panel"_s);
    // collectUserIds is taken as the sign that the panel was saved at all; without it the caller
    // gets nullopt.
    if (!store->contains(u"collectUserIds"_s)) {
        return std::nullopt;
    }
    // Any other missing key is filled from a default-constructed RunOptions.
    const RunOptions initial;
    return RunOptions{
        .collectUserIds = store->value(u"collectUserIds"_s, initial.collectUserIds).toBool(),
        .collectAllPages = store->value(u"collectAllPages"_s, initial.collectAllPages).toBool(),
        .pageLimit = store->value(u"pageLimit"_s, initial.pageLimit).toString(),
        .saveAsCollected = store->value(u"saveAsCollected"_s, initial.saveAsCollected).toBool(),
        .separator = store->value(u"separator"_s, initial.separator).toString(),
    };
}

void SaveRunOptions(const CommandSettings& settings, const RunOptions& panel) {
    std::unique_ptr<QSettings> store = Store(settings);
    store->beginGroup(u"panel"_s);
    store->setValue(u"collectUserIds"_s, panel.collectUserIds);
    store->setValue(u"collectAllPages"_s, panel.collectAllPages);
    store->setValue(u"pageLimit"_s, panel.pageLimit);
    store->setValue(u"saveAsCollected"_s, panel.saveAsCollected);
    store->setValue(u"separator"_s, panel.separator);
    store->endGroup();
    store->sync();
}

}  // namespace zelvor
