/*
 * Runs the program's real entry with a test script hooked into the main window's event loop, and
 * gives that script the means to act as both the user and the cameras. Forms and message boxes
 * block in nested loops, so whatever must happen inside them is armed before they open: a polling
 * timer waits for a named window, and a hook answers each box. Recorded boxes, the screenshot
 * counter and the waiting timers are shared by the whole process, so leftovers of one test reach
 * the next unless they are cleared.
 */
#include "tests/gui/gui_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <array>
#include <cstring>
#include <memory>

#include "app/main_window.h"
#include "platform/qt/qt_front_end.h"
#include "platform/qt/qt_windows.h"
#include "platform/qt/test_hooks.h"
#include "protocol/bootp_message.h"
#include "protocol/device_tag.h"
#include "res/dialog_table.h"
#include "res/resource.h"
#include "tests/fake/device_requests.h"
#include "tests/fake/program_reset.h"

namespace {

// One list for all BoxAnswerer objects: constructing another empties it, also for references
// obtained earlier from boxes().
std::vector<SeenBox> seenBoxes;
// Not reset between tests, so the pictures of one process count on: box01, box02 and so forth.
int boxNumber = 0;
// QPointer turns null once a timer that has fired is deleted, so dropping the leftovers cannot
// delete it twice.
std::vector<QPointer<QTimer>> pollers;

}  // namespace

BoxAnswerer::BoxAnswerer(QMessageBox::StandardButton answer) {
    seenBoxes.clear();
    SetMessageBoxAnswer([answer](QMessageBox* box) {
        QWidget* owner = box->parentWidget();
        auto* focused = qobject_cast<QAbstractButton*>(box->focusWidget());
        seenBoxes.push_back({box->windowTitle(), box->text(), box->icon(), owner,
                             owner ? owner->objectName() : QString(), box->standardButtons(),
                             box->standardButton(box->defaultButton()),
                             focused ? box->standardButton(focused) : QMessageBox::NoButton});
        SaveScreenshot(box, QString("box%1").arg(++boxNumber, 2, 10, QChar('0')));
        // A box with an OK button gets OK whatever `answer` says; only the others reach the lines
        // below.
        if (box->button(QMessageBox::Ok)) return QMessageBox::Ok;
        // The key press itself makes the choice here, which shows what Enter does in the box; the
        // NoButton returned afterwards names no button.
        if (answer == QMessageBox::NoButton) {
            QWidget* target = box->focusWidget() ? box->focusWidget() : box;
            QTest::keyClick(target, Qt::Key_Return);
        }
        return answer;
    });
}

BoxAnswerer::~BoxAnswerer() {
    SetMessageBoxAnswer({});
}

const std::vector<SeenBox>& BoxAnswerer::boxes() const {
    return seenBoxes;
}
void BoxAnswerer::clear() {
    seenBoxes.clear();
}

void SettleEvents() {
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    // Bounded: a loop that never returns to this one must not hang the test.
    QElapsedTimer waited;
    waited.start();
    while (!fired && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

QString ControlNameOf(int controlId) {
    for (const ControlTemplate& control : ControlTemplates())
        if (control.controlId == controlId) return QString::fromLatin1(control.name);
    // Callers need an id from the table, since findChild takes a null name as no filter at all.
    return QString();
}

QWidget* VisibleWindow(const QString& objectName) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == objectName) return widget;
    }
    return nullptr;
}

void WhenVisible(const QString& objectName, std::function<void(QWidget*)> action) {
    auto* timer = new QTimer();
    pollers.emplace_back(timer);
    QObject::connect(timer, &QTimer::timeout, [timer, objectName, action] {
        QWidget* window = VisibleWindow(objectName);
        if (!window) return;
        // Stopped before the action runs, because the action may serve events itself and a live
        // timer would start it again. deleteLater keeps the timer, and the captures of this
        // running slot, until control is back in the loop.
        timer->stop();
        timer->deleteLater();
        action(window);
    });
    timer->start(20);
}

