// The Qt front end's shared state, the look-up of its windows and its start.

#include "platform/qt/qt_state.h"

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyleFactory>

#include "platform/qt/qt_front_end.h"
#include "platform/qt/qt_windows.h"

FrontEndState frontEnd;

void InitQtFrontEnd() {
    if (QStyle* style = QStyleFactory::create("Fusion")) QApplication::setStyle(style);
    // Message boxes and everything else not built from a template use the language's font,
    // so that Japanese texts find their glyphs.
    QApplication::setFont(DialogFont(UiLanguage()));
}

TemplateWindow* LiveWindow(WindowRef window) {
    return window && TemplateWindow::IsLive(window) ? static_cast<TemplateWindow*>(window)
                                                    : nullptr;
}

QWidget* LiveControl(WindowRef window, int controlId) {
    TemplateWindow* w = LiveWindow(window);
    return w ? w->control(controlId) : nullptr;
}

void CentreOnScreen(QWidget* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}
