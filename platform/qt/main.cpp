// The Linux entry: the Qt application, then the program's own entry.

#include <QApplication>

#include "app/main_window.h"
#include "platform/qt/qt_front_end.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    InitQtFrontEnd();
    return RunProgram(argv[0]);
}
