// The opener of web pages: the desktop's xdg-open, whose outcomes are told in the shell's
// failure codes (see the README's "Linux: Open Test Page").

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include "platform/ui.h"

namespace {

bool Failed(int code, int* failureCode) {
    *failureCode = code;
    return false;
}

}  // namespace

bool OpenWebAddress(const char* url, int* failureCode) {
    const QString opener = QStandardPaths::findExecutable("xdg-open");
    if (opener.isEmpty()) return Failed(2, failureCode);  // ERROR_FILE_NOT_FOUND
    auto* process = new QProcess(qApp);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process](QProcess::ProcessError e) {
                         if (e == QProcess::FailedToStart) process->deleteLater();
                     });
    process->start(opener, {QString::fromUtf8(url)});
    if (!process->waitForStarted(5000)) return Failed(5, failureCode);  // SE_ERR_ACCESSDENIED
    // The opener normally hands the address on and ends at once; one that becomes the browser
    // itself is left running, which is success.
    if (!process->waitForFinished(1000)) return true;
    // A crash: shown as an unknown failure.
    if (process->exitStatus() != QProcess::NormalExit) return Failed(4, failureCode);
    const int exitCode = process->exitCode();
    switch (exitCode) {
        case 0:
            return true;
        case 2:
            return Failed(2, failureCode);  // the address was not found by the opener
        case 3:
            return Failed(31, failureCode);  // SE_ERR_NOASSOC: no program handles web addresses
        default:
            return Failed(exitCode, failureCode);  // 1 or 4: an unknown failure with its code
    }
}
