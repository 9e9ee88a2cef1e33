// The modal stack and the message boxes: every modal loop the front end runs (the setup form,
// the boxes, the waits of ServeEventsUntil) is on the stack, so that the quit ends them all; the
// preset answer of the tests answers a box from inside its own loop.

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "platform/qt/qt_front_end.h"
#include "platform/qt/qt_state.h"
#include "platform/qt/qt_windows.h"
#include "platform/qt/test_hooks.h"

namespace {

// Modal windows whose loops are running, innermost last.
std::vector<QPointer<QDialog>> modalStack;
// The waits of ServeEventsUntil that run, innermost last.
std::vector<QEventLoop*> serveLoops;
std::function<QMessageBox::StandardButton(QMessageBox*)> boxAnswer;

}  // namespace

int RunModal(QDialog* dialog) {
    modalStack.push_back(dialog);
    const int result = dialog->exec();
    modalStack.pop_back();
    return result;
}

void EndModalLoops() {
    for (const QPointer<QDialog>& dialog : modalStack)
        if (dialog) dialog->done(0);
    for (QEventLoop* loop : serveLoops) loop->quit();
}

void ServeEventsUntil(const std::function<bool()>& done) {
    // A loop being ended (the quit, EndMainWindow) serves nothing more: the wait ends with it.
    if (frontEnd.mainEnded || done()) return;
    QEventLoop loop;
    const auto ask = [&loop, &done] {
        if (frontEnd.mainEnded || done()) loop.quit();
    };
    // Asked whenever the loop has handled what was waiting and is about to sleep, and every
    // 20 ms besides, for a wait whose end comes with no event of its own.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, ask);
    QMetaObject::Connection idle;
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        idle = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, ask);
    poll.start();
    serveLoops.push_back(&loop);
    loop.exec();
    serveLoops.erase(std::find(serveLoops.begin(), serveLoops.end(), &loop));
    QObject::disconnect(idle);
}

void SetMessageBoxAnswer(std::function<QMessageBox::StandardButton(QMessageBox*)> answer) {
    boxAnswer = std::move(answer);
}

MessageAnswer ShowMessage(WindowRef owner, const char* text, MessageKind kind) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (kind) {
        case MessageKind::Error:
            icon = QMessageBox::Critical;
            break;
        case MessageKind::Warning:
        case MessageKind::WarningQuestion:
            icon = QMessageBox::Warning;
            break;
        case MessageKind::Plain:
            break;
    }
    const bool yesNo = kind == MessageKind::WarningQuestion;
    const QMessageBox::StandardButtons buttons =
        yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    // On the heap: destroying the owner during the box's loop takes the box with it.
    QPointer<QMessageBox> box =
        new QMessageBox(icon, "TORVA", QString::fromUtf8(text), buttons, LiveWindow(owner));
    box->setObjectName("messageBox");
    box->setTextFormat(Qt::PlainText);
    // No has the focus and answers Enter, as in the Win32 box (MB_DEFBUTTON2); Escape and the
    // close box answer No as well.
    if (yesNo) box->setDefaultButton(QMessageBox::No);
    if (boxAnswer) {
        // Answered from inside the box's loop, as a user would answer it.
        QTimer::singleShot(0, box, [box] {
            if (!boxAnswer) return;
            if (QAbstractButton* button = box->button(boxAnswer(box))) button->click();
        });
    }
    RunModal(box);
    MessageAnswer answer = yesNo ? MessageAnswer::No : MessageAnswer::Ok;
    if (box && yesNo && box->clickedButton() == box->button(QMessageBox::Yes))
        answer = MessageAnswer::Yes;
    delete box;
    return answer;
}
