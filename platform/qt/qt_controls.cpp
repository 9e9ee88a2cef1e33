// The seam's calls on windows and their controls: enabling, raising, destroying, titles, the
// default button, the focus, and the texts of edits, labels and buttons.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/qt/ip_address_edit.h"
#include "platform/qt/qt_front_end.h"
#include "platform/qt/qt_state.h"
#include "platform/qt/qt_windows.h"

bool PrepareControls() {
    // The widgets, the address edit among them, need nothing before they are built.
    return true;
}

void EnableUiWindow(WindowRef window, bool enable) {
    if (TemplateWindow* w = LiveWindow(window)) w->setAcceptsInput(enable);
}

void RaiseUiWindow(WindowRef window) {
    if (TemplateWindow* w = LiveWindow(window)) w->raise();
}

void DestroyUiWindow(WindowRef window) {
    TemplateWindow* w = LiveWindow(window);
    if (!w) return;
    w->hide();
    delete w;
}

void SetWindowTitle(WindowRef window, const char* title) {
    if (TemplateWindow* w = LiveWindow(window)) w->setWindowTitle(QString::fromUtf8(title));
}

void SetProgramIcon(WindowRef) {
    QApplication::setWindowIcon(ProgramIcon());
}

void EnableControl(WindowRef window, int controlId, bool enable) {
    if (QWidget* control = LiveControl(window, controlId)) control->setEnabled(enable);
}

void SetButtonDefaultStyle(WindowRef window, int controlId, bool isDefault) {
    if (auto* button = qobject_cast<QPushButton*>(LiveControl(window, controlId))) {
        button->setDefault(isDefault);
        button->repaint();
    }
}

void SetDefaultButtonId(WindowRef window, int controlId) {
    if (TemplateWindow* w = LiveWindow(window)) w->defaultButtonId = controlId;
}

void FocusControl(WindowRef window, int controlId) {
    if (QWidget* control = LiveControl(window, controlId)) control->setFocus(Qt::OtherFocusReason);
}

void ReadControlText(WindowRef window, int controlId, char* buffer, int maxCount) {
    if (maxCount <= 0) return;
    QString text;
    QWidget* control = LiveControl(window, controlId);
    if (auto* address = dynamic_cast<IpAddressEdit*>(control)) {
        text = address->text();
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        text = edit->text();
    } else if (auto* field = qobject_cast<QPlainTextEdit*>(control)) {
        text = field->toPlainText();
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        text = label->text();
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        text = button->text();
    }
    CopyText(text.toUtf8(), buffer, static_cast<std::size_t>(maxCount));
}

void WriteControlText(WindowRef window, int controlId, const char* text) {
    QWidget* control = LiveControl(window, controlId);
    const QString value = QString::fromUtf8(text);
    if (auto* address = dynamic_cast<IpAddressEdit*>(control)) {
        address->setText(value);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(value);
    } else if (auto* field = qobject_cast<QPlainTextEdit*>(control)) {
        field->setPlainText(value);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(value);
        // A caller may block right after this (the pauses, the probe): show it now.
        PaintNow(label->window());
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        button->setText(value);
    }
}
