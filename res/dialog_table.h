#pragma once
// The dialog templates of res/dialogs.inc as data, for the front ends that build their windows
// from them and for the checks that compare a program's resources with them.

#include <span>
#include <vector>

// The kinds of control that res/dialogs.inc describes (see the list at its top).
enum class ControlKind {
    Picture,
    Text,
    DeviceList,
    DefaultButton,
    Button,
    MultiLineButton,
    Rule,
    IpAddress,
    Edit,
    Password,
    SunkenCentred,
    CentredText,
    CheckList,
    SelectableText,
    Table,
    ProgressBar,
};

struct ControlTemplate {
    int dialogId;
    int controlId;     // -1 for none
    const char* name;  // its IDC_ name in resource.h, "" for none
    ControlKind kind;
    const char* text[2];  // English, Japanese
    int rect[2][4];       // English, Japanese: x, y, width, height in dialog units
    bool enabled;
};

struct DialogTemplate {
    int dialogId;
    const char* name;        // its IDD_ name in resource.h
    int size[2][2];          // English, Japanese: width, height in dialog units
    const char* caption[2];  // English, Japanese
};

// Every dialog and every control, in the order of the table (controls in tab order).
std::span<const DialogTemplate> DialogTemplates();
std::span<const ControlTemplate> ControlTemplates();

const DialogTemplate* FindDialogTemplate(int dialogId);
// The IDC_ name of control `controlId` of `dialogId`, or "" when the dialog has no such control.
const char* ControlName(int dialogId, int controlId);
std::vector<const ControlTemplate*> DialogControls(int dialogId);
