/*
 * Runs one open or save dialog from the settings_ fields and writes the chosen path and filter
 * back into them, unless a name queued in nextFileName_ answers instead and nothing is shown.
 * Filters come in as pairs separated by '|', and NameFilters turns each pair into Qt's
 * "description (patterns)" form. The same list maps the chosen filter back to filterIndex.
 */
#include "ui/file_dialog.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

#include <utility>

namespace zelvor {

using namespace Qt::StringLiterals;

namespace {

// Qt's own dialog names kinds of files in English whatever its translation ("Folder",
// "txt File"); these are the names a Chinese desktop gives them.
class ChineseFileKinds : public QFileIconProvider {
  public:
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) {
            return u"文件夹"_s;
        }
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? u"文件"_s : suffix.toUpper() + u" 文件"_s;
    }
};

}  // namespace

FileDialog::FileDialog(QWidget* owner) : QObject(owner) {}

bool FileDialog::Show() {
    if (nextFileName_) {
        // The queued name is taken once, and an empty one stands for a cancelled dialog.
        const QString path = *std::exchange(nextFileName_, std::nullopt);
        if (path.isEmpty()) {
            return false;
        }
        settings_.fileName = path;
        return true;
    }

    QFileDialog dialog(qobject_cast<QWidget*>(parent()), settings_.title);
    const bool open = settings_.kind == Kind::Open;
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open && settings_.fileMustExist ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !settings_.confirmReplacing);
    const QStringList filters = NameFilters(settings_.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // An index past the end of the list falls back to the first filter.
        dialog.selectNameFilter(filters.value(settings_.filterIndex, filters.front()));
    }
    if (!settings_.initialFolder.isEmpty()) {
        dialog.setDirectory(settings_.initialFolder);
    }
    if (!settings_.fileName.isEmpty()) {
        dialog.selectFile(settings_.fileName);
    }
    dialog.setDefaultSuffix(settings_.defaultExtension);
    // A typed name without extension takes the one of the kind chosen.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& chosen) {
        // For "文本文档 (*.txt *.log)" the text after "*." is "txt *.log)", which is cut at ')' and
        // then at ' ' to "txt"; a filter without "*." leaves the suffix as it was.
        const qsizetype dot = chosen.indexOf(u"*."_s);
        if (dot >= 0) {
            dialog.setDefaultSuffix(chosen.mid(dot + 2).section(u')', 0, 0).section(u' ', 0, 0));
        }
    });
    // The provider must outlive exec(), and both it and the dialog are locals of this call.
    ChineseFileKinds kinds;
    dialog.setIconProvider(&kinds);
    // Room for every column of the detailed view, sizes and dates unelided.
    dialog.resize(std::max(dialog.width(), 760), std::max(dialog.height(), 460));
    // When the dialog has no child of that name, the columns keep their own sizing.
    if (auto* details = dialog.findChild<QTreeView*>(u"treeView"_s)) {
        details->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        details->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    settings_.fileName = dialog.selectedFiles().front();
    // indexOf gives -1 for a filter not in the list, and that is stored as 0.
    settings_.filterIndex =
        std::max<int>(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
    return true;
}

QStringList NameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        // A description that shows its patterns already ("文本文档(*.txt)") needs them once.
        const QString shown = u'(' + patterns + u')';
        filters.append(parts[i].endsWith(shown) ? parts[i] : parts[i] + u' ' + shown);
    }
    return filters;
}

}  // namespace zelvor
