#pragma once

#include "app/window/main_window_actions.h"
#include "app/window/main_window_template.h"
#include "app/window/run_options.h"
#include "app/window/start_options.h"
#include "ui/file_dialog.h"
#include "ui/file_drop_target.h"
#include "ui/interval_timer.h"
#include "ui/message_boxes.h"
#include "ui/report_list_view.h"
#include "ui/status_bar.h"
#include "ui/text_label.h"
#include "ui/tool_bar.h"

#include <QHash>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QMenuBar;

namespace zelvor {

// The program's one window, built from its template. Closing it ends the program.
class MainWindow : public QWidget {
    Q_OBJECT

  public:
    explicit MainWindow(StartOptions options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Replaces what the window's events do; call before Open().
    void SetActions(std::unique_ptr<MainWindowActions> actions);
    // Runs the start-up work of OnMainWindowCreated once, then shows the window centred on the
    // primary screen. Files named at start are then taken in as if dropped.
    void Open();

    const StartOptions& Options() const { return options_; }
    // May be called from any thread.
    RunOptions ReadRunOptions() const;
    // Sets the option panel, as a start that restores the last one's options does.
    void WriteRunOptions(const RunOptions& options);
    MessageBoxes& Messages() { return messages_; }
    // A menu of the program's own after the template's menus.
    QMenu* AddMenu(const QString& title);
    // Opens address in the user's browser, or says how to reach it by hand.
    void OpenWebAddress(const QUrl& address);
    // Opens a folder in the desktop's file manager, or says where it is.
    void OpenFolder(const QString& folder);
    // Test seam: how a web address is opened; QDesktopServices by default.
    void SetUrlOpener(std::function<bool(const QUrl&)> opener) { openUrl_ = std::move(opener); }

    // The units the commands work with. The list, bar and timer operations may be called from
    // any thread.
    ReportListView& 超级列表框1() const { return *units_.超级列表框1; }
    ReportListView& 超级列表框_用户名() const { return *units_.超级列表框_用户名; }
    ToolBar& 工具条1() const { return *units_.工具条1; }
    StatusBar& 状态条1() const { return *units_.状态条1; }
    TextLabel& 透明标签_公告() const { return *units_.透明标签_公告; }
    TextLabel& 透明标签2() const { return *units_.透明标签2; }
    IntervalTimer& 时钟_标题() const { return *units_.时钟_标题; }
    IntervalTimer& 时钟_公告() const { return *units_.时钟_公告; }
    FileDialog& 通用对话框1() const { return *units_.通用对话框1; }
    FileDropTarget& 拖放对象1() const { return *units_.拖放对象1; }
    QLineEdit& 编辑框_采集页数() const;

    // The event table's handlers, one per event.
    void OnMainWindowCreated();
    bool OnMainWindowCloseQuery(bool mayAsk = true);
    void OnTitleTimerTick();
    void OnNoticeTimerTick();
    std::optional<bool> OnNoticeBannerPressed(int x, int y, int modifiers);
    void OnFilesDropped(const QString& paths);
    void OnToolbarButtonClicked(int position);
    void OnWebsiteMenuItem();
    void OnHelpMenuItem();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Build();
    // made: the units made so far, by name, for the menu an item goes into.
    QObject* CreateUnit(const UnitTemplate& unit, const QHash<QString, QObject*>& made);
    void BindEventTable();
    void DockBars();
    void FitOuterFrame();

    StartOptions options_;
    MessageBoxes messages_;
    std::unique_ptr<MainWindowActions> actions_;
    std::function<bool(const QUrl&)> openUrl_;
    QMenuBar* menuBar_ = nullptr;
    QWidget* client_ = nullptr;  // the area below the menu bar that units are placed in
    WindowUnits units_;
    bool opened_ = false;
};

}  // namespace zelvor
