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
//   torva-bench-qt --batch N FIRST [STOP_MS]  once N cameras are listed, opens Set Up Several
//                                       Cameras, fills in FIRST, admin and secret and presses OK;
//                                       a 50 ms timer beside the window ticks from the press to
//                                       the summary. Prints "batch_qt cameras=N seconds=S
//                                       longest_gap_ms=G ticks=T" once the summary shows, closes
//                                       it and leaves. With STOP_MS, Stop is pressed STOP_MS after
//                                       OK (a click queued to the loop from a thread), and the
//                                       line also holds stop_ack_ms (the press to the status line
//                                       "Stopping: ..." or the summary) and stop_to_summary_s

#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
#include "res/string_table.h"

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

// The batch as the installer runs it, measured from outside: the form, OK, the progress
// window's Stop and the summary, found by their names; the live table is not looked at.
class BatchRunner {
  public:
    BatchRunner(MainWindow* mainWindow, int cameras, QString first, int stopMs)
        : mainWindow_(mainWindow), cameras_(cameras), first_(std::move(first)), stopMs_(stopMs) {
        // The status line's text up to its first field ("Stopping: ").
        const QString stopping =
            QString::fromUtf8(StringTableText(IDS_LIVE_STOPPING, UiLanguage()));
        stoppingPrefix_ = stopping.left(stopping.indexOf('%'));
    }

    void Begin() {
        PollUntil(60000, [this] {
            auto* list = mainWindow_->findChild<QTreeWidget*>();
            if (!list || list->topLevelItemCount() < cameras_) return false;
            OpenForm();
            return true;
        });
    }

  private:
    void OpenForm() {
        PollUntil(10000, [this] {
            QWidget* form = VisibleWindow("IDD_BATCH");
            if (!form) return false;
            form->findChild<IpAddressEdit*>(ControlName(IDC_BATCH_FIRST))->setText(first_);
            form->findChild<QLineEdit*>(ControlName(IDC_BATCH_USER))->setText("admin");
            form->findChild<QLineEdit*>(ControlName(IDC_BATCH_PASSWORD))->setText("secret");
            auto* ok = form->findChild<QPushButton*>(ControlName(IDC_OK_BUTTON));
            QTimer::singleShot(0, ok, [this, ok] {
                StartTicking();
                pressedAt_ = Clock::now();
                if (stopMs_ > 0) QueueStop();
                ok->click();
            });
            return true;
        });
        mainWindow_->findChild<QPushButton*>(ControlName(IDC_SETUP_SEVERAL))->click();
    }

