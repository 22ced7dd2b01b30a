#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace zelvor::testing {

// Runs the event loop until done() holds or the time is up; answers done(). The time only bounds
// a failing test, so it leaves room for a sanitizer's tenfold slower run.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 30'000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Answers the modal dialog the code under test is about to show, from inside the dialog's own
// event loop, as a user would: answer(dialog) once a T is the active modal widget. Should none
// show within the time, whatever modal is up is closed, so a failing test never hangs on it.
template <class T>
void AnswerModalWhenShown(std::function<void(T*)> answer, int timeoutMs = 5000) {
    auto* poll = new QTimer(QCoreApplication::instance());
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, answer = std::move(answer)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<T*>(modal)) {
            poll->deleteLater();
            poll->stop();
            answer(dialog);
        } else if (deadline->hasExpired()) {
            poll->deleteLater();
            poll->stop();
            ADD_FAILURE() << "no " << T::staticMetaObject.className() << " was shown";
            if (modal != nullptr) {
                modal->close();
            }
        }
    });
    poll->start(10);
}

// Runs the event loop for a while, for checks that something does not happen.
inline void PumpFor(int milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}

// Drags data onto widget and drops it there; answers whether the drag was offered and whether
// the drop was taken.
inline std::pair<bool, bool> DragAndDrop(QWidget* widget, const QMimeData* data) {
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

}  // namespace zelvor::testing
