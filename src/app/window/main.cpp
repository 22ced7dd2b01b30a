/*
 * Entry point of the window program. It answers --help and --version from the raw arguments before
 * any Qt setup, then parses the start-up options. A bad option is reported on stderr, and also in
 * a message box when a display exists, with exit status 2. Without a display it refuses to start
 * and exits 1. Otherwise it builds the main window, gives it a WindowCommands action set made from
 * the default command settings, opens it and runs the event loop.
 */
#include "app/window/main_window.h"
#include "app/window/maker.h"
#include "app/window/start_options.h"
#include "app/window/window_commands.h"

#include "ui/translations.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Whether a window can be shown at all: without a display, QApplication would abort.
bool HaveDisplay() {
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before any window system is asked for, so they work on a bare console too.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s\n", zelvor::StartUsage().toLocal8Bit().constData());
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("zelvor %s\n", zelvor::ProgramVersion().toLocal8Bit().constData());
            return 0;
        }
    }
    QStringList arguments;
    // Every argument, including the program name at index 0, is converted from the local 8-bit
    // encoding.
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    const zelvor::ParsedStartOptions parsed = zelvor::ParseStartOptions(arguments);
    if (!parsed.error.isEmpty()) {
        const QString message = parsed.error + u'\n' + zelvor::StartUsage();
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        if (HaveDisplay()) {
            // A QApplication is made here only to show the message box.
            QApplication app(argc, argv);
            zelvor::InstallChineseQtTexts();
            QMessageBox::critical(nullptr, QStringLiteral("启动参数有误"), message);
        }
        return 2;
    }
    if (!HaveDisplay()) {
        std::fprintf(
            stderr, "%s\n",
            QStringLiteral("没有可用的显示器（DISPLAY 未设置）。不开窗口采集请用 zelvor-cli。")
                .toLocal8Bit()
                .constData());
        return 1;
    }
    QApplication app(argc, argv);
    zelvor::InstallChineseQtTexts();
    zelvor::MainWindow window(parsed.options);
    // This replaces the action set that the window made in its constructor.
    window.SetActions(std::make_unique<zelvor::WindowCommands>(
        window, zelvor::DefaultCommandSettings(parsed.options)));
    QApplication::setWindowIcon(window.windowIcon());
    // Open runs before exec, so the start-up files it posts are taken in once the event loop
    // starts.
    window.Open();
    return QApplication::exec();
}
