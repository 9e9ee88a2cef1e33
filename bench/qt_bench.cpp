// The Qt front end with three benchmark hooks, run offscreen inside a network namespace (it binds
// port 67 as the tool does):
//   torva-bench-qt --device-list N...   UpsertDevice on the real list widget of the main window:
//                                       per N, time per call for the last new devices of a fill
//                                       to N and for the whole fill, time per call for a device
//                                       already listed, heap per device
//   torva-bench-qt --startup            writes one byte to the descriptor named by
//                                       $TORVA_BENCH_READY_FD once the port is bound and the
//                                       window shown, then runs idle like the tool
//   torva-bench-qt --ok-to-ack MAC ADDR [MS]  MS after MAC is listed, opens its setup form,
//                                       fills in ADDR, admin and secret and presses OK; prints the
//                                       wall-clock time of the press ("ok_at_ms=...", Unix
//                                       milliseconds), and leaves once the row shows ADDR

#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/device_list.h"
#include "app/main_window.h"
#include "bench/device_macs.h"
#include "platform/qt/ip_address_edit.h"
#include "platform/qt/qt_front_end.h"
#include "platform/qt/qt_windows.h"
#include "platform/qt/test_hooks.h"
#include "res/dialog_table.h"
#include "res/resource.h"

namespace {

using Clock = std::chrono::steady_clock;

// Small blocks and the large ones malloc maps on their own.
std::size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

double NanosecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void MeasureDeviceList(MainWindow* mainWindow, const std::vector<long>& sizes) {
    auto* list = mainWindow->findChild<QTreeWidget*>();
    if (!list) {
        std::fprintf(stderr, "no device list in the main window\n");
        return;
    }
    WindowRef window = mainWindow;
    for (long size : sizes) {
        const auto count = static_cast<std::size_t>(size);
        const std::vector<std::string> macs = bench::ShuffledMacs(count);
        // A new device at this size: the last `timed` devices of a fill to `count`, over
        // 2,000 timed calls in all.
        const std::size_t timed = std::min<std::size_t>(count, 100);
        const std::size_t rounds = std::max<std::size_t>(1, 2000 / timed);
        double newNs = 0;
        double fillNs = 0;
        double settleNs = 0;
        std::size_t heapBefore = 0;
        std::size_t heapAfter = 0;
        for (std::size_t round = 0; round < rounds; ++round) {
            list->clear();
            QCoreApplication::processEvents();
            heapBefore = HeapInUse();
            const auto fillStart = Clock::now();
            for (std::size_t i = 0; i < count - timed; ++i)
                UpsertDevice(window, macs[i].c_str(), bench::kListedAddress);
            const auto newStart = Clock::now();
            for (std::size_t i = count - timed; i < count; ++i)
                UpsertDevice(window, macs[i].c_str(), bench::kListedAddress);
            newNs += NanosecondsSince(newStart);
            fillNs += NanosecondsSince(fillStart);
            // Lays out and paints what the fill invalidated, as the event loop would next.
            const auto settleStart = Clock::now();
            QCoreApplication::processEvents();
            settleNs += NanosecondsSince(settleStart);
            heapAfter = HeapInUse();
        }

        // Every device heard again, in another order; at least 2,000 calls.
        const std::vector<std::string> again = bench::ShuffledMacs(count, 2);
        const std::size_t updates = std::max<std::size_t>(count, 2000);
        const auto updateStart = Clock::now();
        for (std::size_t i = 0; i < updates; ++i)
            UpsertDevice(window, again[i % count].c_str(), bench::kListedAddress);
        const double updateNs = NanosecondsSince(updateStart);

        if (static_cast<std::size_t>(list->topLevelItemCount()) != count)
            std::fprintf(stderr, "list holds %d rows, expected %zu\n", list->topLevelItemCount(),
                         count);
        const double r = static_cast<double>(rounds);
        std::printf(
            "qt_list devices=%zu new_ns_per_upsert=%.0f fill_ns_per_upsert=%.0f settle_ns=%.0f "
            "update_ns_per_upsert=%.0f heap_bytes_per_device=%.0f rounds=%zu\n",
            count, newNs / (r * double(timed)), fillNs / (r * double(count)), settleNs / r,
            updateNs / double(updates), double(heapAfter - heapBefore) / double(count), rounds);
        std::fflush(stdout);
    }
    list->clear();
}

QString ControlName(int controlId) {
    for (const ControlTemplate& control : ControlTemplates())
        if (control.controlId == controlId) return QString::fromLatin1(control.name);
    return QString();
}

QWidget* VisibleWindow(const QString& objectName) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == objectName) return widget;
    return nullptr;
}

