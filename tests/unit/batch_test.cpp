// The batch setup against the fake: the form's checks, and whole runs side by side in which
// cameras answer, refuse, stay silent or turn to another server, on the fake clock.

#include "app/batch.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/batch_form.h"
#include "app/batch_run.h"
#include "app/device_list.h"
#include "app/main_window.h"
#include "app/provisioning.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "setup/settings_file.h"
#include "tests/fake/device_requests.h"
#include "tests/fake/fake_platform.h"
#include "tests/fake/road_clock.h"
#include "tests/unit/temp_path.h"

namespace {

// The batch's progress window as the fake keeps it: its live table and its bar.
FakeWindow& LiveWindow() {
    return FakeWindowOf(ProgressWindow());
}

}  // namespace

namespace {

using Mac = std::array<std::uint8_t, 6>;
using Address = std::array<std::uint8_t, 4>;

constexpr Address kPc = {192, 168, 0, 10};  // the fake's host address
constexpr Address kRival = {192, 168, 0, 1};
constexpr Mac kCameraA = {0x02, 0x4C, 0x58, 0x00, 0x00, 0x01};
constexpr Mac kCameraB = {0x02, 0x4C, 0x58, 0x00, 0x00, 0x02};
constexpr Mac kCameraC = {0x02, 0x4C, 0x58, 0x00, 0x00, 0x03};

std::string MacOf(const Mac& mac) {
    char text[kTextSize];
    BootpMessage message{};
    message.hlen = 6;
    std::memcpy(message.chaddr.data(), mac.data(), 6);
    MacText(message, text);
    return text;
}

std::string English(int id) {
    return StringTableText(id, Language::English);
}

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// ---------------------------------------------------------------- the fixture

class BatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetFake();
        ASSERT_EQ(OpenServerSocket(Main()), 0);
        // A PC where the probe runs and nobody answers: every address is free.
        Fake().failRawSocket = false;
    }
    WindowRef Main() const { return Fake().mainWindow; }

    // The camera is heard: it is listed under its MAC with `from` as its address.
    void Hear(const Mac& mac, Address from = {0, 0, 0, 0}) {
        DeviceRequest discover;
        discover.mac = mac;
        WindowRoad().Handle(BuildDeviceRequest(discover), SourceAt(from));
    }
    void Discover(const Mac& mac) { Hear(mac); }
    void Request(const Mac& mac, std::optional<std::uint8_t> verdict, const char* address,
                 Address server = kPc) {
        DeviceRequest request;
        request.mac = mac;
        request.type = DHCP_REQUEST;
        request.serverId = server;
        request.verdict = verdict;
        Address requested{};
        ParseAddress(address, requested.data());
        request.requested = requested;
        WindowRoad().Handle(BuildDeviceRequest(request), SourceAt({0, 0, 0, 0}));
    }
    // The address checks run beside the loop: their answers are taken at the next poll.
    static void LetChecksAnswer() {
        const auto checking = [] {
            for (const auto& row : LiveWindow().liveRows)
                if (row.size() >= 3 && row[2] == "Checking the address") return true;
            return false;
        };
        for (int polls = 0; polls < 100 && (polls == 0 || checking()); ++polls)
            Elapse(kCheckPollMs);
    }
    // The pauses after the offers: the requests held through them are answered.
    static void PassPauses() { Elapse(kPauseAfterOfferMs + kPauseWhileVerifyingMs); }
    // The command the batch posted once every camera had its outcome, handled as the window's
    // loop handles it: the summary.
    void HandlePostedStop() {
        for (int command : Fake().postedCommands)
            if (command == IDC_BATCH_STOP) {
                OnMainCommand(Main(), IDC_BATCH_STOP);
                return;
            }
    }
    // The batch form filled and confirmed; `uncheck` rows are unchecked first.
    void ConfirmForm(const char* first, std::vector<int> uncheck = {},
                     const char* userName = "admin", const char* password = "secret") {
        Fake().batchScript = [=, this](WindowRef dialog) {
            for (int row : uncheck) Fake().checkRows[dialog][row].checked = false;
            FakeWindowOf(dialog).texts[IDC_BATCH_FIRST] = first;
            FakeWindowOf(dialog).texts[IDC_BATCH_USER] = userName;
            FakeWindowOf(dialog).texts[IDC_BATCH_PASSWORD] = password;
            UpdateBatchOkButton(dialog);
            formOkEnabled = FakeWindowOf(dialog).controlEnabled[IDC_OK_BUTTON];
            BatchDialogOk(dialog);
            formRows = Fake().checkRows[dialog];
            formMessages = Fake().messages;
        };
    }
    // The offer's address, from the last datagram sent.
    std::string OfferedAddress() const {
        if (Fake().sent.empty()) return "(nothing sent)";
        const std::vector<std::uint8_t>& bytes = Fake().sent.back().bytes;
        char text[kTextSize];
        AddressText(&bytes[16], text);
        return text;
    }
    bool formOkEnabled = false;
    std::vector<FakePlatform::CheckRow> formRows;
    std::vector<FakeMessageBox> formMessages;
};

