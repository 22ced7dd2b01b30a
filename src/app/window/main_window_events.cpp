// The event table: which handler each event of the window's units reaches, and the handlers.

#include "app/window/launcher.h"
#include "app/window/main_window.h"
#include "app/window/maker.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStandardPaths>

#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#include <array>

namespace zelvor {
namespace {

// Shown by OnHelpMenuItem in an information box. Its steps name toolbar buttons and check boxes by
// the captions the window template gives them, so renaming one there leaves this text out of step.
const QString kHelp = QStringLiteral(
    "1. 点击“导入贴吧名”选择TXT文本，或把TXT文本拖到左边的贴吧名列表里，一行一个贴吧名。\n"
    "2. 设置采集页数，或勾选“采集所有页”采集每个贴吧的全部页。\n"
    "3. 勾选“采集用户ID”会同时读取每个用户的ID；勾选“实时保存”会边采集边写入"
    "“用户呢称.txt”和“用户ID.txt”。\n"
    "4. 点击“开始采集”，随时可以点击“停止”。\n"
    "5. 采集完成后用“导出呢称”、“导出ID”或“导出全部”保存结果，“导出全部”用分隔符连接呢称和ID；"
    "“清空”删除全部结果。");

}  // namespace

// Relies on units_ being filled, since each accessor dereferences its member. Handlers connected
// with this as context run on the window's thread even when a signal is emitted on another thread,
// as MainWindowActions promises.
void MainWindow::BindEventTable() {
    // MainWindow created: Open(). MainWindow close query: closeEvent() and the end of the
    // desktop session below.
#if QT_CONFIG(sessionmanager)
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& session) {
        // The session manager may forbid questions now; it is asked before any is shown.
        if (!OnMainWindowCloseQuery(session.allowsInteraction())) {
            // Cancelling asks the session manager to stop ending the session, so a false answer
            // from MayClose keeps both the session and the window.
            session.cancel();
        }
    });
#endif
    connect(&时钟_标题(), &IntervalTimer::Tick, this, &MainWindow::OnTitleTimerTick);
    connect(&时钟_公告(), &IntervalTimer::Tick, this, &MainWindow::OnNoticeTimerTick);
    // A handler rather than a signal, because the press needs an answer back: nullopt, or false to
    // keep the press from the banner.
    透明标签_公告().SetPressHandler(
        [this](int x, int y, int modifiers) { return OnNoticeBannerPressed(x, y, modifiers); });
    connect(&拖放对象1(), &FileDropTarget::FilesDropped, this, &MainWindow::OnFilesDropped);
    connect(&工具条1(), &ToolBar::ButtonClicked, this, &MainWindow::OnToolbarButtonClicked);
    connect(units_.官网, &QAction::triggered, this, &MainWindow::OnWebsiteMenuItem);
    connect(units_.查看帮助, &QAction::triggered, this, &MainWindow::OnHelpMenuItem);
}

// The forum-name list becomes the drop area, and EnsureLauncher gets the per-user data folder and
// this program's path, both before the actions' own Created runs, so start-up work finds them in
// place.
void MainWindow::OnMainWindowCreated() {
    拖放对象1().RegisterDropArea(&超级列表框1());
    EnsureLauncher(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                   QCoreApplication::applicationFilePath());
    actions_->Created();
}

bool MainWindow::OnMainWindowCloseQuery(bool mayAsk) {
    return actions_->MayClose(mayAsk);
}

void MainWindow::OnTitleTimerTick() {
    // Puts the full caption back, whatever replaced it meanwhile.
    const QString note = actions_->CaptionNote();
    // An empty note gives the caption alone; a note of 12 gives the caption, two spaces, then 12.
    setWindowTitle(note.isEmpty() ? WindowCaption()
                                  : WindowCaption() + QStringLiteral("  ") + note);
}

void MainWindow::OnNoticeTimerTick() {
    actions_->NoticeTimerTick();
}

std::optional<bool> MainWindow::OnNoticeBannerPressed(int x, int y, int modifiers) {
    return actions_->NoticeBannerPressed(x, y, modifiers);
}

void MainWindow::OnFilesDropped(const QString& paths) {
    actions_->AddDroppedForumFiles(paths);
}

void MainWindow::OnToolbarButtonClicked(int position) {
    // Buttons sit at the even positions; a separator follows each.
    static constexpr std::array<void (MainWindowActions::*)(), 7> kCommands = {
        &MainWindowActions::ImportForumNames, &MainWindowActions::StartCollection,
        &MainWindowActions::StopCollection,   &MainWindowActions::ExportNicknames,
        &MainWindowActions::ExportUserIds,    &MainWindowActions::ExportAll,
        &MainWindowActions::ClearResults,
    };
    // Odd positions are separators, and 14 or more lies past the last button: position 4 maps to
    // StopCollection, while 3 and 14 do nothing.
    if (position < 0 || position % 2 != 0 || position / 2 >= static_cast<int>(kCommands.size())) {
        return;
    }
    (actions_.get()->*kCommands[static_cast<size_t>(position / 2)])();
}

void MainWindow::OnWebsiteMenuItem() {
    OpenWebAddress(QUrl(MakerSite()));
}

void MainWindow::OpenWebAddress(const QUrl& address) {
    // A failed open falls back to a warning that shows the address as text, so the user can copy
    // it.
    if (!openUrl_(address)) {
        messages_.Warn(QStringLiteral("无法打开浏览器，请手动访问：") + address.toString(),
                       QStringLiteral("提示"));
    }
}

void MainWindow::OpenFolder(const QString& folder) {
    // fromLocalFile turns the folder into a file URL, so the same opener hands it to the desktop's
    // file manager.
    if (!openUrl_(QUrl::fromLocalFile(folder))) {
        messages_.Warn(QStringLiteral("无法打开文件夹，请手动打开：") + folder,
                       QStringLiteral("提示"));
    }
}

void MainWindow::OnHelpMenuItem() {
    messages_.Inform(kHelp, QStringLiteral("使用帮助"));
}

}  // namespace zelvor
