#include "app/test_page.h"

#include <cstdio>
#include <cstring>

#include "protocol/provisioning_state.h"
#include "res/resource.h"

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

}  // namespace

void OpenFailureText(const WebOpenFailure& failure, char (&text)[256]) {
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
    char url[256] = {};
    // The address text holds at most 79 characters, so the web address is never cut.
    std::snprintf(url, sizeof url, "http://%.79s/", address);
    WebOpenFailure failure;
    if (OpenWebAddress(url, &failure)) return;
    char text[256] = {};
    OpenFailureText(failure, text);
    ShowMessage(mainWindow, text, MessageKind::Plain);
}