void CancelWhenVisible() {
    for (const QPointer<QTimer>& timer : pollers) delete timer.data();
    pollers.clear();
}

int RunProgramWith(const std::function<void(MainWindow*)>& script) {
    ResetProgramState();
    SetMainWindowReadyHook([&script](MainWindow* window) {
        // The script may end the program and destroy the window; the guard is then null and no
        // Exit is posted.
        QPointer<MainWindow> guard(window);
        script(window);
        if (guard && CurrentMainWindow() == window) PostCommand(window, IDC_CANCEL_BUTTON);
    });
    // Static, so that the characters handed to RunProgram outlive this call; the next run replaces
    // them.
    static std::string programPath;
    programPath = (QDir::currentPath() + "/torva").toStdString();
    const int code = RunProgram(programPath.c_str());
    SetMainWindowReadyHook(nullptr);
    return code;
}

void FocusDeviceRow(MainWindow* main, int row) {
    QTreeWidget* list = main->deviceList();
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(row));
}

void OpenSetupForm(MainWindow* main, std::function<void(QWidget* form)> inForm, SetupBy by) {
    // Armed first, as the key or click below returns only after the form has closed.
    WhenVisible("IDD_SETUP", std::move(inForm));
    if (by == SetupBy::EnterInList) {
        QTest::keyClick(main->deviceList(), Qt::Key_Return);
    } else {
        main->findChild<QPushButton*>(ControlNameOf(IDC_SETUP_ADDRESS))->click();
    }
}

bool OpenSetupFormOfDevice(MainWindow* main, const std::array<std::uint8_t, 6>& mac,
                           const char* sourceAddress, std::function<void(QWidget* form)> inForm) {
    if (!SendToTool(TaggedDiscover(mac), sourceAddress)) return false;
    // Needs a list without other devices: with one already there the count goes to 2, the wait
    // runs out and the result is false.
    if (!QTest::qWaitFor([&] { return main->deviceList()->topLevelItemCount() == 1; }))
        return false;
    FocusDeviceRow(main, 0);
    OpenSetupForm(main, std::move(inForm));
    return true;
}

void OpenBatchForm(MainWindow* main, std::function<void(QWidget* form)> inForm) {
    WhenVisible("IDD_BATCH", std::move(inForm));
    main->findChild<QPushButton*>(ControlNameOf(IDC_SETUP_SEVERAL))->click();
}

QString ScreenshotDir() {
    const QByteArray dir = qgetenv("TORVA_SCREENSHOT_DIR");
    return dir.isEmpty() ? QDir::current().filePath("screenshots") : QString::fromLocal8Bit(dir);
}

void SaveScreenshot(QWidget* window, const QString& name) {
    if (!window) return;
    QDir().mkpath(ScreenshotDir());
    const QString language = UiLanguage() == Language::Japanese ? "ja" : "en";
    window->grab().save(QDir(ScreenshotDir()).filePath(language + "_" + name + ".png"));
}

std::vector<std::uint8_t> TaggedDiscover(const std::array<std::uint8_t, 6>& mac, bool tagged) {
    DeviceRequest request;
    request.mac = mac;
    // Untagged: another device's tag ("CAMERA") in option 43.
    if (!tagged) request.vendorText = "Q0FNRVJB";
    return MessageBytes(BuildDeviceRequest(request));
}

bool SendToTool(const std::vector<std::uint8_t>& datagram, const char* sourceAddress) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_port = htons(68);
    inet_pton(AF_INET, sourceAddress, &from.sin_addr);
    const int on = 1;
    // Set before bind so that this socket can share port 68 with a test's own listener, which sets
    // the option too.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(67);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Skipped when bind failed, while the socket is closed either way. True means the whole
    // datagram was handed to the system, not that the tool has read it, so callers wait for its
    // effect.
    ok = ok && sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                      sizeof to) == static_cast<ssize_t>(datagram.size());
    close(fd);
    return ok;
}
