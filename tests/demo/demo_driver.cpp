// torva-demo-driver: the demo's scripted user. It runs the real program with its real windows
// (offscreen) and real sockets, in the tool's namespace of the demo network, and walks the road a
// user takes with a camera that broadcasts there: wait for its row, select it, "Setup IP
// Address...", type the new address, user name and password, OK, watch the probe and the progress
// window, wait for the new address in the list, then "Open Test Page". With --batch-mac, a batch
// follows in the same run: wait for those cameras' rows, "Set Up Several...", type the first
// address, user name and password, OK, watch the batch's progress window, and copy the summary.
// Every window is saved as a PNG on the way (TORVA_SCREENSHOT_DIR, else ./screenshots); the packet
// log lands beside the program, that is in the current directory.
//
//   torva-demo-driver --mac 00-0A-1B-2D-3E-4F --new-address 192.168.77.50
//                     [--user admin] [--password secret] [--page FILE] [--timeout-s 90]
//                     [--batch-mac MAC]... [--batch-first A] [--batch-summary FILE]
//
// The desktop's opener is replaced for the run by a small script that records the address it is
// given and fetches the page with python3 into FILE (default ./test_page.html), as a browser
// would. The batch's cameras (--batch-mac, each its own) are not on the network during the single
// road: the driver says when it waits for them, and the demo script starts them then. The summary
// is copied with its Copy button, and what the clipboard took is saved to FILE (default
// ./batch_summary.txt). --timeout-s is the limit of each camera's exchange. Progress goes to
// stdout as lines that the demo script reads:
//   listed MAC OLD_ADDRESS
//   readdressed MAC NEW_ADDRESS (ANSWER)
//   opened URL
//   page FILE TITLE
//   batch waiting MAC...              (the batch's cameras may be started now)
//   batch listed MAC OLD_ADDRESS
//   batch MAC OLD_ADDRESS -> NEW_ADDRESS
//   batch summary FILE
//   screenshots DIR
// Exit code 0 when the whole road was walked and every camera of the batch was set up, 1 with a
// line "failed: WHY" otherwise.

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "app/main_window.h"
#include "platform/qt/ip_address_edit.h"
#include "platform/qt/qt_front_end.h"
#include "platform/qt/qt_windows.h"
#include "platform/qt/test_hooks.h"
#include "res/resource.h"
#include "res/string_table.h"
#include "tests/gui/gui_support.h"

namespace {

struct Options {
    QString mac;
    QString newAddress;
    QString user = "admin";
    QString password = "secret";
    QString pageFile = "test_page.html";
    int timeoutS = 90;
    QStringList batchMacs;  // the batch's cameras; none: no batch
    QString batchFirst;
    QString batchSummary = "batch_summary.txt";
};

void Say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

std::optional<Options> ParseArguments(const QStringList& arguments) {
    Options o;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (i + 1 >= arguments.size()) return std::nullopt;
        const QString value = arguments[++i];
        if (a == "--mac") {
            o.mac = value.toUpper();
        } else if (a == "--new-address") {
            o.newAddress = value;
        } else if (a == "--user") {
            o.user = value;
        } else if (a == "--password") {
            o.password = value;
        } else if (a == "--page") {
            o.pageFile = value;
        } else if (a == "--batch-mac") {
            o.batchMacs << value.toUpper();
        } else if (a == "--batch-first") {
            o.batchFirst = value;
        } else if (a == "--batch-summary") {
            o.batchSummary = value;
        } else if (a == "--timeout-s") {
            bool ok = false;
            o.timeoutS = value.toInt(&ok);
            if (!ok || o.timeoutS < 1 || o.timeoutS > 600) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (o.mac.isEmpty() || o.newAddress.isEmpty()) return std::nullopt;
    if (o.batchMacs.isEmpty() != o.batchFirst.isEmpty()) return std::nullopt;
    return o;
}

QString Ui(int id) {
    return QString::fromUtf8(StringTableText(id, UiLanguage()));
}

template <typename T>
T* Find(QWidget* window, int id) {
    return window ? window->findChild<T*>(ControlNameOf(id)) : nullptr;
}

QTreeWidgetItem* RowOf(QWidget* main, const QString& mac) {
    auto* list = Find<QTreeWidget>(main, IDC_DEVICE_LIST);
    if (!list) return nullptr;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        if (list->topLevelItem(row)->text(0) == mac) return list->topLevelItem(row);
    return nullptr;
}

// A click on the row, where a user would click.
void ClickRow(QWidget* main, QTreeWidgetItem* item) {
    auto* list = Find<QTreeWidget>(main, IDC_DEVICE_LIST);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(item).center());
}

// Keys into whichever control of the window has the focus, one at a time.
void Type(QWidget* window, const QString& keys) {
    for (const QChar key : keys) QTest::keyClicks(window->focusWidget(), QString(key));
}

// Saves the progress window each time its label has been painted with a text not seen yet.
class ProgressWatcher : public QObject {
  public:
    // The picture's name for a text; an empty name saves none.
    using Namer = std::function<QString(const QString& text)>;

