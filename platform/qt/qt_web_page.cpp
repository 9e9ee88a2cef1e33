// The opener of web pages: the desktop's xdg-open, whose outcomes are told as the seam's
// reasons of failure (see the README's "Linux: Open Test Page" for the codes the user sees).

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include "platform/ui.h"

namespace {

bool Failed(OpenFailure reason, int code, WebOpenFailure* failure) {
    *failure = {reason, code};
    return false;
}
bool Failed(OpenFailure reason, WebOpenFailure* failure) {
    return Failed(reason, 0, failure);
}

}  // namespace

bool OpenWebAddress(const char* url, WebOpenFailure* failure) {
    const QString opener = QStandardPaths::findExecutable("xdg-open");
    if (opener.isEmpty()) return Failed(OpenFailure::NoOpener, failure);
    auto* process = new QProcess(qApp);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process](QProcess::ProcessError e) {
                         if (e == QProcess::FailedToStart) process->deleteLater();
                     });
    process->start(opener, {QString::fromUtf8(url)});
    if (!process->waitForStarted(5000)) return Failed(OpenFailure::AccessDenied, failure);
    // The opener normally hands the address on and ends at once; one that becomes the browser
    // itself is left running, which is success.
    if (!process->waitForFinished(1000)) return true;
    // A crash: an unknown failure, told as the opener's "the action failed" (4).
    if (process->exitStatus() != QProcess::NormalExit)
        return Failed(OpenFailure::Unknown, 4, failure);
    const int exitCode = process->exitCode();
    switch (exitCode) {
        case 0:
            return true;
        case 2:
            return Failed(OpenFailure::FileNotFound, failure);  // the opener found no such address
        case 3:
            return Failed(OpenFailure::NoBrowser, failure);  // no program handles web addresses
        default:
            return Failed(OpenFailure::Unknown, exitCode, failure);  // 1, 4: told by its code
    }
}
