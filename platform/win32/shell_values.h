#pragma once
// The Win32 values behind the seam's message boxes and web-page failures: the MB_ style of each
// kind of box, the answer of MessageBoxA's result, and the reason of ShellExecuteA's failure
// code. Plain C++, so that the unit tests hold them; win32_ui.cpp checks the constants against
// windows.h.

#include "platform/ui.h"

inline constexpr unsigned kMbOk = 0x00;
inline constexpr unsigned kMbYesNo = 0x04;
inline constexpr unsigned kMbIconError = 0x10;
inline constexpr unsigned kMbIconWarning = 0x30;
inline constexpr unsigned kMbDefButton2 = 0x100;
inline constexpr int kIdYes = 6;

inline constexpr unsigned MessageBoxStyle(MessageKind kind) {
    switch (kind) {
        case MessageKind::Error:
            return kMbOk | kMbIconError;
        case MessageKind::Warning:
            return kMbOk | kMbIconWarning;
        case MessageKind::WarningQuestion:
            return kMbYesNo | kMbIconWarning | kMbDefButton2;
        case MessageKind::Plain:
            break;
    }
    return kMbOk;
}

// `result`: what MessageBoxA returned, 0 when the box could not be shown. Only Yes agrees.
inline constexpr MessageAnswer AnswerOfMessageBox(int result, MessageKind kind) {
    if (kind != MessageKind::WarningQuestion) return MessageAnswer::Ok;
    return result == kIdYes ? MessageAnswer::Yes : MessageAnswer::No;
}

// `code`: a failed ShellExecuteA's result, 32 or less.
inline constexpr WebOpenFailure FailureOfShellResult(int code) {
    switch (code) {
        case 0:
            return {OpenFailure::OutOfResources, 0};
        case 2:  // ERROR_FILE_NOT_FOUND
            return {OpenFailure::FileNotFound, 0};
        case 3:  // ERROR_PATH_NOT_FOUND
            return {OpenFailure::PathNotFound, 0};
        case 5:  // SE_ERR_ACCESSDENIED
            return {OpenFailure::AccessDenied, 0};
        case 8:  // SE_ERR_OOM
            return {OpenFailure::OutOfMemory, 0};
        case 11:  // ERROR_BAD_FORMAT
            return {OpenFailure::BadFormat, 0};
        case 26:  // SE_ERR_SHARE
            return {OpenFailure::SharingViolation, 0};
        case 27:  // SE_ERR_ASSOCINCOMPLETE
            return {OpenFailure::AssociationIncomplete, 0};
        case 28:  // SE_ERR_DDETIMEOUT
            return {OpenFailure::DdeTimeout, 0};
        case 29:  // SE_ERR_DDEFAIL
            return {OpenFailure::DdeFailed, 0};
        case 30:  // SE_ERR_DDEBUSY
            return {OpenFailure::DdeBusy, 0};
        case 31:  // SE_ERR_NOASSOC
            return {OpenFailure::NoAssociation, 0};
        case 32:  // SE_ERR_DLLNOTFOUND
            return {OpenFailure::DllNotFound, 0};
        default:
            return {OpenFailure::Unknown, code};
    }
}
