/*
 * Wraps a ReportListModel that it creates and parents to itself in a read-only, single-selection
 * table. The public row and cell methods each forward to the model through CallOnOwnerThread,
 * while the overrides handle font changes and show the selection only while the list has the
 * focus. The palette's inactive colours and initViewItemOption together give that focus rule, and
 * the focus events repaint the viewport so the cells change at once.
 */
#include "ui/report_list_view.h"

#include <QScrollBar>

#include "ui/thread_call.h"

#include <QEvent>
#include <QHeaderView>
#include <QStyleOptionViewItem>

namespace zelvor {

ReportListView::ReportListView(QList<ListColumn> columns, bool fullRowSelect, QWidget* parent)
    : QTableView(parent), model_(new ReportListModel(std::move(columns), this)) {
    model_->SetFirstColumnOnlySelectable(!fullRowSelect);
    setModel(model_);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(fullRowSelect ? SelectRows : SelectItems);
    setEditTriggers(NoEditTriggers);
    setSortingEnabled(false);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Tab leaves the list instead of walking its cells.
    setTabKeyNavigation(false);
    setHorizontalScrollMode(ScrollPerPixel);

    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ApplyRowHeight();

    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    // A column given width 0 keeps it instead of being raised to the style's minimum.
    header->setMinimumSectionSize(0);
    // Sections exist only after setModel, so the widths are applied here.
    for (int column = 0; column < model_->Columns().size(); ++column) {
        header->resizeSection(column, model_->Columns()[column].width);
    }

    // The selection is shown only while the list has the focus (see initViewItemOption).
    QPalette colours = palette();
    // These colours alone would hide the selection only while the window itself is inactive;
    // initViewItemOption extends that to an active window whose focus is elsewhere.
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Base));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, colours.color(QPalette::Text));
    setPalette(colours);
}

int ReportListView::InsertRow(int position, const QString& text) {
    std::vector<ReportRow> rows;
    rows.emplace_back(QStringList{text});
    return InsertRows(std::move(rows), position);
}

int ReportListView::InsertRows(std::vector<ReportRow> rows, int position) {
    // rows is moved into the model on the owner thread; capturing it by reference holds because
    // the caller waits until the call is done.
    return CallOnOwnerThread(this, [&] { return model_->InsertRows(position, std::move(rows)); });
}

bool ReportListView::SetCellText(int row, int column, const QString& text) {
    return CallOnOwnerThread(this, [&] { return model_->SetCellText(row, column, text); });
}

QString ReportListView::GetCellText(int row, int column) const {
    return CallOnOwnerThread(this, [&] { return model_->CellText(row, column); });
}

int ReportListView::RowCount() const {
    return CallOnOwnerThread(this, [&] { return model_->rowCount(); });
}

void ReportListView::DeleteAllRows() {
    CallOnOwnerThread(this, [&] { model_->RemoveAllRows(); });
}

void ReportListView::EnsureRowVisible(int row) {
    CallOnOwnerThread(this, [&] {
        if (row >= 0 && row < model_->rowCount()) {
            // Rows just added are laid out later; until then the scroll range ends short of
            // them and a scroll to the last one stops there.
            executeDelayedItemsLayout();
            scrollTo(model_->index(row, 0), EnsureVisible);
        }
    });
}

bool ReportListView::ShowsLastRow() const {
    const QScrollBar* bar = verticalScrollBar();
    // With no scrolling at all, both values are 0, so a list that fits counts as showing its last
    // row.
    return bar->value() >= bar->maximum();
}

void ReportListView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // Row height follows the font: a 17-pixel font, for example, gives 21-pixel rows.
        ApplyRowHeight();
    }
    QTableView::changeEvent(event);
}

void ReportListView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    // Each cell's active state depends on the focus, so the whole viewport is repainted on every
    // focus change.
    viewport()->update();
}

void ReportListView::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void ReportListView::initViewItemOption(QStyleOptionViewItem* option) const {
    QTableView::initViewItemOption(option);
    if (!hasFocus()) {
        option->state &= ~QStyle::State_Active;  // paints with the inactive colours
    }
}

void ReportListView::ApplyRowHeight() {
    // Every row has the same height, so the view never measures a million rows.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

}  // namespace zelvor
