#pragma once

#include "collect/collector.h"

#include <QDialog>

#include <functional>

namespace zelvor {

// What a run got, shown when it ends: its end message ("采集完成！" or what it left out), then
// a row per forum (members, IDs, pages read, what was given up), and a button to open the
// folder of the real-time files when it wrote any.
class RunSummaryDialog : public QDialog {
    Q_OBJECT

  public:
    // openFolder is empty when the run saved nothing.
    RunSummaryDialog(const RunResult& result, std::function<void()> openFolder,
                     QWidget* parent = nullptr);

    // The message at the dialog's top, shortfalls and notes on lines below it.
    static QString Message(const RunResult& result);
};

}  // namespace zelvor
