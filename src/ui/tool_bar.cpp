/*
 * Builds one child widget per entry, a sunken line for a separator and a flat tool button
 * otherwise, so widgets_ and entries_ share positions and each click emits its button's position.
 * FitToWidth places the widgets in rows below the two-pixel divider that paintEvent draws, and
 * sets the bar's height to fit. SetButtonCaption refits at the current width. Caption calls run on
 * the widget's own thread through CallOnOwnerThread.
 */
#include "ui/tool_bar.h"

#include "ui/thread_call.h"

#include <QFrame>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace zelvor {
namespace {

constexpr int kImageSize = 32;
constexpr int kSeparatorWidth = 8;
// Rows start below the divider's two lines, which are painted at y 0 and 1.
constexpr int kDividerHeight = 2;

}  // namespace

ToolBar::ToolBar(QList<ToolBarButton> entries, const QList<QIcon>& images, QWidget* parent)
    : QWidget(parent), entries_(std::move(entries)) {
    setAutoFillBackground(true);
    for (int position = 0; position < entries_.size(); ++position) {
        const ToolBarButton& entry = entries_[position];
        if (entry.kind == ToolBarButton::Kind::Separator) {
            auto* line = new QFrame(this);
            line->setFrameShape(QFrame::VLine);
            line->setFrameShadow(QFrame::Sunken);
            // Added even for a separator, so that widget positions match entry positions.
            widgets_.append(line);
            continue;
        }
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize({kImageSize, kImageSize});
        if (entry.image >= 0 && entry.image < images.size()) {
            button->setIcon(images[entry.image]);
        }
        button->setText(entry.caption);
        connect(button, &QToolButton::clicked, this,
                [this, position] { emit ButtonClicked(position); });
        widgets_.append(button);
    }
}

void ToolBar::SetButtonEnabled(int position, bool enabled) {
    if (position >= 0 && position < entries_.size() &&
        entries_[position].kind != ToolBarButton::Kind::Separator) {
        widgets_[position]->setEnabled(enabled);
    }
}

QString ToolBar::GetButtonCaption(int position) const {
    return CallOnOwnerThread(this, [&] {
        return position >= 0 && position < entries_.size() ? entries_[position].caption : QString();
    });
}

void ToolBar::SetButtonCaption(int position, const QString& caption) {
    CallOnOwnerThread(this, [&] {
        if (position < 0 || position >= entries_.size() ||
            entries_[position].kind == ToolBarButton::Kind::Separator) {
            return;
        }
        entries_[position].caption = caption;
        // Every non-separator entry holds a QToolButton, so the cast holds once separators are
        // ruled out; the new text can change the button's width, hence the refit.
        static_cast<QToolButton*>(widgets_[position])->setText(caption);
        FitToWidth(width());
    });
}

void ToolBar::FitToWidth(int width) {
    int rowHeight = 0;
    for (QWidget* widget : widgets_) {
        rowHeight = std::max(rowHeight, widget->sizeHint().height());
    }
    int x = 0;
    int y = kDividerHeight;
    for (QWidget* widget : widgets_) {
        const int entryWidth = qobject_cast<QToolButton*>(widget) != nullptr
                                   ? widget->sizeHint().width()
                                   : kSeparatorWidth;
        // Wraps only when something is already on the row, so an entry wider than the bar sits
        // alone: at width 100, buttons of 40 give two on the first row and the third at x 0 below,
        // for a height of 2 plus two rows.
        if (x > 0 && x + entryWidth > width) {
            x = 0;
            y += rowHeight;
        }
        widget->setGeometry(x, y, entryWidth, rowHeight);
        x += entryWidth;
    }
    resize(width, y + rowHeight);
}

void ToolBar::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The divider along the top edge: a shadow line over a light one.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width(), 0);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, 1, width(), 1);
}

}  // namespace zelvor