// ---------------------------------------------------------------- the button and the form

TEST_F(BatchTest, ButtonIsEnabledWhileACameraIsLeftToSetUp) {
    EXPECT_FALSE(FakeWindowOf(Main()).controlEnabled[IDC_SETUP_SEVERAL]);
    Hear(kCameraA);
    EXPECT_TRUE(FakeWindowOf(Main()).controlEnabled[IDC_SETUP_SEVERAL]);
    RememberChangedDevice(MacOf(kCameraA).c_str());
    UpdateBatchButton(Main());
    EXPECT_FALSE(FakeWindowOf(Main()).controlEnabled[IDC_SETUP_SEVERAL]);
    Hear(kCameraB);
    EXPECT_TRUE(FakeWindowOf(Main()).controlEnabled[IDC_SETUP_SEVERAL]);
}

TEST_F(BatchTest, FormListsTheCamerasNotYetChangedAllChecked) {
    Hear(kCameraB, {192, 168, 0, 77});
    Hear(kCameraC);
    Hear(kCameraA, {169, 254, 1, 2});
    RememberChangedDevice(MacOf(kCameraC).c_str());
    Fake().batchScript = [&](WindowRef dialog) {
        formRows = Fake().checkRows[dialog];
        formOkEnabled = FakeWindowOf(dialog).controlEnabled[IDC_OK_BUTTON];
        EXPECT_EQ(FakeWindowOf(dialog).focusedControl, IDC_BATCH_FIRST);
    };
    EXPECT_EQ(OnMainCommand(Main(), IDC_SETUP_SEVERAL), 1);
    ASSERT_EQ(formRows.size(), 2u);
    EXPECT_EQ(formRows[0].mac, MacOf(kCameraA));
    EXPECT_EQ(formRows[0].address, "169.254.1.2");
    EXPECT_EQ(formRows[1].mac, MacOf(kCameraB));
    EXPECT_EQ(formRows[1].address, "192.168.0.77");
    EXPECT_TRUE(formRows[0].checked && formRows[1].checked);
    EXPECT_FALSE(formOkEnabled) << "the fields are empty";
    // Cancelled: nothing starts, the main window is back.
    EXPECT_FALSE(BatchRunning());
    EXPECT_TRUE(FakeWindowOf(Main()).enabled);
    EXPECT_TRUE(Fake().sent.empty());
}

struct RefusalCase {
    const char* name;
    const char* first;
    std::string userName;
    int cameras;
    const char* mask;          // the settings file's, "" for none
    std::string expectedText;  // the box
};

