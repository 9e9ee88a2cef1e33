// The window side of the seam for Qt, and the front end's part of the entry.

#include <unistd.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "app/device_list.h"
#include "app/device_row_index.h"
#include "app/main_window.h"
#include "app/provisioning.h"
#include "platform/qt/ip_address_edit.h"
#include "platform/qt/qt_front_end.h"
#include "platform/qt/qt_windows.h"
#include "res/resource.h"
#include "res/string_table.h"
#include "setup/setup_form.h"

namespace {

// Everything the front end holds while the main window runs.
struct FrontEnd {
    MainWindow* mainWindow = nullptr;
    QEventLoop* mainLoop = nullptr;
    bool mainEnded = false;
    int quitCode = -1;
    std::unique_ptr<QSocketNotifier> serverNotifier;
    std::unique_ptr<QLocalServer> instanceServer;
    std::unique_ptr<QTimer> replyTimer;
    // Posted commands run from a zero-time timer, so that a paint-only wait (which handles no
    // timer) cannot run them early.
    std::unique_ptr<QTimer> postTimer;
    std::deque<std::function<void()>> posted;
    // Modal windows whose loops are running, innermost last; a quit ends them all.
    std::vector<QPointer<QDialog>> modalStack;
    std::function<void(MainWindow*)> readyHook;
    std::function<void(QWidget*)> progressHook;
    std::function<QMessageBox::StandardButton(QMessageBox*)> boxAnswer;
};

FrontEnd frontEnd;
int lastQuitCode = -1;

TemplateWindow* Window(WindowRef window) {
    return window && TemplateWindow::IsLive(window) ? static_cast<TemplateWindow*>(window)
                                                    : nullptr;
}

QWidget* Control(WindowRef window, int controlId) {
    TemplateWindow* w = Window(window);
    return w ? w->control(controlId) : nullptr;
}

QTreeWidget* DeviceListOf(WindowRef mainWindow) {
    TemplateWindow* w = Window(mainWindow);
    return w ? qobject_cast<QTreeWidget*>(w->control(IDC_DEVICE_LIST)) : nullptr;
}

// The list's column-0 texts beside the widget, for binary search. Only InsertDeviceRow adds
// rows; a list that was cleared or replaced is read again.
struct ListRowIndex {
    const QTreeWidget* list = nullptr;
    DeviceRowIndex rows;
};
ListRowIndex rowIndex;

void RebuildRowIndex(QTreeWidget* list) {
    rowIndex.list = list;
    ClearRowIndex(rowIndex.rows);
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        RecordInsertedRow(rowIndex.rows, row,
                          list->topLevelItem(row)->text(0).toUtf8().constData());
}

DeviceRowIndex& RowIndexOf(QTreeWidget* list) {
    if (rowIndex.list != list || IndexedRowCount(rowIndex.rows) != list->topLevelItemCount())
        RebuildRowIndex(list);
    return rowIndex.rows;
}

bool RowTextIs(QTreeWidget* list, int row, const char* text) {
    // The texts are ASCII (hex digits and hyphens): compared without a conversion.
    return list->topLevelItem(row)->text(0).compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
}

constexpr QEventLoop::ProcessEventsFlags kPaintOnly = QEventLoop::ExcludeUserInputEvents |
                                                      QEventLoop::ExcludeSocketNotifiers |
                                                      QEventLoop::X11ExcludeTimers;

// Copies UTF-8 text into a buffer of `size` bytes, cut before a character that would not fit.
int CopyText(const QByteArray& text, char* buffer, std::size_t size) {
    if (size == 0) return 0;
    std::size_t length = static_cast<std::size_t>(text.size());
    if (length > size - 1) {
        length = size - 1;
        while (length > 0 &&
               (static_cast<unsigned char>(text[static_cast<int>(length)]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(buffer, text.constData(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

void RunPosted() {
    if (frontEnd.posted.empty()) return;
    std::function<void()> next = std::move(frontEnd.posted.front());
    frontEnd.posted.pop_front();
    // Later posts run after this one, also while it runs a nested loop.
    if (!frontEnd.posted.empty()) frontEnd.postTimer->start(0);
    next();
}

void Post(std::function<void()> action) {
    if (!frontEnd.postTimer) return;
    frontEnd.posted.push_back(std::move(action));
    if (!frontEnd.postTimer->isActive()) frontEnd.postTimer->start(0);
}

// Another event must have its turn: a posted command, a notifier switched off or dropped.
bool ServerSocketMayGoOn() {
    return frontEnd.serverNotifier && frontEnd.serverNotifier->isEnabled() &&
           frontEnd.posted.empty();
}

// A read event handles the datagrams already waiting, up to a bound: a pass of the event loop
// for each datagram cost a third of the tool's time under load.
void HandleReadEvent(WindowRef mainWindow) {
    constexpr int kDatagramsPerEvent = 64;
    HandleWaitingDatagrams(mainWindow, kDatagramsPerEvent, ServerSocketMayGoOn);
}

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
    frontEnd.instanceServer = std::move(server);
}

void CentreOnScreen(QWidget* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

int RunModal(QDialog* dialog) {
    frontEnd.modalStack.push_back(dialog);
    const int result = dialog->exec();
    frontEnd.modalStack.pop_back();
    return result;
}

void EndModalLoops() {
    for (const QPointer<QDialog>& dialog : frontEnd.modalStack)
        if (dialog) dialog->done(0);
}

}  // namespace

// --- The front end's own interface ---

void InitQtFrontEnd() {
    if (QStyle* style = QStyleFactory::create("Fusion")) QApplication::setStyle(style);
    // Message boxes and everything else not built from a template use the language's font,
    // so that Japanese texts find their glyphs.
    QApplication::setFont(DialogFont(UiLanguage()));
}

MainWindow* CurrentMainWindow() {
    return frontEnd.mainWindow;
}

void SetMainWindowReadyHook(std::function<void(MainWindow*)> hook) {
    frontEnd.readyHook = std::move(hook);
}

void SetMessageBoxAnswer(std::function<QMessageBox::StandardButton(QMessageBox*)> answer) {
    frontEnd.boxAnswer = std::move(answer);
}

void SetProgressWindowHook(std::function<void(QWidget*)> hook) {
    frontEnd.progressHook = std::move(hook);
}

int LastQuitCode() {
    return lastQuitCode;
}

void PaintNow(QWidget* window) {
    if (!window || !window->isVisible()) return;
    // The glib event dispatcher does not honour ExcludeSocketNotifiers: the server socket's
    // notifier is switched off by hand, or a datagram would be handled in the middle of the
    // caller (an offer sent from inside the opening of the progress window, a request handled
    // inside the offer's pauses).
    QSocketNotifier* notifier = frontEnd.serverNotifier.get();
    const bool notifierWasOn = notifier && notifier->isEnabled();
    if (notifierWasOn) notifier->setEnabled(false);
    // Bounded: a window system that never exposes the window must not hang the program.
    QElapsedTimer waited;
    waited.start();
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) &&
           waited.elapsed() < 1000) {
        QCoreApplication::processEvents(kPaintOnly);
        QThread::msleep(2);
    }
    window->repaint();
    QCoreApplication::processEvents(kPaintOnly);
    if (notifierWasOn && frontEnd.serverNotifier.get() == notifier) notifier->setEnabled(true);
}

bool RaiseRunningInstance(const char* title) {
    QLocalSocket socket;
    socket.connectToServer(InstanceName(title));
    if (!socket.waitForConnected(1000)) return false;
    socket.write("raise\n");
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return true;
}

void RunMainWindow() {
    frontEnd.mainEnded = false;
    frontEnd.quitCode = -1;
    frontEnd.postTimer = std::make_unique<QTimer>();
    frontEnd.postTimer->setSingleShot(true);
    QObject::connect(frontEnd.postTimer.get(), &QTimer::timeout, RunPosted);
    frontEnd.replyTimer = std::make_unique<QTimer>();
    frontEnd.replyTimer->setSingleShot(true);
    frontEnd.replyTimer->setInterval(REPLY_TIMER_MS);

    auto* mainWindow = new MainWindow();
    frontEnd.mainWindow = mainWindow;
    QObject::connect(frontEnd.replyTimer.get(), &QTimer::timeout, mainWindow,
                     [mainWindow] { OnReplyTimerExpired(mainWindow); });

    MainWindowInit(mainWindow);
    if (!frontEnd.mainEnded) {
        ListenForOtherInstances(mainWindow);
        CentreOnScreen(mainWindow);
        mainWindow->show();
        QEventLoop loop;
        frontEnd.mainLoop = &loop;
        if (frontEnd.readyHook)
            QTimer::singleShot(0, mainWindow, [mainWindow] {
                if (frontEnd.readyHook) frontEnd.readyHook(mainWindow);
            });
        if (!frontEnd.mainEnded) loop.exec();
        frontEnd.mainLoop = nullptr;
    }

    frontEnd.serverNotifier.reset();
    frontEnd.instanceServer.reset();
    frontEnd.replyTimer.reset();
    frontEnd.posted.clear();
    frontEnd.postTimer.reset();
    frontEnd.mainWindow = nullptr;
    // Progress windows are children of the windows they belong to and go with them.
    delete mainWindow;
}

// --- Message boxes and strings ---

int ShowMessage(WindowRef owner, const char* text, unsigned flags) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (flags & 0xF0u) {
        case kMbIconError:
            icon = QMessageBox::Critical;
            break;
        case kMbIconWarning:
            icon = QMessageBox::Warning;
            break;
        case 0x40u:
            icon = QMessageBox::Information;
            break;
        case 0x20u:
            icon = QMessageBox::Question;
            break;
        default:
            break;
    }
    const bool yesNo = (flags & 0x0Fu) == kMbYesNo;
    const QMessageBox::StandardButtons buttons =
        yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    // On the heap: destroying the owner during the box's loop takes the box with it.
    QPointer<QMessageBox> box =
        new QMessageBox(icon, "TORVA", QString::fromUtf8(text), buttons, Window(owner));
    box->setObjectName("messageBox");
    box->setTextFormat(Qt::PlainText);
    // Yes has the focus, as in the Win32 box; Escape and the close box answer No.
    if (yesNo) box->setDefaultButton(QMessageBox::Yes);
    if (frontEnd.boxAnswer) {
        // Answered from inside the box's loop, as a user would answer it.
        QTimer::singleShot(0, box, [box] {
            if (!frontEnd.boxAnswer) return;
            if (QAbstractButton* button = box->button(frontEnd.boxAnswer(box))) button->click();
        });
    }
    RunModal(box);
    int answer = yesNo ? kIdNo : kIdOk;
    if (box && yesNo && box->clickedButton() == box->button(QMessageBox::Yes)) answer = kIdYes;
    delete box;
    return answer;
}

int LoadUiString(int id, char* buffer, std::size_t size) {
    if (size == 0) return 0;
    const char* text = StringTableText(id, UiLanguage());
    if (!text) {
        buffer[0] = '\0';
        return 0;
    }
    return CopyText(QByteArray(text), buffer, size);
}

// --- Windows and controls ---

void EnableUiWindow(WindowRef window, bool enable) {
    if (TemplateWindow* w = Window(window)) w->setAcceptsInput(enable);
}

void RaiseUiWindow(WindowRef window) {
    if (TemplateWindow* w = Window(window)) w->raise();
}

void DestroyUiWindow(WindowRef window) {
    TemplateWindow* w = Window(window);
    if (!w) return;
    w->hide();
    delete w;
}

void SetWindowTitle(WindowRef window, const char* title) {
    if (TemplateWindow* w = Window(window)) w->setWindowTitle(QString::fromUtf8(title));
}

void SetProgramIcon(WindowRef) {
    QApplication::setWindowIcon(ProgramIcon());
}

void EnableControl(WindowRef window, int controlId, bool enable) {
    if (QWidget* control = Control(window, controlId)) control->setEnabled(enable);
}

void SetButtonDefaultStyle(WindowRef window, int controlId, bool isDefault) {
    if (auto* button = qobject_cast<QPushButton*>(Control(window, controlId))) {
        button->setDefault(isDefault);
        button->repaint();
    }
}

void SetDefaultButtonId(WindowRef window, int controlId) {
    if (TemplateWindow* w = Window(window)) w->defaultButtonId = controlId;
}

void FocusControl(WindowRef window, int controlId) {
    if (QWidget* control = Control(window, controlId)) control->setFocus(Qt::OtherFocusReason);
}

void ReadControlText(WindowRef window, int controlId, char* buffer, int maxCount) {
    if (maxCount <= 0) return;
    QString text;
    QWidget* control = Control(window, controlId);
    if (auto* address = dynamic_cast<IpAddressEdit*>(control)) {
        text = address->text();
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        text = edit->text();
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        text = label->text();
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        text = button->text();
    }
    CopyText(text.toUtf8(), buffer, static_cast<std::size_t>(maxCount));
}

void WriteControlText(WindowRef window, int controlId, const char* text) {
    QWidget* control = Control(window, controlId);
    const QString value = QString::fromUtf8(text);
    if (auto* address = dynamic_cast<IpAddressEdit*>(control)) {
        address->setText(value);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(value);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(value);
        // A caller may block right after this (the pauses, the probe): show it now.
        PaintNow(label->window());
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        button->setText(value);
    }
}

// --- The main window ---

int AverageCharWidth(WindowRef) {
    return QFontMetrics(SystemFont(UiLanguage())).averageCharWidth();
}

void InsertListColumn(WindowRef mainWindow, int column, int widthPixels, const char* heading) {
    QTreeWidget* list = DeviceListOf(mainWindow);
    if (!list || column < 0) return;
    if (list->columnCount() <= column) list->setColumnCount(column + 1);
    QTreeWidgetItem* header = list->headerItem();
    header->setText(column, QString::fromUtf8(heading));
    header->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
    list->setColumnWidth(column, widthPixels);
}

void PostCommand(WindowRef mainWindow, int command) {
    Post([mainWindow, command] {
        if (TemplateWindow::IsLive(mainWindow)) {
            OnMainCommand(mainWindow, command);
        }
    });
}

int WatchServerSocket(WindowRef mainWindow, SocketHandle socket) {
    frontEnd.serverNotifier =
        std::make_unique<QSocketNotifier>(static_cast<qintptr>(socket), QSocketNotifier::Read);
    QObject::connect(frontEnd.serverNotifier.get(), &QSocketNotifier::activated,
                     frontEnd.serverNotifier.get(), [mainWindow] { HandleReadEvent(mainWindow); });
    return 0;
}

void UnwatchServerSocket(SocketHandle) {
    if (!frontEnd.serverNotifier) return;
    // It may be the notifier whose event is being handled: it goes once that has returned.
    frontEnd.serverNotifier->setEnabled(false);
    frontEnd.serverNotifier.release()->deleteLater();
}

void PostSetupDone(WindowRef) {
    // Answered with TRUE and nothing else; it still takes its turn in the queue.
    Post([] {});
}

void PostQuit(int exitCode) {
    Post([exitCode] {
        frontEnd.quitCode = exitCode;
        lastQuitCode = exitCode;
        // The quit message ends every modal loop on its way to the main window's.
        EndModalLoops();
        if (frontEnd.mainLoop) frontEnd.mainLoop->exit(exitCode);
        frontEnd.mainEnded = true;
    });
}

void EndMainWindow(WindowRef, int result) {
    frontEnd.mainEnded = true;
    if (frontEnd.mainLoop) frontEnd.mainLoop->exit(result);
}

bool InitInternetControls() {
    return true;
}

// --- The device list ---

int FindDeviceRow(WindowRef mainWindow, const char* macText) {
    QTreeWidget* list = DeviceListOf(mainWindow);
    if (!list) return -1;
    DeviceRowIndex& index = RowIndexOf(list);
    const int row = FindIndexedRow(index, macText);
    if (row < 0 || RowTextIs(list, row, macText)) return row;
    // The rows changed behind the index's back: read them again.
    RebuildRowIndex(list);
    const int again = FindIndexedRow(index, macText);
    return again >= 0 && RowTextIs(list, again, macText) ? again : -1;
}

int InsertDeviceRow(WindowRef mainWindow, const char* macText) {
    QTreeWidget* list = DeviceListOf(mainWindow);
    if (!list) return -1;
    DeviceRowIndex& index = RowIndexOf(list);
    const int row = SortedRowFor(index, macText);
    auto* item = new QTreeWidgetItem();
    item->setText(0, QString::fromUtf8(macText));
    list->insertTopLevelItem(row, item);
    RecordInsertedRow(index, row, macText);
    UpdateSelection(mainWindow);
    return row;
}

void SetDeviceRowAddress(WindowRef mainWindow, int row, const char* addressText) {
    QTreeWidget* list = DeviceListOf(mainWindow);
    if (!list || row < 0 || row >= list->topLevelItemCount()) return;
    // A device heard again mostly keeps its address: the cell, and the view, stay untouched.
    QTreeWidgetItem* item = list->topLevelItem(row);
    const QString shown = QString::fromUtf8(addressText);
    if (item->text(1) != shown) item->setText(1, shown);
    UpdateSelection(mainWindow);
}

int FocusedDeviceRow(WindowRef mainWindow) {
    QTreeWidget* list = DeviceListOf(mainWindow);
    if (!list) return -1;
    const QModelIndex current = list->currentIndex();
    return current.isValid() && !current.parent().isValid() ? current.row() : -1;
}

void ReadDeviceCell(WindowRef mainWindow, int row, int column, char* buffer, std::size_t size) {
    if (size == 0) return;
    buffer[0] = '\0';
    QTreeWidget* list = DeviceListOf(mainWindow);
    if (!list || row < 0 || row >= list->topLevelItemCount()) return;
    CopyText(list->topLevelItem(row)->text(column).toUtf8(), buffer, size);
}

// --- The reply timer ---

bool ArmReplyTimer(WindowRef) {
    if (!frontEnd.replyTimer) return false;
    frontEnd.replyTimer->start();
    return frontEnd.replyTimer->isActive();
}

void KillReplyTimer(WindowRef) {
    if (frontEnd.replyTimer) frontEnd.replyTimer->stop();
}

// --- The setup form and the progress windows ---

int RunSetupDialog(WindowRef mainWindow) {
    TemplateWindow* owner = Window(mainWindow);
    QPointer<SetupForm> form = new SetupForm(owner);
    SetupDialogInit(form);
    CentreOnScreen(form);
    int result = RunModal(form);
    delete form;
    // A quit that ended the loop gives 0, as a dialog loop ended by the quit message does.
    if (frontEnd.mainEnded) result = 0;
    return result;
}

void EndSetupDialog(WindowRef dialog, int result) {
    if (TemplateWindow* w = Window(dialog)) w->done(result);
}

WindowRef OpenProgressWindow(WindowRef owner, ProgressKind kind) {
    TemplateWindow* ownerWindow = Window(owner);
    auto* window = new ProgressWindow(ownerWindow);
    window->setObjectName(kind == ProgressKind::Preparing ? "preparingWindow" : "probingWindow");
    if (kind == ProgressKind::Preparing) {
        PreparingWindowInit(window);
    } else {
        ProbingWindowInit(window);
    }
    // Placed at 0,0 of the owner's client area, not centred.
    if (ownerWindow) window->move(ownerWindow->mapToGlobal(QPoint(0, 0)));
    window->show();
    PaintNow(window);
    if (frontEnd.progressHook) frontEnd.progressHook(window);
    return window;
}

// --- The shell ---

int OpenWebAddress(const char* url) {
    // The desktop's opener; its failures are told in the shell's failure codes (see README).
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