    // The loop's answer: a 50 ms timer in this process, its longest gap between two ticks.
    void StartTicking() {
        ticker_ = new QTimer(mainWindow_);
        ticker_->setTimerType(Qt::PreciseTimer);
        lastTick_ = Clock::now();
        QObject::connect(ticker_, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            const double gapMs = NanosecondsSince(lastTick_) / 1e6;
            longestGapMs_ = std::max(longestGapMs_, gapMs);
            // Each long hold on stderr, with its end in seconds after OK.
            if (gapMs > 100)
                std::fprintf(stderr, "held %.1f ms, until %.2f s after OK\n", gapMs,
                             NanosecondsSince(pressedAt_) / 1e9);
            lastTick_ = now;
            ++ticks_;
            if (summaryAt_ == Clock::time_point{} && VisibleWindow("IDD_BATCH_SUMMARY")) Ended();
        });
        ticker_->start(50);
    }

    // A user's click comes from outside the loop: a thread queues it at STOP_MS after OK, and
    // the loop handles it when it comes to it, as it would the window system's. Its time is the
    // time it was queued.
    void QueueStop() {
        presser_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (cancel_.wait_for(lock, std::chrono::milliseconds(stopMs_),
                                 [this] { return ended_; }))
                return;
            stopPressedAt_ = Clock::now();
            QMetaObject::invokeMethod(
                mainWindow_, [this] { PressStop(); }, Qt::QueuedConnection);
        });
    }

    void PressStop() {
        QWidget* progress = VisibleWindow("IDD_BATCH_PROGRESS");
        if (!progress) return;
        auto* stop = progress->findChild<QPushButton*>(ControlName(IDC_BATCH_STOP));
        QPointer<QLabel> status = progress->findChild<QLabel*>(ControlName(IDC_PROGRESS_LABEL));
        if (!stop || !status) return;
        const QPointF at = QPointF(stop->rect().center());
        const QPointF global = QPointF(stop->mapToGlobal(stop->rect().center()));
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(stop, &press);
        QApplication::sendEvent(stop, &release);
        // The acknowledgement, looked for every millisecond.
        auto* watch = new QTimer(mainWindow_);
        watch->setTimerType(Qt::PreciseTimer);
        const auto acknowledged = [this, status] {
            return (status && status->text().startsWith(stoppingPrefix_)) ||
                   VisibleWindow("IDD_BATCH_SUMMARY") || summaryAt_ != Clock::time_point{};
        };
        QObject::connect(watch, &QTimer::timeout, [this, watch, acknowledged] {
            if (!acknowledged()) return;
            stopAckMs_ = NanosecondsSince(StopPressedAt()) / 1e6;
            watch->stop();
            watch->deleteLater();
        });
        if (acknowledged()) {
            stopAckMs_ = NanosecondsSince(StopPressedAt()) / 1e6;
            delete watch;
        } else {
            watch->start(1);
        }
    }

    Clock::time_point StopPressedAt() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopPressedAt_;
    }

    void Ended() {
        summaryAt_ = Clock::now();
        ticker_->stop();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
        }
        cancel_.notify_all();
        if (presser_.joinable()) presser_.join();
        const double seconds = std::chrono::duration<double>(summaryAt_ - pressedAt_).count();
        std::printf("batch_qt cameras=%d seconds=%.2f longest_gap_ms=%.1f ticks=%ld", cameras_,
                    seconds, longestGapMs_, ticks_);
        if (stopMs_ > 0) {
            const double toSummary =
                std::chrono::duration<double>(summaryAt_ - StopPressedAt()).count();
            std::printf(" stop_after_ms=%d stop_ack_ms=%.1f stop_to_summary_s=%.2f", stopMs_,
                        stopAckMs_, toSummary);
        }
        std::printf("\n");
        std::fflush(stdout);
        // The summary is modal: closed once its own loop runs, then the program leaves.
        QTimer::singleShot(0, mainWindow_, [this] {
            if (auto* summary = qobject_cast<QDialog*>(VisibleWindow("IDD_BATCH_SUMMARY")))
                summary->reject();
            QTimer::singleShot(0, mainWindow_,
                               [this] { OnMainCommand(mainWindow_, IDC_CANCEL_BUTTON); });
        });
    }

    MainWindow* mainWindow_;
    int cameras_;
    QString first_;
    int stopMs_;
    QString stoppingPrefix_;
    QTimer* ticker_ = nullptr;
    Clock::time_point pressedAt_{};
    Clock::time_point lastTick_{};
    Clock::time_point stopPressedAt_{};
    Clock::time_point summaryAt_{};
    std::thread presser_;
    std::mutex mutex_;
    std::condition_variable cancel_;
    bool ended_ = false;
    double longestGapMs_ = 0;
    double stopAckMs_ = -1;
    long ticks_ = 0;
};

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
    } else if (mode == "--batch" && (argc == 4 || argc == 5)) {
        const int cameras = std::atoi(argv[2]);
        const QString first = QString::fromLatin1(argv[3]);
        const int stopMs = argc == 5 ? std::atoi(argv[4]) : 0;
        static std::unique_ptr<BatchRunner> runner;
        SetMainWindowReadyHook([cameras, first, stopMs](MainWindow* mainWindow) {
            runner = std::make_unique<BatchRunner>(mainWindow, cameras, first, stopMs);
            runner->Begin();
        });
    } else {
        std::fprintf(stderr,
                     "usage: %s --device-list N... | --startup | --ok-to-ack MAC ADDR [MS] | "
                     "--batch N FIRST [STOP_MS]\n",
                     argv[0]);
        return 2;
    }
    return RunProgram(argv[0]);
}
