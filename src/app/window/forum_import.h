#pragma once

#include "ui/report_list_model.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zelvor {

// Forum-name files read on a thread of their own, a batch at a time, so that a huge file
// never freezes the window. Files added while a batch is read make the next batch.
class ForumImport {
  public:
    struct Names {
        std::vector<ReportRow> rows;  // one per new forum, at "未开始"
        int skipped = 0;              // names already queued, or repeated in the files
        QStringList errors;           // a message for each file that could not be read
    };

    // queued answers the names already in the list when a batch starts; done takes each
    // batch's names on context's thread.
    ForumImport(QObject* context, std::function<std::vector<std::string>()> queued,
                std::function<void(Names)> done);
    ~ForumImport();  // waits for a batch being read
    ForumImport(const ForumImport&) = delete;
    ForumImport& operator=(const ForumImport&) = delete;

    void Add(const QStringList& files);
    bool Busy() const { return reader_.joinable(); }

    // Reads the files; names in queued, or met earlier, are skipped. Runs on any thread.
    static Names Read(const QStringList& files, std::vector<std::string> queued);

  private:
    void ReadPending();

    QObject* context_;
    std::function<std::vector<std::string>()> queued_;
    std::function<void(Names)> done_;
    QStringList pending_;
    std::thread reader_;
};

}  // namespace zelvor
