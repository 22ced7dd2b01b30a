/*
 * Builds the dialog shown when a run ends from one RunResult. Message() assembles the top text:
 * the end message, then the run's detail lines, and the saved-files lines only when the run was
 * cut short. The constructor puts that text above a read-only table with one row per entry of
 * result.forums and ten columns, and adds an OK button. A second button that runs openFolder is
 * added only when the caller passes a non-empty callback. Message() is static, so a caller can get
 * the same text without building the dialog.
 */
#include "app/window/run_summary_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zelvor {

using namespace Qt::StringLiterals;

namespace {

// Converts using the string's byte count, so the whole std::string is decoded, including any NUL
// bytes inside it.
QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString RunSummaryDialog::Message(const RunResult& result) {
    QString message = FromUtf8(RunEndMessage(result));
    // What the files hold matters when the run was cut short; after a whole run they hold it all.
    const bool cut = RunCutShort(result);
    // Goes through two line lists in order: details first, then saved-files lines. When the run
    // was not cut short, the second list is an empty vector and adds nothing. Each line is
    // prefixed with a newline, so a result with no lines gives only the end message.
    for (const std::vector<std::string>& lines :
         {RunDetails(result), cut ? SavedFilesLines(result) : std::vector<std::string>()}) {
        for (const std::string& line : lines) {
            message += u'\n' + FromUtf8(line);
        }
    }
    return message;
}

RunSummaryDialog::RunSummaryDialog(const RunResult& result, std::function<void()> openFolder,
                                   QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(u"提示"_s);
    setObjectName(u"采集结果汇总"_s);
    auto* message = new QLabel(Message(result), this);
    message->setObjectName(u"汇总说明"_s);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);

    const QStringList headers{u"贴吧"_s,           u"状态"_s,     u"用户"_s,     u"ID"_s,
                              u"没有ID"_s,         u"已读页数"_s, u"放弃的页"_s, u"ID读取失败"_s,
                              u"等级过低未列入"_s, u"沿用的ID"_s};
    // The table is sized up front: rows from result.forums and columns from the header list. The
    // loop below then fills each cell with setItem, and the separate row counter tracks the
    // range-for.
    auto* table = new QTableWidget(static_cast<int>(result.forums.size()),
                                   static_cast<int>(headers.size()), this);
    table->setObjectName(u"各吧结果"_s);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    int row = 0;
    for (const ForumSummary& f : result.forums) {
        // The state cell adds the problem in full-width parentheses only when problem is
        // non-empty. Otherwise it holds just the state text. Cells follow the header order
        // exactly.
        const QStringList cells{
            FromUtf8(f.name),
            FromUtf8(std::string(ForumStateText(f.state))) +
                (f.problem.empty() ? QString() : u"（"_s + FromUtf8(f.problem) + u"）"_s),
            QString::number(f.members),
            QString::number(f.userIds),
            QString::number(f.noIds),
            QString::number(f.pagesRead),
            QString::number(f.pagesFailed),
            QString::number(f.lookupsFailed),
            QString::number(f.belowLevel),
            QString::number(f.reusedIds)};
        for (int column = 0; column < cells.size(); ++column) {
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
        ++row;
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // An empty openFolder means no extra button. The callback is connected with the dialog as
    // context, so it cannot run after the dialog is gone.
    if (openFolder) {
        QPushButton* open = buttons->addButton(u"打开保存文件夹"_s, QDialogButtonBox::ActionRole);
        open->setObjectName(u"打开保存文件夹"_s);
        connect(open, &QPushButton::clicked, this, std::move(openFolder));
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addWidget(table, 1);
    layout->addWidget(buttons);
    // Height grows with the forum count but stops at 12 rows. For 3 forums it is 200 + 84 = 284,
    // and for 20 forums it is 200 + 336 = 536. The table scrolls for the rest.
    resize(640, 200 + 28 * std::min<int>(static_cast<int>(result.forums.size()), 12));
}

}  // namespace zelvor