class BatchFormRefusalTest : public BatchTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(BatchFormRefusalTest, RefusedFormStaysOpenWithItsBox) {
    const RefusalCase& c = GetParam();
    for (int i = 0; i < c.cameras; ++i) Hear({0x02, 0x4C, 0x58, 0x00, 0x01, std::uint8_t(i)});
    const std::string settings = PrivateTempPath("batch_refusal.ini");
    if (c.mask[0]) {
        std::FILE* file = std::fopen(settings.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fprintf(file, "[TORVA]\r\nSubnetMask=%s\r\n", c.mask);
        std::fclose(file);
        UseSettingsFile(settings.c_str(), "TORVA");
    }
    ConfirmForm(c.first, {}, c.userName.c_str());
    StartBatch(Main());
    ASSERT_EQ(formMessages.size(), 1u);
    EXPECT_EQ(formMessages[0].text, c.expectedText);
    EXPECT_EQ(formMessages[0].kind, MessageKind::Warning);
    EXPECT_FALSE(BatchRunning());
    EXPECT_EQ(CountEvents("end-batch 1"), 0);
    EXPECT_TRUE(Fake().sent.empty());
    std::remove(settings.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BatchFormRefusalTest,
    ::testing::Values(
        RefusalCase{"BroadcastFirst", "192.168.0.255", "admin", 2, "",
                    "The IP Address[192.168.0.255] is a broadcast address. Please enter another "
                    "address."},
        RefusalCase{"NetworkFirst", "192.168.0.0", "admin", 2, "",
                    "The IP Address[192.168.0.0] is a network address. Please enter another "
                    "address."},
        RefusalCase{"CredentialsTooLong", "192.168.0.50", std::string(44, 'u'), 2, "",
                    English(IDS_CREDENTIALS_TOO_LONG)},
        // .253 and .254 are left under /24: three cameras do not fit.
        RefusalCase{"RangeLeavesTheSubnet", "192.168.0.253", "admin", 3, "",
                    "Of the 3 checked cameras, the subnet of the first IP Address[192.168.0.253] "
                    "holds only 2. Please enter a lower first address, or check fewer cameras."},
        // Under /28 the subnet 192.168.0.48-63 ends at .62 (its broadcast .63 is skipped).
        RefusalCase{"RangeLeavesTheMasksSubnet", "192.168.0.60", "admin", 4, "255.255.255.240",
                    "Of the 4 checked cameras, the subnet of the first IP Address[192.168.0.60] "
                    "holds only 3. Please enter a lower first address, or check fewer cameras."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BatchTest, UncheckingEveryCameraDisablesOk) {
    Hear(kCameraA);
    Hear(kCameraB);
    Fake().batchScript = [&](WindowRef dialog) {
        FakeWindowOf(dialog).texts[IDC_BATCH_FIRST] = "192.168.0.50";
        FakeWindowOf(dialog).texts[IDC_BATCH_USER] = "admin";
        FakeWindowOf(dialog).texts[IDC_BATCH_PASSWORD] = "secret";
        UpdateBatchOkButton(dialog);
        EXPECT_TRUE(FakeWindowOf(dialog).controlEnabled[IDC_OK_BUTTON]);
        for (auto& row : Fake().checkRows[dialog]) row.checked = false;
        UpdateBatchOkButton(dialog);
        EXPECT_FALSE(FakeWindowOf(dialog).controlEnabled[IDC_OK_BUTTON]);
    };
    StartBatch(Main());
    EXPECT_FALSE(BatchRunning());
}

// ---------------------------------------------------------------- whole runs

TEST_F(BatchTest, CamerasTakeConsecutiveAddressesAndFailuresGoIntoTheSummary) {
    Hear(kCameraA);
    Hear(kCameraB);
    Hear(kCameraC);
    ConfirmForm("192.168.0.50");
    ASSERT_EQ(StartBatch(Main()), 1);
    LetChecksAnswer();
    ASSERT_TRUE(BatchRunning());
    EXPECT_FALSE(FakeWindowOf(Main()).enabled);

    // Side by side: each camera its address of the walk at once, in the list's order.
    Discover(kCameraB);
    EXPECT_EQ(OfferedAddress(), "192.168.0.51");
    Discover(kCameraA);
    EXPECT_EQ(OfferedAddress(), "192.168.0.50");
    // A accepts, B has the wrong password; both answered when their pauses end.
    Request(kCameraA, 1, "192.168.0.50");
    Request(kCameraB, 0, "192.168.0.51");
    EXPECT_EQ(Fake().sent.size(), 2u) << "nothing answered during the pauses";
    PassPauses();
    EXPECT_EQ(Fake().sent.back().bytes[236 + 6], DHCP_ACK);
    EXPECT_EQ(IsChangedDevice(MacOf(kCameraA).c_str()), 1);
    EXPECT_TRUE(Fake().messages.empty()) << "no box during a batch";
    EXPECT_TRUE(BatchRunning());

    // C never asks: it fails at its own 60 s.
    Elapse(REPLY_TIMER_MS);
    EXPECT_TRUE(Fake().summaries.empty()) << "the summary comes with the posted command";
    HandlePostedStop();

    EXPECT_FALSE(BatchRunning());
    EXPECT_TRUE(Fake().messages.empty());
    ASSERT_EQ(Fake().summaries.size(), 1u);
    // Each camera a row of the same columns, the reason short, the whole message its tip; the
    // failed ones tried and refused, or never heard.
    EXPECT_EQ(Fake().summaries[0],
              "MAC Address\tOld IP Address\tNew IP Address\tResult\tReason\tAnswers\n" +
                  MacOf(kCameraA) + "\t\t192.168.0.50\tSet up\t\tYes (ping)\n" + MacOf(kCameraB) +
                  "\t\t\tFailed\tRefused by the camera\t\n" + MacOf(kCameraC) +
                  "\t\t\tFailed\tNot heard within 60 s\t\n"
                  "\nSkipped, in use (0)\n"
                  "\n1 set up; 2 failed (tried: refused or no answer); 0 not set up (never "
                  "tried).\n");
    EXPECT_EQ(Fake().summaryTips.at(0),
              (std::vector<std::string>{"", English(IDS_WRONG_CREDENTIALS),
                                        English(IDS_BATCH_NOT_HEARD)}));
    EXPECT_TRUE(FakeWindowOf(Main()).enabled);
    EXPECT_TRUE(FakeWindowOf(Main()).controlEnabled[IDC_SETUP_SEVERAL])
        << "B and C are still to be set up";
    EXPECT_STREQ(g_state.password, "");
    EXPECT_EQ(ProgressWindow(), nullptr);
    EXPECT_EQ(CountEvents("destroy batch-progress"), 1);
}

TEST_F(BatchTest, CameraThatTurnsToAnotherServerFailsAloneAfterItsPauses) {
    Hear(kCameraA);
    Hear(kCameraB);
    ConfirmForm("192.168.0.50");
    StartBatch(Main());
    LetChecksAnswer();
    Discover(kCameraA);
    Request(kCameraA, 1, "192.168.0.50", kRival);
    Discover(kCameraB);
    EXPECT_EQ(OfferedAddress(), "192.168.0.51");
    Request(kCameraB, 1, "192.168.0.51");
    PassPauses();
    HandlePostedStop();
    ASSERT_EQ(Fake().summaries.size(), 1u);
    char advice[256];
    std::snprintf(advice, sizeof advice, English(IDS_OTHER_SERVER).c_str(), "192.168.0.1");
    EXPECT_NE(Fake().summaries[0].find(MacOf(kCameraA) +
                                       "\t\t\tFailed\tAnswered another DHCP server\t\n"),
              std::string::npos);
    EXPECT_EQ(Fake().summaryTips.at(0).at(0), advice);
    EXPECT_NE(
        Fake().summaries[0].find(MacOf(kCameraB) + "\t\t192.168.0.51\tSet up\t\tYes (ping)\n"),
        std::string::npos);
}

TEST_F(BatchTest, StopLetsTheOfferedCameraFinishAndEndsTheOthersAtOnce) {
    Hear(kCameraA);
    Hear(kCameraB);
    Hear(kCameraC);
    ConfirmForm("192.168.0.50");
    StartBatch(Main());
    LetChecksAnswer();
    Discover(kCameraA);
    BatchStopPressed(ProgressWindow());
    EXPECT_TRUE(BatchRunning()) << "nothing is cut off mid-exchange";
    EXPECT_TRUE(Fake().postedCommands.empty());
    // B and C were not offered anything: the live table says so at once.
    const std::string stoppedState = "Not set up: The batch was stopped";
    EXPECT_EQ(LiveWindow().liveRows.at(1).at(2), stoppedState);
    EXPECT_EQ(LiveWindow().liveRows.at(2).at(2), stoppedState);
    EXPECT_EQ(FakeWindowOf(ProgressWindow()).texts[IDC_PROGRESS_LABEL],
              "Stopping: 1 cameras finishing");
    EXPECT_FALSE(FakeWindowOf(ProgressWindow()).controlEnabled[IDC_BATCH_STOP])
        << "a second press could do nothing more";
    Discover(kCameraB);
    EXPECT_EQ(Fake().sent.size(), 1u) << "a stopped camera is not offered its address";
    Request(kCameraA, 1, "192.168.0.50");
    PassPauses();
    HandlePostedStop();
    EXPECT_FALSE(BatchRunning());
    ASSERT_EQ(Fake().summaries.size(), 1u);
    const std::string stopped = "\t\t\tNot set up\tThe batch was stopped\t\n";
    EXPECT_EQ(Fake().summaryTips.at(0).at(1), English(IDS_BATCH_STOPPED));
    EXPECT_NE(Fake().summaries[0].find(MacOf(kCameraB) + stopped), std::string::npos);
    EXPECT_NE(Fake().summaries[0].find(MacOf(kCameraC) + stopped), std::string::npos);
    EXPECT_NE(Fake().summaries[0].find("1 set up; 0 failed (tried: refused or no answer); 2 not "
                                       "set up (never tried)."),
              std::string::npos);
}

TEST_F(BatchTest, StopBeforeAnyOfferEndsAtOnce) {
    Hear(kCameraA);
    Hear(kCameraB);
    ConfirmForm("192.168.0.50");
    StartBatch(Main());
    LetChecksAnswer();
    ASSERT_TRUE(Fake().timerArmed);
    BatchStopPressed(ProgressWindow());
    EXPECT_TRUE(BatchRunning()) << "the window is not taken away inside its own button's event";
    ASSERT_EQ(Fake().postedCommands, std::vector<int>{IDC_BATCH_STOP});
    EXPECT_EQ(OnMainCommand(Main(), IDC_BATCH_STOP), 1);
    EXPECT_FALSE(BatchRunning());
    EXPECT_FALSE(Fake().timerArmed);
    EXPECT_FALSE(WindowRoad().HasExchange(MacOf(kCameraA).c_str()));
    ASSERT_EQ(Fake().summaries.size(), 1u);
    const std::string stopped = "\t\t\tNot set up\tThe batch was stopped\t\n";
    EXPECT_NE(Fake().summaries[0].find(MacOf(kCameraA) + stopped), std::string::npos);
    EXPECT_NE(Fake().summaries[0].find(MacOf(kCameraB) + stopped), std::string::npos);
    EXPECT_NE(Fake().summaries[0].find("0 set up; 0 failed"), std::string::npos);
    EXPECT_EQ(Fake().summaryRetry, std::vector<bool>{false}) << "nothing failed";
    // The camera's discover now only lists it.
    Discover(kCameraA);
    EXPECT_TRUE(Fake().sent.empty());
    EXPECT_TRUE(FakeWindowOf(Main()).enabled);
}

TEST_F(BatchTest, AddressInUseIsSkippedAndNamedInTheSummary) {
    Hear(kCameraA);
    Hear(kCameraB);
    // The first echo is answered: .50 is in use; every later one times out.
    Fake().icmpReplies.push_back(EchoReplyFromAnotherHost(192, 168, 0, 50));
    ConfirmForm("192.168.0.50");
    StartBatch(Main());
    LetChecksAnswer();
    Discover(kCameraA);
    EXPECT_EQ(OfferedAddress(), "192.168.0.51");
    Request(kCameraA, 1, "192.168.0.51");
    Discover(kCameraB);
    EXPECT_EQ(OfferedAddress(), "192.168.0.52");
    Request(kCameraB, 1, "192.168.0.52");
    PassPauses();
    HandlePostedStop();
    ASSERT_EQ(Fake().summaries.size(), 1u);
    // The skipped address under its own heading, after the rows, never in their columns.
    const std::string& summary = Fake().summaries[0];
    EXPECT_NE(
        summary.find(
            "\tSet up\t\tYes (ping)\n\nSkipped, in use (1)\n192.168.0.50\n\n2 set up; 0 failed"),
        std::string::npos)
        << summary;
    EXPECT_EQ(summary.find("\t192.168.0.50"), std::string::npos) << summary;
}

TEST_F(BatchTest, UncheckedAddressIsAskedOnceForTheWholeBatch) {
    Hear(kCameraA);
    Hear(kCameraB);
    // Neither the echo nor the link can be asked: every address is unchecked.
    Fake().failRawSocket = true;
    Fake().echoServiceOpen = false;
    Fake().boxAnswers = {MessageAnswer::Yes};
    ConfirmForm("192.168.0.50");
    StartBatch(Main());
    LetChecksAnswer();
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::WarningQuestion);
    Discover(kCameraA);
    Request(kCameraA, 1, "192.168.0.50");
    Discover(kCameraB);
    Request(kCameraB, 1, "192.168.0.51");
    PassPauses();
    // Asked at their new addresses: the echo cannot be made either, a TCP connection can.
    Elapse(kAnswerAskEveryMs);
    HandlePostedStop();
    EXPECT_EQ(Fake().messages.size(), 1u);
    ASSERT_EQ(Fake().summaries.size(), 1u);
    EXPECT_NE(Fake().summaries[0].find("2 set up"), std::string::npos);
}

// A No to the question stops the window's whole run: no camera is offered anything.
TEST_F(BatchTest, NoToTheUncheckedAddressStopsTheRun) {
    Hear(kCameraA);
    Hear(kCameraB);
    Fake().failRawSocket = true;
    Fake().echoServiceOpen = false;
    Fake().boxAnswers = {MessageAnswer::No};
    ConfirmForm("192.168.0.50");
    StartBatch(Main());
    LetChecksAnswer();
    ASSERT_EQ(Fake().messages.size(), 1u);
    HandlePostedStop();
    EXPECT_FALSE(BatchRunning());
    Discover(kCameraA);
    Discover(kCameraB);
    EXPECT_TRUE(Fake().sent.empty());
    ASSERT_EQ(Fake().summaries.size(), 1u);
    EXPECT_NE(
        Fake().summaries[0].find("0 set up; 0 failed (tried: refused or no answer); 2 not set "
                                 "up (never tried)."),
        std::string::npos)
        << Fake().summaries[0];
}

// The live table: a row per camera in the list's order, its address and state as it goes.
TEST_F(BatchTest, LiveTableFollowsEachCamera) {
    Hear(kCameraA);
    Hear(kCameraB);
    ConfirmForm("192.168.0.50");
    StartBatch(Main());
    LetChecksAnswer();
    EXPECT_EQ(LiveWindow().liveHeadings,
              (std::vector<std::string>{"MAC Address", "New IP Address", "State", "Answers"}));
    const auto row = [](std::size_t at) { return LiveWindow().liveRows.at(at); };
    using Cells = std::vector<std::string>;
    EXPECT_EQ(row(0), (Cells{MacOf(kCameraA), "192.168.0.50", "Waiting for the camera", ""}));
    EXPECT_EQ(row(1), (Cells{MacOf(kCameraB), "192.168.0.51", "Waiting for the camera", ""}));
    Discover(kCameraA);
    EXPECT_EQ(row(0).at(2), "Offered");
    Elapse(kPauseAfterOfferMs);
    EXPECT_EQ(row(0).at(2), "Confirming");
    Request(kCameraA, 1, "192.168.0.50");
    Elapse(kPauseWhileVerifyingMs);
    EXPECT_EQ(row(0), (Cells{MacOf(kCameraA), "192.168.0.50", "Set up", "Yes (ping)"}));
    EXPECT_EQ(LiveWindow().barDone, 1);
    EXPECT_EQ(row(1).at(2), "Waiting for the camera");
    Elapse(REPLY_TIMER_MS);
    EXPECT_EQ(row(1).at(2), "Failed: Not heard within 60 s");
    EXPECT_EQ(LiveWindow().barDone, 2);
    EXPECT_EQ(
        FakeWindowOf(ProgressWindow()).texts[IDC_BATCH_CAMERA].rfind("Done 2, failed 1, left 0", 0),
        0u);
}

TEST_F(BatchTest, LiveTableIsInJapaneseToo) {
    Fake().language = Language::Japanese;
    Hear(kCameraA);
    ConfirmForm("192.168.0.50");
    StartBatch(Main());
    LetChecksAnswer();
    EXPECT_EQ(LiveWindow().liveRows.at(0),
              (std::vector<std::string>{MacOf(kCameraA), "192.168.0.50", "カメラの要求待ち", ""}));
    BatchStopPressed(ProgressWindow());
    EXPECT_EQ(LiveWindow().liveRows.at(0).at(2).rfind("未設定: ", 0), 0u);
}

// Copy gives the rows selected, or every row when none is, as tab-separated cells under their
// headings, the whole message in a column of its own: a spreadsheet takes them column by column.
// The skipped addresses and the counts stay in the window. The line below the table shows the
// whole message of the one row selected.
TEST_F(BatchTest, SummaryCopyPutsTheSelectedRowsOnTheClipboard) {
    Hear(kCameraA);
    Hear(kCameraB);
    Hear(kCameraC);
    Fake().icmpReplies.push_back(EchoReplyFromAnotherHost(192, 168, 0, 50));
    ConfirmForm("192.168.0.50");
    std::vector<std::string> details;
    Fake().summaryScript = [&details](WindowRef summary) {
        BatchSummaryCopy(summary);
        auto& selected = FakeWindowOf(summary).selectedRows[IDC_BATCH_SUMMARY];
        selected = {1};
        BatchSummarySelectionChanged(summary);
        details.push_back(FakeWindowOf(summary).texts[IDC_BATCH_DETAIL]);
        BatchSummaryCopy(summary);
        selected = {0, 2};
        BatchSummarySelectionChanged(summary);
        details.push_back(FakeWindowOf(summary).texts[IDC_BATCH_DETAIL]);
        BatchSummaryCopy(summary);
    };
    StartBatch(Main());
    LetChecksAnswer();
    Discover(kCameraA);
    Request(kCameraA, 1, "192.168.0.51");
    Discover(kCameraC);
    Request(kCameraC, 0, "192.168.0.53");
    PassPauses();
    // B never asks.
    Elapse(REPLY_TIMER_MS);
    HandlePostedStop();
    const std::string header =
        "MAC Address\tOld IP Address\tNew IP Address\tResult\tReason\tMessage\tAnswers\n";
    const std::string a = MacOf(kCameraA) + "\t\t192.168.0.51\tSet up\t\t\tYes (ping)\n";
    const std::string b = MacOf(kCameraB) + "\t\t\tFailed\tNot heard within 60 s\t" +
                          OneLine(English(IDS_BATCH_NOT_HEARD)) + "\t\n";
    const std::string c = MacOf(kCameraC) + "\t\t\tFailed\tRefused by the camera\t" +
                          OneLine(English(IDS_WRONG_CREDENTIALS)) + "\t\n";
    EXPECT_EQ(Fake().clipboard,
              (std::vector<std::string>{header + a + b + c, header + b, header + a + c}));
    EXPECT_EQ(details, (std::vector<std::string>{English(IDS_BATCH_NOT_HEARD), ""}));
}

// "Save as CSV...": the file asked for, named after the moment, holds every row as CSV after a
// byte-order mark; Cancel writes nothing; a file that cannot be written is said in a box that
// names it, owned by the summary.
TEST_F(BatchTest, SummarySavedAsCsvHoldsEveryRow) {
    const std::string path = PrivateTempPath("summary.csv");
    const std::string unwritable = PrivateTempPath("no-such-folder") + "/summary.csv";
    std::remove(path.c_str());
    Hear(kCameraA);
    Hear(kCameraB);
    ConfirmForm("192.168.0.50");
    Fake().now = LocalTime{2027, 1, 2, 9, 5, 0, 6};
    WindowRef summaryWindow = nullptr;
    bool writtenOnCancel = true;
    Fake().summaryScript = [&](WindowRef summary) {
        summaryWindow = summary;
        BatchSummarySave(summary);  // cancelled
        writtenOnCancel = std::fopen(path.c_str(), "rb") != nullptr;
        Fake().savePath = path;
        BatchSummarySave(summary);
        Fake().savePath = unwritable;
        BatchSummarySave(summary);
    };
    StartBatch(Main());
    LetChecksAnswer();
    Discover(kCameraA);
    Request(kCameraA, 1, "192.168.0.50");
    Discover(kCameraB);
    Request(kCameraB, 0, "192.168.0.51");
    PassPauses();
    HandlePostedStop();
    EXPECT_FALSE(writtenOnCancel);
    EXPECT_EQ(Fake().suggestedNames, std::vector<std::string>(3, "cameras-20270102-0905.csv"));
    std::string file;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) file.append(buffer, got);
        std::fclose(in);
    }
    std::string message = English(IDS_WRONG_CREDENTIALS);
    EXPECT_EQ(file,
              "\xEF\xBB\xBFMAC Address,Old IP Address,New IP Address,Result,Reason,Message,"
              "Answers\r\n" +
                  MacOf(kCameraA) + ",,192.168.0.50,Set up,,,Yes (ping)\r\n" + MacOf(kCameraB) +
                  ",,,Failed,Refused by the camera,\"" + message + "\",\r\n");
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text, "The file could not be written:\n" + unwritable);
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::Error);
    EXPECT_EQ(Fake().messages[0].owner, summaryWindow);
    std::remove(path.c_str());
}

