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
        label->setTextFormat(Qt::PlainText);
        label->setIndent(2);
        label->setText(panel.text);
        labels_.append(label);
    }
    progress_->setObjectName(QStringLiteral("进度条"));
    progress_->setTextVisible(true);
    progress_->setAlignment(Qt::AlignCenter);
    progress_->hide();
}

void StatusBar::SetPanelText(int panel, const QString& text) {
    CallOnOwnerThread(this, [&] {
        if (panel >= 0 && panel < labels_.size()) {
            QLabel* label = labels_[panel];
            label->setText(text);
            // A text cut off at the panel's edge can still be read whole.
            const int room = widths_[panel] - 2 * label->frameWidth() - label->indent();
            label->setToolTip(label->fontMetrics().horizontalAdvance(text) > room ? text
                                                                                  : QString());
        }
    });
}

QString StatusBar::PanelText(int panel) const {
    return CallOnOwnerThread(this, [&] {
        return panel >= 0 && panel < labels_.size() ? labels_[panel]->text() : QString();
    });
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
    progress_->setRange(0, std::max(maximum, 1));
    progress_->setValue(std::clamp(value, 0, std::max(maximum, 1)));
    progress_->setFormat(text);
    progress_->setToolTip(text);
    Place();
    progress_->show();
}

void StatusBar::HideProgress() {
    if (progressPanel_ >= 0) {
        labels_[progressPanel_]->show();
    }
    progressPanel_ = -1;
    progress_->hide();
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

void StatusBar::Place() {
    int left = 0;
    for (int i = 0; i < labels_.size(); ++i) {
        labels_[i]->setGeometry(left, 0, widths_[i], height());
        if (i == progressPanel_) {
            progress_->setGeometry(left + 1, 1, widths_[i] - 2, height() - 2);
        }
        left += widths_[i];
    }
}

}  // namespace zelvor
