#pragma once

#include "app/window/command_settings.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace zelvor {

// "采集设置…": how the runs reach the forum service, and where their files go. What is typed
// is checked when the user presses OK; a mistake is named in the dialog, which stays open.
class SettingsDialog : public QDialog {
    Q_OBJECT

  public:
    // openFolder opens a folder for the user to look into.
    SettingsDialog(const CommandSettings& current, std::function<void(const QString&)> openFolder,
                   QWidget* parent = nullptr);

    // current with the dialog's values; meaningful after the dialog was accepted.
    CommandSettings Apply(CommandSettings current) const;

    void accept() override;

  private:
    QPlainTextEdit* proxies_;
    QSpinBox* pauseMin_;
    QSpinBox* pauseMax_;
    QSpinBox* concurrency_;
    QSpinBox* connections_;
    QSpinBox* cooldown_;
    QSpinBox* giveUpAfter_;
    QLineEdit* cookie_;
    QLineEdit* caFile_;
    QLineEdit* folder_;
    QCheckBox* onlyNew_;
    QSpinBox* minLevel_;
    QCheckBox* moderator_;
    QCheckBox* fallback_;
    QLabel* error_;
    std::vector<std::string> checkedProxies_;
    std::string checkedCookie_;
};

}  // namespace zelvor
