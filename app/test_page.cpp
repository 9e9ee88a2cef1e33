#include "app/test_page.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/net.h"
#include "protocol/bootp_message.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "setup/camera_address.h"
#include "setup/settings_file.h"

namespace {

struct FailureText {
    OpenFailure reason;
    int code;  // the number the text shows
    const char* format;
};

// The reasons of failure, with the code numbers and fixed English texts of the shell's "open".
constexpr FailureText kFailureTexts[] = {
    {OpenFailure::OutOfResources, 0,
     "[EC=%d]\nThe operating system is out of memory or resources."},
    {OpenFailure::FileNotFound, 2,
     "[EC=%d]ERROR_FILE_NOT_FOUND:\nThe specified file was not found."},
    {OpenFailure::PathNotFound, 3,
     "[EC=%d]ERROR_PATH_NOT_FOUND:\nThe specified path was not found."},
    {OpenFailure::AccessDenied, 5,
     "[EC=%d]SE_ERR_ACCESSDENIED:\nThe operating system denied access to the specified file."},
    {OpenFailure::OutOfMemory, 8,
     "[EC=%d]SE_ERR_OOM\nThere was not enough memory to complete the operation."},
    {OpenFailure::BadFormat, 11,
     "[EC=%d]ERROR_BAD_FORMAT:\nThe .exe file is invalid (non-Win32(R).exe or \nerror in .exe "
     "image)."},
    {OpenFailure::SharingViolation, 26, "[EC=%d]SE_ERR_SHARE:\nA sharing violation occurred."},
    {OpenFailure::AssociationIncomplete, 27,
     "[EC=%d]SE_ERR_ASSOCINCOMPLETE:\nThe file name association is incomplete or invalid."},
    {OpenFailure::DdeTimeout, 28,
     "[EC=%d]SE_ERR_DDETIMEOUT:The DDE transaction could not be completed because \nthe request "
     "timed out."},
    {OpenFailure::DdeFailed, 29, "[EC=%d]SE_ERR_DDEFAIL:\nThe DDE transaction failed."},
    {OpenFailure::DdeBusy, 30,
     "[EC=%d]SE_ERR_DDEBUSY:\nThe DDE transaction could not be completed because \nother DDE "
     "transactions were being processed."},
    {OpenFailure::NoAssociation, 31,
     "[EC=%d]SE_ERR_NOASSOC\nThere is no application associated with the given \nfile name "
     "extension."},
    {OpenFailure::DllNotFound, 32,
     "[EC=%d]SE_ERR_DLLNOTFOUND:\nThe specified dynamic-link library was not found."},
};

// An unknown failure shows the platform's own code.
constexpr char kUnknownFailure[] =
    "[EC=%d]Unknown Error\nAlthough execution of ShellExecute() went wrong, since \nan error code "
    "is not defined -- details -- it is unknown.";

// The range of the camera's network when the settings file gives no mask: /24.
constexpr std::uint32_t kClassCMask = 0xFFFFFF00u;

std::uint32_t ValueOf(const std::uint8_t bytes[4]) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

void BytesOf(std::uint32_t value, std::uint8_t bytes[4]) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// The mask of the camera's network as the replies hand it out: the settings file's, or /24
// where it gives none or one that leaves no room for a second host.
std::uint32_t CameraNetmask() {
    char text[kTextSize] = {};
    ReadSubnetMask(text);
    std::uint8_t bytes[4] = {};
    if (!ParseAddress(text, bytes)) return kClassCMask;
    const std::uint32_t mask = ValueOf(bytes);
    return mask == 0 || mask > 0xFFFFFFFCu ? kClassCMask : mask;
}

// The address to suggest for a card in the camera's network: the highest one below the
// network's broadcast address that the camera address rule allows in that subnet and that is not
// the camera's own. False when the network has none.
bool SuggestedCardAddress(std::uint32_t camera, std::uint32_t mask, std::uint32_t& suggested) {
    const std::uint32_t broadcast = (camera & mask) | ~mask;
    // Two tries reach past the camera's own; a few more past the last parts 0 and 255 that a
    // wide subnet holds below its top.
    for (std::uint32_t candidate = broadcast - 1, tries = 0; tries < 4; --candidate, ++tries) {
        if ((candidate & mask) != (camera & mask)) return false;
        if (candidate == camera || CameraAddressFault(candidate, {mask, {}}) != AddressFault::None)
            continue;
        suggested = candidate;
        return true;
    }
    return false;
}

// Before the browser opens at a camera this PC cannot reach: which card needs an address in the
// camera's network, one that is likely free there (the last of the network, or the one before
// it where that is the camera's), and the command that gives it. Nothing without the card's name.
void WarnOutOfReach(WindowRef mainWindow, const char* cameraText, const std::uint8_t camera[4],
                    int cameraCard) {
    char card[256] = {};
    if (InterfaceName(cameraCard, card, sizeof card) != 0) return;
    const std::uint32_t mask = CameraNetmask();
    std::uint32_t suggested = 0;
    if (!SuggestedCardAddress(ValueOf(camera), mask, suggested)) return;
    std::uint8_t example[4] = {};
    std::uint8_t netmask[4] = {};
    BytesOf(suggested, example);
    BytesOf(mask, netmask);
    char exampleText[kTextSize] = {};
    AddressText(example, exampleText);
    char command[512] = {};
    AddAddressCommand(card, example, netmask, command, sizeof command);
    char format[1024] = {};
    LoadUiString(
        AddAddressNeedsAdministrator() ? IDS_PAGE_OUT_OF_REACH_ADMIN : IDS_PAGE_OUT_OF_REACH,
        format, sizeof format);
    char text[2048] = {};
    std::snprintf(text, sizeof text, format, cameraText, card, exampleText, command);
    ShowMessage(mainWindow, text, MessageKind::Warning);
}

}  // namespace

