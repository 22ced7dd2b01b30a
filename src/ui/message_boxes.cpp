/*
 * Every box goes through Record first, which stores its text, title and warning flag for the test
 * accessors and takes the one-shot answer set by SetNextAnswer or SetNextChoice; while an answer
 * is waiting, nothing is shown. Inform, Warn and Present open window-modal boxes that delete
 * themselves, while Ask and Choose run a local box with exec() and return its answer.
 */
#include "ui/message_boxes.h"

#include "ui/thread_call.h"

#include <QPushButton>

#include <algorithm>
#include <utility>
#include <vector>

namespace zelvor {

std::optional<int> MessageBoxes::Record(const QString& text, const QString& title, bool warning) {
    lastText_ = text;
    lastTitle_ = title;
    lastWarned_ = warning;
    // The answer is cleared on read, so a set answer serves exactly one box.
    return std::exchange(nextChoice_, std::nullopt);
}

void MessageBoxes::Show(QMessageBox::Icon icon, const QString& text, const QString& title) {
    CallOnOwnerThread(owner_, [&] {
        // Only Show passes the warning flag, so after Ask, Choose or Present, LastWarned is false.
        if (Record(text, title, icon == QMessageBox::Warning)) {
            return;
        }
        auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, owner_);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
}

void MessageBoxes::Inform(const QString& text, const QString& title) {
    Show(QMessageBox::Information, text, title);
}

void MessageBoxes::Warn(const QString& text, const QString& title) {
    Show(QMessageBox::Warning, text, title);
}

void MessageBoxes::Present(QDialog* dialog, const QString& text, const QString& title) {
    CallOnOwnerThread(owner_, [&] {
        // This is set before the check so that the close on the skipped path also falls under
        // delete-on-close.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        if (Record(text, title)) {
            dialog->close();
            return;
        }
        dialog->open();
    });
}

bool MessageBoxes::Ask(const QString& text, const QString& title) {
    return CallOnOwnerThread(owner_, [&] {
        if (const std::optional<int> choice = Record(text, title)) {
            // SetNextAnswer stores yes as 0 and no as 1.
            return *choice == 0;
        }
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                        owner_);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    });
}

int MessageBoxes::Choose(const QString& text, const QString& title, const QStringList& buttons) {
    return CallOnOwnerThread(owner_, [&] {
        if (const std::optional<int> choice = Record(text, title)) {
            return *choice;
        }
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, owner_);
        box.setTextFormat(Qt::PlainText);
        std::vector<QPushButton*> added;
        for (const QString& caption : buttons) {
            const bool last = added.size() + 1 == static_cast<size_t>(buttons.size());
            added.push_back(
                box.addButton(caption, last ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
        }
        box.setDefaultButton(added.back());
        box.setEscapeButton(added.back());
        box.exec();
        const auto chosen = std::find(added.begin(), added.end(), box.clickedButton());
        // When the clicked button is none of those added, as when the box is closed, it counts as
        // the last: with {"保存", "不保存", "取消"} that gives 2.
        return chosen == added.end() ? static_cast<int>(added.size()) - 1
                                     : static_cast<int>(chosen - added.begin());
    });
}

}  // namespace zelvor
