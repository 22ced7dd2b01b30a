#pragma once

#include <QLabel>
#include <QList>
#include <QProgressBar>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace zelvor {

struct StatusPanel {
    int width = 0;
    QString text;
};

// A bar of sunken text panels side by side from its left edge. A panel is as wide as its
// template width, or wider when its text needs it; when the bar cannot hold them all, the
// fixed notices on the right give way first, and a text that still does not fit is elided in
// the middle, whole in its tooltip. The panel text operations may be called from any thread.
class StatusBar : public QWidget {
    Q_OBJECT

  public:
    explicit StatusBar(const QList<StatusPanel>& panels, QWidget* parent = nullptr);

    // A panel number outside the bar changes nothing.
    void SetPanelText(int panel, const QString& text = {});
    // Empty for a panel number outside the bar.
    QString PanelText(int panel) const;

    // A progress bar over the panel, with text on it, until HideProgress. Window thread only.
    void ShowProgress(int panel, int value, int maximum, const QString& text);
    void HideProgress();
    const QProgressBar* Progress() const { return progress_; }

    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Place();
    // The text a panel shows in full: its own, or the progress bar's over it.
    QString FullText(int panel) const;

    QList<int> widths_;
    QStringList texts_;
    QList<QLabel*> labels_;
    QProgressBar* progress_;
    QString progressText_;
    int progressPanel_ = -1;
};

}  // namespace zelvor
