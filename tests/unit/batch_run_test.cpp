// The batch side by side on a road of its own, on the fake clock: the places among the cameras
// served at once, the addresses in the list's order, Stop, a silent camera and the unchecked
// question.

#include "app/batch_run.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "app/answer_check.h"
#include "res/resource.h"
#include "tests/fake/device_requests.h"
#include "tests/fake/fake_platform.h"
#include "tests/fake/road_clock.h"

namespace {

using Mac = std::array<std::uint8_t, 6>;

Mac CameraMac(int n) {
    return {0x02, 0x4C, 0x58, 0x00, 0x00, static_cast<std::uint8_t>(n + 1)};
}

std::string MacOf(int n) {
    BootpMessage message{};
    message.hlen = 6;
    const Mac mac = CameraMac(n);
    std::memcpy(message.chaddr.data(), mac.data(), 6);
    char text[kTextSize];
    MacText(message, text);
    return text;
}

// What the host is told, in order.
class RecordingHost final : public BatchHost {
  public:
    bool AskUnchecked(const char* address) override {
        asked.emplace_back(address);
        return answer;
    }
    void Changed(std::size_t) override {}
    void SkippedInUse(const char* address) override { skipped.emplace_back(address); }
    void Finished() override { ++finished; }

    bool answer = true;
    std::vector<std::string> asked;
    std::vector<std::string> skipped;
    int finished = 0;
};

class BatchRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetFake();
        // A PC where the probe runs and nobody answers: every address is free.
        Fake().failRawSocket = false;
    }
    void TearDown() override { run.reset(); }

    void Begin(int cameras, int limit = kSideBySideCameras, bool noStopsRun = true) {
        std::vector<BatchCamera> list;
        for (int i = 0; i < cameras; ++i) {
            BatchCamera camera;
            camera.mac = MacOf(i);
            camera.interfaceIndex = 2;
            list.push_back(camera);
        }
        BatchRunSettings settings;
        settings.firstAddress = "192.168.0.50";
        settings.userName = "admin";
        settings.password = "secret";
        settings.subnetMask = "255.255.255.0";
        settings.limit = limit;
        settings.isOwnAddress = [](const std::uint8_t*) { return false; };
        settings.noStopsRun = noStopsRun;
        run = std::make_unique<BatchRun>(road, host, std::move(list), std::move(settings),
                                         UncheckedAddressConsent{});
        run->Begin();
        LetChecksAnswer();
    }
    // The address checks run beside the loop: their answers are taken at the polls.
    void LetChecksAnswer() {
        for (int polls = 0; polls < 100 && (polls == 0 || Checking() > 0); ++polls)
            ElapseOn(road, kCheckPollMs);
    }
    int Checking() const { return Count(BatchCameraState::checking); }
    int Count(BatchCameraState state) const {
        int n = 0;
        for (const BatchCamera& camera : run->Cameras()) n += camera.state == state ? 1 : 0;
        return n;
    }
    const BatchCamera& Camera(int n) const {
        return run->Cameras().at(static_cast<std::size_t>(n));
    }
    std::string AddressOf(int n) const {
        return Camera(n).haveAddress ? Camera(n).address.text : "";
    }

    void Discover(int n) {
        DeviceRequest discover;
        discover.mac = CameraMac(n);
        road.Handle(BuildDeviceRequest(discover), SourceAt({0, 0, 0, 0}));
    }
    // The camera's DHCPREQUEST naming this PC (the fake's host address) with `verdict`.
    void Request(int n, std::uint8_t verdict) {
        DeviceRequest request;
        request.mac = CameraMac(n);
        request.type = DHCP_REQUEST;
        request.serverId = std::array<std::uint8_t, 4>{192, 168, 0, 10};
        request.verdict = verdict;
        Address requested{};
        ParseAddress(AddressOf(n).c_str(), requested.data());
        request.requested = requested;
        road.Handle(BuildDeviceRequest(request), SourceAt({0, 0, 0, 0}));
    }
    // Offered, asked, and answered when its pauses end.
    void SetUpCamera(int n, std::uint8_t verdict = 1) {
        Discover(n);
        Request(n, verdict);
        ElapseOn(road, kPauseAfterOfferMs + kPauseWhileVerifyingMs);
    }
    std::vector<std::string> Addresses() const {
        std::vector<std::string> addresses;
        for (int i = 0; i < static_cast<int>(run->Cameras().size()); ++i)
            addresses.push_back(AddressOf(i));
        return addresses;
    }

    using Address = std::array<std::uint8_t, 4>;
    ExchangeRoad road;
    RecordingHost host;
    std::unique_ptr<BatchRun> run;
};