// "Set Up the Failed Again": offered only when a camera failed; it closes the summary, and the
// form opens again with the failed cameras alone checked, the others listed but not checked.
// Once: the next form checks every camera again.
TEST_F(BatchTest, SetUpTheFailedAgainChecksOnlyTheFailedCameras) {
    Hear(kCameraA);
    Hear(kCameraB);
    Hear(kCameraC);
    ConfirmForm("192.168.0.50");
    Fake().summaryScript = [](WindowRef summary) { BatchSummaryRetry(summary); };
    StartBatch(Main());
    LetChecksAnswer();
    Discover(kCameraA);
    BatchStopPressed(ProgressWindow());
    // A refuses the password (failed); the stop leaves B and C untried.
    Request(kCameraA, 0, "192.168.0.50");
    PassPauses();
    HandlePostedStop();
    EXPECT_FALSE(BatchRunning());
    EXPECT_EQ(Fake().summaryRetry, std::vector<bool>{true});
    EXPECT_EQ(CountEvents("close summary"), 1);
    ASSERT_FALSE(Fake().postedCommands.empty());
    EXPECT_EQ(Fake().postedCommands.back(), IDC_SETUP_SEVERAL);
    std::vector<std::string> forms;
    Fake().batchScript = [&forms](WindowRef dialog) {
        std::string rows;
        for (const auto& row : Fake().checkRows[dialog])
            rows += row.mac + (row.checked ? " checked\n" : " unchecked\n");
        forms.push_back(rows);
        BatchDialogCancel(dialog);
    };
    OnMainCommand(Main(), IDC_SETUP_SEVERAL);
    OnMainCommand(Main(), IDC_SETUP_SEVERAL);
    EXPECT_EQ(forms,
              (std::vector<std::string>{MacOf(kCameraA) + " checked\n" + MacOf(kCameraB) +
                                            " unchecked\n" + MacOf(kCameraC) + " unchecked\n",
                                        MacOf(kCameraA) + " checked\n" + MacOf(kCameraB) +
                                            " checked\n" + MacOf(kCameraC) + " checked\n"}));
}

}  // namespace