    ProgressWatcher(QLabel* label, QStringList* shown, Namer nameOf)
        : label_(label), shown_(shown), nameOf_(std::move(nameOf)) {
        shown_->append(Text());
        label->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::Paint && Text() != shown_->back()) {
            shown_->append(Text());
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!label_ || !label_->window()->isVisible()) return;
                    const QString name = nameOf_(Text());
                    if (!name.isEmpty()) SaveScreenshot(label_->window(), name);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

  private:
    QString Text() const { return label_ ? label_->text() : QString(); }

    QPointer<QLabel> label_;
    QStringList* shown_;
    Namer nameOf_;
};

QString SingleRoadPictureName(const QString& text) {
    if (text == Ui(IDS_PREPARING)) return "06_progress_preparing";
    if (text == Ui(IDS_SETTING_ADDRESS)) return "07_progress_setting_address";
    if (text == Ui(IDS_VERIFYING)) return "08_progress_verifying";
    return "progress_other";
}

// The rows of the batch form's check list: "MAC ADDRESS", the checked ones only.
QStringList CheckedRows(QWidget* form) {
    QStringList rows;
    auto* list = Find<QTreeWidget>(form, IDC_BATCH_LIST);
    for (int row = 0; list && row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        if (item->checkState(0) == Qt::Checked) rows << item->text(0) + " " + item->text(1);
    }
    return rows;
}

// The rows of the summary's table, in the batch's order: MAC, old address, new address, result,
// reason, the answer at the new address.
QList<QStringList> SummaryLines(QTreeWidget* table) {
    QList<QStringList> lines;
    for (int row = 0; table && row < table->topLevelItemCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << table->topLevelItem(row)->text(column);
        lines << cells;
    }
    return lines;
}

// Replaces the desktop's opener for this process: it records the address and fetches the page
// as a browser would, straight (no proxy), with a time limit.
bool InstallOpener(const QTemporaryDir& bin, const QString& urlFile, const QString& pageFile) {
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty()) return false;
    QFile script(bin.filePath("xdg-open"));
    if (!script.open(QIODevice::WriteOnly)) return false;
    // A camera takes its new address a moment after the acknowledgement: a few tries, as a
    // user reloads the page.
    const QString body = QString(
                             "#!/bin/sh\n"
                             "exec 2>>'%4'\n"
                             "printf '%s\\n' \"$1\" > '%1'\n"
                             "exec '%2' -c 'import os, sys, time, urllib.request as u\n"
                             "opener = u.build_opener(u.ProxyHandler({}))\n"
                             "for attempt in range(10):\n"
                             "    try:\n"
                             "        page = opener.open(sys.argv[1], timeout=2).read()\n"
                             "        break\n"
                             "    except OSError as e:\n"
                             "        print(\"attempt\", attempt + 1, e, file=sys.stderr)\n"
                             "        time.sleep(0.3)\n"
                             "else:\n"
                             "    sys.exit(1)\n"
                             "open(sys.argv[2] + \".part\", \"wb\").write(page)\n"
                             "os.rename(sys.argv[2] + \".part\", sys.argv[2])' \"$1\" '%3'\n")
                             .arg(urlFile, python, pageFile, pageFile + ".log");
    script.write(body.toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("PATH", bin.path().toUtf8() + ":" + qgetenv("PATH"));
    return true;
}

// Shows the fetched page in a plain viewer window, so that the run leaves a picture of it too.
void SavePagePicture(const QString& url, const QByteArray& page) {
    QTextBrowser viewer;
    viewer.setObjectName("testPageViewer");
    viewer.setWindowTitle(url);
    viewer.setHtml(QString::fromUtf8(page));
    viewer.resize(480, 200);
    viewer.show();
    PaintNow(&viewer);
    SaveScreenshot(&viewer, "10_test_page");
}

class Road {
  public:
    explicit Road(const Options& options) : o(options) {}