TEST_F(BatchRunTest, FiveCamerasTwoAtATimeTheThirdWhenOneEnds) {
    Begin(5, 2);
    EXPECT_EQ(Count(BatchCameraState::awaiting), 2);
    EXPECT_EQ(Count(BatchCameraState::waiting), 3);
    EXPECT_EQ(Addresses(), (std::vector<std::string>{"192.168.0.50", "192.168.0.51", "", "", ""}));
    // A waiting camera is not offered anything.
    Discover(2);
    EXPECT_TRUE(Fake().sent.empty());

    SetUpCamera(0);
    EXPECT_EQ(Camera(0).state, BatchCameraState::setUp);
    EXPECT_EQ(Camera(0).newAddress, "192.168.0.50");
    LetChecksAnswer();
    EXPECT_EQ(Camera(2).state, BatchCameraState::awaiting);
    EXPECT_EQ(AddressOf(2), "192.168.0.52");
    EXPECT_EQ(Count(BatchCameraState::waiting), 2);

    SetUpCamera(1);
    SetUpCamera(2);
    LetChecksAnswer();
    SetUpCamera(3);
    SetUpCamera(4);
    EXPECT_EQ(run->Counts().setUp, 5);
    EXPECT_TRUE(run->Over());
    EXPECT_EQ(host.finished, 1);
    std::vector<std::string> taken;
    for (const BatchCamera& camera : run->Cameras()) taken.push_back(camera.newAddress);
    EXPECT_EQ(taken, (std::vector<std::string>{"192.168.0.50", "192.168.0.51", "192.168.0.52",
                                               "192.168.0.53", "192.168.0.54"}));
}

TEST_F(BatchRunTest, CandidateInUseIsSkippedAndAFailedCamerasAddressGoesToAWaitingOne) {
    // The first echo is answered: .50 is in use.
    Fake().icmpReplies.push_back(EchoReplyFromAnotherHost(192, 168, 0, 50));
    Begin(3, 2);
    EXPECT_EQ(Addresses(), (std::vector<std::string>{"192.168.0.51", "192.168.0.52", ""}));
    EXPECT_EQ(host.skipped, std::vector<std::string>{"192.168.0.50"});
    ASSERT_EQ(run->SkippedInUse().size(), 1u);
    // The first camera refuses the password: its address is the next one's.
    SetUpCamera(0, 0);
    EXPECT_EQ(Camera(0).state, BatchCameraState::failed);
    EXPECT_EQ(Camera(0).left, BatchLeft::refused);
    LetChecksAnswer();
    EXPECT_EQ(AddressOf(2), "192.168.0.51");
    SetUpCamera(2);
    SetUpCamera(1);
    EXPECT_EQ(Camera(2).newAddress, "192.168.0.51");
    EXPECT_EQ(Camera(1).newAddress, "192.168.0.52");
    EXPECT_EQ(host.finished, 1);
}

TEST_F(BatchRunTest, StopBeforeTheOffersEndsEveryCameraAtOnce) {
    Begin(3, 2);
    run->Stop();
    EXPECT_TRUE(run->Over());
    EXPECT_EQ(host.finished, 1);
    for (const BatchCamera& camera : run->Cameras()) {
        EXPECT_EQ(camera.state, BatchCameraState::notSetUp) << camera.mac;
        EXPECT_EQ(camera.left, BatchLeft::stopped) << camera.mac;
    }
    EXPECT_EQ(road.Running(run.get()), 0);
    Discover(0);
    EXPECT_TRUE(Fake().sent.empty());
    run->Stop();
    EXPECT_EQ(host.finished, 1);
}

TEST_F(BatchRunTest, StopAfterTheOffersLetsTheOfferedFinish) {
    Begin(4, 3);
    Discover(0);
    Discover(1);
    ASSERT_EQ(Fake().sent.size(), 2u);
    run->Stop();
    // The third, not offered anything, and the fourth, waiting, end at once.
    EXPECT_EQ(Camera(2).state, BatchCameraState::notSetUp);
    EXPECT_EQ(Camera(3).state, BatchCameraState::notSetUp);
    EXPECT_EQ(Camera(3).left, BatchLeft::stopped);
    EXPECT_EQ(run->Finishing(), 2);
    EXPECT_FALSE(run->Over());
    EXPECT_EQ(host.finished, 0);
    Request(0, 1);
    Request(1, 0);
    ElapseOn(road, kPauseAfterOfferMs + kPauseWhileVerifyingMs);
    EXPECT_EQ(Camera(0).state, BatchCameraState::setUp);
    EXPECT_EQ(Camera(1).state, BatchCameraState::failed);
    EXPECT_TRUE(run->Over());
    EXPECT_EQ(host.finished, 1);
    EXPECT_EQ(Fake().sent.size(), 3u) << "the offers and one acknowledgement";
}

