// The Qt front end through its real windows, with the real sockets of a namespace that has only
// loopback: devices are loopback senders, and an address of 127/8 answers the probe.

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "app/device_list.h"
#include "app/device_list_test_seam.h"
#include "app/exchange_road.h"
#include "app/main_window.h"
#include "app/port_cause.h"
#include "app/test_page.h"
#include "platform/posix/instance_name.h"
#include "platform/qt/ip_address_edit.h"
#include "platform/qt/qt_front_end.h"
#include "platform/qt/qt_windows.h"
#include "platform/qt/test_hooks.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "tests/fake/device_requests.h"
#include "tests/fake/stranger_listener.h"
#include "tests/gui/gui_support.h"

Q_DECLARE_METATYPE(Language)
Q_DECLARE_METATYPE(OpenFailure)

namespace {

using Mac = std::array<std::uint8_t, 6>;
constexpr Mac kDeviceA = {0x00, 0x0A, 0x1B, 0x00, 0x00, 0x01};
constexpr Mac kDeviceB = {0x00, 0x0A, 0x1B, 0x00, 0x00, 0x02};
constexpr Mac kDeviceC = {0x00, 0x0A, 0x1B, 0x00, 0x00, 0x03};
constexpr Mac kDeviceD = {0x00, 0x0A, 0x1B, 0x00, 0x00, 0x04};

QString Ui(int id) {
    return QString::fromUtf8(StringTableText(id, UiLanguage()));
}
QString WithAddress(int id, const QString& address) {
    return Ui(id).replace("%s", address);
}

template <typename T>
T* Find(QWidget* window, int id) {
    return window->findChild<T*>(ControlNameOf(id));
}
QTreeWidget* List(QWidget* main) {
    return Find<QTreeWidget>(main, IDC_DEVICE_LIST);
}
QPushButton* Button(QWidget* window, int id) {
    return Find<QPushButton>(window, id);
}

void UseLanguage(Language language) {
    SetUiLanguage(language);
    InitQtFrontEnd();
}

// Types into whichever control of the window has the focus, as a user at the keyboard does.
void Type(QWidget* window, const QString& keys) {
    for (const QChar key : keys) QTest::keyClicks(window->focusWidget(), QString(key));
}

// The address, user name and password fields of a form.
struct FormFields {
    int address;
    int user;
    int password;
};
constexpr FormFields kSetupFields = {IDC_NEW_ADDRESS, IDC_USER_NAME, IDC_PASSWORD};
constexpr FormFields kBatchFields = {IDC_BATCH_FIRST, IDC_BATCH_USER, IDC_BATCH_PASSWORD};

// Fills an open form: the address typed into its first field, then name and password.
void FillForm(QWidget* form, const QString& address, const QString& user, const QString& password,
              const FormFields& fields = kSetupFields) {
    auto* addressEdit = Find<IpAddressEdit>(form, fields.address);
    addressEdit->setText(QString());
    addressEdit->field(0)->setFocus();
    Type(form, address);
    Find<QLineEdit>(form, fields.user)->setText(user);
    Find<QLineEdit>(form, fields.password)->setText(password);
}

// A string of the table with its printf fields filled, as the program fills them.
template <typename... Args>
QString Formatted(int id, Args... args) {
    return QString::asprintf(StringTableText(id, UiLanguage()), args...);
}

// A box's text as one line of the batch's summary.
QString OneLine(QString text) {
    for (QChar& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
}

// The MAC, address and check of every row of the batch form's list.
QStringList CheckListRows(QWidget* form) {
    QStringList rows;
    auto* list = Find<QTreeWidget>(form, IDC_BATCH_LIST);
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        rows << item->text(0) + " " + item->text(1) +
                    (item->checkState(0) == Qt::Checked ? " checked" : " unchecked");
    }
    return rows;
}

// Toggles a row's check box as the user does from the keyboard.
void ToggleRow(QWidget* form, int row) {
    auto* list = Find<QTreeWidget>(form, IDC_BATCH_LIST);
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(row));
    QTest::keyClick(list, Qt::Key_Space);
}

// Lists the devices, each from its own loopback address; false when they are not all listed.
bool ListDevices(MainWindow* main, const std::vector<std::pair<Mac, const char*>>& devices) {
    for (const auto& [mac, source] : devices)
        if (!SendToTool(TaggedDiscover(mac), source)) return false;
    return QTest::qWaitFor([&] {
        return main->deviceList()->topLevelItemCount() == static_cast<int>(devices.size());
    });
}

// A composite of a window and the windows on top of it, at their places on the screen.
void SaveStack(const QString& name, const std::vector<QWidget*>& windows) {
    QRect area;
    for (QWidget* window : windows)
        area |= QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    QPixmap picture(area.size());
    picture.fill(Qt::white);
    QPainter painter(&picture);
    for (QWidget* window : windows)
        painter.drawPixmap(window->mapToGlobal(QPoint(0, 0)) - area.topLeft(), window->grab());
    painter.end();
    QDir().mkpath(ScreenshotDir());
    picture.save(
        QDir(ScreenshotDir())
            .filePath(QString(UiLanguage() == Language::Japanese ? "ja_" : "en_") + name + ".png"));
}

// Texts must fit their controls: a clipped label is a fault the user sees.
void CheckTextsFit(QWidget* window) {
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 6;
        QVERIFY2(needed <= button->width(),
                 qPrintable(button->objectName() + " " + button->text()));
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        const QRect needed = label->fontMetrics().boundingRect(
            QRect(0, 0, label->contentsRect().width(), 1000),
            Qt::TextWordWrap | int(label->alignment()), label->text());
        QVERIFY2(needed.height() <= label->contentsRect().height() + 1,
                 qPrintable(label->objectName() + " " + label->text()));
        QVERIFY2(needed.width() <= label->contentsRect().width(),
                 qPrintable(label->objectName() + " " + label->text()));
    }
}

// What the program writes to standard error while it lives: fd 2 goes to a file meanwhile.
class StderrCapture {
  public:
    StderrCapture() {
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        file = std::tmpfile();
        if (saved >= 0 && file) dup2(fileno(file), STDERR_FILENO);
    }
    ~StderrCapture() { text(); }
    // What was written; standard error is its own again from here on.
    QString text() {
        if (saved >= 0) {
            std::fflush(stderr);
            dup2(saved, STDERR_FILENO);
            close(saved);
            saved = -1;
        }
        if (file) {
            std::rewind(file);
            char chunk[4096];
            for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
                written.append(chunk, static_cast<int>(n));
            std::fclose(file);
            file = nullptr;
        }
        return QString::fromUtf8(written);
    }

  private:
    int saved = -1;
    std::FILE* file = nullptr;
    QByteArray written;
};

// The lines the program itself wrote ("torva: ..."), without Qt's own warnings.
QStringList ProgramLines(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split('\n'))
        if (line.startsWith("torva: ")) lines << line;
    return lines;
}

// The single-instance name of this process, as the program finds it.
InstancePlace InstancePlaceNow() {
    return FindInstancePlace(
        std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"), getuid(),
        InstanceFileName(StringTableText(IDS_TITLE, UiLanguage()), NetworkNamespaceId()));
}

// Starts the program as a second instance, in English.
void StartSecondInstance(QProcess& second) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LANG", "C");
    environment.remove("LC_ALL");
    environment.remove("LC_MESSAGES");
    second.setProcessEnvironment(environment);
    // The program beside the tests when they run from a copy (as an ordinary user).
    second.start(qEnvironmentVariable("TORVA_BINARY", QStringLiteral(TORVA_BINARY)), {});
}

// Runs a second instance to its end: its exit code, or -1 when it did not end by itself
// within 10 s (it is then ended).
int RunSecondInstance() {
    QProcess second;
    StartSecondInstance(second);
    if (!second.waitForStarted(5000)) return -1;
    // The first instance answers from its own loop while this one waits.
    if (!QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 10000)) {
        second.kill();
        second.waitForFinished(5000);
        return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

// Sets an environment variable for the rest of a scope, and gives it back its value after.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const QByteArray* value)
        : name(name), had(qEnvironmentVariableIsSet(name)), old(qgetenv(name)) {
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (had) {
            qputenv(name, old);
        } else {
            qunsetenv(name);
        }
    }

  private:
    const char* name;
    bool had;
    QByteArray old;
};

// Every text of a table, its headings' too, fits its column, and the columns fit beside each
// other without a scroll bar sideways.
void CheckTableFits(QTreeWidget* table) {
    const QFontMetrics metrics = table->fontMetrics();
    int total = 0;
    for (int column = 0; column < table->columnCount(); ++column) {
        const int width = table->header()->sectionSize(column);
        total += width;
        const QString heading = table->headerItem()->text(column);
        QVERIFY2(table->header()->fontMetrics().horizontalAdvance(heading) < width,
                 qPrintable(heading));
        for (int row = 0; row < table->topLevelItemCount(); ++row) {
            const QString text = table->topLevelItem(row)->text(column);
            QVERIFY2(metrics.horizontalAdvance(text) < width, qPrintable(text));
        }
    }
    QVERIFY2(total <= table->viewport()->width(),
             qPrintable(QString("%1 > %2").arg(total).arg(table->viewport()->width())));
}

// A table as text: its headings, then its rows, cells separated by tabs.
// The cameras' side of an exchange over loopback: the tool's OFFER and ACK are broadcast out
// of the loopback interface that the DISCOVER came in by, and heard here on port 68, as a
// camera hears them; the camera's DHCPREQUEST goes back from its own loopback address.
class LoopbackCameras {
  public:
    LoopbackCameras() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        const int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(68);
        at.sin_addr.s_addr = htonl(INADDR_ANY);
        bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    }
    ~LoopbackCameras() {
        if (fd_ >= 0) close(fd_);
    }
    LoopbackCameras(const LoopbackCameras&) = delete;
    LoopbackCameras& operator=(const LoopbackCameras&) = delete;
    bool bound() const { return bound_; }

    // The reply of `type` (option 53) to `mac`, waited for up to `ms` while the events are
    // served; replies to the other cameras are kept for their own turn.
    std::optional<BootpMessage> Reply(const Mac& mac, std::uint8_t type, int ms = 5000) {
        std::optional<BootpMessage> found;
        // Its answer is `found` itself.
        (void)QTest::qWaitFor(
            [&] {
                BootpMessage message{};
                while (recv(fd_, &message, sizeof message, 0) == sizeof message)
                    heard_.push_back(message);
                for (auto it = heard_.begin(); it != heard_.end(); ++it) {
                    if (std::memcmp(it->chaddr.data(), mac.data(), mac.size()) == 0 &&
                        TypeOf(*it) == type) {
                        found = *it;
                        heard_.erase(it);
                        return true;
                    }
                }
                return false;
            },
            ms);
        return found;
    }
    // Every reply heard and not yet taken, after the events queued now have run.
    std::size_t Unclaimed() {
        SettleEvents();
        BootpMessage message{};
        while (recv(fd_, &message, sizeof message, 0) == sizeof message) heard_.push_back(message);
        return heard_.size();
    }
    // The camera's DHCPREQUEST for the address `offer` gives, naming its server, the
    // credentials accepted.
    static bool Request(const BootpMessage& offer, const char* source) {
        DeviceRequest request;
        std::memcpy(request.mac.data(), offer.chaddr.data(), request.mac.size());
        request.type = DHCP_REQUEST;
        request.serverId = ServerOf(offer);
        request.verdict = 1;
        request.requested = offer.yiaddr;
        return SendToTool(MessageBytes(BuildDeviceRequest(request)), source);
    }
    static std::string AddressText(const std::array<std::uint8_t, 4>& a) {
        return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) +
               "." + std::to_string(a[3]);
    }

  private:
    // Option `code`'s first four bytes (fewer when shorter), zeros when it is not there.
    static std::array<std::uint8_t, 4> Option(const BootpMessage& message, std::uint8_t code,
                                              std::size_t& length) {
        std::array<std::uint8_t, 4> value{};
        length = 0;
        for (std::size_t at = 4; at + 1 < message.options.size();) {
            const std::uint8_t c = message.options[at];
            if (c == DHCP_END_OPT) break;
            if (c == DHCP_PAD_OPT) {
                ++at;
                continue;
            }
            const std::size_t size = message.options[at + 1];
            if (at + 2 + size > message.options.size()) break;
            if (c == code) {
                length = size;
                std::memcpy(value.data(), &message.options[at + 2], std::min<std::size_t>(size, 4));
                return value;
            }
            at += 2 + size;
        }
        return value;
    }
    static std::uint8_t TypeOf(const BootpMessage& message) {
        std::size_t length = 0;
        const auto value = Option(message, DHCP_MSG_TYPE, length);
        return length == 1 ? value[0] : 0;
    }
    static std::array<std::uint8_t, 4> ServerOf(const BootpMessage& message) {
        std::size_t length = 0;
        return Option(message, DHCP_SERV_IDENTIFIER, length);
    }

    int fd_ = -1;
    bool bound_ = false;
    std::vector<BootpMessage> heard_;
};

// The pixels of `area` (in `window`'s own coordinates) of the picture `shot` of it that are
// darker than half-way: the text drawn there, on the white of a table or the grey of a window.
int DarkPixels(const QImage& shot, const QRect& area) {
    const qreal ratio = shot.devicePixelRatio();
    const QRect pixels(QPoint(qRound(area.left() * ratio), qRound(area.top() * ratio)),
                       QSize(qRound(area.width() * ratio), qRound(area.height() * ratio)));
    int dark = 0;
    for (int y = std::max(0, pixels.top()); y <= std::min(shot.height() - 1, pixels.bottom()); ++y)
        for (int x = std::max(0, pixels.left()); x <= std::min(shot.width() - 1, pixels.right());
             ++x)
            dark += qGray(shot.pixel(x, y)) < 128 ? 1 : 0;
    return dark;
}

QString TableText(QTreeWidget* table) {
    QStringList lines;
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column)
        cells << table->headerItem()->text(column);
    lines << cells.join('\t');
    for (int row = 0; row < table->topLevelItemCount(); ++row) {
        cells.clear();
        for (int column = 0; column < table->columnCount(); ++column)
            cells << table->topLevelItem(row)->text(column);
        lines << cells.join('\t');
    }
    return lines.join('\n') + '\n';
}

// The pixels of a widget's area that differ from the colour that fills most of it (its
// background): what has been drawn on it.
int InkPixels(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
    int most = 0;
    for (const auto& [colour, count] : counts) most = std::max(most, count);
    return area.width() * area.height() - most;
}