void OpenFailureText(const WebOpenFailure& failure, const char* address, char (&text)[512]) {
    // No browser on a Linux desktop: the tool's own words, with the address to open by hand.
    if (failure.reason == OpenFailure::NoBrowser || failure.reason == OpenFailure::NoOpener) {
        char format[sizeof text] = {};
        LoadUiString(failure.reason == OpenFailure::NoBrowser ? IDS_NO_BROWSER : IDS_NO_OPENER,
                     format, sizeof format);
        std::snprintf(text, sizeof text, format, address);
        return;
    }
    const char* format = kUnknownFailure;
    int code = failure.unknownCode;
    for (const FailureText& known : kFailureTexts) {
        if (known.reason == failure.reason) {
            format = known.format;
            code = known.code;
        }
    }
    std::snprintf(text, sizeof text, format, code);
}

void OpenTestPage(WindowRef mainWindow) {
    char address[256] = {};
    std::snprintf(address, sizeof address, "%s", g_state.selectedIp);
    if (address[0] == '\0') {
        char text[256] = {};
        LoadUiString(IDS_OPEN_PAGE_FAILED, text, sizeof text);
        ShowMessage(mainWindow, text, MessageKind::Error);
        return;
    }
    std::uint8_t camera[4] = {};
    if (g_state.selectedInterface != 0 && ParseAddress(address, camera) &&
        OutOfReach(camera, g_state.selectedInterface))
        WarnOutOfReach(mainWindow, address, camera, g_state.selectedInterface);
    char url[256] = {};
    // The address text holds at most 79 characters, so the web address is never cut.
    std::snprintf(url, sizeof url, "http://%.79s/", address);
    WebOpenFailure failure;
    if (OpenWebAddress(url, &failure)) return;
    char text[512] = {};
    OpenFailureText(failure, address, text);
    ShowMessage(mainWindow, text, MessageKind::Plain);
}