    // Runs inside the main window's loop; returns with the window still open (the caller exits).
    void Walk(MainWindow* main) {
        const int waitMs = o.timeoutS * 1000;
        if (!QTest::qWaitFor([&] { return RowOf(main, o.mac) != nullptr; }, 20000))
            return Fail("the camera " + o.mac + " was not listed within 20 s");
        QTreeWidgetItem* item = RowOf(main, o.mac);
        Say("listed " + o.mac + " " + item->text(1));
        SaveScreenshot(main, "01_main_window_camera_listed");

        ClickRow(main, item);
        auto* setup = Find<QPushButton>(main, IDC_SETUP_ADDRESS);
        if (!setup->isEnabled()) return Fail("the row was clicked but Setup stayed disabled");
        SaveScreenshot(main, "02_main_window_camera_selected");

        bool formFilled = false;
        // Returns when the form has closed.
        OpenSetupForm(main, [&](QWidget* form) {
            SaveScreenshot(form, "03_setup_form_opened");
            auto* address = Find<IpAddressEdit>(form, IDC_NEW_ADDRESS);
            address->setText(QString());
            address->field(0)->setFocus();
            Type(form, o.newAddress);
            Find<QLineEdit>(form, IDC_USER_NAME)->setFocus();
            Type(form, o.user);
            Find<QLineEdit>(form, IDC_PASSWORD)->setFocus();
            Type(form, o.password);
            SaveScreenshot(form, "04_setup_form_filled");
            auto* ok = Find<QPushButton>(form, IDC_OK_BUTTON);
            if (!ok->isEnabled()) {
                Fail("OK stayed disabled after the form was filled");
                Find<QPushButton>(form, IDC_CANCEL_BUTTON)->click();
                return;
            }
            formFilled = true;
            ok->click();
        });
        if (!failure.isEmpty()) return;
        if (!formFilled) return Fail("the setup form did not open");
        if (!boxes.boxes().empty()) return Fail("the form was refused: " + LastBox());

        // The camera's next discover brings the offer, its request the acknowledgement.
        const bool readdressed = QTest::qWaitFor(
            [&] {
                QTreeWidgetItem* row = RowOf(main, o.mac);
                return (row && row->text(1).startsWith(o.newAddress)) || !boxes.boxes().empty();
            },
            waitMs);
        if (!boxes.boxes().empty()) return Fail("the provisioning ended with: " + LastBox());
        if (!readdressed) return Fail("the new address did not reach the list in time");
        // What the progress window told meanwhile, and that it has gone.
        for (const int id : {IDS_PREPARING, IDS_SETTING_ADDRESS, IDS_VERIFYING})
            if (!progressTexts.contains(Ui(id)))
                return Fail("the progress window never showed \"" + Ui(id) + "\"");
        // The window stays while the camera is asked at its new address, then shows the answer
        // in its last line for a moment and closes.
        if (!QTest::qWaitFor([&] { return !VisibleWindow("preparingWindow"); }, 65000))
            return Fail("the progress window stayed open after the camera's answer");
        if (!progressTexts.contains(Ui(IDS_ANSWER_WAITING).replace("%s", o.newAddress)))
            return Fail("the progress window never said that the camera is asked");
        if (!QTest::qWaitFor([&] { return main->acceptsInput(); }, 2000))
            return Fail("the main window stayed disabled after the acknowledgement");
        const QString answered = RowOf(main, o.mac)->text(1);
        if (!answered.startsWith(o.newAddress + " ("))
            return Fail("the row does not say whether the camera answers: " + answered);
        Say("readdressed " + o.mac + " " + answered);
        item = RowOf(main, o.mac);
        ClickRow(main, item);
        SaveScreenshot(main, "09_main_window_new_address");

        QTemporaryDir bin;
        const QString urlFile = bin.filePath("url");
        const QString pageFile = QFileInfo(o.pageFile).absoluteFilePath();
        QFile::remove(pageFile);
        QFile::remove(pageFile + ".log");
        const QByteArray savedPath = qgetenv("PATH");
        if (!bin.isValid() || !InstallOpener(bin, urlFile, pageFile))
            return Fail("no python3 to stand in for the browser");
        Find<QPushButton>(main, IDC_OPEN_TEST_PAGE)->click();
        qputenv("PATH", savedPath);
        // The opener may still run when the click returns (the program does not wait for long).
        QTest::qWait(100);
        const bool fetched = QTest::qWaitFor([&] { return QFileInfo(pageFile).size() > 0; }, 6000);
        if (!boxes.boxes().empty()) return Fail("Open Test Page failed: " + LastBox());
        QFile url(urlFile);
        if (!url.open(QIODevice::ReadOnly)) return Fail("the program did not start the opener");
        if (!fetched)
            return Fail("the test page was not served at http://" + o.newAddress + "/ (see " +
                        pageFile + ".log)");
        const QString opened = QString::fromUtf8(url.readAll()).trimmed();
        Say("opened " + opened);
        if (opened != "http://" + o.newAddress + "/") return Fail("the opener was given " + opened);
        QFile page(pageFile);
        if (!page.open(QIODevice::ReadOnly)) return Fail("cannot read " + pageFile);
        const QByteArray html = page.readAll();
        if (!html.contains(o.mac.toUtf8()))
            return Fail("the page at " + opened + " is not the camera's: " + html.left(200));
        const QString title =
            QRegularExpression("<title>(.*)</title>").match(QString::fromUtf8(html)).captured(1);
        Say("page " + pageFile + " " + title);
        SavePagePicture(opened, html);
        if (QFileInfo(pageFile + ".log").size() == 0) QFile::remove(pageFile + ".log");

        // The same camera once more in this run: refused before the form opens.
        bool formOpenedAgain = false;
        ClickRow(main, RowOf(main, o.mac));
        OpenSetupForm(main, [&](QWidget* form) {
            formOpenedAgain = true;
            Find<QPushButton>(form, IDC_CANCEL_BUTTON)->click();
        });
        if (!QTest::qWaitFor([&] { return !boxes.boxes().empty(); }, 2000))
            return Fail("a second setup of the camera was not refused");
        CancelWhenVisible();
        if (formOpenedAgain) return Fail("the setup form opened for a camera changed in this run");
        if (boxes.boxes().back().text != Ui(IDS_ALREADY_CHANGED))
            return Fail("a second setup was refused with: " + LastBox());
        Say("refused a second setup of " + o.mac);
        boxes.clear();

        if (!o.batchMacs.isEmpty()) {
            WalkBatch(main);
            if (!failure.isEmpty()) return;
        }

        // Exit, as the user ends it; the program's exit code is checked by the caller.
        succeeded = true;
        Find<QPushButton>(main, IDC_CANCEL_BUTTON)->click();
    }

