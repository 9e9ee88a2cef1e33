// The opener of web pages: the desktop's xdg-open, whose outcomes are told in the shell's
// failure codes (see the README's "Linux: Open Test Page").

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include "platform/ui.h"

int OpenWebAddress(const char* url) {
    const QString opener = QStandardPaths::findExecutable("xdg-open");
    if (opener.isEmpty()) return 2;  // ERROR_FILE_NOT_FOUND
    auto* process = new QProcess(qApp);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process](QProcess::ProcessError e) {
                         if (e == QProcess::FailedToStart) process->deleteLater();
                     });
    process->start(opener, {QString::fromUtf8(url)});
    if (!process->waitForStarted(5000)) return 5;  // SE_ERR_ACCESSDENIED
    // The opener normally hands the address on and ends at once; one that becomes the browser
    // itself is left running, which is success.
    if (!process->waitForFinished(1000)) return 42;
    if (process->exitStatus() != QProcess::NormalExit) return 4;
    switch (process->exitCode()) {
        case 0:
            return 42;
        case 2:
            return 2;  // the address was not found by the opener
        case 3:
            return 31;  // SE_ERR_NOASSOC: no program handles web addresses
        default:
            return process->exitCode();  // 1 or 4: shown as an unknown failure with its code
    }
}
