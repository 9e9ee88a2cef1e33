// The batch setup against the fake: the step after each camera, the form's checks, and whole
// runs in which cameras answer, refuse, stay silent or turn to another server.

#include "app/batch.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/batch_form.h"
#include "app/device_list.h"
#include "app/main_window.h"
#include "app/provisioning.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "setup/settings_file.h"
#include "tests/fake/device_requests.h"
#include "tests/fake/fake_platform.h"
#include "tests/unit/temp_path.h"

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

// ---------------------------------------------------------------- the step after a camera

struct StepCase {
    const char* name;
    CameraOutcome outcome;
    bool stopRequested;
    bool cameraLeft;
    BatchStep step;
};

class BatchStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(BatchStepTest, EachOutcomeHasItsStep) {
    const StepCase& c = GetParam();
    const BatchStep step = DecideBatchStep(c.outcome, c.stopRequested, c.cameraLeft);
    EXPECT_EQ(step.changed, c.step.changed);
    EXPECT_EQ(step.handBackAddress, c.step.handBackAddress);
    EXPECT_EQ(step.nextCamera, c.step.nextCamera);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, BatchStepTest,
    ::testing::Values(
        StepCase{"AckGoesOn", CameraOutcome::Acknowledged, false, true, {true, false, true}},
        StepCase{
            "TimeoutHandsBackAndGoesOn", CameraOutcome::TimedOut, false, true, {false, true, true}},
        StepCase{
            "RefusalHandsBackAndGoesOn", CameraOutcome::Refused, false, true, {false, true, true}},
        StepCase{"OtherServerHandsBackAndGoesOn",
                 CameraOutcome::OtherServer,
                 false,
                 true,
                 {false, true, true}},
        StepCase{
            "StopEndsAfterTheAck", CameraOutcome::Acknowledged, true, true, {true, false, false}},
        StepCase{"StopEndsAfterAFailure", CameraOutcome::Refused, true, true, {false, true, false}},
        StepCase{
            "LastCameraEnds", CameraOutcome::Acknowledged, false, false, {true, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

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
        HandleDatagram(Main(), BuildDeviceRequest(discover), SourceAt(from));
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
        HandleDatagram(Main(), BuildDeviceRequest(request), SourceAt({0, 0, 0, 0}));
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
        const std::vector<std::uint8_t>& bytes = Fake().sent.back().bytes;
        char text[kTextSize];
        AddressText(&bytes[16], text);
        return text;
    }
    std::string CameraLine() { return FakeWindowOf(ProgressWindow()).texts[IDC_BATCH_CAMERA]; }
    // The progress window's camera line as it stood when each address check opened its echo
    // socket.
    std::vector<std::string> CameraLinesAtChecks() const {
        const std::string written = "text batch-progress " + std::to_string(IDC_BATCH_CAMERA) + " ";
        std::string line;
        std::vector<std::string> lines;
        for (const std::string& event : Fake().events) {
            if (event.rfind(written, 0) == 0) line = event.substr(written.size());
            if (event.rfind("icmp-socket ", 0) == 0) lines.push_back(line);
        }
        return lines;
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

// A camera not heard for more than 60 s when the form opens is greyed, "not heard since HH:MM"
// (the local time of its last datagram) in its address column, and not checked; one heard
// within 60 s is listed as it was. The tick count's wrap changes nothing.
struct SilenceCase {
    const char* name;
    std::uint32_t heardTick;
    std::uint32_t silentMs;  // from its last datagram to the form's opening
    Address from;
    Language language;
    bool checked;
    bool greyed;
    const char* cell;
};

class BatchFormSilenceTest : public BatchTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(BatchFormSilenceTest, CameraNotHeardLatelyIsGreyedAndUnchecked) {
    const SilenceCase& c = GetParam();
    Fake().language = c.language;
    Fake().tick = c.heardTick;
    Fake().now = LocalTime{2027, 1, 2, 9, 5, 42, 6};
    Hear(kCameraA, c.from);
    Fake().now = LocalTime{2027, 1, 2, 14, 30, 0, 6};  // only the time of the datagram is shown
    Fake().tick = c.heardTick + c.silentMs;
    Fake().batchScript = [&](WindowRef dialog) {
        formRows = Fake().checkRows[dialog];
        FakeWindowOf(dialog).texts[IDC_BATCH_FIRST] = "192.168.0.50";
        FakeWindowOf(dialog).texts[IDC_BATCH_USER] = "admin";
        FakeWindowOf(dialog).texts[IDC_BATCH_PASSWORD] = "secret";
        UpdateBatchOkButton(dialog);
        formOkEnabled = FakeWindowOf(dialog).controlEnabled[IDC_OK_BUTTON];
    };
    StartBatch(Main());
    ASSERT_EQ(formRows.size(), 1u);
    EXPECT_EQ(formRows[0].mac, MacOf(kCameraA));
    EXPECT_EQ(formRows[0].address, c.cell);
    EXPECT_EQ(formRows[0].checked, c.checked);
    EXPECT_EQ(formRows[0].greyed, c.greyed);
    EXPECT_EQ(formOkEnabled, c.checked) << "OK waits for a checked camera";
}

INSTANTIATE_TEST_SUITE_P(
    Edges, BatchFormSilenceTest,
    ::testing::Values(
        SilenceCase{
            "HeardNow", 5000, 0, {192, 168, 0, 77}, Language::English, true, false, "192.168.0.77"},
        SilenceCase{"Heard59sAgo",
                    5000,
                    59000,
                    {192, 168, 0, 77},
                    Language::English,
                    true,
                    false,
                    "192.168.0.77"},
        SilenceCase{"Heard60sAgo", 5000, 60000, {}, Language::English, true, false, ""},
        SilenceCase{"Heard61sAgo",
                    5000,
                    61000,
                    {192, 168, 0, 77},
                    Language::English,
                    false,
                    true,
                    "192.168.0.77, not heard since 09:05"},
        SilenceCase{"Heard61sAgoWithoutAddress",
                    5000,
                    61000,
                    {},
                    Language::English,
                    false,
                    true,
                    "not heard since 09:05"},
        SilenceCase{"HeardAnHourAgo",
                    5000,
                    3600000,
                    {},
                    Language::English,
                    false,
                    true,
                    "not heard since 09:05"},
        SilenceCase{"Heard61sAgoInJapanese",
                    5000,
                    61000,
                    {192, 168, 0, 77},
                    Language::Japanese,
                    false,
                    true,
                    "192.168.0.77、09:05から応答なし"},
        SilenceCase{"Heard61sAgoWithoutAddressInJapanese",
                    5000,
                    61000,
                    {},
                    Language::Japanese,
                    false,
                    true,
                    "09:05から応答なし"},
        // The tick count wraps after 49.7 days.
        SilenceCase{
            "Heard59sAgoAcrossTheWrap", 0xFFFFF000u, 59000, {}, Language::English, true, false, ""},
        SilenceCase{"Heard61sAgoAcrossTheWrap",
                    0xFFFFF000u,
                    61000,
                    {},
                    Language::English,
                    false,
                    true,
                    "not heard since 09:05"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each datagram is a new last-heard time: a camera heard again is checked again.
TEST_F(BatchTest, CameraHeardAgainIsCheckedAgain) {
    Hear(kCameraA);
    Hear(kCameraB);
    Fake().tick += 61000;
    Hear(kCameraB);
    std::vector<std::vector<FakePlatform::CheckRow>> forms;
    Fake().batchScript = [&](WindowRef dialog) { forms.push_back(Fake().checkRows[dialog]); };
    StartBatch(Main());
    Fake().tick += 30000;
    Hear(kCameraA);
    StartBatch(Main());
    ASSERT_EQ(forms.size(), 2u);
    ASSERT_EQ(forms[0].size(), 2u);
    EXPECT_FALSE(forms[0][0].checked);
    EXPECT_TRUE(forms[0][0].greyed);
    EXPECT_TRUE(forms[0][1].checked);
    EXPECT_FALSE(forms[0][1].greyed);
    ASSERT_EQ(forms[1].size(), 2u);
    EXPECT_TRUE(forms[1][0].checked && !forms[1][0].greyed);
    EXPECT_TRUE(forms[1][1].checked && !forms[1][1].greyed) << "heard 30 s ago";
}

// "Check all" checks every row, the greyed one too, and "Check none" clears them; OK and the
// plan's refusal follow, as after a click on each check box.
TEST_F(BatchTest, CheckAllAndCheckNoneSetEveryRow) {
    Hear(kCameraA);
    Fake().tick += 61000;
    Hear(kCameraB);
    Hear(kCameraC);
    std::vector<std::string> steps;
    Fake().batchScript = [&](WindowRef dialog) {
        const auto step = [&](const char* name) {
            std::string line = name;
            for (const auto& row : Fake().checkRows[dialog]) line += row.checked ? " x" : " -";
            line += FakeWindowOf(dialog).controlEnabled[IDC_OK_BUTTON] ? " ok" : " no-ok";
            steps.push_back(line);
        };
        FakeWindowOf(dialog).texts[IDC_BATCH_FIRST] = "192.168.0.253";
        FakeWindowOf(dialog).texts[IDC_BATCH_USER] = "admin";
        FakeWindowOf(dialog).texts[IDC_BATCH_PASSWORD] = "secret";
        UpdateBatchOkButton(dialog);
        step("opened");
        BatchDialogCheckAll(dialog, false);
        step("none");
        BatchDialogOk(dialog);
        BatchDialogCheckAll(dialog, true);
        step("all");
        BatchDialogOk(dialog);  // three do not fit from .253
        BatchDialogCheckAll(dialog, false);
        Fake().checkRows[dialog][0].checked = true;  // the greyed one, by hand
        UpdateBatchOkButton(dialog);
        step("one");
        BatchDialogOk(dialog);
    };
    ASSERT_EQ(StartBatch(Main()), 1);
    EXPECT_EQ(steps, (std::vector<std::string>{"opened - x x ok", "none - - - no-ok",
                                               "all x x x ok", "one x - - ok"}));
    ASSERT_EQ(Fake().messages.size(), 1u) << "OK with none checked does nothing";
    EXPECT_EQ(Fake().messages[0].text,
              "Of the 3 checked cameras, the subnet of the first IP Address[192.168.0.253] holds "
              "only 2. Please enter a lower first address, or check fewer cameras.");
    ASSERT_TRUE(BatchRunning());
    EXPECT_EQ(CameraLine(), "Camera 1 of 1: " + MacOf(kCameraA) + " -> 192.168.0.253");
}

// The next form of this run shows the first address and the user name of the last batch that
// started; never the password. A form cancelled or refused leaves them as they were, and a new
// run of the program starts with empty fields.
TEST_F(BatchTest, NextFormFillsInTheLastBatchsFirstAddressAndUserName) {
    Hear(kCameraA);
    Hear(kCameraB);
    struct Fields {
        std::string first, user, password;
        bool operator==(const Fields&) const = default;
    };
    std::vector<Fields> opened;
    const auto note = [&](WindowRef dialog) {
        FakeWindow& form = FakeWindowOf(dialog);
        opened.push_back({form.texts[IDC_BATCH_FIRST], form.texts[IDC_BATCH_USER],
                          form.texts[IDC_BATCH_PASSWORD]});
    };
    const auto fill = [](WindowRef dialog, const char* first, const char* user) {
        FakeWindowOf(dialog).texts[IDC_BATCH_FIRST] = first;
        FakeWindowOf(dialog).texts[IDC_BATCH_USER] = user;
        FakeWindowOf(dialog).texts[IDC_BATCH_PASSWORD] = "secret";
    };
    Fake().batchScript = [&](WindowRef dialog) {
        note(dialog);
        fill(dialog, "192.168.0.50", "installer");
        BatchDialogOk(dialog);
    };
    ASSERT_EQ(StartBatch(Main()), 1);
    BatchStopPressed(ProgressWindow());
    OnMainCommand(Main(), IDC_BATCH_STOP);
    ASSERT_FALSE(BatchRunning());

    // Changed, then cancelled; changed, then refused (.255): neither is remembered.
    Fake().batchScript = [&](WindowRef dialog) {
        note(dialog);
        fill(dialog, "10.1.2.3", "other");
        BatchDialogCancel(dialog);
    };
    StartBatch(Main());
    Fake().batchScript = [&](WindowRef dialog) {
        note(dialog);
        fill(dialog, "192.168.0.255", "third");
        BatchDialogOk(dialog);
    };
    StartBatch(Main());
    Fake().batchScript = note;
    StartBatch(Main());

    EXPECT_EQ(opened, (std::vector<Fields>{{"", "", ""},
                                           {"192.168.0.50", "installer", ""},
                                           {"192.168.0.50", "installer", ""},
                                           {"192.168.0.50", "installer", ""}}));
    for (const std::string& event : Fake().events)
        EXPECT_EQ(event.find("secret"), std::string::npos) << event;

    // The program's next run (a test binary runs it again) remembers nothing.
    ResetFake();
    ASSERT_EQ(OpenServerSocket(Main()), 0);
    Hear(kCameraA);
    opened.clear();
    Fake().batchScript = note;
    StartBatch(Main());
    EXPECT_EQ(opened, (std::vector<Fields>{{"", "", ""}}));
}

// ---------------------------------------------------------------- whole runs

TEST_F(BatchTest, CamerasTakeConsecutiveAddressesAndFailuresGoIntoTheSummary) {
    Hear(kCameraA);
    Hear(kCameraB);
    Hear(kCameraC);
    ConfirmForm("192.168.0.50");
    ASSERT_EQ(StartBatch(Main()), 1);
    ASSERT_TRUE(BatchRunning());
    EXPECT_FALSE(FakeWindowOf(Main()).enabled);
    EXPECT_EQ(CameraLine(), "Camera 1 of 3: " + MacOf(kCameraA) + " -> 192.168.0.50");

    // A: offered .50 and acknowledged.
    Discover(kCameraA);
    EXPECT_EQ(OfferedAddress(), "192.168.0.50");
    Request(kCameraA, 1, "192.168.0.50");
    EXPECT_EQ(Fake().sent.back().bytes[236 + 6], DHCP_ACK);
    EXPECT_EQ(IsChangedDevice(MacOf(kCameraA).c_str()), 1);
    EXPECT_EQ(CameraLine(), "Camera 2 of 3: " + MacOf(kCameraB) + " -> 192.168.0.51");

    // B: the wrong password; its address goes to C.
    Discover(kCameraB);
    Request(kCameraB, 0, "192.168.0.51");
    EXPECT_TRUE(Fake().messages.empty()) << "no box during a batch";
    EXPECT_EQ(CameraLine(), "Camera 3 of 3: " + MacOf(kCameraC) + " -> 192.168.0.51");

    // C: silent until the reply timer.
    OnReplyTimerExpired(Main());

    EXPECT_FALSE(BatchRunning());
    EXPECT_TRUE(Fake().messages.empty());
    ASSERT_EQ(Fake().summaries.size(), 1u);
    // Each camera a row of the same columns, the reason short, the whole message its tip; the
    // failed ones tried and refused, or silent.
    EXPECT_EQ(Fake().summaries[0],
              "MAC Address\tOld IP Address\tNew IP Address\tResult\tReason\n" + MacOf(kCameraA) +
                  "\t\t192.168.0.50\tSet up\t\n" + MacOf(kCameraB) +
                  "\t\t\tFailed\tRefused by the camera\n" + MacOf(kCameraC) +
                  "\t\t\tFailed\tNo answer in time\n"
                  "\nSkipped, in use (0)\n"
                  "\n1 set up; 2 failed (tried: refused or no answer); 0 not set up (never "
                  "tried).\n");
    EXPECT_EQ(
        Fake().summaryTips.at(0),
        (std::vector<std::string>{"", English(IDS_WRONG_CREDENTIALS), English(IDS_REPLY_TIMEOUT)}));
    EXPECT_TRUE(FakeWindowOf(Main()).enabled);
    EXPECT_TRUE(FakeWindowOf(Main()).controlEnabled[IDC_SETUP_SEVERAL])
        << "B and C are still to be set up";
    EXPECT_STREQ(g_state.password, "");
    EXPECT_EQ(ProgressWindow(), nullptr);
    EXPECT_EQ(CountEvents("destroy batch-progress"), 1);
}

// The first camera's address is checked (up to some seconds of echoes) before it has one: the
// line names the camera meanwhile. The next camera's address is checked during this one's pause
// after its acknowledgement, while this one is still in hand.
TEST_F(BatchTest, CameraLineNamesTheCameraWhileItsAddressIsChecked) {
    Hear(kCameraA);
    Hear(kCameraB);
    ConfirmForm("192.168.0.50");
    ASSERT_EQ(StartBatch(Main()), 1);
    Discover(kCameraA);
    Request(kCameraA, 1, "192.168.0.50");
    ASSERT_EQ(CameraLine(), "Camera 2 of 2: " + MacOf(kCameraB) + " -> 192.168.0.51");
    // With its address ready, the second camera's line came with the address at once.
    EXPECT_EQ(CountEvents("text batch-progress " + std::to_string(IDC_BATCH_CAMERA) +
                          " Camera 2 of 2: " + MacOf(kCameraB)),
              1);
    EXPECT_EQ(CameraLinesAtChecks(),
              (std::vector<std::string>{"Camera 1 of 2: " + MacOf(kCameraA),
                                        "Camera 1 of 2: " + MacOf(kCameraA) + " -> 192.168.0.50"}));
}

TEST_F(BatchTest, CameraLineWhileCheckingIsInJapaneseToo) {
    Fake().language = Language::Japanese;
    Hear(kCameraA);
    ConfirmForm("192.168.0.50");
    ASSERT_EQ(StartBatch(Main()), 1);
    EXPECT_EQ(CameraLinesAtChecks(), std::vector<std::string>{"1台目 (全1台): " + MacOf(kCameraA)});
    EXPECT_EQ(CameraLine(), "1台目 (全1台): " + MacOf(kCameraA) + " -> 192.168.0.50");
}

TEST_F(BatchTest, CameraThatTurnsToAnotherServerEndsAtOnce) {
    Hear(kCameraA);
    Hear(kCameraB);
    ConfirmForm("192.168.0.50");
    StartBatch(Main());
    Discover(kCameraA);
    Request(kCameraA, 1, "192.168.0.50", kRival);
    EXPECT_EQ(CameraLine(), "Camera 2 of 2: " + MacOf(kCameraB) + " -> 192.168.0.50");
    Discover(kCameraB);
    Request(kCameraB, 1, "192.168.0.50");
    ASSERT_EQ(Fake().summaries.size(), 1u);
    char advice[256];
    std::snprintf(advice, sizeof advice, English(IDS_OTHER_SERVER).c_str(), "192.168.0.1");
    EXPECT_NE(
        Fake().summaries[0].find(MacOf(kCameraA) + "\t\t\tFailed\tAnswered another DHCP server\n"),
        std::string::npos);
    EXPECT_EQ(Fake().summaryTips.at(0).at(0), advice);
    EXPECT_NE(Fake().summaries[0].find(MacOf(kCameraB) + "\t\t192.168.0.50\tSet up\t\n"),
              std::string::npos);
}

TEST_F(BatchTest, StopEndsTheBatchAfterTheCameraInHand) {
    Hear(kCameraA);
    Hear(kCameraB);
    Hear(kCameraC);
    ConfirmForm("192.168.0.50");
    StartBatch(Main());
    Discover(kCameraA);
    BatchStopPressed(ProgressWindow());
    EXPECT_TRUE(BatchRunning()) << "nothing is cut off mid-exchange";
    Request(kCameraA, 1, "192.168.0.50");
    EXPECT_FALSE(BatchRunning());
    ASSERT_EQ(Fake().summaries.size(), 1u);
    const std::string stopped = "\t\t\tNot set up\tThe batch was stopped\n";
    EXPECT_EQ(Fake().summaryTips.at(0).at(1), English(IDS_BATCH_STOPPED));
    EXPECT_NE(Fake().summaries[0].find(MacOf(kCameraB) + stopped), std::string::npos);
    EXPECT_NE(Fake().summaries[0].find(MacOf(kCameraC) + stopped), std::string::npos);
    EXPECT_NE(Fake().summaries[0].find("1 set up; 0 failed (tried: refused or no answer); 2 not "
                                       "set up (never tried)."),
              std::string::npos);
}

TEST_F(BatchTest, StopBeforeTheCameraIsOfferedEndsAtOnce) {
    Hear(kCameraA);
    Hear(kCameraB);
    ConfirmForm("192.168.0.50");
    StartBatch(Main());
    ASSERT_TRUE(Fake().timerArmed);
    BatchStopPressed(ProgressWindow());
    EXPECT_TRUE(BatchRunning()) << "the window is not taken away inside its own button's event";
    ASSERT_EQ(Fake().postedCommands, std::vector<int>{IDC_BATCH_STOP});
    EXPECT_EQ(OnMainCommand(Main(), IDC_BATCH_STOP), 1);
    EXPECT_FALSE(BatchRunning());
    EXPECT_FALSE(Fake().timerArmed);
    EXPECT_EQ(g_state.awaitingDiscover, 0);
    ASSERT_EQ(Fake().summaries.size(), 1u);
    const std::string stopped = "\t\t\tNot set up\tThe batch was stopped\n";
    EXPECT_NE(Fake().summaries[0].find(MacOf(kCameraA) + stopped), std::string::npos);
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
    Fake().icmpReplies.push_back(EchoReplyFromAnotherHost());
    ConfirmForm("192.168.0.50");
    StartBatch(Main());
    EXPECT_EQ(CameraLine(), "Camera 1 of 2: " + MacOf(kCameraA) + " -> 192.168.0.51");
    Discover(kCameraA);
    Request(kCameraA, 1, "192.168.0.51");
    Discover(kCameraB);
    EXPECT_EQ(OfferedAddress(), "192.168.0.52");
    Request(kCameraB, 1, "192.168.0.52");
    ASSERT_EQ(Fake().summaries.size(), 1u);
    // The skipped address under its own heading, after the rows, never in their columns.
    const std::string& summary = Fake().summaries[0];
    EXPECT_NE(summary.find("\tSet up\t\n\nSkipped, in use (1)\n192.168.0.50\n\n2 set up; 0 failed"),
              std::string::npos)
        << summary;
    EXPECT_EQ(summary.find("\t192.168.0.50"), std::string::npos) << summary;
}

TEST_F(BatchTest, NextAddressIsCheckedDuringTheOffersLongPause) {
    Hear(kCameraA);
    Hear(kCameraB);
    ConfirmForm("192.168.0.50");
    StartBatch(Main());
    Fake().sleeps.clear();
    const std::uint32_t tickBeforeOffer = Fake().tick;
    Discover(kCameraA);
    // The pause after the offer as for one camera; within the longer one the next address is
    // checked (its own pauses and waits), and what is left of the 10 s is slept.
    ASSERT_EQ(Fake().sleeps.size(), 2u);
    EXPECT_EQ(Fake().sleeps.front(), 3000u);
    EXPECT_LT(Fake().sleeps.back(), 10000u) << "the check of .51 ran within the pause";
    EXPECT_EQ(Fake().tick - tickBeforeOffer, 13000u) << "the pauses last as long as for one";
    Request(kCameraA, 1, "192.168.0.50");
    EXPECT_EQ(CameraLine(), "Camera 2 of 2: " + MacOf(kCameraB) + " -> 192.168.0.51");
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
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::WarningQuestion);
    Discover(kCameraA);
    Request(kCameraA, 1, "192.168.0.50");
    Discover(kCameraB);
    Request(kCameraB, 1, "192.168.0.51");
    EXPECT_EQ(Fake().messages.size(), 1u);
    ASSERT_EQ(Fake().summaries.size(), 1u);
    EXPECT_NE(Fake().summaries[0].find("2 set up"), std::string::npos);
}

// Copy gives the rows selected, or every row when none is, as tab-separated cells under their
// headings, the whole message in a column of its own: a spreadsheet takes them column by column.
// The skipped addresses and the counts stay in the window. The line below the table shows the
// whole message of the one row selected.
TEST_F(BatchTest, SummaryCopyPutsTheSelectedRowsOnTheClipboard) {
    Hear(kCameraA);
    Hear(kCameraB);
    Hear(kCameraC);
    Fake().icmpReplies.push_back(EchoReplyFromAnotherHost());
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
    Discover(kCameraA);
    Request(kCameraA, 1, "192.168.0.51");
    OnReplyTimerExpired(Main());
    Discover(kCameraC);
    Request(kCameraC, 0, "192.168.0.52");
    const std::string header =
        "MAC Address\tOld IP Address\tNew IP Address\tResult\tReason\tMessage\n";
    const std::string a = MacOf(kCameraA) + "\t\t192.168.0.51\tSet up\t\t\n";
    const std::string b = MacOf(kCameraB) + "\t\t\tFailed\tNo answer in time\t" +
                          OneLine(English(IDS_REPLY_TIMEOUT)) + "\n";
    const std::string c = MacOf(kCameraC) + "\t\t\tFailed\tRefused by the camera\t" +
                          OneLine(English(IDS_WRONG_CREDENTIALS)) + "\n";
    EXPECT_EQ(Fake().clipboard,
              (std::vector<std::string>{header + a + b + c, header + b, header + a + c}));
    EXPECT_EQ(details, (std::vector<std::string>{English(IDS_REPLY_TIMEOUT), ""}));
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
    Discover(kCameraA);
    Request(kCameraA, 1, "192.168.0.50");
    Discover(kCameraB);
    Request(kCameraB, 0, "192.168.0.51");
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
              "\xEF\xBB\xBFMAC Address,Old IP Address,New IP Address,Result,Reason,Message\r\n" +
                  MacOf(kCameraA) + ",,192.168.0.50,Set up,,\r\n" + MacOf(kCameraB) +
                  ",,,Failed,Refused by the camera,\"" + message + "\"\r\n");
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
    Discover(kCameraA);
    BatchStopPressed(ProgressWindow());
    // A refuses the password (failed); the stop leaves B and C untried.
    Request(kCameraA, 0, "192.168.0.50");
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

// After "Set Up the Failed Again" the failed cameras are checked even where they have not been
// heard for more than 60 s meanwhile (greyed all the same); the others are not checked.
TEST_F(BatchTest, SetUpTheFailedAgainKeepsASilentFailedCameraChecked) {
    Hear(kCameraA);
    Hear(kCameraB);
    Hear(kCameraC);
    ConfirmForm("192.168.0.50");
    Fake().summaryScript = [](WindowRef summary) { BatchSummaryRetry(summary); };
    StartBatch(Main());
    // A is set up; B is silent until its reply timer; C is then refused.
    Discover(kCameraA);
    Request(kCameraA, 1, "192.168.0.50");
    Fake().tick += 61000;
    OnReplyTimerExpired(Main());
    Discover(kCameraC);
    Request(kCameraC, 0, "192.168.0.51");
    ASSERT_FALSE(BatchRunning());
    Hear(kCameraC);  // it asks again
    std::vector<FakePlatform::CheckRow> rows;
    Fake().batchScript = [&rows](WindowRef dialog) { rows = Fake().checkRows[dialog]; };
    OnMainCommand(Main(), IDC_SETUP_SEVERAL);
    ASSERT_EQ(rows.size(), 2u) << "A has its address";
    EXPECT_EQ(rows[0].mac, MacOf(kCameraB));
    EXPECT_TRUE(rows[0].checked);
    EXPECT_TRUE(rows[0].greyed);
    EXPECT_EQ(rows[0].address, "not heard since 09:07");
    EXPECT_EQ(rows[1].mac, MacOf(kCameraC));
    EXPECT_TRUE(rows[1].checked);
    EXPECT_FALSE(rows[1].greyed);
}

}  // namespace