    // The batch, in the same run: the camera set up above is listed still, and not offered.
    void WalkBatch(MainWindow* main) {
        const int count = static_cast<int>(o.batchMacs.size());
        Say("batch waiting " + o.batchMacs.join(' '));
        const auto allListed = [&] {
            for (const QString& mac : o.batchMacs)
                if (!RowOf(main, mac)) return false;
            return true;
        };
        if (!QTest::qWaitFor(allListed, 20000))
            return Fail("the batch's cameras were not all listed within 20 s");
        QStringList listed;
        for (const QString& mac : o.batchMacs) {
            listed << mac + " " + RowOf(main, mac)->text(1);
            Say("batch listed " + listed.back());
        }
        SaveScreenshot(main, "11_main_window_batch_cameras_listed");
        auto* several = Find<QPushButton>(main, IDC_SETUP_SEVERAL);
        if (!several || !several->isEnabled())
            return Fail("\"Set Up Several...\" stayed disabled with the cameras listed");

        // The summary opens inside the batch's last step, in its own loop: it is read, copied
        // and closed there.
        bool summaryShown = false;
        QList<QStringList> lines;
        QString counts;
        QString copied;
        WhenVisible("IDD_BATCH_SUMMARY", [&](QWidget* window) {
            summaryShown = true;
            SaveScreenshot(window, "15_batch_summary");
            lines = SummaryLines(Find<QTreeWidget>(window, IDC_BATCH_SUMMARY));
            counts = Find<QLabel>(window, IDC_BATCH_COUNTS)->text();
            QGuiApplication::clipboard()->clear();
            Find<QPushButton>(window, IDC_BATCH_COPY)->click();
            copied = QGuiApplication::clipboard()->text();
            Find<QPushButton>(window, IDC_OK_BUTTON)->click();
        });

        bool started = false;
        // Returns once the first camera is in hand (or, refused, with the form cancelled).
        OpenBatchForm(main, [&](QWidget* form) {
            SaveScreenshot(form, "12_batch_form_opened");
            QStringList offered = CheckedRows(form);
            offered.sort();
            QStringList expected = listed;
            expected.sort();
            if (offered != expected) {
                Fail("the batch form offered " + offered.join(", ") + " instead of " +
                     expected.join(", "));
                Find<QPushButton>(form, IDC_CANCEL_BUTTON)->click();
                return;
            }
            // The focus starts in the first address.
            Type(form, o.batchFirst);
            Find<QLineEdit>(form, IDC_BATCH_USER)->setFocus();
            Type(form, o.user);
            Find<QLineEdit>(form, IDC_BATCH_PASSWORD)->setFocus();
            Type(form, o.password);
            SaveScreenshot(form, "13_batch_form_filled");
            auto* ok = Find<QPushButton>(form, IDC_OK_BUTTON);
            if (!ok->isEnabled()) {
                Fail("OK of the batch form stayed disabled after the form was filled");
                Find<QPushButton>(form, IDC_CANCEL_BUTTON)->click();
                return;
            }
            ok->click();
            // A refusal leaves the form open, its box answered.
            if (form->isVisible()) {
                Fail("the batch form was refused: " +
                     (boxes.boxes().empty() ? QString("no box") : LastBox()));
                Find<QPushButton>(form, IDC_CANCEL_BUTTON)->click();
                return;
            }
            started = true;
        });
        if (!started) {
            CancelWhenVisible();
            return Fail(failure.isEmpty() ? QString("the batch form did not open") : failure);
        }

        // Each camera's next discover brings its offer; the summary ends the batch.
        const bool ended =
            QTest::qWaitFor([&] { return summaryShown && !VisibleWindow("IDD_BATCH_SUMMARY"); },
                            o.timeoutS * 1000 * count);
        if (!ended) {
            CancelWhenVisible();
            return Fail("the batch's summary did not open in time");
        }
        if (!boxes.boxes().empty()) return Fail("the batch showed a box: " + LastBox());
        if (VisibleWindow("IDD_BATCH_PROGRESS"))
            return Fail("the batch's progress window stayed open after the summary");
        if (!QTest::qWaitFor([&] { return main->acceptsInput(); }, 2000))
            return Fail("the main window stayed disabled after the batch");
        // Copy gives every row, as the table shows it, and the whole message after it.
        QStringList copiedLines = copied.split('\n');
        if (copiedLines.size() != lines.size() + 2 || !copiedLines.back().isEmpty())
            return Fail("Copy put another text on the clipboard: " + copied);
        for (int row = 0; row < lines.size(); ++row) {
            const QStringList cells = copiedLines[row + 1].split('\t');
            // The table's columns, the message after the reason, the answer last.
            if (cells.size() != 7 || cells.mid(0, 5) != lines[row].mid(0, 5) ||
                lines[row].size() != 6 || cells[6] != lines[row][5])
                return Fail("Copy put another text on the clipboard: " + copied);
        }

        const QString summaryFile = QFileInfo(o.batchSummary).absoluteFilePath();
        QFile file(summaryFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(copied.toUtf8()) < 0)
            return Fail("cannot write " + summaryFile);
        file.close();

        // What became of each camera: the summary's line, the list's row, and the progress
        // window's line while it was in hand.
        if (lines.size() != count)
            return Fail(QString("the batch's summary names %1 cameras, not %2:\n")
                            .arg(lines.size())
                            .arg(count) +
                        copied);
        QStringList results;
        for (int number = 1; number <= count; ++number) {
            const QStringList& cells = lines[number - 1];
            const QString& mac = cells[0];
            const QString& newAddress = cells[2];
            if (!o.batchMacs.contains(mac)) return Fail("the batch's summary names " + mac);
            if (!listed.contains(mac + " " + cells[1]))
                return Fail("the summary gives " + mac + " the old address " + cells[1]);
            if (!QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(newAddress).hasMatch())
                return Fail("the batch did not set up " + mac + ": " + newAddress);
            QTreeWidgetItem* row = RowOf(main, mac);
            if (!row || row->text(1) != newAddress)
                return Fail("the list does not show " + mac + " at " + newAddress);
            const std::set<QString>& states = batchStates[mac];
            for (const int id : {IDS_LIVE_CONFIRMING, IDS_LIVE_SET_UP})
                if (!states.count(Ui(id)))
                    return Fail("the live table never showed " + mac + " as \"" + Ui(id) + "\"");
            // The PC is on the cameras' link: each answers ARP at its new address.
            if (cells.value(5) != Ui(IDS_ANSWER_ARP))
                return Fail("the summary says of " + mac +
                            " at its new address: " + cells.value(5));
            results << "batch " + mac + " " + cells[1] + " -> " + newAddress;
        }
        // Side by side: the cameras were in their pauses together, not one after another.
        if (count >= 2 && mostInPauses < 2)
            return Fail(
                QString("the batch never had two cameras in their pauses at once (at most %1)")
                    .arg(mostInPauses));
        SaveScreenshot(main, "16_main_window_batch_done");
        for (const QString& result : results) Say(result);
        Say("batch counts " + counts);
        Say(QString("batch side by side: %1 cameras at once in their pauses").arg(mostInPauses));
        Say("batch summary " + summaryFile);
    }

