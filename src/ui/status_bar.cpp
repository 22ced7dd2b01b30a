/*
 * Lays out a row of sunken labels, one per panel, with texts_, labels_ and widths_ kept parallel
 * by panel index. Every change of text, progress or size goes through Place. Place widens panels
 * to their text, narrows them from the right when the bar is too small, and elides what still does
 * not fit. ShowProgress lays the single progress bar over one panel's label until HideProgress
 * puts the label back. The text calls run through CallOnOwnerThread, so a caller on another thread
 * waits for the widget's own thread.
 */
#include "ui/status_bar.h"

#include "ui/thread_call.h"

#include <algorithm>

namespace zelvor {

StatusBar::StatusBar(const QList<StatusPanel>& panels, QWidget* parent)
    : QWidget(parent), progress_(new QProgressBar(this)) {
    setAutoFillBackground(true);
    for (const StatusPanel& panel : panels) {
        widths_.append(panel.width);
        auto* label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Plain text, so a panel text is never read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setIndent(2);
        labels_.append(label);
        texts_.append(panel.text);
    }
    progress_->setObjectName(QStringLiteral("进度条"));
    progress_->setTextVisible(true);
    progress_->setAlignment(Qt::AlignCenter);
    progress_->hide();
    Place();
}

void StatusBar::SetPanelText(int panel, const QString& text) {
    // Capturing by reference holds because CallOnOwnerThread returns only after the lambda has run
    // or been dropped.
    CallOnOwnerThread(this, [&] {
        if (panel >= 0 && panel < labels_.size()) {
            texts_[panel] = text;
            Place();
        }
    });
}

QString StatusBar::PanelText(int panel) const {
    return CallOnOwnerThread(
        this, [&] { return panel >= 0 && panel < texts_.size() ? texts_[panel] : QString(); });
}

void StatusBar::ShowProgress(int panel, int value, int maximum, const QString& text) {
    if (panel < 0 || panel >= labels_.size()) {
        return;
    }
    if (progressPanel_ != panel) {
        HideProgress();
    }
    progressPanel_ = panel;
    // In place of the panel's own text, which would show through.
    labels_[panel]->hide();
    // A maximum of 0 or less becomes 1, so the range is never empty; a value of 150 against a
    // maximum of 100 is shown as 100, and a negative one as 0.
    progress_->setRange(0, std::max(maximum, 1));
    progress_->setValue(std::clamp(value, 0, std::max(maximum, 1)));
    progressText_ = text;
    Place();
    progress_->show();
}

void StatusBar::HideProgress() {
    if (progressPanel_ >= 0) {
        labels_[progressPanel_]->show();
    }
    progressPanel_ = -1;
    progress_->hide();
    Place();
}

QSize StatusBar::sizeHint() const {
    int width = 0;
    for (int panelWidth : widths_) {
        width += panelWidth;
    }
    return {width, fontMetrics().height() + 6};
}

void StatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Place();
}

QString StatusBar::FullText(int panel) const {
    return panel == progressPanel_ ? progressText_ : texts_[panel];
}

void StatusBar::Place() {
    // A panel's frame and indent, and a little air.
    const int margin = 2 * (labels_.isEmpty() ? 0 : labels_[0]->frameWidth()) + 8;
    QList<int> widths;
    int total = 0;
    for (int i = 0; i < labels_.size(); ++i) {
        const int needed = fontMetrics().horizontalAdvance(FullText(i)) + margin;
        widths.append(std::max(widths_[i], needed));
        total += widths.back();
    }
    // Room is taken from the right: the running texts are on the left.
    constexpr int kNarrowest = 80;
    // Each panel from the right gives up what it has beyond 80 pixels until the excess is gone:
    // with a bar of 400 and panels of 200, 150 and 170 (520 in all), the last gives 90, the middle
    // 30, and the first keeps its 200.
    for (int i = static_cast<int>(widths.size()) - 1; i >= 0 && total > width(); --i) {
        const int given = std::min(total - width(), std::max(0, widths[i] - kNarrowest));
        widths[i] -= given;
        total -= given;
    }
    int left = 0;
    for (int i = 0; i < labels_.size(); ++i) {
        const QString full = FullText(i);
        const QString shown =
            fontMetrics().elidedText(full, Qt::ElideMiddle, widths[i] - margin + 6);
        QWidget* panel = labels_[i];
        if (i == progressPanel_) {
            progress_->setFormat(shown);
            progress_->setGeometry(left + 1, 1, widths[i] - 2, height() - 2);
            panel = progress_;
        } else {
            labels_[i]->setText(shown);
            labels_[i]->setGeometry(left, 0, widths[i], height());
        }
        // A tooltip appears only when the text was cut, and it carries the text whole.
        panel->setToolTip(shown == full ? QString() : full);
        left += widths[i];
    }
}

}  // namespace zelvor
