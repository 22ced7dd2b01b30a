/*
 * Reads forum-name files on a worker thread, one batch at a time, and reports each batch back on
 * the context object's thread. Add appends files to pending_ and starts a batch only when no
 * reader thread is joinable. A batch takes all of pending_ and the names queued_ reports at that
 * moment. When the worker finishes, it posts a callback that joins the thread, hands the result to
 * done_, and starts the next batch if files arrived meanwhile.
 */
#include "app/window/forum_import.h"

#include "collect/collector.h"
#include "collect/forum_names.h"
#include "text/text_file.h"
#include "ui/thread_call.h"

#include <QFile>

#include <memory>

namespace zelvor {

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ForumImport::ForumImport(QObject* context, std::function<std::vector<std::string>()> queued,
                         std::function<void(Names)> done)
    : context_(context), queued_(std::move(queued)), done_(std::move(done)) {}

ForumImport::~ForumImport() {
    // A batch still being read is waited for, because the worker thread uses this object's
    // members.
    if (reader_.joinable()) {
        reader_.join();
    }
}

ForumImport::Names ForumImport::Read(const QStringList& files, std::vector<std::string> queued) {
    Names imported;
    // before marks where the new names begin, so rows are made only for names these files added.
    const size_t before = queued.size();
    for (const QString& file : files) {
        const Result<std::string> read = ReadTextFile(QFile::encodeName(file).toStdString());
        if (!read.ok()) {
            imported.errors.append(FromUtf8(read.status().message()));
            continue;
        }
        // queued grows as each file is read, so a name repeated in a later file is counted as
        // skipped there.
        ForumNames names = SplitForumNames(read.value(), queued);
        imported.skipped += names.skipped;
        queued.insert(queued.end(), std::make_move_iterator(names.added.begin()),
                      std::make_move_iterator(names.added.end()));
    }
    const QString notStarted = FromUtf8(std::string(ForumStateText(ForumState::NotStarted)));
    for (size_t i = before; i < queued.size(); ++i) {
        imported.rows.emplace_back(QStringList{FromUtf8(queued[i]), notStarted});
    }
    return imported;
}

void ForumImport::Add(const QStringList& files) {
    pending_.append(files);
    if (!Busy()) {
        ReadPending();
    }
}

void ForumImport::ReadPending() {
    // A huge file takes seconds to read and sort out; the window goes on meanwhile.
    reader_ =
        std::thread([this, files = std::exchange(pending_, {}), queued = queued_()]() mutable {
            auto names = std::make_shared<Names>(Read(files, std::move(queued)));
            PostToOwnerThread(context_, [this, names] {
                // The worker has already posted this callback and is finishing, so the join
                // returns promptly. Joining before done_ runs makes Busy false, so an Add made
                // from done_ starts its own batch.
                reader_.join();
                done_(std::move(*names));
                if (!pending_.isEmpty()) {
                    ReadPending();
                }
            });
        });
}

}  // namespace zelvor