    // The batch's progress window, a live table: each change of a row is seen as it is made
    // (the loop never blocks now, so the window keeps up). A picture is taken the first time
    // two cameras are in their pauses side by side, and the most cameras seen at once between
    // their offer and their end is kept.
    void WatchBatchProgress(QWidget* window) {
        auto* table = Find<QTreeWidget>(window, IDC_BATCH_LIVE);
        if (!table) return Fail("the batch's progress window lacks its table");
        batchTable = table;
        QObject::connect(table, &QTreeWidget::itemChanged, window,
                         [this](QTreeWidgetItem*, int) { LookAtBatchTable(); });
    }

    void LookAtBatchTable() {
        if (!batchTable) return;
        int inPauses = 0;
        for (int row = 0; row < batchTable->topLevelItemCount(); ++row) {
            const QTreeWidgetItem* item = batchTable->topLevelItem(row);
            const QString state = item->text(2);
            if (state == Ui(IDS_LIVE_OFFERED) || state == Ui(IDS_LIVE_CONFIRMING)) ++inPauses;
            batchStates[item->text(0)].insert(state);
        }
        mostInPauses = std::max(mostInPauses, inPauses);
        if (inPauses >= 2 && !sideBySideSaved) {
            sideBySideSaved = true;
            SaveScreenshot(batchTable->window(), "14_batch_progress_side_by_side");
        }
    }

