// Single instance: a second start finds the first through a local socket named after the
// title, which raises its window, and ends.

#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <memory>

#include "platform/qt/qt_state.h"
#include "platform/qt/qt_windows.h"
#include "res/resource.h"

namespace {

std::unique_ptr<QLocalServer> instanceServer;

QString InstanceName(const char* title) {
    // The title holds "/", which a local socket name must not; a digest of it keeps the name
    // short and fixed. The runtime directory is private to the user; elsewhere the user id
    // tells the instances of different users apart.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(title), QCryptographicHash::Sha1).toHex().left(16);
    const QString name = QString("torva-%1-%2").arg(getuid()).arg(QString::fromLatin1(digest));
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(QString::fromLocal8Bit(runtime)).exists())
        return QDir(QString::fromLocal8Bit(runtime)).filePath(name);
    return name;
}

void RaiseWindow(QWidget* window) {
    window->showNormal();
    window->raise();
    window->activateWindow();
}

}  // namespace

bool RaiseRunningInstance(const char* title) {
    QLocalSocket socket;
    socket.connectToServer(InstanceName(title));
    if (!socket.waitForConnected(1000)) return false;
    socket.write("raise\n");
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return true;
}

void ListenForOtherInstances(MainWindow* mainWindow) {
    char title[128] = {};
    LoadUiString(IDS_TITLE, title, sizeof title);
    const QString name = InstanceName(title);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        // A name left behind by an instance that did not end cleanly: no one answered on it.
        QLocalServer::removeServer(name);
        if (!server->listen(name)) return;
    }
    QLocalServer* raw = server.get();
    QObject::connect(raw, &QLocalServer::newConnection, raw, [raw, mainWindow] {
        while (QLocalSocket* peer = raw->nextPendingConnection()) {
            RaiseWindow(mainWindow);
            peer->disconnectFromServer();
            peer->deleteLater();
        }
    });
    instanceServer = std::move(server);
}

void StopListeningForOtherInstances() {
    instanceServer.reset();
}
