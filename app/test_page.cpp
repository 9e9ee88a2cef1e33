#include "app/test_page.h"

#include <cstdio>
#include <cstring>

#include "protocol/provisioning_state.h"
#include "res/resource.h"

namespace {

struct ShellError {
    int code;
    const char* format;
};

// The failure codes of the shell's "open", with their fixed English texts.
constexpr ShellError kShellErrors[] = {
    {0, "[EC=%d]\nThe operating system is out of memory or resources."},
    {2, "[EC=%d]ERROR_FILE_NOT_FOUND:\nThe specified file was not found."},
    {3, "[EC=%d]ERROR_PATH_NOT_FOUND:\nThe specified path was not found."},
    {5, "[EC=%d]SE_ERR_ACCESSDENIED:\nThe operating system denied access to the specified file."},
    {8, "[EC=%d]SE_ERR_OOM\nThere was not enough memory to complete the operation."},
    {11,
     "[EC=%d]ERROR_BAD_FORMAT:\nThe .exe file is invalid (non-Win32(R).exe or \nerror in .exe "
     "image)."},
    {26, "[EC=%d]SE_ERR_SHARE:\nA sharing violation occurred."},
    {27, "[EC=%d]SE_ERR_ASSOCINCOMPLETE:\nThe file name association is incomplete or invalid."},
    {28,
     "[EC=%d]SE_ERR_DDETIMEOUT:The DDE transaction could not be completed because \nthe request "
     "timed out."},
    {29, "[EC=%d]SE_ERR_DDEFAIL:\nThe DDE transaction failed."},
    {30,
     "[EC=%d]SE_ERR_DDEBUSY:\nThe DDE transaction could not be completed because \nother DDE "
     "transactions were being processed."},
    {31,
     "[EC=%d]SE_ERR_NOASSOC\nThere is no application associated with the given \nfile name "
     "extension."},
    {32, "[EC=%d]SE_ERR_DLLNOTFOUND:\nThe specified dynamic-link library was not found."},
};

constexpr char kUnknownShellError[] =
    "[EC=%d]Unknown Error\nAlthough execution of ShellExecute() went wrong, since \nan error code "
    "is not defined -- details -- it is unknown.";

}  // namespace

int ShellErrorText(int code, char (&text)[256]) {
    const char* format = kUnknownShellError;
    for (const ShellError& error : kShellErrors)
        if (error.code == code) format = error.format;
    std::snprintf(text, sizeof text, format, code);
    return 0;
}

void OpenTestPage(WindowRef mainWindow) {
    char address[256] = {};
    std::snprintf(address, sizeof address, "%s", g_state.selectedIp);
    if (address[0] == '\0') {
        char text[256] = {};
        LoadUiString(IDS_OPEN_PAGE_FAILED, text, sizeof text);
        ShowMessage(mainWindow, text, kMbIconError);
        return;
    }
    char url[256] = {};
    // The address text holds at most 79 characters, so the web address is never cut.
    std::snprintf(url, sizeof url, "http://%.79s/", address);
    int failureCode = 0;
    if (OpenWebAddress(url, &failureCode)) return;
    char text[256] = {};
    ShellErrorText(failureCode, text);
    ShowMessage(mainWindow, text, kMbOk);
}
