#pragma once

#include "collect/collector.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace zelvor {

// "采集设置…": how the runs reach the forum service. What is typed is checked when the user
// presses OK; a mistake is named in the dialog, which stays open.
class SettingsDialog : public QDialog {
    Q_OBJECT

  public:
    explicit SettingsDialog(const CollectOptions& current, QWidget* parent = nullptr);

    // current with the dialog's values; meaningful after the dialog was accepted.
    CollectOptions Apply(CollectOptions current) const;

    void accept() override;

  private:
    QPlainTextEdit* cookie_;
    QLineEdit* caFile_;
    QSpinBox* cooldown_;
    QLabel* error_;
    std::string checkedCookie_;
};

}  // namespace zelvor