QTreeWidgetItem* RowOf(MainWindow* mainWindow, const QString& mac) {
    auto* list = mainWindow->findChild<QTreeWidget*>();
    for (int i = 0; list && i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == mac) return list->topLevelItem(i);
    return nullptr;
}

long long UnixMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Polls every 20 ms until `step` says it is done; gives up after `limitMs`.
void PollUntil(int limitMs, std::function<bool()> step) {
    auto* timer = new QTimer();
    auto started = std::make_shared<Clock::time_point>(Clock::now());
    QObject::connect(timer, &QTimer::timeout, [timer, started, limitMs, step] {
        if (step() || NanosecondsSince(*started) > limitMs * 1e6) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

// The user's road for one camera: its row, Setup IP Address, the form filled in, OK. The
// moment of OK is printed; the program leaves once the row shows the new address.
void OpenFormAndPressOk(MainWindow* mainWindow, const QString& mac, const QString& address) {
    QTreeWidgetItem* row = RowOf(mainWindow, mac);
    auto* list = mainWindow->findChild<QTreeWidget*>();
    list->setFocus();
    list->setCurrentItem(row);
    PollUntil(10000, [address] {
        QWidget* form = VisibleWindow("IDD_SETUP");
        if (!form) return false;
        form->findChild<IpAddressEdit*>(ControlName(IDC_NEW_ADDRESS))->setText(address);
        form->findChild<QLineEdit*>(ControlName(IDC_USER_NAME))->setText("admin");
        form->findChild<QLineEdit*>(ControlName(IDC_PASSWORD))->setText("secret");
        auto* ok = form->findChild<QPushButton*>(ControlName(IDC_OK_BUTTON));
        std::printf("ok_at_ms=%lld\n", UnixMilliseconds());
        std::fflush(stdout);
        // The probe and the form's end run inside the click, as for a user's press.
        QTimer::singleShot(0, ok, &QPushButton::click);
        return true;
    });
    mainWindow->findChild<QPushButton*>(ControlName(IDC_SETUP_ADDRESS))->click();
    PollUntil(60000, [mainWindow, mac, address] {
        QTreeWidgetItem* shown = RowOf(mainWindow, mac);
        if (!shown || shown->text(1) != address) return false;
        OnMainCommand(mainWindow, IDC_CANCEL_BUTTON);
        return true;
    });
}

// Waits `delayMs` after the camera is listed, so that the press falls at another point of
// the camera's interval from one run to the next.
void PressOkForCamera(MainWindow* mainWindow, const QString& mac, const QString& address,
                      int delayMs) {
    PollUntil(60000, [mainWindow, mac, address, delayMs] {
        if (!RowOf(mainWindow, mac)) return false;
        QTimer::singleShot(delayMs, mainWindow, [mainWindow, mac, address] {
            OpenFormAndPressOk(mainWindow, mac, address);
        });
        return true;
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    InitQtFrontEnd();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--device-list") {
        std::vector<long> sizes;
        for (int i = 2; i < argc; ++i) sizes.push_back(std::strtol(argv[i], nullptr, 10));
        SetMainWindowReadyHook([sizes](MainWindow* mainWindow) {
            MeasureDeviceList(mainWindow, sizes);
            OnMainCommand(mainWindow, IDC_CANCEL_BUTTON);
        });
    } else if (mode == "--startup") {
        SetMainWindowReadyHook([](MainWindow*) {
            const char* fd = std::getenv("TORVA_BENCH_READY_FD");
            if (fd) {
                const int descriptor = std::atoi(fd);
                const char ready = 'r';
                if (write(descriptor, &ready, 1) != 1) std::perror("ready signal");
                close(descriptor);
            }
        });
    } else if (mode == "--ok-to-ack" && (argc == 4 || argc == 5)) {
        const QString mac = QString::fromLatin1(argv[2]);
        const QString address = QString::fromLatin1(argv[3]);
        const int delayMs = argc == 5 ? std::atoi(argv[4]) : 0;
        SetMainWindowReadyHook([mac, address, delayMs](MainWindow* mainWindow) {
            PressOkForCamera(mainWindow, mac, address, delayMs);
        });
    } else {
        std::fprintf(stderr,
                     "usage: %s --device-list N... | --startup | --ok-to-ack MAC ADDR [MS]\n",
                     argv[0]);
        return 2;
    }
    return RunProgram(argv[0]);
}
