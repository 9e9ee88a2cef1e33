// GUI tests of cameras behind a relay agent on the Qt front end: the device list shows a
// relayed camera's network, the setup form keeps its address in that network, and the batch
// form refuses a mix of networks. A relayed request is sent as an agent sends it: by unicast to
// the tool (127.0.0.1, port 67) with giaddr set.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <array>
#include <cstdint>
#include <vector>

#include "app/main_window.h"
#include "platform/qt/ip_address_edit.h"
#include "platform/qt/qt_front_end.h"
#include "platform/qt/qt_windows.h"
#include "platform/qt/test_hooks.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "tests/gui/gui_support.h"

Q_DECLARE_METATYPE(Language)

namespace {

using Mac = std::array<std::uint8_t, 6>;
constexpr Mac kRelayed = {0x00, 0x0A, 0x1B, 0x00, 0x03, 0x01};
constexpr Mac kRelayedToo = {0x00, 0x0A, 0x1B, 0x00, 0x03, 0x02};
constexpr Mac kLocal = {0x00, 0x0A, 0x1B, 0x00, 0x00, 0x09};

QString Ui(int id) {
    return QString::fromUtf8(StringTableText(id, UiLanguage()));
}
template <typename T>
T* Find(QWidget* window, int id) {
    return window->findChild<T*>(ControlNameOf(id));
}
QPushButton* Button(QWidget* window, int id) {
    return Find<QPushButton>(window, id);
}
void UseLanguage(Language language) {
    SetUiLanguage(language);
    InitQtFrontEnd();
}

// A tagged DHCPDISCOVER that the agent `giaddr` forwarded (giaddr is bytes 24 to 27).
std::vector<std::uint8_t> RelayedDiscover(const Mac& mac, std::array<std::uint8_t, 4> giaddr) {
    std::vector<std::uint8_t> discover = TaggedDiscover(mac);
    std::copy(giaddr.begin(), giaddr.end(), discover.begin() + 24);
    discover[3] = 1;  // hops
    return discover;
}

// The string `id` with its %s filled in order, as the program fills them.
QString Filled(int id, const QStringList& values) {
    QString text = Ui(id);
    for (const QString& value : values) {
        const int at = text.indexOf("%s");
        if (at < 0) break;
        text.replace(at, 2, value);
    }
    return text;
}

QString RowText(QTreeWidget* list, int row) {
    return list->topLevelItem(row)->text(0) + " " + list->topLevelItem(row)->text(1);
}

void Fill(QWidget* form, int addressId, const QString& address, int userId, int passwordId) {
    auto* edit = Find<IpAddressEdit>(form, addressId);
    edit->setText(address);
    Find<QLineEdit>(form, userId)->setText("admin");
    Find<QLineEdit>(form, passwordId)->setText("secret");
}

}  // namespace

class RelayGuiTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() {
        UseLanguage(Language::English);
        CancelWhenVisible();
    }

    void languages_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("via");
        QTest::newRow("en") << Language::English << "via 10.20.3.1";
        QTest::newRow("ja") << Language::Japanese << "10.20.3.1 経由";
    }
    // The list shows the relayed camera's network in the address column, the local camera its
    // address; the relayed one has no page to open, and its form refuses an address outside its
    // network with the message that names it.
    void languages() {
        QFETCH(Language, language);
        QFETCH(QString, via);
        UseLanguage(language);
        BoxAnswerer answerer;
        RunProgramWith([&](MainWindow* main) {
            QVERIFY(SendToTool(RelayedDiscover(kRelayed, {10, 20, 3, 1}), "127.0.0.1"));
            QVERIFY(SendToTool(TaggedDiscover(kLocal), "127.0.0.2"));
            QTreeWidget* list = main->deviceList();
            QTRY_COMPARE(list->topLevelItemCount(), 2);
            QCOMPARE(RowText(list, 0), "00-0A-1B-00-00-09 127.0.0.2");
            QCOMPARE(RowText(list, 1), "00-0A-1B-00-03-01 " + via);
            const int textWidth = list->fontMetrics().horizontalAdvance(via);
            QVERIFY(textWidth < list->columnWidth(1));
            SaveScreenshot(main, "relay_list");

            list->setFocus();
            list->setCurrentItem(list->topLevelItem(1));
            QTRY_VERIFY(Button(main, IDC_SETUP_ADDRESS)->isEnabled());
            QVERIFY(!Button(main, IDC_OPEN_TEST_PAGE)->isEnabled());
            bool stayedOpen = false;
            WhenVisible("IDD_SETUP", [&](QWidget* form) {
                Fill(form, IDC_NEW_ADDRESS, "10.20.4.57", IDC_USER_NAME, IDC_PASSWORD);
                Button(form, IDC_OK_BUTTON)->click();
                QTRY_COMPARE(answerer.boxes().size(), std::size_t{1});
                stayedOpen = form->isVisible();
                SaveScreenshot(form, "relay_setup_refused");
                Button(form, IDC_CANCEL_BUTTON)->click();
            });
            Button(main, IDC_SETUP_ADDRESS)->click();
            QTRY_VERIFY(stayedOpen);
        });
        QCOMPARE(answerer.boxes().size(), std::size_t{1});
        QCOMPARE(answerer.boxes()[0].text,
                 Filled(IDS_OUTSIDE_RELAY_NETWORK, {"10.20.4.57", "10.20.3.0/24", "10.20.3.1"}));
        QCOMPARE(answerer.boxes()[0].icon, QMessageBox::Warning);
    }

    void batchRefusesAMix_data() {
        QTest::addColumn<Language>("language");
        QTest::newRow("en") << Language::English;
        QTest::newRow("ja") << Language::Japanese;
    }
    // The batch form's rows say each camera's network; checking cameras of two networks is
    // refused with the message that names both, and one network's cameras are taken.
    void batchRefusesAMix() {
        QFETCH(Language, language);
        UseLanguage(language);
        BoxAnswerer answerer;
        RunProgramWith([&](MainWindow* main) {
            QVERIFY(SendToTool(RelayedDiscover(kRelayed, {10, 20, 3, 1}), "127.0.0.1"));
            QVERIFY(SendToTool(RelayedDiscover(kRelayedToo, {10, 20, 3, 1}), "127.0.0.1"));
            QVERIFY(SendToTool(TaggedDiscover(kLocal), "127.0.0.2"));
            QTRY_COMPARE(main->deviceList()->topLevelItemCount(), 3);
            bool stayedOpen = false;
            WhenVisible("IDD_BATCH", [&](QWidget* form) {
                auto* list = Find<QTreeWidget>(form, IDC_BATCH_LIST);
                QCOMPARE(list->topLevelItemCount(), 3);
                const QString via = Ui(IDS_VIA_RELAY).replace("%s", "10.20.3.1");
                QCOMPARE(RowText(list, 0), "00-0A-1B-00-00-09 127.0.0.2");
                QCOMPARE(RowText(list, 1), "00-0A-1B-00-03-01 " + via);
                QCOMPARE(RowText(list, 2), "00-0A-1B-00-03-02 " + via);
                SaveScreenshot(form, "relay_batch_form");
                Fill(form, IDC_BATCH_FIRST, "10.20.3.50", IDC_BATCH_USER, IDC_BATCH_PASSWORD);
                Button(form, IDC_OK_BUTTON)->click();
                QTRY_COMPARE(answerer.boxes().size(), std::size_t{1});
                stayedOpen = form->isVisible();
                Button(form, IDC_CANCEL_BUTTON)->click();
            });
            Button(main, IDC_SETUP_SEVERAL)->click();
            QTRY_VERIFY(stayedOpen);
            QVERIFY(!VisibleWindow("IDD_BATCH_PROGRESS"));
        });
        QCOMPARE(answerer.boxes().size(), std::size_t{1});
        const QString text = answerer.boxes()[0].text;
        QVERIFY2(text.contains("10.20.3.0/24"), qPrintable(text));
        QVERIFY2(text.contains(Ui(IDS_OWN_NETWORK)), qPrintable(text));
        QVERIFY2(!text.contains("%s"), qPrintable(text));
        QCOMPARE(answerer.boxes()[0].ownerName, QString("IDD_BATCH"));
    }
};

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    InitQtFrontEnd();
    RelayGuiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "relay_gui_tests.moc"