// The batch's live table filled as a run of twelve cameras shows it: every state of a camera,
// a failure with its reason among them.
std::vector<std::string> LiveSampleRow(int row) {
    const auto text = [](int id) { return std::string(StringTableText(id, UiLanguage())); };
    const auto failed = [&](int reason) {
        return Formatted(IDS_LIVE_FAILED, text(reason).c_str()).toStdString();
    };
    const std::string states[] = {
        text(IDS_LIVE_SET_UP),     text(IDS_LIVE_SET_UP),  failed(IDS_SUMMARY_REFUSED),
        text(IDS_LIVE_CONFIRMING), text(IDS_LIVE_OFFERED), text(IDS_LIVE_AWAITING),
        text(IDS_LIVE_CHECKING),   text(IDS_LIVE_WAITING), text(IDS_LIVE_WAITING),
        text(IDS_LIVE_WAITING),    text(IDS_LIVE_WAITING), failed(IDS_SUMMARY_NO_ANSWER)};
    char mac[32];
    std::snprintf(mac, sizeof mac, "00-0A-1B-00-00-%02X", row + 1);
    return {mac, "10.77.0." + std::to_string(20 + row), states[row % 12]};
}

}  // namespace

class GuiTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() {
        UseLanguage(Language::English);
        SetProgressWindowHook(nullptr);
        CancelWhenVisible();
    }

    // The batch's live window: its table's rows set in place and drawn, the bar moved and
    // drawn, the rows scrolled into view until the user scrolls, the texts fitting their
    // columns in both languages (also at QT_SCALE_FACTOR=2: ctest torva_gui_summary_scale2).
    void liveTableShowsEachRowInPlace_data() {
        QTest::addColumn<Language>("language");
        QTest::newRow("en") << Language::English;
        QTest::newRow("ja") << Language::Japanese;
    }
    void liveTableShowsEachRowInPlace() {
        QFETCH(Language, language);
        UseLanguage(language);
        constexpr int kRows = 12;
        RunProgramWith([&](MainWindow* main) {
            const std::vector<std::string> headings = {
                StringTableText(IDS_MAC_HEADING, UiLanguage()),
                StringTableText(IDS_SUMMARY_NEW, UiLanguage()),
                StringTableText(IDS_LIVE_STATE_HEADING, UiLanguage())};
            WindowRef handle = OpenBatchProgressWindow(main, headings, kRows);
            QWidget* window = VisibleWindow("IDD_BATCH_PROGRESS");
            QVERIFY(window);
            QCOMPARE(static_cast<void*>(window), handle);
            const auto closer = qScopeGuard([handle] { DestroyUiWindow(handle); });
            QCOMPARE(window->pos(), main->mapToGlobal(QPoint(0, 0)));
            QVERIFY(window->isActiveWindow());
            QCOMPARE(window->focusWidget(), Button(window, IDC_BATCH_STOP));
            auto* table = Find<QTreeWidget>(window, IDC_BATCH_LIVE);
            auto* bar = Find<QProgressBar>(window, IDC_BATCH_BAR);
            QVERIFY(table && bar);
            QCOMPARE(table->columnCount(), 3);
            for (int column = 0; column < 3; ++column)
                QCOMPARE(table->headerItem()->text(column),
                         QString::fromStdString(headings[column]));
            QCOMPARE(table->topLevelItemCount(), kRows);
            QCOMPARE(bar->minimum(), 0);
            QCOMPARE(bar->maximum(), kRows);
            QCOMPARE(bar->value(), 0);
            // About ten rows in view, the rest below.
            const int rowHeight = table->visualItemRect(table->topLevelItem(0)).height();
            QVERIFY(rowHeight > 0);
            const int inView = table->viewport()->height() / rowHeight;
            QVERIFY2(inView >= 9 && inView < kRows,
                     qPrintable(QString("%1 rows of %2 in %3 (font height %4)")
                                    .arg(inView)
                                    .arg(rowHeight)
                                    .arg(table->viewport()->height())
                                    .arg(window->fontMetrics().height())));

            // The columns reach the table's right edge from the start, none wider than needed.
            const auto columnsWidth = [table] {
                int total = 0;
                for (int column = 0; column < table->columnCount(); ++column)
                    total += table->header()->sectionSize(column);
                return total;
            };
            QCOMPARE(columnsWidth(), table->viewport()->width());
            const QImage emptyRows = table->viewport()->grab().toImage();
            const QRect firstRow = table->visualItemRect(table->topLevelItem(0));
            QCOMPARE(InkPixels(emptyRows, firstRow), 0);
            const QImage emptyBar = bar->grab().toImage();

            // Rows set as a run sets them, each scrolled into view: the last one is shown.
            for (int row = 0; row < kRows; ++row) SetLiveTableRow(handle, row, LiveSampleRow(row));
            for (int row = 0; row < kRows; ++row) {
                const std::vector<std::string> cells = LiveSampleRow(row);
                for (int column = 0; column < 3; ++column)
                    QCOMPARE(table->topLevelItem(row)->text(column),
                             QString::fromStdString(cells[column]));
            }
            QVERIFY(table->viewport()->rect().contains(
                table->visualItemRect(table->topLevelItem(kRows - 1))));
            CheckTableFits(table);
            QCOMPARE(columnsWidth(), table->viewport()->width());
            CheckTextsFit(window);
            // Rows outside the table change nothing.
            SetLiveTableRow(handle, -1, {"x", "y", "z"});
            SetLiveTableRow(handle, kRows, {"x", "y", "z"});
            QCOMPARE(table->topLevelItemCount(), kRows);

            // The rows are drawn, not only held: the first row's pixels now carry its texts.
            QScrollBar* scroll = table->verticalScrollBar();
            scroll->setValue(scroll->minimum());
            SetLiveTableRow(handle, 0, LiveSampleRow(0));
            const QImage filled = table->viewport()->grab().toImage();
            QVERIFY2(InkPixels(filled, table->visualItemRect(table->topLevelItem(0))) > 40,
                     "the first row's texts are not drawn");

            // The user scrolled to the top: a row updated below stays where it is, in place.
            scroll->triggerAction(QAbstractSlider::SliderToMinimum);
            SetLiveTableRow(handle, kRows - 1, {"00-0A-1B-00-00-0C", "10.77.0.31", "x"});
            QCOMPARE(scroll->value(), scroll->minimum());
            QCOMPARE(table->topLevelItem(kRows - 1)->text(2), QString("x"));
            QCOMPARE(table->topLevelItem(kRows - 1)->text(0), QString("00-0A-1B-00-00-0C"));
            SetLiveTableRow(handle, kRows - 1, LiveSampleRow(kRows - 1));

            // The bar: half-way, its left part drawn and its right part as it was; beyond its
            // end, at its end.
            SetProgressBar(handle, kRows / 2);
            QCOMPARE(bar->value(), kRows / 2);
            const QImage halfBar = bar->grab().toImage();
            const int middle = halfBar.height() / 2;
            const QRect leftPart(halfBar.width() / 8, middle - 1, halfBar.width() / 4, 3);
            const QRect rightPart(halfBar.width() * 5 / 8, middle - 1, halfBar.width() / 4, 3);
            const auto differs = [&](const QRect& part) {
                int count = 0;
                for (int y = part.top(); y <= part.bottom(); ++y)
                    for (int x = part.left(); x <= part.right(); ++x)
                        count += halfBar.pixel(x, y) != emptyBar.pixel(x, y);
                return count;
            };
            QVERIFY2(differs(leftPart) > leftPart.width(), "the bar's done part is not drawn");
            QCOMPARE(differs(rightPart), 0);
            SetProgressBar(handle, kRows + 5);
            QCOMPARE(bar->value(), kRows);
            SetProgressBar(handle, kRows / 2);

            WriteControlText(handle, IDC_BATCH_CAMERA,
                             Formatted(IDS_LIVE_COUNTS, 2, 2, 8, 0, 42).toUtf8().constData());
            WriteControlText(handle, IDC_PROGRESS_LABEL,
                             Formatted(IDS_LIVE_STOPPING, 2).toUtf8().constData());
            CheckTextsFit(window);
            SaveScreenshot(window,
                           window->devicePixelRatioF() > 1.5 ? "batch_live_scale2" : "batch_live");
            // Escape is Stop, as it was: with no batch running it does nothing, and the window
            // stays until it is closed.
            QTest::keyClick(window->focusWidget(), Qt::Key_Escape);
            QCOMPARE(VisibleWindow("IDD_BATCH_PROGRESS"), window);
        });
    }

    // The wake timer: one shot, armed again it takes the new moment, 0 is at once, killed it
    // stays quiet. ServeEventsUntil serves the events until its condition holds, also one that
    // only the clock makes true, and ends with the quit.
    void wakeTimerAndServeEventsUntil() {
        RunProgramWith([&](MainWindow* main) {
            QVERIFY(ArmWakeTimer(main, 60000));
            QVERIFY(WakeTimerRemaining() > 59000);
            QElapsedTimer clock;
            clock.start();
            QVERIFY(ArmWakeTimer(main, 40));
            QVERIFY(WakeTimerRemaining() <= 40);
            ServeEventsUntil([&] { return WakeTimerRemaining() < 0 || clock.elapsed() > 5000; });
            const qint64 expiredAfter = clock.elapsed();
            QCOMPARE(WakeTimerRemaining(), -1);
            QVERIFY2(expiredAfter >= 35 && expiredAfter < 1000,
                     qPrintable(QString::number(expiredAfter)));
            // Gone once it has expired: nothing to fire.
            QVERIFY(!FireWakeTimerNow());

            clock.restart();
            QVERIFY(ArmWakeTimer(main, 0));
            ServeEventsUntil([&] { return WakeTimerRemaining() < 0 || clock.elapsed() > 5000; });
            QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));

            QVERIFY(ArmWakeTimer(main, 30));
            KillWakeTimer(main);
            QCOMPARE(WakeTimerRemaining(), -1);
            QVERIFY(ArmWakeTimer(main, 30000));
            QVERIFY(FireWakeTimerNow());
            QCOMPARE(WakeTimerRemaining(), -1);

            // Ended by an event served meanwhile, and by the clock alone.
            bool served = false;
            QTimer::singleShot(60, [&] { served = true; });
            clock.restart();
            ServeEventsUntil([&] { return served || clock.elapsed() > 5000; });
            QVERIFY(served);
            QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
            clock.restart();
            ServeEventsUntil([&] { return clock.elapsed() >= 120; });
            QVERIFY2(clock.elapsed() >= 120 && clock.elapsed() < 1000,
                     qPrintable(QString::number(clock.elapsed())));

            // The quit ends the wait, as it ends every modal loop, and the program with it.
            clock.restart();
            PostQuit(5);
            ServeEventsUntil([&] { return clock.elapsed() > 5000; });
            QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
            QCOMPARE(LastQuitCode(), 5);
            // Once the loop is ending, a wait returns at once.
            clock.restart();
            ServeEventsUntil([&] { return clock.elapsed() > 5000; });
            QVERIFY(clock.elapsed() < 100);
        });
    }

    void mainWindowAtStart_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("setupText");
        QTest::addColumn<QString>("testPageText");
        QTest::addColumn<QString>("exitText");
        QTest::addColumn<QString>("severalText");
        QTest::newRow("en") << Language::English << "Setup IP Address..."
                            << "Open Test Page"
                            << "Exit"
                            << "Set Up Several...";
        QTest::newRow("ja") << Language::Japanese << "IPアドレス設定..."
                            << "動作確認ページへ"
                            << "終了"
                            << "複数台を設定...";
    }
    void mainWindowAtStart() {
        QFETCH(Language, language);
        QFETCH(QString, setupText);
        QFETCH(QString, testPageText);
        QFETCH(QString, exitText);
        QFETCH(QString, severalText);
        UseLanguage(language);
        BoxAnswerer answerer;
        const int code = RunProgramWith([&](MainWindow* main) {
            QCOMPARE(main->windowTitle(), Ui(IDS_TITLE));
            QCOMPARE(Button(main, IDC_SETUP_ADDRESS)->text(), setupText);
            QCOMPARE(Button(main, IDC_OPEN_TEST_PAGE)->text(), testPageText);
            QCOMPARE(Button(main, IDC_CANCEL_BUTTON)->text(), exitText);
            QCOMPARE(Button(main, IDC_SETUP_SEVERAL)->text(), severalText);
            QVERIFY(!Button(main, IDC_SETUP_ADDRESS)->isEnabled());
            QVERIFY(!Button(main, IDC_OPEN_TEST_PAGE)->isEnabled());
            QVERIFY(!Button(main, IDC_SETUP_SEVERAL)->isEnabled());
            QVERIFY(!Button(main, IDC_SETUP_SEVERAL)->isDefault());
            // Exit is the one default button and has the focus.
            QVERIFY(Button(main, IDC_CANCEL_BUTTON)->isDefault());
            QVERIFY(!Button(main, IDC_SETUP_ADDRESS)->isDefault());
            QCOMPARE(main->focusWidget(), Button(main, IDC_CANCEL_BUTTON));
            QTreeWidget* list = List(main);
            QCOMPARE(list->headerItem()->text(0), Ui(IDS_MAC_HEADING));
            QCOMPARE(list->headerItem()->text(1), Ui(IDS_ADDRESS_HEADING));
            QVERIFY(!list->header()->sectionsClickable());
            QCOMPARE(list->topLevelItemCount(), 0);
            // Template order: picture left of the list, buttons side by side under it (Set Up
            // Several, Setup, Test Page), Exit under the rule at the right edge.
            QWidget* rule = main->findChild<QWidget*>("static6");
            QVERIFY(List(main)->geometry().bottom() < Button(main, IDC_SETUP_ADDRESS)->y());
            QCOMPARE(Button(main, IDC_SETUP_SEVERAL)->y(), Button(main, IDC_SETUP_ADDRESS)->y());
            QVERIFY(List(main)->x() < Button(main, IDC_SETUP_SEVERAL)->x());
            QVERIFY(Button(main, IDC_SETUP_SEVERAL)->geometry().right() <
                    Button(main, IDC_SETUP_ADDRESS)->x());
            QVERIFY(Button(main, IDC_SETUP_ADDRESS)->geometry().right() <
                    Button(main, IDC_OPEN_TEST_PAGE)->x());
            QVERIFY(rule && rule->y() < Button(main, IDC_CANCEL_BUTTON)->y());
            QVERIFY(main->findChild<QWidget*>("static0")->geometry().right() < List(main)->x());
            QVERIFY(Button(main, IDC_CANCEL_BUTTON)->geometry().bottom() < main->height());
            CheckTextsFit(main);
            SaveScreenshot(main, "main_window");
            QTest::keyClick(main, Qt::Key_Escape);  // Escape leaves like Exit
        });
        QCOMPARE(code, 0);
        QCOMPARE(LastQuitCode(), 0);
        QVERIFY(answerer.boxes().empty());
    }

    void screenReadersNameTheControls_data() {
        QTest::addColumn<Language>("language");
        QTest::newRow("en") << Language::English;
        QTest::newRow("ja") << Language::Japanese;
    }
    // What a screen reader says for each control that has no text of its own: each field is
    // named after its label (the label's buddy, without its colon), the main window's list
    // after the prompt above it, the summary's table after its window and its table of skipped
    // addresses after its heading, the side picture by a
    // description of its own.
    void screenReadersNameTheControls() {
        QFETCH(Language, language);
        UseLanguage(language);
        const bool en = language == Language::English;
        struct Named {
            int controlId;
            QString name;
        };
        const auto check = [](QWidget* window, const std::vector<Named>& expected) {
            for (const Named& want : expected) {
                QWidget* control = Find<QWidget>(window, want.controlId);
                QVERIFY2(control, qPrintable(ControlNameOf(want.controlId)));
                QAccessibleInterface* about = QAccessible::queryAccessibleInterface(control);
                QVERIFY(about);
                QCOMPARE(about->text(QAccessible::Name), want.name);
                // The label that names it is its buddy, and says so to the screen reader.
                QLabel* label = nullptr;
                for (QLabel* candidate : window->findChildren<QLabel*>()) {
                    if (candidate->buddy() == control) label = candidate;
                }
                if (want.controlId == IDC_BATCH_SUMMARY || want.controlId == IDC_BATCH_SKIPPED) {
                    QVERIFY(!label);
                    continue;
                }
                QVERIFY2(label, qPrintable(ControlNameOf(want.controlId)));
                QVERIFY(label->text().startsWith(want.name));
                bool labels = false;
                for (const auto& [other, relation] :
                     QAccessible::queryAccessibleInterface(label)->relations(
                         QAccessible::Labelled)) {
                    labels = labels || other->object() == control;
                }
                QVERIFY(labels);
            }
        };
        BoxAnswerer answerer;
        RunProgramWith([&](MainWindow* main) {
            check(main, {{IDC_DEVICE_LIST,
                          en ? "Please select a LX-70/LX-70S to set a new IP Address."
                             : "IPアドレスを設定したいLX-70/LX-70Sを選択してください。"}});
            if (QTest::currentTestFailed()) return;
            QWidget* picture = main->findChild<QWidget*>("static0");
            QVERIFY(qobject_cast<QLabel*>(picture));
            QCOMPARE(QAccessible::queryAccessibleInterface(picture)->text(QAccessible::Name),
                     Ui(IDS_SIDE_PICTURE_NAME));
            QVERIFY(!Ui(IDS_SIDE_PICTURE_NAME).isEmpty());

            SetupForm form(main);
            check(&form, {{IDC_NEW_ADDRESS, en ? "New IP Address" : "新しいIPアドレス"},
                          {IDC_USER_NAME, en ? "User Name" : "ユーザ名"},
                          {IDC_PASSWORD, en ? "Password" : "パスワード"}});
            if (QTest::currentTestFailed()) return;
            // The focus lands in one of the address's four fields: each carries the name.
            auto* address = Find<IpAddressEdit>(&form, IDC_NEW_ADDRESS);
            for (int i = 0; i < 4; ++i) {
                QCOMPARE(QAccessible::queryAccessibleInterface(address->field(i))
                             ->text(QAccessible::Name),
                         QString(en ? "New IP Address" : "新しいIPアドレス"));
            }

            BatchForm batch(main);
            check(&batch, {{IDC_BATCH_LIST, en ? "Cameras to set up" : "設定するLX-70/LX-70S"},
                           {IDC_BATCH_FIRST, en ? "First IP Address" : "最初のIPアドレス"},
                           {IDC_BATCH_USER, en ? "User Name" : "ユーザ名"},
                           {IDC_BATCH_PASSWORD, en ? "Password" : "パスワード"}});
            if (QTest::currentTestFailed()) return;

            SummaryWindow summary(main);
            summary.setSummary({{"a"}, {{"b"}}, {""}},
                               {{Formatted(IDS_SUMMARY_SKIPPED, 2).toStdString()}, {}, {}}, "",
                               false);
            check(&summary, {{IDC_BATCH_SUMMARY, en ? "Set Up Several Cameras: Result"
                                                    : "複数台のIPアドレス設定: 結果"},
                             {IDC_BATCH_SKIPPED, Formatted(IDS_SUMMARY_SKIPPED, 2)}});
        });
        QVERIFY(answerer.boxes().empty());
    }

    void hintWhileNothingIsHeard_data() {
        QTest::addColumn<Language>("language");
        QTest::newRow("en") << Language::English;
        QTest::newRow("ja") << Language::Japanese;
    }
    void hintWhileNothingIsHeard() {
        QFETCH(Language, language);
        UseLanguage(language);
        BoxAnswerer answerer;
        const int code = RunProgramWith([&](MainWindow* main) {
            auto* hint = Find<QLabel>(main, IDC_NO_CAMERA_HINT);
            QVERIFY(hint);
            QCOMPARE(hint->text(), QString());
            QVERIFY(ExpireHintTimerNow());
            QCOMPARE(hint->text(), Ui(IDS_NOTHING_HEARD_LINUX));
            QVERIFY(hint->text().contains("sudo ufw allow torva"));
            // Beneath the list and the rule, beside Exit, inside the window, all of it shown.
            QVERIFY(hint->isVisible());
            QVERIFY(List(main)->geometry().bottom() < hint->y());
            QVERIFY(main->findChild<QWidget*>("static6")->y() < hint->y());
            QVERIFY(!hint->geometry().intersects(Button(main, IDC_CANCEL_BUTTON)->geometry()));
            QVERIFY(main->rect().contains(hint->geometry()));
            CheckTextsFit(main);
            // The buttons and the focus are as at the start.
            QCOMPARE(main->focusWidget(), Button(main, IDC_CANCEL_BUTTON));
            QVERIFY(!Button(main, IDC_SETUP_ADDRESS)->isEnabled());
            SaveScreenshot(main, qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                     ? "main_window_hint_scale2"
                                     : "main_window_hint");

            // The commands, on the hint's last line, are selected with the mouse and copied
            // with Ctrl+C; Tab never stops at the hint.
            QVERIFY(hint->textInteractionFlags() & Qt::TextSelectableByMouse);
            QCOMPARE(hint->focusPolicy(), Qt::ClickFocus);
            const QString commands = hint->text().section('\n', -1);
            QVERIFY(commands.startsWith("sudo ufw allow torva"));
            QVERIFY(commands.endsWith("sudo firewall-cmd --add-service=torva"));
            const QPoint lastLine(2, hint->height() - 2 - hint->fontMetrics().height() / 2);
            QTest::mouseClick(hint, Qt::LeftButton, Qt::NoModifier, lastLine);
            hint->setSelection(static_cast<int>(hint->text().size() - commands.size()),
                               static_cast<int>(commands.size()));
            QCOMPARE(hint->selectedText(), commands);
            QGuiApplication::clipboard()->clear();
            QTest::keyClick(hint, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QGuiApplication::clipboard()->text(), commands);
            Button(main, IDC_CANCEL_BUTTON)->setFocus();

            // Any datagram takes it away, an untagged one too; the timer is gone with it.
            QVERIFY(SendToTool(TaggedDiscover(kDeviceA, false), "127.0.0.1"));
            QTRY_COMPARE(hint->text(), QString());
            QCOMPARE(List(main)->topLevelItemCount(), 0);
            QVERIFY(!ExpireHintTimerNow());
        });
        QCOMPARE(code, 0);
        QVERIFY(answerer.boxes().empty());
    }

    void hintTimerGoesAtTheFirstDatagram() {
        RunProgramWith([&](MainWindow* main) {
            QVERIFY(SendToTool(TaggedDiscover(kDeviceA), "127.0.0.1"));
            QTRY_COMPARE(List(main)->topLevelItemCount(), 1);
            QVERIFY(!ExpireHintTimerNow());
            QCOMPARE(Find<QLabel>(main, IDC_NO_CAMERA_HINT)->text(), QString());
        });
    }

    void listKeepsOneSortedRowPerDevice() {
        const int code = RunProgramWith([&](MainWindow* main) {
            QTreeWidget* list = List(main);
            QVERIFY(SendToTool(TaggedDiscover(kDeviceC), "127.0.0.3"));
            QVERIFY(SendToTool(TaggedDiscover(kDeviceA), "127.0.0.1"));
            QVERIFY(SendToTool(TaggedDiscover(kDeviceB, false), "127.0.0.2"));  // no tag
            QVERIFY(SendToTool(TaggedDiscover(kDeviceB), "127.0.0.2"));
            QTRY_COMPARE(list->topLevelItemCount(), 3);
            const QStringList expected = {"00-0A-1B-00-00-01", "00-0A-1B-00-00-02",
                                          "00-0A-1B-00-00-03"};
            for (int row = 0; row < 3; ++row)
                QCOMPARE(list->topLevelItem(row)->text(0), expected[row]);
            QCOMPARE(list->topLevelItem(0)->text(1), QString("127.0.0.1"));

            // The focused device reports from another address: same row, and the selection
            // follows.
            FocusDeviceRow(main, 0);
            QCOMPARE(QString(g_state.selectedIp), QString("127.0.0.1"));
            QVERIFY(SendToTool(TaggedDiscover(kDeviceA), "127.0.0.9"));
            QTRY_COMPARE(list->topLevelItem(0)->text(1), QString("127.0.0.9"));
            QCOMPARE(list->topLevelItemCount(), 3);
            QCOMPARE(QString(g_state.selectedIp), QString("127.0.0.9"));
            QCOMPARE(QString(g_state.selectedMac), QString("00-0A-1B-00-00-01"));
            SaveScreenshot(main, "main_window_devices");
        });
        QCOMPARE(code, 0);
    }

    // Forty devices with 15-character addresses fill the list past its height: the vertical
    // scroll bar shows, the address column takes what is left beside it, and nothing scrolls
    // sideways. Run also at QT_SCALE_FACTOR=2 (ctest torva_gui_list_scale2).
    void listFitsWithItsVerticalScrollBar_data() {
        QTest::addColumn<Language>("language");
        QTest::newRow("en") << Language::English;
        QTest::newRow("ja") << Language::Japanese;
    }
    void listFitsWithItsVerticalScrollBar() {
        QFETCH(Language, language);
        UseLanguage(language);
        constexpr int kRows = 40;
        const int code = RunProgramWith([&](MainWindow* main) {
            QTreeWidget* list = List(main);
            for (int i = 0; i < kRows; ++i) {
                const Mac mac = {0x00, 0x0A, 0x1B, 0xAA, 0xBB, static_cast<std::uint8_t>(i)};
                const QByteArray address = QString("127.100.200.%1").arg(200 + i).toLatin1();
                QVERIFY(SendToTool(TaggedDiscover(mac), address.constData()));
            }
            QTRY_COMPARE(list->topLevelItemCount(), kRows);
            QTRY_COMPARE(list->topLevelItem(kRows - 1)->text(1), QString("127.100.200.239"));
            QCoreApplication::processEvents();
            QVERIFY(list->verticalScrollBar()->isVisible());
            QVERIFY(!list->horizontalScrollBar()->isVisible());
            // The MAC column keeps its width from the main window's start; the address
            // column reaches the viewport's right edge.
            const int averageWidth = AverageCharWidth(main);
            QCOMPARE(list->columnWidth(0), 20 * averageWidth);
            QCOMPARE(list->columnWidth(0) + list->columnWidth(1), list->viewport()->width());
            // Every text shows whole: the widest of each column fits it with the cell's margins.
            const QFontMetrics metrics = list->fontMetrics();
            const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
            int widest[2] = {};
            for (int row = 0; row < kRows; ++row) {
                QCOMPARE(list->topLevelItem(row)->text(1).size(), 15);
                for (int column = 0; column < 2; ++column)
                    widest[column] =
                        std::max(widest[column],
                                 metrics.horizontalAdvance(list->topLevelItem(row)->text(column)));
            }
            for (int column = 0; column < 2; ++column)
                QVERIFY2(widest[column] + margin <= list->columnWidth(column),
                         qPrintable(QString("column %1: %2 + %3 > %4")
                                        .arg(column)
                                        .arg(widest[column])
                                        .arg(margin)
                                        .arg(list->columnWidth(column))));
            const qreal scale = main->devicePixelRatioF();
            SaveScreenshot(main,
                           scale > 1.5 ? "main_window_40_rows_scale2" : "main_window_40_rows");
        });
        QCOMPARE(code, 0);
    }

    // How the focused row of the list sets the buttons.
    void buttonsFollowTheFocus_data() {
        QTest::addColumn<int>("row");  // -1: no row has the focus
        QTest::addColumn<bool>("select");
        QTest::addColumn<bool>("setupEnabled");
        QTest::addColumn<QString>("selectedMac");
        QTest::newRow("focused and selected") << 1 << true << true << "00-0A-1B-00-00-02";
        QTest::newRow("focused, not selected") << 0 << false << true << "00-0A-1B-00-00-01";
        QTest::newRow("selected, focus gone") << -1 << true << false << "00-0A-1B-00-00-02";
    }
    void buttonsFollowTheFocus() {
        QFETCH(int, row);
        QFETCH(bool, select);
        QFETCH(bool, setupEnabled);
        QFETCH(QString, selectedMac);
        RunProgramWith([&](MainWindow* main) {
            QTreeWidget* list = List(main);
            QVERIFY(SendToTool(TaggedDiscover(kDeviceA), "127.0.0.1"));
            QVERIFY(SendToTool(TaggedDiscover(kDeviceB), "127.0.0.2"));
            QTRY_COMPARE(list->topLevelItemCount(), 2);
            list->setFocus();
            QItemSelectionModel* selection = list->selectionModel();
            // First the second row is chosen the ordinary way.
            selection->setCurrentIndex(
                list->model()->index(1, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            if (row < 0) {
                selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
            } else {
                selection->setCurrentIndex(
                    list->model()->index(row, 0),
                    select ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                           : QItemSelectionModel::Clear);
            }
            QCOMPARE(Button(main, IDC_SETUP_ADDRESS)->isEnabled(), setupEnabled);
            QCOMPARE(Button(main, IDC_OPEN_TEST_PAGE)->isEnabled(), setupEnabled);
            // Once a row had the focus, Setup keeps the default outline and Exit loses it.
            QVERIFY(Button(main, IDC_SETUP_ADDRESS)->isDefault());
            QVERIFY(!Button(main, IDC_CANCEL_BUTTON)->isDefault());
            QCOMPARE(QString(g_state.selectedMac), selectedMac);
            if (row == 0 && !select) SaveScreenshot(main, "main_window_focused_not_selected");
            if (!setupEnabled) return;
            // Enter in the list starts the setup command: the form opens for the focused row.
            QString shownMac;
            QString shownAddress;
            OpenSetupForm(
                main,
                [&](QWidget* form) {
                    shownMac = Find<QLabel>(form, IDC_MAC_LABEL)->text();
                    shownAddress = Find<IpAddressEdit>(form, IDC_NEW_ADDRESS)->text();
                    QTest::keyClick(form->focusWidget(), Qt::Key_Escape);
                },
                SetupBy::EnterInList);
            QCOMPARE(shownMac, selectedMac);
            QCOMPARE(shownAddress, QString(g_state.selectedIp));
            QVERIFY(main->acceptsInput());
        });
    }

    // Tab into the list chooses no row: the list has the focus, no row is current or
    // selected, and the buttons that act on a row stay disabled, as with the list-view control.
    // The first arrow key chooses the first row, which is then seen selected.
    void tabIntoTheListChoosesNoRow_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<bool>("devicesFirst");  // false: the list is empty at the Tab
        QTest::newRow("en") << Language::English << true;
        QTest::newRow("ja") << Language::Japanese << true;
        QTest::newRow("en, devices after the Tab") << Language::English << false;
    }
    void tabIntoTheListChoosesNoRow() {
        QFETCH(Language, language);
        QFETCH(bool, devicesFirst);
        UseLanguage(language);
        BoxAnswerer answerer;
        RunProgramWith([&](MainWindow* main) {
            QTreeWidget* list = List(main);
            QPushButton* setup = Button(main, IDC_SETUP_ADDRESS);
            if (devicesFirst)
                QVERIFY(ListDevices(main, {{kDeviceA, "127.0.0.1"}, {kDeviceB, "127.0.0.2"}}));
            main->activateWindow();
            QCOMPARE(main->focusWidget(), Button(main, IDC_CANCEL_BUTTON));
            // From Exit, the last tab stop, Tab goes round to the list, the first.
            QTest::keyClick(main->focusWidget(), Qt::Key_Tab);
            QCOMPARE(main->focusWidget(), static_cast<QWidget*>(list));
            if (!devicesFirst) {
                QVERIFY(ListDevices(main, {{kDeviceA, "127.0.0.1"}, {kDeviceB, "127.0.0.2"}}));
                SettleEvents();
            }
            QVERIFY(!list->currentIndex().isValid());
            QVERIFY(list->selectedItems().isEmpty());
            QVERIFY(!setup->isEnabled());
            QVERIFY(!Button(main, IDC_OPEN_TEST_PAGE)->isEnabled());
            // Exit stays the default button: Setup never became it.
            QVERIFY(Button(main, IDC_CANCEL_BUTTON)->isDefault());
            QVERIFY(!setup->isDefault());
            QCOMPARE(QString(g_state.selectedMac), QString());
            SaveScreenshot(
                main, devicesFirst ? "main_window_tab_into_list" : "main_window_tab_then_devices");

            // Pressing Setup does nothing: no form opens for a row the user does not see.
            bool formOpened = false;
            WhenVisible("IDD_SETUP", [&](QWidget* form) {
                formOpened = true;
                form->close();
            });
            QTest::mouseClick(setup, Qt::LeftButton);
            SettleEvents();
            QVERIFY(!formOpened);
            CancelWhenVisible();

            // Down chooses the first row, selected as the user sees it; Setup opens its form.
            QTest::keyClick(list, Qt::Key_Down);
            QCOMPARE(list->currentIndex().row(), 0);
            QCOMPARE(list->selectedItems(), QList<QTreeWidgetItem*>{list->topLevelItem(0)});
            QVERIFY(setup->isEnabled());
            QVERIFY(setup->isDefault());
            QCOMPARE(QString(g_state.selectedMac), QString("00-0A-1B-00-00-01"));
            SaveScreenshot(main, devicesFirst ? "main_window_tab_into_list_down"
                                              : "main_window_tab_then_devices_down");
            QString shownMac;
            OpenSetupForm(main, [&](QWidget* form) {
                shownMac = Find<QLabel>(form, IDC_MAC_LABEL)->text();
                QTest::keyClick(form->focusWidget(), Qt::Key_Escape);
            });
            QCOMPARE(shownMac, QString("00-0A-1B-00-00-01"));

            // The focus leaves the list and comes back by Tab: the chosen row stays chosen.
            Button(main, IDC_CANCEL_BUTTON)->setFocus(Qt::TabFocusReason);
            QTest::keyClick(main->focusWidget(), Qt::Key_Tab);
            QCOMPARE(main->focusWidget(), static_cast<QWidget*>(list));
            QCOMPARE(list->currentIndex().row(), 0);
            QVERIFY(setup->isEnabled());
        });
        QVERIFY(answerer.boxes().empty());
    }

    // OK is enabled only while the inputs look complete.
    void okButtonRules_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("addressText");
        QTest::addColumn<bool>("okEnabled");
        QTest::newRow("complete") << "10.0.0.1"
                                  << "admin"
                                  << "secret"
                                  << "10.0.0.1" << true;
        QTest::newRow("middle part 0") << "10.0.0.7"
                                       << "admin"
                                       << "secret"
                                       << "10.0.0.7" << true;
        QTest::newRow("first part 0") << "0.1.2.3"
                                      << "admin"
                                      << "secret"
                                      << "0.1.2.3" << false;
        QTest::newRow("last part 0") << "10.1.2.0"
                                     << "admin"
                                     << "secret"
                                     << "10.1.2.0" << false;
        QTest::newRow("no user name") << "10.0.0.1"
                                      << ""
                                      << "secret"
                                      << "10.0.0.1" << false;
        QTest::newRow("no password") << "10.0.0.1"
                                     << "admin"
                                     << ""
                                     << "10.0.0.1" << false;
        QTest::newRow("no address") << ""
                                    << "admin"
                                    << "secret"
                                    << "" << false;
        QTest::newRow("two fields typed") << "192.168"
                                          << "admin"
                                          << "secret"
                                          << "192.168.0.0" << false;
        QTest::newRow("three digits move on") << "192168001002"
                                              << "admin"
                                              << "secret"
                                              << "192.168.001.002" << true;
        QTest::newRow("above 255") << "300.1.1.1"
                                   << "admin"
                                   << "secret"
                                   << "255.1.1.1" << true;
        QTest::newRow("dot in empty field") << "1..2.3.4"
                                            << "admin"
                                            << "secret"
                                            << "1.2.3.4" << true;
        QTest::newRow("last part 00") << "10.0.0.00"
                                      << "admin"
                                      << "secret"
                                      << "10.0.0.00" << true;
    }
    void okButtonRules() {
        QFETCH(QString, typed);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, addressText);
        QFETCH(bool, okEnabled);
        RunProgramWith([&](MainWindow* main) {
            bool checked = false;
            QVERIFY(OpenSetupFormOfDevice(main, kDeviceA, "127.0.0.1", [&](QWidget* form) {
                FillForm(form, typed, user, password);
                char read[80] = {};
                ReadControlText(form, IDC_NEW_ADDRESS, read, 79);
                QCOMPARE(QString(read), addressText);
                QCOMPARE(Button(form, IDC_OK_BUTTON)->isEnabled(), okEnabled);
                QCOMPARE(Find<QLineEdit>(form, IDC_PASSWORD)->echoMode(), QLineEdit::Password);
                checked = true;
                Button(form, IDC_CANCEL_BUTTON)->click();
            }));
            QVERIFY(checked);
        });
    }

    void fieldsAreReadUpTo78Bytes_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("read");
        QTest::newRow("ascii") << QString(100, 'u') << QString(78, 'u');
        // 26 characters of 3 bytes fill 78 bytes; the 27th would be cut in half, so it goes.
        QTest::newRow("japanese") << QString(30, QChar(0x30E6)) << QString(26, QChar(0x30E6));
        QTest::newRow("short") << "admin"
                               << "admin";
    }
    void fieldsAreReadUpTo78Bytes() {
        QFETCH(QString, typed);
        QFETCH(QString, read);
        RunProgramWith([&](MainWindow* main) {
            QString got;
            QVERIFY(OpenSetupFormOfDevice(main, kDeviceA, "127.0.0.1", [&](QWidget* form) {
                Find<QLineEdit>(form, IDC_USER_NAME)->setText(typed);
                char buffer[80];
                std::memset(buffer, 'x', sizeof buffer);
                ReadControlText(form, IDC_USER_NAME, buffer, 79);
                got = QString::fromUtf8(buffer);
                Button(form, IDC_CANCEL_BUTTON)->click();
            }));
            QCOMPARE(got, read);
        });
    }

    // Addresses the form refuses: the box names the address, and the form stays open.
    void refusedAddresses_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("messageId");
        QTest::addColumn<bool>("probed");
        QTest::newRow("broadcast") << Language::English << "192.168.1.255" << 3000 << false;
        QTest::newRow("network 00") << Language::English << "10.0.0.00" << 3001 << false;
        QTest::newRow("in use") << Language::English << "127.0.0.9" << 2000 << true;
        QTest::newRow("ja broadcast") << Language::Japanese << "192.168.1.255" << 3000 << false;
        QTest::newRow("ja in use") << Language::Japanese << "127.0.0.9" << 2000 << true;
    }
    void refusedAddresses() {
        QFETCH(Language, language);
        QFETCH(QString, typed);
        QFETCH(int, messageId);
        QFETCH(bool, probed);
        UseLanguage(language);
        BoxAnswerer answerer;
        QString probingText;
        QPoint probingOffset(-1, -1);
        SetProgressWindowHook([&](QWidget* window) {
            probingText = window->findChild<QLabel*>("IDC_PROGRESS_LABEL")->text();
            probingOffset = window->pos() - window->parentWidget()->mapToGlobal(QPoint(0, 0));
            SaveStack("probing_window", {window->parentWidget(), window});
        });
        RunProgramWith([&](MainWindow* main) {
            bool stayedOpen = false;
            QVERIFY(OpenSetupFormOfDevice(main, kDeviceA, "127.0.0.1", [&](QWidget* form) {
                FillForm(form, typed, "admin", "secret");
                SaveScreenshot(form, "setup_form");
                CheckTextsFit(form);
                Button(form, IDC_OK_BUTTON)->click();
                QTRY_COMPARE(answerer.boxes().size(), std::size_t{1});
                stayedOpen = form->isVisible();
                Button(form, IDC_CANCEL_BUTTON)->click();
            }));
            QVERIFY(stayedOpen);
            const SeenBox& box = answerer.boxes().at(0);
            QCOMPARE(box.text, WithAddress(messageId, typed));
            QCOMPARE(box.title, QString("TORVA"));
            QCOMPARE(box.icon, QMessageBox::Warning);
            // The form is closed by now: its name as it was when the box opened.
            QCOMPARE(box.ownerName, QString("IDD_SETUP"));
            QCOMPARE(WindowRoad().NextWake(), kNeverWake);
            QVERIFY(main->acceptsInput());
            QVERIFY(!VisibleWindow("preparingWindow"));
        });
        QCOMPARE(probingText.isEmpty(), !probed);
        if (probed) {
            QCOMPARE(probingText, Ui(IDS_CONFIRMING_UNUSED));
            QCOMPARE(probingOffset, QPoint(0, 0));
        }
    }

    // The form's address field is filled as the Win32 control is: an address, or nothing at
    // all when a part is over 255 or the text is no address.
    void addressFieldTakesOnlyAnAddress_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("shown");
        QTest::newRow("address") << "192.168.1.20"
                                 << "192.168.1.20";
        QTest::newRow("leading zeros") << "010.001.000.009"
                                       << "10.1.0.9";
        QTest::newRow("part over 255") << "192.168.1.300"
                                       << "";
        QTest::newRow("three parts") << "192.168.1"
                                     << "";
    }
    void addressFieldTakesOnlyAnAddress() {
        QFETCH(QString, written);
        QFETCH(QString, shown);
        RunProgramWith([&](MainWindow* main) {
            QString seen = "(not read)";
            QVERIFY(OpenSetupFormOfDevice(main, kDeviceA, "127.0.0.1", [&](QWidget* form) {
                auto* field = Find<IpAddressEdit>(form, IDC_NEW_ADDRESS);
                field->setText(written);
                seen = field->text();
                Button(form, IDC_CANCEL_BUTTON)->click();
            }));
            QCOMPARE(seen, shown);
        });
    }

    void escapeCancelsTheForm() {
        RunProgramWith([&](MainWindow* main) {
            bool mainDisabledMeanwhile = false;
            QVERIFY(OpenSetupFormOfDevice(main, kDeviceA, "127.0.0.1", [&](QWidget* form) {
                mainDisabledMeanwhile = !main->acceptsInput();
                FillForm(form, "10.0.0.1", "admin", "secret");
                QTest::keyClick(form->focusWidget(), Qt::Key_Escape);
            }));
            QVERIFY(mainDisabledMeanwhile);
            QVERIFY(!VisibleWindow("IDD_SETUP"));
            QVERIFY(main->acceptsInput());
            QCOMPARE(WindowRoad().NextWake(), kNeverWake);
            QVERIFY(!VisibleWindow("preparingWindow"));
        });
    }

    // While a provisioning is pending the main window is disabled, and its close box does
    // nothing (the window manager still offers it); enabled again, it is Exit.
    void closeBoxOfDisabledMainWindowDoesNothing() {
        bool stillRunning = false;
        const int code = RunProgramWith([&](MainWindow* main) {
            EnableUiWindow(main, false);
            main->close();
            SettleEvents();
            // Exit would have closed the server socket by now.
            stillRunning = CurrentMainWindow() == main && ServerSocket() != kNoSocket;
            EnableUiWindow(main, true);
            main->close();
        });
        QVERIFY(stillRunning);
        QCOMPARE(code, 0);
        QCOMPARE(LastQuitCode(), 0);
    }

    void changedDeviceIsRefused() {
        BoxAnswerer answerer;
        RunProgramWith([&](MainWindow* main) {
            QVERIFY(SendToTool(TaggedDiscover(kDeviceB), "127.0.0.2"));
            QTRY_COMPARE(List(main)->topLevelItemCount(), 1);
            RememberChangedDevice("00-0A-1B-00-00-02");
            FocusDeviceRow(main, 0);
            bool formOpened = false;
            OpenSetupForm(main, [&](QWidget* form) {
                formOpened = true;
                Button(form, IDC_CANCEL_BUTTON)->click();
            });
            // The click has run the command to its end: the warning, and no form.
            QCOMPARE(answerer.boxes().size(), std::size_t{1});
            SettleEvents();
            QVERIFY(!formOpened);
            const SeenBox& box = answerer.boxes().at(0);
            QCOMPARE(box.text, Ui(IDS_ALREADY_CHANGED));
            QCOMPARE(box.icon, QMessageBox::Warning);
            QCOMPARE(box.owner, static_cast<QWidget*>(main));
            QVERIFY(main->acceptsInput());
        });
    }

    void preparingWindowAtTheMainWindowsOrigin_data() {
        QTest::addColumn<Language>("language");
        QTest::newRow("en") << Language::English;
        QTest::newRow("ja") << Language::Japanese;
    }
    void preparingWindowAtTheMainWindowsOrigin() {
        QFETCH(Language, language);
        UseLanguage(language);
        BoxAnswerer answerer;
        RunProgramWith([&](MainWindow* main) {
            QVERIFY(OpenSetupFormOfDevice(main, kDeviceA, "127.0.0.1", [&](QWidget* form) {
                // No route to this address here and no link to ask: the user is asked, and
                // the answerer says Yes.
                FillForm(form, "10.77.0.20", "admin", "secret");
                QTest::keyClick(form->focusWidget(), Qt::Key_Return);  // Enter is OK
            }));
            QWidget* preparing = VisibleWindow("preparingWindow");
            QVERIFY(preparing);
            QCOMPARE(preparing->pos(), main->mapToGlobal(QPoint(0, 0)));
            QCOMPARE(preparing->findChild<QLabel*>("IDC_PROGRESS_LABEL")->text(),
                     Ui(IDS_PREPARING));
            CheckTextsFit(preparing);
            // Pending: the main window refuses the user, yet nothing in it is greyed.
            QVERIFY(!main->acceptsInput());
            QVERIFY(main->isEnabled());
            QVERIFY(List(main)->isEnabled());
            QVERIFY(Button(main, IDC_CANCEL_BUTTON)->isEnabled());
            QTest::mouseClick(Button(main, IDC_CANCEL_BUTTON), Qt::LeftButton);
            QTest::keyClick(List(main), Qt::Key_Escape);
            SettleEvents();
            QVERIFY2(ServerSocket() != kNoSocket, "Exit or Escape reached a disabled window");
            // The camera's exchange still waits for its DHCPDISCOVER.
            QVERIFY(WindowRoad().HasExchange("00-0A-1B-00-00-01"));
            SaveStack("preparing_window", {main, preparing});
            PostCommand(main, IDC_CANCEL_BUTTON);
        });
        QCOMPARE(answerer.boxes().size(), std::size_t{1});
        QCOMPARE(answerer.boxes()[0].text, WithAddress(IDS_ADDRESS_UNCHECKED, "10.77.0.20"));
    }

    // An address that nothing could check: a Yes/No question owned by the form, No its default
    // and focused, so that Enter declines too; No goes back to the form with its inputs, and
    // nothing is armed.
    void uncheckedAddressAnsweredNo_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QMessageBox::StandardButton>("answer");  // NoButton: the Enter key
        QTest::newRow("en") << Language::English << QMessageBox::No;
        QTest::newRow("ja") << Language::Japanese << QMessageBox::No;
        QTest::newRow("en, Enter") << Language::English << QMessageBox::NoButton;
        QTest::newRow("ja, Enter") << Language::Japanese << QMessageBox::NoButton;
    }
    void uncheckedAddressAnsweredNo() {
        QFETCH(Language, language);
        QFETCH(QMessageBox::StandardButton, answer);
        UseLanguage(language);
        BoxAnswerer answerer(answer);
        RunProgramWith([&](MainWindow* main) {
            bool stayedOpen = false;
            QString addressAfter;
            QVERIFY(OpenSetupFormOfDevice(main, kDeviceA, "127.0.0.1", [&](QWidget* form) {
                FillForm(form, "10.77.0.21", "admin", "secret");
                Button(form, IDC_OK_BUTTON)->click();
                QTRY_COMPARE(answerer.boxes().size(), std::size_t{1});
                stayedOpen = form->isVisible();
                Button(form, IDC_CANCEL_BUTTON)->click();
            }));
            QVERIFY(stayedOpen);
            const SeenBox& box = answerer.boxes().at(0);
            QCOMPARE(box.text, WithAddress(IDS_ADDRESS_UNCHECKED, "10.77.0.21"));
            QCOMPARE(box.title, QString("TORVA"));
            QCOMPARE(box.icon, QMessageBox::Warning);
            QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(box.defaultButton, QMessageBox::No);
            QCOMPARE(box.focusedButton, QMessageBox::No);
            QCOMPARE(box.ownerName, QString("IDD_SETUP"));
            QCOMPARE(WindowRoad().NextWake(), kNeverWake);
            QVERIFY(!VisibleWindow("preparingWindow"));
        });
    }

    // What the user sees when the desktop cannot open the page, per failure of the opener: no
    // browser in the tool's own words and the user's language, naming the address to open by
    // hand; anything else as the Windows tool words it.
    void testPageFailures_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("opener");  // shell script body; empty: no opener at all
        QTest::addColumn<QString>("text");    // the box's text; empty: no box
        QTest::addColumn<QMessageBox::Icon>("icon");
        const QString address = "127.0.0.5";
        const auto table = [&](int id, Language language) {
            return QString::fromUtf8(StringTableText(id, language)).replace("%s", address);
        };
        QTest::newRow("no opener")
            << Language::English << "" << table(IDS_NO_OPENER, Language::English)
            << QMessageBox::NoIcon;
        QTest::newRow("no opener, ja")
            << Language::Japanese << "" << table(IDS_NO_OPENER, Language::Japanese)
            << QMessageBox::NoIcon;
        QTest::newRow("no browser")
            << Language::English << "exit 3" << table(IDS_NO_BROWSER, Language::English)
            << QMessageBox::NoIcon;
        QTest::newRow("no browser, ja")
            << Language::Japanese << "exit 3" << table(IDS_NO_BROWSER, Language::Japanese)
            << QMessageBox::NoIcon;
        QTest::newRow("handler failed")
            << Language::English << "exit 4"
            << "[EC=4]Unknown Error\nAlthough execution of ShellExecute() went wrong, since \nan "
               "error code is not defined -- details -- it is unknown."
            << QMessageBox::NoIcon;
        QTest::newRow("opened") << Language::English << "echo \"$1\" > URL_FILE; exit 0"
                                << QString() << QMessageBox::NoIcon;
    }
    void testPageFailures() {
        QFETCH(Language, language);
        QFETCH(QString, opener);
        QFETCH(QString, text);
        QFETCH(QMessageBox::Icon, icon);
        UseLanguage(language);
        QTemporaryDir bin;
        if (!opener.isEmpty()) {
            QFile script(bin.filePath("xdg-open"));
            QVERIFY(script.open(QIODevice::WriteOnly));
            const QString body = QString(opener).replace("URL_FILE", bin.filePath("url"));
            script.write(("#!/bin/sh\n" + body + "\n").toUtf8());
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        const QByteArray savedPath = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8());
        BoxAnswerer answerer;
        RunProgramWith([&](MainWindow* main) {
            QVERIFY(SendToTool(TaggedDiscover(kDeviceA), "127.0.0.5"));
            QTRY_COMPARE(List(main)->topLevelItemCount(), 1);
            FocusDeviceRow(main, 0);
            Button(main, IDC_OPEN_TEST_PAGE)->click();
            SettleEvents();
        });
        qputenv("PATH", savedPath);
        if (text.isEmpty()) {
            QVERIFY(answerer.boxes().empty());
            QFile url(bin.filePath("url"));
            QVERIFY(url.open(QIODevice::ReadOnly));
            QCOMPARE(url.readAll().trimmed(), QByteArray("http://127.0.0.5/"));
            return;
        }
        QCOMPARE(answerer.boxes().size(), std::size_t{1});
        QCOMPARE(answerer.boxes()[0].text, text);
        QCOMPARE(answerer.boxes()[0].icon, icon);
    }

    // The tool's own boxes whose words were chosen for this desktop, each in both languages
    // and with its text whole: shown through the front end's own box, and saved for a look.
    void toolBoxesShowTheirWholeText_data() {
        QTest::addColumn<Language>("language");
        QTest::newRow("en") << Language::English;
        QTest::newRow("ja") << Language::Japanese;
    }
    void toolBoxesShowTheirWholeText() {
        QFETCH(Language, language);
        UseLanguage(language);
        struct Shown {
            QString name;
            QString text;
            bool whole = false;  // the label has the height its text needs, inside the box
        };
        std::vector<Shown> shown;
        SetMessageBoxAnswer([&](QMessageBox* box) {
            const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "_scale2" : "";
            SaveScreenshot(box, "tool_box_" + shown.back().name + scale);
            auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            shown.back().text = label ? label->text() : QString();
            shown.back().whole = label &&
                                 label->height() >= label->heightForWidth(label->width()) &&
                                 box->rect().contains(label->geometry());
            return QMessageBox::Ok;
        });
        // Each with the kind the tool shows it with.
        const auto show = [&](const QString& name, const QByteArray& text,
                              MessageKind kind = MessageKind::Error) {
            shown.push_back({name, QString()});
            ShowMessage(nullptr, text.constData(), kind);
            QCOMPARE(shown.back().text, QString::fromUtf8(text));
            QVERIFY2(shown.back().whole, qPrintable(name));
        };
        char text[1024] = {};
        PortHolder noRight{PortHolder::NoRight, "", 0, "", "sudo ss -ulpn 'sport = :67'"};
        PortCauseText(noRight, 13, "/usr/bin/torva", text, sizeof text);
        show("port_no_right", text);
        PortHolder unseen{PortHolder::HeldByUnseen, "", 0, "", "sudo ss -ulpn 'sport = :67'"};
        PortCauseText(unseen, 98, "/usr/bin/torva", text, sizeof text);
        show("port_unseen", text);
        PortHolder held{PortHolder::HeldBy, "dnsmasq", 812, "", ""};
        PortCauseText(held, 98, "/usr/bin/torva", text, sizeof text);
        show("port_held", text);
        show("out_of_reach",
             QString::asprintf(StringTableText(IDS_PAGE_OUT_OF_REACH, UiLanguage()),
                               "192.168.77.50", "eth1", "192.168.77.254",
                               "sudo ip addr add 192.168.77.254/24 dev eth1")
                 .toUtf8(),
             MessageKind::Warning);
        show("no_browser",
             QString::asprintf(StringTableText(IDS_NO_BROWSER, UiLanguage()), "192.168.77.50")
                 .toUtf8(),
             MessageKind::Plain);
        show("log_unwritable",
             QString::asprintf(StringTableText(IDS_LOG_UNWRITABLE_WHY, UiLanguage()),
                               StringTableText(IDS_LOG_DENIED, UiLanguage()), "/usr/bin/TORVA.LOG")
                 .toUtf8(),
             MessageKind::Warning);
        SetMessageBoxAnswer({});
        QCOMPARE(shown.size(), std::size_t{6});
    }

    void portHeldByAnotherProgram() {
        const int holder = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(67);
        QCOMPARE(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        BoxAnswerer answerer;
        bool windowRan = false;
        const int code = RunProgramWith([&](MainWindow*) { windowRan = true; });
        close(holder);
        QCOMPARE(code, 0);
        QCOMPARE(answerer.boxes().size(), std::size_t{2});
        QCOMPARE(answerer.boxes()[0].text, Ui(IDS_PORT_IN_USE));
        QCOMPARE(answerer.boxes()[0].icon, QMessageBox::Critical);
        QCOMPARE(answerer.boxes()[0].title, QString("TORVA"));
        // The holder is this test program: the second box names it and its process id.
        QFile comm("/proc/self/comm");
        QVERIFY(comm.open(QIODevice::ReadOnly));
        const QString name = QString::fromUtf8(comm.readAll().trimmed());
        QString expected = Ui(IDS_PORT_HELD_BY);
        expected.replace("%s", name).replace("%u", QString::number(getpid()));
        QCOMPARE(answerer.boxes()[1].text, expected);
        QCOMPARE(answerer.boxes()[1].icon, QMessageBox::Critical);
        QCOMPARE(answerer.boxes()[1].title, QString("TORVA"));
        QCOMPARE(LastQuitCode(), 0);
        Q_UNUSED(windowRan);
    }

    void secondStartRaisesTheFirst() {
        RunProgramWith([&](MainWindow* main) {
            main->showMinimized();
            QTRY_VERIFY(main->isMinimized());
            QCOMPARE(RunSecondInstance(), 0);
            QTRY_VERIFY(!main->isMinimized());
            // The first still owns the port and still lists devices.
            QVERIFY(SendToTool(TaggedDiscover(kDeviceA), "127.0.0.1"));
            QTRY_COMPARE(List(main)->topLevelItemCount(), 1);
        });
    }

    // The name that an instance which did not end cleanly left behind: the next start finds
    // no one at it, opens its window without a word, and takes the name over.
    void staleInstanceNameIsTakenOver() {
        const InstancePlace place = InstancePlaceNow();
        QCOMPARE(place.note, std::string());
        QVERIFY(!place.path.empty());
        {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, place.path.c_str(), sizeof address.sun_path - 1);
            QCOMPARE(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            close(fd);
        }
        StderrCapture captured;
        bool windowRan = false;
        const int code = RunProgramWith([&](MainWindow* main) {
            windowRan = main->isVisible();
            main->showMinimized();
            QTRY_VERIFY(main->isMinimized());
            QCOMPARE(RunSecondInstance(), 0);
            QTRY_VERIFY(!main->isMinimized());
        });
        QCOMPARE(code, 0);
        QVERIFY(windowRan);
        QCOMPARE(ProgramLines(captured.text()), QStringList());
        // Gone with the instance that held it.
        QVERIFY(!QFileInfo::exists(QString::fromStdString(place.path)));
    }

    // A name that another user holds is never taken for a running instance: the window opens
    // and standard error says why; a later start does not hand over to that user either.
    void instanceNameHeldByAnotherUserIsNotTaken() {
        const InstancePlace place = InstancePlaceNow();
        QVERIFY(!place.path.empty());
        StrangerListener stranger(place.path);
        if (!stranger.listening) QSKIP("no process of another user can be made here");
        StderrCapture captured;
        bool windowRan = false;
        QString secondErrors;
        bool secondStayed = false;
        const QString expected =
            QString(
                "torva: the single-instance name %1 is held by another user (uid 65534), not "
                "by a torva of this user's: this window opens, and does not answer later "
                "starts")
                .arg(QString::fromStdString(place.path));
        const int code = RunProgramWith([&](MainWindow* main) {
            windowRan = main->isVisible();
            // A later start does not hand over to the other user either: it says so and stays.
            QProcess second;
            StartSecondInstance(second);
            QVERIFY(second.waitForStarted(5000));
            const bool told = QTest::qWaitFor(
                [&] {
                    secondErrors += QString::fromUtf8(second.readAllStandardError());
                    return secondErrors.contains(expected) ||
                           second.state() == QProcess::NotRunning;
                },
                10000);
            secondStayed = told && second.state() == QProcess::Running;
            second.kill();
            second.waitForFinished(5000);
        });
        QCOMPARE(code, 0);
        QVERIFY(windowRan);
        QVERIFY2(ProgramLines(secondErrors).contains(expected), qPrintable(secondErrors));
        QVERIFY(secondStayed);
        QCOMPARE(ProgramLines(captured.text()), QStringList{expected});
        // The name is still the other user's.
        QVERIFY(QFileInfo::exists(QString::fromStdString(place.path)));
    }

    // Without XDG_RUNTIME_DIR (su, cron, a remote session) the name goes to a folder of the
    // user's own; where another user has made that folder first, no name is used at all.
    void ownInstanceFolderMadeByAnotherUser() {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QByteArray tempDir = QFile::encodeName(temp.path());
        ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", nullptr);
        ScopedEnvironment ownTemp("TMPDIR", &tempDir);
        const QString folder = temp.path() + "/torva-" + QString::number(getuid());
        QVERIFY(QDir().mkdir(folder));
        if (chown(QFile::encodeName(folder).constData(), kOtherUser, kOtherUser) != 0)
            QSKIP("no file of another user can be made here");
        StderrCapture captured;
        bool windowRan = false;
        const int code = RunProgramWith([&](MainWindow* main) { windowRan = main->isVisible(); });
        QCOMPARE(code, 0);
        QVERIFY(windowRan);
        QCOMPARE(ProgramLines(captured.text()),
                 QStringList{QString("torva: no single-instance name is used, because %1 belongs "
                                     "to another user (uid 65534): a later start of torva opens a "
                                     "window of its own")
                                 .arg(folder)});
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // --- The batch ---

    // The form lists the cameras not yet changed, all checked, in the list's order; OK waits
    // for the fields and for at least one check.
    void batchFormListsTheCameras_data() {
        QTest::addColumn<Language>("language");
        QTest::newRow("en") << Language::English;
        QTest::newRow("ja") << Language::Japanese;
    }
    void batchFormListsTheCameras() {
        QFETCH(Language, language);
        UseLanguage(language);
        BoxAnswerer answerer;
        RunProgramWith([&](MainWindow* main) {
            // Changed in this run already: listed in the main window, not offered.
            RememberChangedDevice("00-0A-1B-00-00-04");
            QVERIFY(ListDevices(main, {{kDeviceC, "127.0.0.3"},
                                       {kDeviceD, "127.0.0.4"},
                                       {kDeviceA, "127.0.0.1"},
                                       {kDeviceB, "127.0.0.2"}}));
            // No row needs the focus for it.
            QVERIFY(Button(main, IDC_SETUP_SEVERAL)->isEnabled());
            QVERIFY(!Button(main, IDC_SETUP_ADDRESS)->isEnabled());
            bool checked = false;
            bool mainDisabledMeanwhile = false;
            OpenBatchForm(main, [&](QWidget* form) {
                mainDisabledMeanwhile = !main->acceptsInput();
                QCOMPARE(form->windowTitle(), language == Language::English
                                                  ? "Set Up Several Cameras"
                                                  : "複数台のIPアドレス設定");
                auto* list = Find<QTreeWidget>(form, IDC_BATCH_LIST);
                QCOMPARE(list->headerItem()->text(0), Ui(IDS_MAC_HEADING));
                QCOMPARE(list->headerItem()->text(1), Ui(IDS_ADDRESS_HEADING));
                QVERIFY(!list->header()->sectionsClickable());
                const QStringList all = {"00-0A-1B-00-00-01 127.0.0.1 checked",
                                         "00-0A-1B-00-00-02 127.0.0.2 checked",
                                         "00-0A-1B-00-00-03 127.0.0.3 checked"};
                QCOMPARE(CheckListRows(form), all);
                // The MAC and the check box fit their column.
                const int needed = list->fontMetrics().horizontalAdvance("00-0A-1B-00-00-01") +
                                   list->style()->pixelMetric(QStyle::PM_IndicatorWidth);
                QVERIFY(needed < list->columnWidth(0));
                QVERIFY(list->columnWidth(0) + list->columnWidth(1) <= list->viewport()->width());
                auto* first = Find<IpAddressEdit>(form, IDC_BATCH_FIRST);
                QVERIFY(first->isAncestorOf(form->focusWidget()));
                QVERIFY(!Button(form, IDC_OK_BUTTON)->isEnabled());
                QVERIFY(Button(form, IDC_OK_BUTTON)->isDefault());
                QCOMPARE(Find<QLineEdit>(form, IDC_BATCH_PASSWORD)->echoMode(),
                         QLineEdit::Password);
                CheckTextsFit(form);
                SaveScreenshot(form, "batch_form");

                FillForm(form, "10.77.0.20", "admin", "", kBatchFields);
                QVERIFY(!Button(form, IDC_OK_BUTTON)->isEnabled());
                Find<QLineEdit>(form, IDC_BATCH_PASSWORD)->setText("secret");
                QVERIFY(Button(form, IDC_OK_BUTTON)->isEnabled());
                // Unchecking every camera disables OK; one checked again enables it.
                for (int row = 0; row < 3; ++row) {
                    QVERIFY(Button(form, IDC_OK_BUTTON)->isEnabled());
                    ToggleRow(form, row);
                }
                QCOMPARE(CheckListRows(form),
                         QStringList({"00-0A-1B-00-00-01 127.0.0.1 unchecked",
                                      "00-0A-1B-00-00-02 127.0.0.2 unchecked",
                                      "00-0A-1B-00-00-03 127.0.0.3 unchecked"}));
                QVERIFY(!Button(form, IDC_OK_BUTTON)->isEnabled());
                ToggleRow(form, 1);
                QVERIFY(IsCheckListRowChecked(form, IDC_BATCH_LIST, 1));
                QVERIFY(!IsCheckListRowChecked(form, IDC_BATCH_LIST, 0));
                QVERIFY(Button(form, IDC_OK_BUTTON)->isEnabled());
                // A last part 0 disables it, as in the setup form.
                FillForm(form, "10.77.0.0", "admin", "secret", kBatchFields);
                QVERIFY(!Button(form, IDC_OK_BUTTON)->isEnabled());
                checked = true;
                QTest::keyClick(form->focusWidget(), Qt::Key_Escape);
            });
            QVERIFY(checked);
            QVERIFY(mainDisabledMeanwhile);
            QVERIFY(!VisibleWindow("IDD_BATCH"));
            QVERIFY(!VisibleWindow("IDD_BATCH_PROGRESS"));
            QVERIFY(main->acceptsInput());
            QCOMPARE(WindowRoad().NextWake(), kNeverWake);
        });
        QVERIFY(answerer.boxes().empty());
    }

    // A camera not heard for more than 60 s is greyed, with the time it was heard last in its
    // address column, and not checked; it can still be checked. "Check all" and "Check none"
    // set every row, and OK follows them. Also run at QT_SCALE_FACTOR=2
    // (torva_gui_form_scale2).
    void batchFormGreyedRowAndCheckAll_data() {
        QTest::addColumn<Language>("language");
        QTest::newRow("en") << Language::English;
        QTest::newRow("ja") << Language::Japanese;
    }
    void batchFormGreyedRowAndCheckAll() {
        QFETCH(Language, language);
        UseLanguage(language);
        BoxAnswerer answerer;
        RunProgramWith([&](MainWindow* main) {
            // The longest address there is, for the widest note.
            QVERIFY(ListDevices(
                main,
                {{kDeviceA, "127.0.0.1"}, {kDeviceB, "127.255.255.254"}, {kDeviceC, "127.0.0.3"}}));
            NoteDeviceHeardAt("00-0A-1B-00-00-02", TickCount() - 61000,
                              LocalTime{2027, 1, 2, 23, 58, 40, 6});
            bool checked = false;
            OpenBatchForm(main, [&](QWidget* form) {
                const QString note =
                    Formatted(IDS_FORM_ADDRESS_NOT_HEARD_SINCE, "127.255.255.254", "23:58");
                QCOMPARE(CheckListRows(form),
                         QStringList({"00-0A-1B-00-00-01 127.0.0.1 checked",
                                      "00-0A-1B-00-00-02 " + note + " unchecked",
                                      "00-0A-1B-00-00-03 127.0.0.3 checked"}));
                auto* list = Find<QTreeWidget>(form, IDC_BATCH_LIST);
                const QColor grey = list->palette().color(QPalette::Disabled, QPalette::Text);
                QVERIFY(grey != list->palette().color(QPalette::Active, QPalette::Text));
                for (int row = 0; row < 3; ++row) {
                    for (int column = 0; column < 2; ++column) {
                        const QColor shown = list->topLevelItem(row)->foreground(column).color();
                        QCOMPARE(shown == grey, row == 1);
                    }
                }
                QVERIFY(list->topLevelItem(1)->flags() & Qt::ItemIsEnabled);
                // The note fits its column, which takes the rest of the list's width.
                CheckTableFits(list);
                QCOMPARE(Button(form, IDC_BATCH_CHECK_ALL)->text(),
                         language == Language::English ? "Check all" : "すべて選択");
                QCOMPARE(Button(form, IDC_BATCH_CHECK_NONE)->text(),
                         language == Language::English ? "Check none" : "すべて解除");
                CheckTextsFit(form);
                list->setCurrentItem(list->topLevelItem(0));
                SaveScreenshot(form, form->devicePixelRatioF() > 1.5 ? "batch_form_greyed_scale2"
                                                                     : "batch_form_greyed");

                FillForm(form, "10.77.0.20", "admin", "secret", kBatchFields);
                QVERIFY(Button(form, IDC_OK_BUTTON)->isEnabled());
                Button(form, IDC_BATCH_CHECK_NONE)->click();
                QCOMPARE(CheckListRows(form),
                         QStringList({"00-0A-1B-00-00-01 127.0.0.1 unchecked",
                                      "00-0A-1B-00-00-02 " + note + " unchecked",
                                      "00-0A-1B-00-00-03 127.0.0.3 unchecked"}));
                QVERIFY(!Button(form, IDC_OK_BUTTON)->isEnabled());
                // The greyed row checked by the user, as any other.
                ToggleRow(form, 1);
                QVERIFY(IsCheckListRowChecked(form, IDC_BATCH_LIST, 1));
                QVERIFY(Button(form, IDC_OK_BUTTON)->isEnabled());
                Button(form, IDC_BATCH_CHECK_NONE)->click();
                QVERIFY(!Button(form, IDC_OK_BUTTON)->isEnabled());
                Button(form, IDC_BATCH_CHECK_ALL)->click();
                QCOMPARE(CheckListRows(form), QStringList({"00-0A-1B-00-00-01 127.0.0.1 checked",
                                                           "00-0A-1B-00-00-02 " + note + " checked",
                                                           "00-0A-1B-00-00-03 127.0.0.3 checked"}));
                QVERIFY(Button(form, IDC_OK_BUTTON)->isEnabled());
                // From the keyboard: Tab from the list reaches Check all, then Check none.
                list->setFocus();
                QTest::keyClick(list, Qt::Key_Tab);
                QCOMPARE(form->focusWidget(), Button(form, IDC_BATCH_CHECK_ALL));
                QTest::keyClick(form->focusWidget(), Qt::Key_Tab);
                QCOMPARE(form->focusWidget(), Button(form, IDC_BATCH_CHECK_NONE));
                QTest::keyClick(form->focusWidget(), Qt::Key_Space);
                QVERIFY(!IsCheckListRowChecked(form, IDC_BATCH_LIST, 0));
                QVERIFY(!Button(form, IDC_OK_BUTTON)->isEnabled());
                checked = true;
                Button(form, IDC_CANCEL_BUTTON)->click();
            });
            QVERIFY(checked);
            QVERIFY(!VisibleWindow("IDD_BATCH"));
            QCOMPARE(WindowRoad().NextWake(), kNeverWake);
        });
        QVERIFY(answerer.boxes().empty());
    }

    // What the form refuses: the box says why, over the form, and the form stays open.
    void batchFormRefusals_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("messageId");
        const QString longName(30, 'u');  // with the password: over the credentials' 49
        QTest::newRow("broadcast") << Language::English << "192.168.1.255"
                                   << "admin" << IDS_BROADCAST_ADDRESS;
        QTest::newRow("network 00") << Language::English << "10.0.0.00"
                                    << "admin" << IDS_NETWORK_ADDRESS;
        QTest::newRow("credentials")
            << Language::English << "10.77.0.20" << longName << IDS_CREDENTIALS_TOO_LONG;
        QTest::newRow("subnet's end") << Language::English << "10.77.0.253"
                                      << "admin" << IDS_BATCH_TOO_MANY;
        QTest::newRow("ja broadcast") << Language::Japanese << "192.168.1.255"
                                      << "admin" << IDS_BROADCAST_ADDRESS;
        QTest::newRow("ja subnet's end") << Language::Japanese << "10.77.0.253"
                                         << "admin" << IDS_BATCH_TOO_MANY;
    }
    void batchFormRefusals() {
        QFETCH(Language, language);
        QFETCH(QString, first);
        QFETCH(QString, user);
        QFETCH(int, messageId);
        UseLanguage(language);
        BoxAnswerer answerer;
        RunProgramWith([&](MainWindow* main) {
            QVERIFY(ListDevices(
                main, {{kDeviceA, "127.0.0.1"}, {kDeviceB, "127.0.0.2"}, {kDeviceC, "127.0.0.3"}}));
            bool stayedOpen = false;
            OpenBatchForm(main, [&](QWidget* form) {
                FillForm(form, first, user, QString(30, 'p'), kBatchFields);
                Button(form, IDC_OK_BUTTON)->click();
                QTRY_COMPARE(answerer.boxes().size(), std::size_t{1});
                stayedOpen = form->isVisible();
                Button(form, IDC_CANCEL_BUTTON)->click();
            });
            QVERIFY(stayedOpen);
            QVERIFY(main->acceptsInput());
            QVERIFY(!VisibleWindow("IDD_BATCH_PROGRESS"));
            QCOMPARE(WindowRoad().NextWake(), kNeverWake);
        });
        QCOMPARE(answerer.boxes().size(), std::size_t{1});
        const SeenBox& box = answerer.boxes()[0];
        QString expected;
        if (messageId == IDS_BATCH_TOO_MANY) {
            // 10.77.0.253 and .254 are left in the /24 for the three cameras.
            expected = Formatted(IDS_BATCH_TOO_MANY, 3, "10.77.0.253", 2);
        } else {
            expected = WithAddress(messageId, first);
        }
        QCOMPARE(box.text, expected);
        QCOMPARE(box.title, QString("TORVA"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.ownerName, QString("IDD_BATCH"));
    }

    // A batch of two cameras whose DHCPDISCOVER never comes: the live table shows both side by
    // side, each with its address; Stop (or Escape) ends the batch at once, as neither has been
    // offered anything yet, while without it both fail at their own 60 s, not heard. The summary's
    // table says what became of each, the whole message as the row's tip and, for the row selected,
    // in the line below; Copy and Ctrl+C put the selected rows, or all of them, on the clipboard.
    void batchRunStopAndSummary_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("stopBy");  // "": not stopped
        QTest::newRow("en stop button") << Language::English << "button";
        QTest::newRow("ja stop button") << Language::Japanese << "button";
        QTest::newRow("en escape") << Language::English << "escape";
        QTest::newRow("en not stopped") << Language::English << "";
        QTest::newRow("ja not stopped") << Language::Japanese << "";
    }
    void batchRunStopAndSummary() {
        QFETCH(Language, language);
        QFETCH(QString, stopBy);
        UseLanguage(language);
        // The address cannot be checked here: the question is answered Yes.
        BoxAnswerer answerer(QMessageBox::Yes);
        // The window opens active, with the focus on Stop, ready for Escape.
        bool activeAtOpening = false;
        QWidget* focusAtOpening = nullptr;
        SetProgressWindowHook([&](QWidget* window) {
            activeAtOpening = window->isActiveWindow();
            focusAtOpening = window->focusWidget();
        });
        QString summaryText;
        QString copiedByButton;
        QString copiedByKeys;
        QString copiedByKeysOnButton;
        QString tip;
        QString detail;
        QString saveTitle;
        bool retryEnabled = false;
        QStringList retryRows;
        QStringList retryFields;
        bool retryOkEnabled = true;
        QString suggested;
        const QString csvPath = QDir::temp().filePath(
            QString("torva-gui-%1-summary.csv").arg(QCoreApplication::applicationPid()));
        bool summaryClosedByEnter = false;
        RunProgramWith([&](MainWindow* main) {
            QVERIFY(ListDevices(main, {{kDeviceA, "127.0.0.1"}, {kDeviceB, "127.0.0.2"}}));
            OpenBatchForm(main, [&](QWidget* form) {
                FillForm(form, "10.77.0.20", "admin", "secret", kBatchFields);
                Button(form, IDC_OK_BUTTON)->click();
            });
            QVERIFY(!VisibleWindow("IDD_BATCH"));
            QWidget* progress = VisibleWindow("IDD_BATCH_PROGRESS");
            QVERIFY(progress);
            QVERIFY(activeAtOpening);
            QCOMPARE(focusAtOpening, Button(progress, IDC_BATCH_STOP));
            QCOMPARE(progress->pos(), main->mapToGlobal(QPoint(0, 0)));
            // The live table: both cameras side by side, each with its own address, waiting for
            // its DHCPDISCOVER once the addresses are checked (they cannot be here: the
            // question is asked once, for both).
            auto* live = Find<QTreeWidget>(progress, IDC_BATCH_LIVE);
            QVERIFY(live);
            QCOMPARE(live->topLevelItemCount(), 2);
            const auto liveRow = [live](int row) {
                QStringList cells;
                for (int column = 0; column < live->columnCount(); ++column)
                    cells << live->topLevelItem(row)->text(column);
                return cells;
            };
            QTRY_COMPARE(liveRow(1).value(2), Ui(IDS_LIVE_AWAITING));
            QCOMPARE(liveRow(0),
                     QStringList({"00-0A-1B-00-00-01", "10.77.0.20", Ui(IDS_LIVE_AWAITING), ""}));
            QCOMPARE(liveRow(1),
                     QStringList({"00-0A-1B-00-00-02", "10.77.0.21", Ui(IDS_LIVE_AWAITING), ""}));
            QVERIFY(Find<QLabel>(progress, IDC_BATCH_CAMERA)
                        ->text()
                        .startsWith(Formatted(IDS_LIVE_COUNTS, 0, 0, 2, 0, 0).section('(', 0, 0)));
            QVERIFY(Find<QLabel>(progress, IDC_PROGRESS_LABEL)->text().isEmpty());
            QVERIFY(WindowRoad().HasExchange("00-0A-1B-00-00-01"));
            QVERIFY(WindowRoad().HasExchange("00-0A-1B-00-00-02"));
            const auto inSummary = [&](QWidget* summary) {
                // Closed whatever a check below finds, or the batch would wait on it for good.
                const auto closer = qScopeGuard([summary] {
                    if (summary->isVisible()) static_cast<QDialog*>(summary)->reject();
                });
                auto* table = Find<QTreeWidget>(summary, IDC_BATCH_SUMMARY);
                auto* skipped = Find<QTreeWidget>(summary, IDC_BATCH_SKIPPED);
                summaryText = TableText(table) + TableText(skipped) +
                              Find<QLabel>(summary, IDC_BATCH_COUNTS)->text() + '\n';
                tip = table->topLevelItem(0)->toolTip(4);
                QCOMPARE(summary->windowTitle(), language == Language::English
                                                     ? "Set Up Several Cameras: Result"
                                                     : "複数台のIPアドレス設定: 結果");
                QVERIFY(Find<QLabel>(summary, IDC_BATCH_DETAIL)->text().isEmpty());
                QVERIFY(table->selectedItems().isEmpty());
                CheckTextsFit(summary);
                CheckTableFits(table);
                CheckTableFits(skipped);
                QGuiApplication::clipboard()->clear();
                Button(summary, IDC_BATCH_COPY)->click();
                copiedByButton = QGuiApplication::clipboard()->text();
                // A click on the second row: its whole message below the table; Ctrl+C in the
                // table copies that row alone.
                QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                                  table->visualItemRect(table->topLevelItem(1)).center());
                QCOMPARE(table->selectedItems().size(), 1);
                detail = Find<QLabel>(summary, IDC_BATCH_DETAIL)->text();
                // Also run at QT_SCALE_FACTOR=2 (ctest torva_gui_summary_scale2).
                if (stopBy == "button")
                    SaveScreenshot(summary, summary->devicePixelRatioF() > 1.5
                                                ? "batch_summary_scale2"
                                                : "batch_summary");
                QGuiApplication::clipboard()->clear();
                QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
                copiedByKeys = QGuiApplication::clipboard()->text();
                // Both rows, with the focus on a button.
                table->selectAll();
                QGuiApplication::clipboard()->clear();
                Button(summary, IDC_OK_BUTTON)->setFocus();
                QTest::keyClick(Button(summary, IDC_OK_BUTTON), Qt::Key_C, Qt::ControlModifier);
                copiedByKeysOnButton = QGuiApplication::clipboard()->text();
                QVERIFY(Find<QLabel>(summary, IDC_BATCH_DETAIL)->text().isEmpty());
                // Save as CSV: the dialog suggests a name, the file chosen there is written.
                QFile::remove(csvPath);
                WhenVisible("save-csv", [&](QWidget* window) {
                    auto* dialog = static_cast<QFileDialog*>(window);
                    saveTitle = dialog->windowTitle();
                    suggested = QFileInfo(dialog->selectedFiles().value(0)).fileName();
                    if (stopBy == "button") SaveScreenshot(dialog, "batch_save_csv");
                    // As the user does: the name typed, then Enter.
                    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                    QVERIFY(name);
                    name->setText(csvPath);
                    QTest::keyClick(name, Qt::Key_Return);
                });
                Button(summary, IDC_BATCH_SAVE)->click();
                QVERIFY(summary->isVisible());
                // Set Up the Failed Again, offered where a camera failed: the form opens again
                // with those cameras checked. Else Enter in the table is the default button's.
                retryEnabled = Button(summary, IDC_BATCH_RETRY)->isEnabled();
                if (retryEnabled) {
                    WhenVisible("IDD_BATCH", [&](QWidget* form) {
                        retryRows = CheckListRows(form);
                        // The last batch's first address and user name, never its password.
                        retryFields = {Find<IpAddressEdit>(form, IDC_BATCH_FIRST)->text(),
                                       Find<QLineEdit>(form, IDC_BATCH_USER)->text(),
                                       Find<QLineEdit>(form, IDC_BATCH_PASSWORD)->text()};
                        retryOkEnabled = Button(form, IDC_OK_BUTTON)->isEnabled();
                        SaveScreenshot(form, form->devicePixelRatioF() > 1.5
                                                 ? "batch_form_again_scale2"
                                                 : "batch_form_again");
                        Button(form, IDC_CANCEL_BUTTON)->click();
                    });
                    Button(summary, IDC_BATCH_RETRY)->click();
                } else {
                    table->setFocus();
                    QTest::keyClick(table, Qt::Key_Return);
                }
                summaryClosedByEnter = !summary->isVisible();
            };
            WhenVisible("IDD_BATCH_SUMMARY", inSummary);
            if (stopBy == "button") {
                QTest::mouseClick(Button(progress, IDC_BATCH_STOP), Qt::LeftButton);
            } else if (stopBy == "escape") {
                // The question's box has closed meanwhile, and the focus went back to its
                // owner, as the window manager gives it back (there is none offscreen).
                progress->activateWindow();
                QTRY_VERIFY(progress->isActiveWindow());
                QCOMPARE(progress->focusWidget(), Button(progress, IDC_BATCH_STOP));
                QTest::keyClick(progress->focusWidget(), Qt::Key_Escape);
            }
            if (!stopBy.isEmpty()) {
                // The key or the click has not closed the window itself.
                QCOMPARE(VisibleWindow("IDD_BATCH_PROGRESS"), progress);
                // Neither camera has been offered anything: both end at once, and the summary
                // opens once Stop's own event is over.
                SettleEvents();
            } else {
                // Both cameras' own reply times run out together: neither ever asked.
                QVERIFY(ExpireReplyTimeNow(main));
                // Both failed: the form of Set Up the Failed Again, both checked.
                QTRY_VERIFY(!retryRows.isEmpty());
            }
            QVERIFY(!summaryText.isEmpty());
            QVERIFY(!VisibleWindow("IDD_BATCH_PROGRESS"));
            QVERIFY(!VisibleWindow("IDD_BATCH_SUMMARY"));
            QVERIFY(main->acceptsInput());
            QCOMPARE(WindowRoad().NextWake(), kNeverWake);
            // Nothing is left armed, and the cameras may be set up again.
            QVERIFY(!FireWakeTimerNow());
            QVERIFY(Button(main, IDC_SETUP_SEVERAL)->isEnabled());
            QCOMPARE(List(main)->topLevelItem(0)->text(1), QString("127.0.0.1"));
        });
        QCOMPARE(answerer.boxes().size(), std::size_t{1});
        QCOMPARE(answerer.boxes()[0].text, WithAddress(IDS_ADDRESS_UNCHECKED, "10.77.0.20"));
        QCOMPARE(answerer.boxes()[0].buttons, QMessageBox::Yes | QMessageBox::No);

        // Stopped: neither camera was tried. Not stopped: both were, and neither asked within
        // its 60 s.
        const bool stopped = !stopBy.isEmpty();
        const QString result = Ui(stopped ? IDS_SUMMARY_NOT_SET_UP : IDS_SUMMARY_FAILED);
        const QString reason = Ui(stopped ? IDS_SUMMARY_STOPPED : IDS_SUMMARY_NOT_HEARD);
        const QString message = Ui(stopped ? IDS_BATCH_STOPPED : IDS_BATCH_NOT_HEARD);
        // The cameras were never set up: nothing to ask at a new address, the Answers cell empty.
        const QString headings = Ui(IDS_SUMMARY_MAC) + "\t" + Ui(IDS_SUMMARY_OLD) + "\t" +
                                 Ui(IDS_SUMMARY_NEW) + "\t" + Ui(IDS_SUMMARY_RESULT) + "\t" +
                                 Ui(IDS_SUMMARY_REASON);
        const QString answers = "\t" + Ui(IDS_SUMMARY_ANSWERS);
        const QString rowA = "00-0A-1B-00-00-01\t127.0.0.1\t\t" + result + "\t" + reason;
        const QString rowB = "00-0A-1B-00-00-02\t127.0.0.2\t\t" + result + "\t" + reason;
        QCOMPARE(summaryText,
                 headings + answers + "\n" + rowA + "\t\n" + rowB + "\t\n" +
                     Formatted(IDS_SUMMARY_SKIPPED, 0) + "\n" +
                     Formatted(IDS_SUMMARY_COUNTS, 0, stopped ? 0 : 2, stopped ? 2 : 0) + "\n");
        QCOMPARE(tip, message);
        QCOMPARE(detail, message);
        // The copies: a column more, the whole message on one line.
        const QString copyHeadings = headings + "\t" + Ui(IDS_SUMMARY_MESSAGE) + answers + "\n";
        const QString copyA = rowA + "\t" + OneLine(message) + "\t\n";
        const QString copyB = rowB + "\t" + OneLine(message) + "\t\n";
        QCOMPARE(copiedByButton, copyHeadings + copyA + copyB);
        QCOMPARE(copiedByKeys, copyHeadings + copyB);
        QCOMPARE(copiedByKeysOnButton, copyHeadings + copyA + copyB);
        QCOMPARE(retryEnabled, !stopped);
        if (!stopped) {
            QCOMPARE(retryRows, QStringList({"00-0A-1B-00-00-01 127.0.0.1 checked",
                                             "00-0A-1B-00-00-02 127.0.0.2 checked"}));
            QCOMPARE(retryFields, QStringList({"10.77.0.20", "admin", ""}));
            QVERIFY2(!retryOkEnabled, "the password is to be typed again");
        }
        QVERIFY(summaryClosedByEnter);

        // The saved file, as a spreadsheet's reader takes it: Python's csv module.
        QCOMPARE(saveTitle, Ui(IDS_SUMMARY_SAVE_TITLE));
        QVERIFY2(QRegularExpression("^cameras-\\d{8}-\\d{4}\\.csv$").match(suggested).hasMatch(),
                 qPrintable(suggested));
        QFile saved(csvPath);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        saved.close();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(bytes.endsWith("\r\n"));
        QProcess python;
        python.start("python3", {"-c",
                                 "import csv, json, sys\n"
                                 "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f))))\n",
                                 csvPath});
        QVERIFY(python.waitForFinished(20000));
        QCOMPARE(python.exitCode(), 0);
        const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
        QStringList read;
        for (const QJsonValue& row : rows) {
            QStringList cells;
            for (const QJsonValue& cell : row.toArray()) cells << cell.toString();
            read << cells.join('|');
        }
        const QString cameraCells = "|" + result + "|" + reason + "|" + message + "|";
        QCOMPARE(read, QStringList({QString(copyHeadings).replace('\t', '|').chopped(1),
                                    "00-0A-1B-00-00-01|127.0.0.1|" + cameraCells,
                                    "00-0A-1B-00-00-02|127.0.0.2|" + cameraCells}));
        QFile::remove(csvPath);
    }

    // The batch side by side with cameras that answer: two are offered their addresses and
    // ask for them in the pause after the offer, the third is listed but silent. Stop or
    // Escape in that pause: the two finish and are set up (their ACKs leave when the pauses
    // end), the third ends at once, not set up: stopped, the status line says how many finish,
    // and the summary appears. Not stopped, the third asks too and all three are set up. Each
    // row's state as it goes, and the window drawn during the pause, read from its pixels.
    void batchStopAndEscapeDuringThePause_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("stopBy");  // "": not stopped
        QTest::newRow("en stop button") << Language::English << "button";
        QTest::newRow("ja stop button") << Language::Japanese << "button";
        QTest::newRow("en escape") << Language::English << "escape";
        QTest::newRow("ja escape") << Language::Japanese << "escape";
        QTest::newRow("en not stopped") << Language::English << "";
        QTest::newRow("ja not stopped") << Language::Japanese << "";
    }
    void batchStopAndEscapeDuringThePause() {
        QFETCH(Language, language);
        QFETCH(QString, stopBy);
        UseLanguage(language);
        const bool stopped = !stopBy.isEmpty();
        LoopbackCameras cameras;
        QVERIFY(cameras.bound());
        // The addresses cannot be checked here: the question is answered Yes.
        BoxAnswerer answerer(QMessageBox::Yes);
        // Every state each row of the live table shows, from the window's opening.
        std::map<QString, QStringList> states;
        SetProgressWindowHook([&](QWidget* window) {
            auto* live = Find<QTreeWidget>(window, IDC_BATCH_LIVE);
            // The window is shown before its rows are filled in, in the same event.
            const auto note = [&states](QTreeWidgetItem* item) {
                if (item->text(0).isEmpty() || item->text(2).isEmpty()) return;
                QStringList& seen = states[item->text(0)];
                if (seen.isEmpty() || seen.back() != item->text(2)) seen << item->text(2);
            };
            for (int row = 0; row < live->topLevelItemCount(); ++row) note(live->topLevelItem(row));
            QObject::connect(live, &QTreeWidget::itemChanged, window,
                             [note](QTreeWidgetItem* item, int) { note(item); });
        });
        const char* const macs[] = {"00-0A-1B-00-00-01", "00-0A-1B-00-00-02", "00-0A-1B-00-00-03"};
        QString summaryText;
        QStringList pauseRows;
        QStringList stoppingRows;
        QString stoppingStatus;
        QString pauseCounts;
        std::vector<int> cellsDrawn;
        int countsDrawn = 0;
        int statusDrawn = 0;
        int acks = 0;
        RunProgramWith([&](MainWindow* main) {
            QVERIFY(ListDevices(
                main, {{kDeviceA, "127.0.0.1"}, {kDeviceB, "127.0.0.2"}, {kDeviceC, "127.0.0.3"}}));
            OpenBatchForm(main, [&](QWidget* form) {
                FillForm(form, "10.77.0.30", "admin", "secret", kBatchFields);
                Button(form, IDC_OK_BUTTON)->click();
            });
            QWidget* progress = VisibleWindow("IDD_BATCH_PROGRESS");
            QVERIFY(progress);
            auto* live = Find<QTreeWidget>(progress, IDC_BATCH_LIVE);
            QVERIFY(live);
            const auto rows = [live] {
                QStringList lines;
                for (int row = 0; row < live->topLevelItemCount(); ++row) {
                    QStringList cells;
                    for (int column = 0; column < live->columnCount(); ++column)
                        cells << live->topLevelItem(row)->text(column);
                    lines << cells.join('|');
                }
                return lines;
            };
            QTRY_COMPARE(live->topLevelItem(2)->text(2), Ui(IDS_LIVE_AWAITING));
            // The first two cameras ask: each is offered its own address at once, and asks for
            // it in the pause after the offer.
            const std::pair<Mac, const char*> asking[] = {{kDeviceA, "127.0.0.1"},
                                                          {kDeviceB, "127.0.0.2"}};
            for (const auto& [mac, source] : asking) {
                QVERIFY(SendToTool(TaggedDiscover(mac), source));
                const std::optional<BootpMessage> offer = cameras.Reply(mac, DHCP_OFFER);
                QVERIFY2(offer, source);
                QVERIFY(LoopbackCameras::Request(*offer, source));
            }
            QTRY_COMPARE(live->topLevelItem(1)->text(2), Ui(IDS_LIVE_OFFERED));
            // The pause after the offer: the window drawn, its rows and counts line read from
            // the pixels of its picture.
            pauseRows = rows();
            pauseCounts = Find<QLabel>(progress, IDC_BATCH_CAMERA)->text();
            const QImage shot = progress->grab().toImage();
            // Each cell: the MAC, the address and the state (the answer at the new address is
            // empty until a camera is set up).
            for (int row = 0; row < live->topLevelItemCount(); ++row) {
                for (int column = 0; column < 3; ++column) {
                    const QRect cell =
                        live->visualRect(live->indexFromItem(live->topLevelItem(row), column));
                    cellsDrawn.push_back(DarkPixels(
                        shot,
                        QRect(live->viewport()->mapTo(progress, cell.topLeft()), cell.size())));
                }
            }
            auto* counts = Find<QLabel>(progress, IDC_BATCH_CAMERA);
            countsDrawn =
                DarkPixels(shot, QRect(counts->mapTo(progress, QPoint(0, 0)), counts->size()));
            // Also run at QT_SCALE_FACTOR=2 (ctest torva_gui_summary_scale2).
            if (stopBy == "button" && shot.devicePixelRatio() < 1.5)
                SaveStack("batch_live_pause", {main, progress});
            // No ACK leaves before the pauses end.
            QCOMPARE(cameras.Unclaimed(), std::size_t{0});

            WhenVisible("IDD_BATCH_SUMMARY", [&](QWidget* summary) {
                summaryText = TableText(Find<QTreeWidget>(summary, IDC_BATCH_SUMMARY)) +
                              TableText(Find<QTreeWidget>(summary, IDC_BATCH_SKIPPED)) +
                              Find<QLabel>(summary, IDC_BATCH_COUNTS)->text() + '\n';
                static_cast<QDialog*>(summary)->reject();
            });
            if (stopBy == "button") {
                QTest::mouseClick(Button(progress, IDC_BATCH_STOP), Qt::LeftButton);
            } else if (stopBy == "escape") {
                progress->activateWindow();
                QTRY_VERIFY(progress->isActiveWindow());
                QCOMPARE(progress->focusWidget(), Button(progress, IDC_BATCH_STOP));
                QTest::keyClick(progress->focusWidget(), Qt::Key_Escape);
            } else {
                QVERIFY(SendToTool(TaggedDiscover(kDeviceC), "127.0.0.3"));
                const std::optional<BootpMessage> offer = cameras.Reply(kDeviceC, DHCP_OFFER);
                QVERIFY(offer);
                QVERIFY(LoopbackCameras::Request(*offer, "127.0.0.3"));
            }
            if (stopped) {
                // The window stays, saying what it waits for; the silent camera has ended.
                QCOMPARE(VisibleWindow("IDD_BATCH_PROGRESS"), progress);
                auto* status = Find<QLabel>(progress, IDC_PROGRESS_LABEL);
                stoppingStatus = status->text();
                stoppingRows = rows();
                const QImage stopping = progress->grab().toImage();
                statusDrawn = DarkPixels(
                    stopping, QRect(status->mapTo(progress, QPoint(0, 0)), status->size()));
                if (stopBy == "button" && stopping.devicePixelRatio() < 1.5)
                    SaveStack("batch_live_stopping", {main, progress});
            }
            // The pauses end: the two (or three) acknowledged, and the summary once all ended.
            for (int pause = 0; pause < 2; ++pause) {
                AdvanceRoadClockForTest(pause == 0 ? 3000 : 10000);
                QVERIFY(FireWakeTimerNow());
                SettleEvents();
            }
            for (const Mac& mac : {kDeviceA, kDeviceB, kDeviceC})
                if (cameras.Reply(mac, DHCP_ACK, 2000)) ++acks;
            QTRY_VERIFY(!summaryText.isEmpty());
            QVERIFY(!VisibleWindow("IDD_BATCH_PROGRESS"));
            QVERIFY(main->acceptsInput());
            QCOMPARE(WindowRoad().NextWake(), kNeverWake);
            for (const char* mac : macs) QVERIFY(!WindowRoad().HasExchange(mac));
        });
        QCOMPARE(answerer.boxes().size(), std::size_t{1});

        const QString awaiting = Ui(IDS_LIVE_AWAITING);
        const QString offered = Ui(IDS_LIVE_OFFERED);
        QCOMPARE(pauseRows, QStringList({QString(macs[0]) + "|10.77.0.30|" + offered + "|",
                                         QString(macs[1]) + "|10.77.0.31|" + offered + "|",
                                         QString(macs[2]) + "|10.77.0.32|" + awaiting + "|"}));
        QVERIFY2(
            pauseCounts.startsWith(Formatted(IDS_LIVE_COUNTS, 0, 0, 3, 0, 0).section('(', 0, 0)),
            qPrintable(pauseCounts));
        QCOMPARE(cellsDrawn.size(), std::size_t{9});
        for (std::size_t cell = 0; cell < cellsDrawn.size(); ++cell)
            QVERIFY2(cellsDrawn[cell] >= 30, qPrintable(QString("row %1 column %2: %3 dark pixels")
                                                            .arg(cell / 3)
                                                            .arg(cell % 3)
                                                            .arg(cellsDrawn[cell])));
        QVERIFY2(countsDrawn >= 40, qPrintable(QString::number(countsDrawn)));
        const QByteArray stoppedReason = Ui(IDS_SUMMARY_STOPPED).toUtf8();
        const QString notSetUp = Formatted(IDS_LIVE_NOT_SET_UP, stoppedReason.constData());
        if (stopped) {
            QCOMPARE(stoppingStatus, Formatted(IDS_LIVE_STOPPING, 2));
            QVERIFY2(statusDrawn >= 40, qPrintable(QString::number(statusDrawn)));
            QCOMPARE(stoppingRows, QStringList({QString(macs[0]) + "|10.77.0.30|" + offered + "|",
                                                QString(macs[1]) + "|10.77.0.31|" + offered + "|",
                                                QString(macs[2]) + "||" + notSetUp + "|"}));
        }
        QCOMPARE(acks, stopped ? 2 : 3);
        // Each row as it went: waiting, its address checked, the camera awaited, offered,
        // confirming, set up; or stopped before its offer.
        const QStringList setUp = {
            Ui(IDS_LIVE_WAITING),    Ui(IDS_LIVE_CHECKING), awaiting, offered,
            Ui(IDS_LIVE_CONFIRMING), Ui(IDS_LIVE_SET_UP)};
        QCOMPARE(states[macs[0]].join(" > "), setUp.join(" > "));
        QCOMPARE(states[macs[1]].join(" > "), setUp.join(" > "));
        QCOMPARE(states[macs[2]].join(" > "),
                 (stopped ? QStringList(
                                {Ui(IDS_LIVE_WAITING), Ui(IDS_LIVE_CHECKING), awaiting, notSetUp})
                          : setUp)
                     .join(" > "));

        const QString headings = Ui(IDS_SUMMARY_MAC) + "\t" + Ui(IDS_SUMMARY_OLD) + "\t" +
                                 Ui(IDS_SUMMARY_NEW) + "\t" + Ui(IDS_SUMMARY_RESULT) + "\t" +
                                 Ui(IDS_SUMMARY_REASON) + "\t" + Ui(IDS_SUMMARY_ANSWERS);
        // The PC has no address in 10.77.0.0/24 and no route there: the cameras set up are not
        // asked at their new addresses, and the summary says why; nor are those that a stop let
        // finish.
        const QString set = Ui(IDS_SUMMARY_SET_UP) + "\t\t" +
                            Ui(stopped ? IDS_ANSWER_STOPPED : IDS_ANSWER_NOT_ASKED);
        const QString third = stopped ? QString(macs[2]) + "\t127.0.0.3\t\t" +
                                            Ui(IDS_SUMMARY_NOT_SET_UP) + "\t" +
                                            Ui(IDS_SUMMARY_STOPPED) + "\t"
                                      : QString(macs[2]) + "\t127.0.0.3\t10.77.0.32\t" + set;
        QCOMPARE(summaryText,
                 headings + "\n" + macs[0] + "\t127.0.0.1\t10.77.0.30\t" + set + "\n" + macs[1] +
                     "\t127.0.0.2\t10.77.0.31\t" + set + "\n" + third + "\n" +
                     Formatted(IDS_SUMMARY_SKIPPED, 0) + "\n" +
                     Formatted(IDS_SUMMARY_COUNTS, stopped ? 2 : 3, 0, stopped ? 1 : 0) + "\n");
    }
};

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    InitQtFrontEnd();
    GuiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "gui_tests.moc"