    void Fail(const QString& why) {
        if (failure.isEmpty()) failure = why;
    }

    QString LastBox() const {
        const SeenBox& box = boxes.boxes().back();
        return box.text.simplified();
    }

    const Options o;
    BoxAnswerer boxes;
    QStringList progressTexts;         // the progress window's label, each text as it was painted
    QPointer<QTreeWidget> batchTable;  // the batch's live table, while it is open
    std::map<QString, std::set<QString>>
        batchStates;       // each camera's states as the table showed them
    int mostInPauses = 0;  // the most cameras seen at once in the offer's pauses
    bool sideBySideSaved = false;
    QString failure;
    bool succeeded = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    InitQtFrontEnd();
    const std::optional<Options> options = ParseArguments(application.arguments());
    if (!options) {
        std::fprintf(stderr,
                     "usage: torva-demo-driver --mac MAC --new-address A [--user U] "
                     "[--password P] [--page FILE] [--timeout-s S]\n"
                     "       [--batch-mac MAC]... [--batch-first A] [--batch-summary FILE]\n");
        return 2;
    }

    Road road(*options);
    std::unique_ptr<ProgressWatcher> watcher;
    SetProgressWindowHook([&watcher, &road](QWidget* window) {
        if (window->objectName() == "probingWindow") {
            SaveScreenshot(window, "05_probing_address");
        } else if (window->objectName() == "IDD_BATCH_PROGRESS") {
            road.WatchBatchProgress(window);
        } else if (auto* label = Find<QLabel>(window, IDC_PROGRESS_LABEL)) {
            watcher = std::make_unique<ProgressWatcher>(label, &road.progressTexts,
                                                        SingleRoadPictureName);
            SaveScreenshot(window, "06_progress_preparing");
        }
    });
    // Whatever happens on the way, the run ends: a last resort beyond every wait above.
    const int exchanges = 1 + static_cast<int>(options->batchMacs.size());
    QTimer::singleShot((options->timeoutS * exchanges + 60) * 1000, [] {
        Say("failed: the run did not end in time");
        std::_Exit(1);
    });

    const int code = RunProgramWith([&road](MainWindow* main) { road.Walk(main); });
    SetProgressWindowHook(nullptr);
    watcher.reset();
    Say("screenshots " + ScreenshotDir());
    if (code != 0) road.Fail(QString("the program ended with %1").arg(code));
    if (!road.succeeded || !road.failure.isEmpty()) {
        Say("failed: " + (road.failure.isEmpty() ? QString("unknown") : road.failure));
        return 1;
    }
    return 0;
}
