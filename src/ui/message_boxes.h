#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <QStringList>

#include <optional>

namespace zelvor {

// The window's message boxes, shown on the owner's thread whichever thread asks for them.
// Texts are shown as plain text.
class MessageBoxes {
  public:
    explicit MessageBoxes(QWidget* owner) : owner_(owner) {}

    // Shows an information box and returns at once; the box closes itself.
    void Inform(const QString& text, const QString& title);
    // The same with a warning icon, for what failed.
    void Warn(const QString& text, const QString& title);
    // Asks a yes-or-no question and waits for the answer. The questions asked destroy
    // something on yes, so Enter and Esc answer no.
    bool Ask(const QString& text, const QString& title);
    // Asks the user to choose one of the buttons, waits, and returns the index of the one
    // chosen. The last button is the default and what Esc or closing the box answers.
    int Choose(const QString& text, const QString& title, const QStringList& buttons);
    // Shows a dialog of the caller's making, as Inform shows a box: at once, closing itself.
    // text and title stand for it in LastText() and LastTitle().
    void Present(QDialog* dialog, const QString& text, const QString& title);

    // Test seam: the next box is not shown; Ask or Choose answers as given. Set and read these
    // on the owner's thread.
    void SetNextAnswer(bool yes) { nextChoice_ = yes ? 0 : 1; }
    void SetNextChoice(int button) { nextChoice_ = button; }
    const QString& LastText() const { return lastText_; }
    const QString& LastTitle() const { return lastTitle_; }
    bool LastWarned() const { return lastWarned_; }

  private:
    // Notes the box and hands out the next choice, if one was set.
    std::optional<int> Record(const QString& text, const QString& title, bool warning = false);
    void Show(QMessageBox::Icon icon, const QString& text, const QString& title);

    QWidget* owner_;
    std::optional<int> nextChoice_;
    QString lastText_;
    QString lastTitle_;
    bool lastWarned_ = false;
};

}  // namespace zelvor
