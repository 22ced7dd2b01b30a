#pragma once

#include "app/window/command_settings.h"
#include "app/window/forum_import.h"
#include "app/window/main_window_actions.h"
#include "app/window/notice_banner.h"
#include "app/window/run_events.h"
#include "app/window/start_options.h"
#include "collect/collector.h"
#include "collect/member_files.h"
#include "collect/run_ledger.h"
#include "ui/file_dialog.h"
#include "web/http_request.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelvor {

// What the window's commands do: the forum queue, the collection run on threads of its own,
// saving and export, and the notice banner. The run reaches the window only through events
// posted to the window's thread, so the window never waits for it and it never waits for the
// window.
class WindowCommands : public MainWindowActions {
  public:
    WindowCommands(MainWindow& window, CommandSettings settings);
    ~WindowCommands() override;  // stops a run in progress and waits for it

    void Created() override;
    void ImportForumNames() override;
    void StartCollection() override;
    void StopCollection() override;
    void ExportNicknames() override;
    void ExportUserIds() override;
    void ExportAll() override;
    void ClearResults() override;
    void AddDroppedForumFiles(const QString& paths) override;
    void NoticeTimerTick() override;
    std::optional<bool> NoticeBannerPressed(int x, int y, int modifiers) override;
    QString CaptionNote() const override;
    bool MayClose(bool mayAsk) override;

    // "设置" → "采集设置…": the connection settings of the runs to come.
    void OpenSettings();
    const CommandSettings& Settings() const { return settings_; }

    bool Running() const { return collector_ != nullptr; }
    bool Importing() const { return import_.Busy(); }
    const NoticeBanner& Banner() const { return banner_; }

  private:
    // The chosen path, or empty when the user cancelled.
    QString AskForTextFile(FileDialog::Kind kind, const QString& title, const QString& proposedName,
                           const QString& filter);
    void AddForumFiles(const QStringList& files);
    void FinishImport(ForumImport::Names imported);
    void Export(ExportFields fields);
    // Takes in what the run has posted, at most a few times a second.
    void Deliver();
    // Takes in what the run has posted since the last call.
    void DeliverNow();
    void EndRun(const RunResult& result);
    // Stops the run and takes in its events until it has ended.
    void StopAndWait();
    // Asks whatever closing needs asked; true when the window may close.
    bool AskToClose(bool mayAsk);
    // At start: offers to take up a job an earlier window left unfinished.
    void OfferUnfinishedJob();
    // Shows the job's forums and members, to be taken up by the next start.
    void ShowJob(const QString& ledgerPath, const LedgerJob& job);
    // Panel 0 during a run: where it is, what it got, and what it waits for; the progress bar
    // with the rates and the time left.
    void ShowRunStatus();
    QString TimeLeft() const;
    // "服务器限制访问频率，12秒后重试…" while the run rests; empty otherwise.
    QString WaitText() const;
    // The forum list's context menu and Delete key.
    void ForumListMenu(const QPoint& at);
    void DeleteForums(const std::function<bool(int row)>& which);
    void CollectForumsAgain();
    // Rows of the forum list the user has selected, in order.
    std::vector<int> SelectedForums() const;
    // Answers a command that must wait for a run or an import to end.
    bool RefuseWhileBusy();
    void SetStatus(const QString& text);

    CommandSettings settings_;
    NoticeBanner banner_;
    std::unique_ptr<RunEvents> events_;
    std::unique_ptr<Collector> collector_;
    QTimer deliveryDue_;
    QTimer waitCountdown_;  // counts a refusal's rest down in the status bar
    QElapsedTimer sinceDelivery_;
    ForumImport import_;
    std::vector<int> runRows_;  // the forum list's row of each forum of the run
    CollectProgress progress_;
    QString saveFolder_;  // of the run in progress; empty when it saves nothing
    QString lastWarning_;
    QElapsedTimer runClock_;
    bool lastRunAskedIds_ = true;
    // The member list's first rows that are exported or saved in real time; those after them
    // are in the list only (and in the ledger).
    int keptRows_ = 0;
    // Lines the last run could not write to the real-time files; the ledger keeps them.
    long long unwritten_ = 0;
    // The job in the run ledger that the member list shows (0: none yet), and its ledger.
    long long job_ = 0;
    QString jobLedger_;
    bool statusTouched_ = false;  // panel 0 shows more than the start-up texts
};

}  // namespace zelvor
