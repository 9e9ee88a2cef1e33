/*
 * Expands res/dialogs.inc twice into two constant arrays, one of dialogs and one of controls, each
 * time defining the macro that is not wanted as empty. The look-ups walk these arrays from the
 * start and hand out spans or pointers into them. The arrays last as long as the program, so
 * callers free nothing.
 */
#include "res/dialog_table.h"

#include "res/resource.h"

namespace {

// The kinds by their short names, as res/dialogs.inc writes them.
constexpr ControlKind Picture = ControlKind::Picture;
constexpr ControlKind Text = ControlKind::Text;
constexpr ControlKind DeviceList = ControlKind::DeviceList;
constexpr ControlKind DefaultButton = ControlKind::DefaultButton;
constexpr ControlKind Button = ControlKind::Button;
constexpr ControlKind MultiLineButton = ControlKind::MultiLineButton;
constexpr ControlKind Rule = ControlKind::Rule;
constexpr ControlKind IpAddress = ControlKind::IpAddress;
constexpr ControlKind Edit = ControlKind::Edit;
constexpr ControlKind Password = ControlKind::Password;
constexpr ControlKind SunkenCentred = ControlKind::SunkenCentred;
constexpr ControlKind CentredText = ControlKind::CentredText;
constexpr ControlKind CheckList = ControlKind::CheckList;
constexpr ControlKind SelectableText = ControlKind::SelectableText;
constexpr ControlKind Table = ControlKind::Table;
constexpr ControlKind ProgressBar = ControlKind::ProgressBar;

// The # operator takes the identifier before macro expansion, so an entry for IDD_MAIN holds both
// the number 101 and the text "IDD_MAIN".
constexpr DialogTemplate kDialogs[] = {
#define TORVA_DIALOG(id, enW, enH, jaW, jaH, enCaption, jaCaption) \
    {id, #id, {{enW, enH}, {jaW, jaH}}, {enCaption, jaCaption}},
#define TORVA_CONTROL(...)
#include "res/dialogs.inc"
#undef TORVA_CONTROL
#undef TORVA_DIALOG
};

constexpr ControlTemplate kControls[] = {
#define TORVA_DIALOG(...)
#define TORVA_CONTROL(dialog, id, kind, en, ja, ex, ey, ew, eh, jx, jy, jw, jh, enabled)           \
    {dialog,      id, (id) == -1 ? "" : #id, kind, {en, ja}, {{ex, ey, ew, eh}, {jx, jy, jw, jh}}, \
     enabled != 0},
#include "res/dialogs.inc"
#undef TORVA_CONTROL
#undef TORVA_DIALOG
};

}  // namespace

std::span<const DialogTemplate> DialogTemplates() {
    return kDialogs;
}
std::span<const ControlTemplate> ControlTemplates() {
    return kControls;
}

const DialogTemplate* FindDialogTemplate(int dialogId) {
    for (const DialogTemplate& dialog : kDialogs)
        if (dialog.dialogId == dialogId) return &dialog;
    return nullptr;
}

// The pointers refer to the table's own entries, in table order; an unknown dialog gives an empty
// vector.
std::vector<const ControlTemplate*> DialogControls(int dialogId) {
    std::vector<const ControlTemplate*> controls;
    for (const ControlTemplate& control : kControls)
        if (control.dialogId == dialogId) controls.push_back(&control);
    return controls;
}

// Both numbers must match, so dialogs may reuse a control's number. A control numbered -1 yields
// "" just as a missing one does.
const char* ControlName(int dialogId, int controlId) {
    for (const ControlTemplate& control : kControls)
        if (control.dialogId == dialogId && control.controlId == controlId) return control.name;
    return "";
}
