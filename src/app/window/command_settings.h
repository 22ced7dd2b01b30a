#pragma once

#include "app/window/run_options.h"
#include "app/window/start_options.h"
#include "collect/collector.h"
#include "web/http_request.h"

#include <QString>

#include <optional>
#include <string>

namespace zelvor {

struct CommandSettings {
    // The site, pauses, time-outs and retries of every run; the option panel decides the rest
    // at each start.
    CollectOptions collect;
    std::string noticeUrl;  // empty: no notice is read
    HttpTimeouts noticeTimeouts;
    QString saveFolder;  // where real-time files go
    // Where the connection settings are kept between starts; empty: the user's own settings.
    QString settingsFile;
    // What the start-up options set for this start only: kept settings stay as they are while
    // these stand.
    std::optional<std::string> givenCaFile;
    std::optional<QString> givenSaveFolder;
};

// The settings the program starts with: those kept from the last start, then the start-up
// options.
CommandSettings DefaultCommandSettings(const StartOptions& options);

// The connection settings (proxies, pauses, requests at once, connections, the rest after a
// refusal, the CA file, the real-time folder) kept between starts. The login cookie and the
// proxies' passwords are never written: they live in memory only.
void SaveConnectionSettings(const CommandSettings& settings);
void LoadConnectionSettings(CommandSettings& settings);
// The option panel as the last start left it; nothing when none was kept yet.
std::optional<RunOptions> LoadRunOptions(const CommandSettings& settings);
void SaveRunOptions(const CommandSettings& settings, const RunOptions& options);

}  // namespace zelvor