TEST_F(BatchRunTest, SilentCameraFailsAloneAtItsOwnReplyTime) {
    // The PC on the cameras' link: those set up answer ARP at their new address at once.
    Fake().interfaces = {InterfaceAddress{2, {192, 168, 0, 10}, {255, 255, 255, 0}, false, false}};
    Fake().routeResult = 0;
    Begin(3);
    const std::uint32_t start = Fake().tick;
    Discover(0);
    Discover(2);
    Request(0, 1);
    Request(2, 1);
    ElapseOn(road, kPauseAfterOfferMs + kPauseWhileVerifyingMs);
    EXPECT_EQ(Camera(0).state, BatchCameraState::setUp);
    EXPECT_EQ(Camera(2).state, BatchCameraState::setUp);
    EXPECT_EQ(Camera(1).state, BatchCameraState::awaiting);
    EXPECT_LT(Fake().tick - start, 14000u);
    EXPECT_EQ(host.finished, 0);
    ElapseOn(road, REPLY_TIMER_MS - (Fake().tick - start) - 1000);
    EXPECT_EQ(Camera(1).state, BatchCameraState::awaiting) << "not before its own 60 s";
    ElapseOn(road, 2000);
    EXPECT_EQ(Camera(1).state, BatchCameraState::failed);
    EXPECT_EQ(Camera(1).left, BatchLeft::silent);
    EXPECT_EQ(host.finished, 1);
}

struct UncheckedCase {
    const char* name;
    bool noStopsRun;
    BatchLeft left;  // of every camera
};

class BatchUncheckedTest : public BatchRunTest,
                           public ::testing::WithParamInterface<UncheckedCase> {};

TEST_P(BatchUncheckedTest, NoToTheQuestionIsAskedOnce) {
    // Neither the echo nor the link can be asked: every address is unchecked.
    Fake().failRawSocket = true;
    Fake().echoServiceOpen = false;
    host.answer = false;
    Begin(3, kSideBySideCameras, GetParam().noStopsRun);
    EXPECT_EQ(host.asked, std::vector<std::string>{"192.168.0.50"});
    EXPECT_TRUE(run->Over());
    EXPECT_EQ(host.finished, 1);
    for (const BatchCamera& camera : run->Cameras()) {
        EXPECT_EQ(camera.state, BatchCameraState::notSetUp) << camera.mac;
        EXPECT_EQ(camera.left, GetParam().left) << camera.mac;
    }
    Discover(0);
    EXPECT_TRUE(Fake().sent.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BatchUncheckedTest,
    ::testing::Values(UncheckedCase{"WindowStopsTheRun", true, BatchLeft::stopped},
                      UncheckedCase{"CommandLineLeavesEachCamera", false, BatchLeft::unchecked}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Each camera set up is asked at its new address; the run is over only once every answer is
// known. One camera answers by ARP, the other never does and is told silent after its 60 s; a
// stop ends a question still running.
TEST_F(BatchRunTest, RunIsOverOnceEveryCameraSetUpHasItsAnswer) {
    // The link's answers are this test's own script.
    Fake().camerasTakeTheirAddress = false;
    Fake().interfaces = {InterfaceAddress{2, {192, 168, 0, 10}, {255, 255, 255, 0}, false, false}};
    Fake().routeResult = 0;
    Begin(2);
    SetUpCamera(0);
    SetUpCamera(1);
    ASSERT_EQ(Count(BatchCameraState::setUp), 2);
    EXPECT_EQ(Camera(0).answer.answer, CameraAnswer::asking);
    EXPECT_EQ(run->Answering(), 2);
    EXPECT_FALSE(run->Over());
    EXPECT_EQ(host.finished, 0);
    // The link answers the first question asked after this (the first camera's).
    Fake().linkAnswers = {LinkHeard::Answered};
    ElapseOn(road, kAnswerPollMs);
    EXPECT_EQ(Camera(0).answer.answer, CameraAnswer::answers);
    EXPECT_EQ(Camera(0).answer.way, AnswerWay::arp);
    EXPECT_EQ(Camera(1).answer.answer, CameraAnswer::asking);
    EXPECT_FALSE(run->Over());
    ElapseOn(road, kAnswerWaitMs);
    EXPECT_EQ(Camera(1).answer.answer, CameraAnswer::silent);
    EXPECT_TRUE(run->Over());
    EXPECT_EQ(host.finished, 1);
    EXPECT_EQ(Fake().openNeighbourQueries, 0);
}

TEST_F(BatchRunTest, StopEndsTheAnswersStillAskedFor) {
    Fake().interfaces = {InterfaceAddress{2, {192, 168, 0, 10}, {255, 255, 255, 0}, false, false}};
    Fake().routeResult = 0;
    Begin(1);
    SetUpCamera(0);
    EXPECT_FALSE(run->Over());
    run->Stop();
    EXPECT_EQ(Camera(0).answer.answer, CameraAnswer::stopped);
    EXPECT_TRUE(run->Over());
    EXPECT_EQ(Fake().openNeighbourQueries, 0);
}
