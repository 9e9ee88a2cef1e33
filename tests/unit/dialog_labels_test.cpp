// The labels of the dialog templates, as a screen reader meets them: each field that the user
// types into or picks from comes just after the static text that names it (Windows' accessibility
// layer names a field after the static text before it, and the Qt side makes that text the
// field's buddy), and that text stands beside or above the field in both languages. The order
// of the controls that take the focus is the tab order the user knows, whatever the labels do.

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "res/dialog_table.h"
#include "res/resource.h"

namespace {

bool NamedByLabel(ControlKind kind) {
    return kind == ControlKind::Edit || kind == ControlKind::IpAddress ||
           kind == ControlKind::Password || kind == ControlKind::DeviceList ||
           kind == ControlKind::CheckList;
}

bool TakesFocus(ControlKind kind) {
    switch (kind) {
        case ControlKind::DeviceList:
        case ControlKind::DefaultButton:
        case ControlKind::Button:
        case ControlKind::MultiLineButton:
        case ControlKind::IpAddress:
        case ControlKind::Edit:
        case ControlKind::Password:
        case ControlKind::CheckList:
        case ControlKind::Table:
            return true;
        default:
            return false;
    }
}

struct LabelledField {
    int dialogId;
    int fieldId;
    const char* label[2];  // English, Japanese
};

const LabelledField kLabelledFields[] = {
    {IDD_MAIN,
     IDC_DEVICE_LIST,
     {"Please select a LX-70/LX-70S to set a new IP Address.",
      "IPアドレスを設定したいLX-70/LX-70Sを選択してください。"}},
    {IDD_SETUP, IDC_NEW_ADDRESS, {"New IP Address :", "新しいIPアドレス :"}},
    {IDD_SETUP, IDC_USER_NAME, {"User Name :", "ユーザ名 :"}},
    {IDD_SETUP, IDC_PASSWORD, {"Password :", "パスワード :"}},
    {IDD_BATCH, IDC_BATCH_LIST, {"Cameras to set up :", "設定するLX-70/LX-70S :"}},
    {IDD_BATCH, IDC_BATCH_FIRST, {"First IP Address :", "最初のIPアドレス :"}},
    {IDD_BATCH, IDC_BATCH_USER, {"User Name :", "ユーザ名 :"}},
    {IDD_BATCH, IDC_BATCH_PASSWORD, {"Password :", "パスワード :"}},
};

const LabelledField* FindLabelledField(int dialogId, int fieldId) {
    for (const LabelledField& entry : kLabelledFields) {
        if (entry.dialogId == dialogId && entry.fieldId == fieldId) return &entry;
    }
    return nullptr;
}

// The label is read before the field by eye too: on its row and to its left, or above it and
// over its left part.
bool StandsBeforeOnScreen(const int* label, const int* field) {
    const int labelRight = label[0] + label[2], labelBottom = label[1] + label[3];
    const int fieldRight = field[0] + field[2], fieldBottom = field[1] + field[3];
    const bool sameRow = label[1] < fieldBottom && field[1] < labelBottom;
    const bool leftOf = labelRight <= field[0];
    const bool above = labelBottom <= field[1] && label[0] < fieldRight && field[0] < labelRight;
    return (sameRow && leftOf) || above;
}

TEST(DialogLabels, EachFieldComesJustAfterTheTextThatNamesIt) {
    int fields = 0;
    for (const DialogTemplate& dialog : DialogTemplates()) {
        const std::vector<const ControlTemplate*> controls = DialogControls(dialog.dialogId);
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const ControlTemplate& field = *controls[i];
            if (!NamedByLabel(field.kind)) continue;
            ++fields;
            SCOPED_TRACE(std::string(dialog.name) + " " + field.name);
            const LabelledField* expected = FindLabelledField(dialog.dialogId, field.controlId);
            ASSERT_NE(expected, nullptr) << "a field without an expected label";
            ASSERT_GT(i, 0u) << "the first control of its template: nothing names it";
            const ControlTemplate& label = *controls[i - 1];
            EXPECT_EQ(label.kind, ControlKind::Text);
            for (int lang = 0; lang < 2; ++lang) {
                EXPECT_STREQ(label.text[lang], expected->label[lang]) << "language " << lang;
                EXPECT_TRUE(StandsBeforeOnScreen(label.rect[lang], field.rect[lang]))
                    << "language " << lang;
            }
        }
    }
    // Every expected field was met: none lost its kind or left its dialog.
    EXPECT_EQ(fields, static_cast<int>(std::size(kLabelledFields)));
}

struct TabOrder {
    int dialogId;
    std::vector<int> controls;
};

TEST(DialogLabels, TheLabelsLeaveTheTabOrderAsItWas) {
    const TabOrder kTabOrders[] = {
        {IDD_MAIN,
         {IDC_DEVICE_LIST, IDC_SETUP_ADDRESS, IDC_OPEN_TEST_PAGE, IDC_SETUP_SEVERAL,
          IDC_CANCEL_BUTTON}},
        {IDD_SETUP,
         {IDC_NEW_ADDRESS, IDC_USER_NAME, IDC_PASSWORD, IDC_OK_BUTTON, IDC_CANCEL_BUTTON}},
        {IDD_PROGRESS, {}},
        {IDD_BATCH,
         {IDC_BATCH_LIST, IDC_BATCH_CHECK_ALL, IDC_BATCH_CHECK_NONE, IDC_BATCH_FIRST,
          IDC_BATCH_USER, IDC_BATCH_PASSWORD, IDC_OK_BUTTON, IDC_CANCEL_BUTTON}},
        {IDD_BATCH_PROGRESS, {IDC_BATCH_LIVE, IDC_BATCH_STOP}},
        {IDD_BATCH_SUMMARY,
         {IDC_BATCH_SUMMARY, IDC_BATCH_SKIPPED, IDC_BATCH_RETRY, IDC_BATCH_SAVE, IDC_BATCH_COPY,
          IDC_OK_BUTTON}},
    };
    ASSERT_EQ(DialogTemplates().size(), std::size(kTabOrders));
    for (const TabOrder& want : kTabOrders) {
        ASSERT_NE(FindDialogTemplate(want.dialogId), nullptr) << want.dialogId;
        std::vector<int> order;
        for (const ControlTemplate* control : DialogControls(want.dialogId)) {
            if (TakesFocus(control->kind)) order.push_back(control->controlId);
        }
        EXPECT_EQ(order, want.controls) << FindDialogTemplate(want.dialogId)->name;
    }
}

}  // namespace
