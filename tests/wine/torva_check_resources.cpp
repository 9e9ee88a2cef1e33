// Checks the resources of TORVA.EXE against the tables they are generated from: every string
// of res/strings.inc in English and in Japanese (and no other), and every dialog template of
// res/dialogs.inc in both languages, with the window styles, fonts and captions each must have.
// Also asks the resource loader, which picks the user interface language, for every string, and
// the dialog manager, built from each template, for its tab order and the label before each field.
//
//   torva_check_resources TORVA.EXE [en|ja]   (the language the loader is expected to pick)
// Prints one line per mismatch and "N checks, M failed"; exit code 0 when none failed.

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "res/dialog_table.h"
#include "res/resource.h"
#include "res/string_table.h"
#include "tests/wine/wine_support.h"

namespace {

using wine_test::Utf8;

// What each kind of control must be, as the windows of the program are described.
struct KindShape {
    const wchar_t* className;
    // Holds just the bits that set this kind apart; CheckDialog adds WS_CHILD and WS_VISIBLE, and
    // WS_DISABLED where the table asks for it, before it compares the whole value.
    DWORD style;
    DWORD exStyle;
};

// Two checks depend on this: CheckDialog compares the styles bit for bit, and CheckFocusOrder
// takes WS_TABSTOP from here to work out which controls Tab must visit. Changing a style here
// changes both.
KindShape ShapeOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::Picture:
            return {L"Static", SS_BITMAP | SS_SUNKEN, 0};
        case ControlKind::Text:
            return {L"Static", SS_LEFT | WS_GROUP, 0};
        case ControlKind::DeviceList:
            return {L"SysListView32",
                    LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SORTASCENDING |
                        LVS_NOLABELWRAP | LVS_AUTOARRANGE | LVS_ALIGNLEFT | LVS_NOSORTHEADER |
                        WS_BORDER | WS_TABSTOP,
                    WS_EX_CLIENTEDGE | WS_EX_TRANSPARENT};
        case ControlKind::DefaultButton:
            return {L"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, 0};
        case ControlKind::Button:
            return {L"Button", BS_PUSHBUTTON | WS_TABSTOP, 0};
        case ControlKind::MultiLineButton:
            return {L"Button", BS_PUSHBUTTON | BS_MULTILINE | WS_TABSTOP, 0};
        case ControlKind::Rule:
            return {L"Static", SS_SUNKEN, 0};
        case ControlKind::IpAddress:
            return {L"SysIPAddress32", WS_TABSTOP, 0};
        case ControlKind::Edit:
            return {L"Edit", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0};
        case ControlKind::Password:
            return {L"Edit", ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER | WS_TABSTOP, 0};
        case ControlKind::SunkenCentred:
            return {L"Static", SS_CENTER | SS_CENTERIMAGE | SS_SUNKEN | WS_GROUP, 0};
        case ControlKind::CentredText:
            return {L"Static", SS_CENTER | WS_GROUP, 0};
        case ControlKind::CheckList:
            // The check boxes are an extended list-view style, not the template's.
            return {L"SysListView32",
                    LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_BORDER | WS_TABSTOP,
                    WS_EX_CLIENTEDGE};
        case ControlKind::SelectableText:
            return {L"Edit", ES_MULTILINE | ES_READONLY | WS_GROUP, 0};
        case ControlKind::Table:
            // Several rows may be selected: no LVS_SINGLESEL.
            return {L"SysListView32",
                    LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_BORDER | WS_TABSTOP,
                    WS_EX_CLIENTEDGE};
        case ControlKind::ProgressBar:
            return {L"msctls_progress32", PBS_SMOOTH, 0};
    }
    // Reached by a kind without a case above. The empty class name equals no real window class, so
    // CheckDialog reports such a control.
    return {L"", 0, 0};
}

struct DialogShape {
    // Compared as a whole value, so a missing bit and an extra one both fail.
    DWORD style;
    DWORD exStyle;
};

DialogShape DialogShapeOf(int id) {
    switch (id) {
        case IDD_MAIN:
            return {DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                    0};
        case IDD_SETUP:
            return {DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION,
                    WS_EX_NOPARENTNOTIFY};
        case IDD_PROGRESS:
            return {DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_VISIBLE, 0};
        case IDD_BATCH:
            return {DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION,
                    WS_EX_NOPARENTNOTIFY};
        case IDD_BATCH_PROGRESS:
            return {DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_VISIBLE, 0};
        case IDD_BATCH_SUMMARY:
            return {DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                    WS_EX_NOPARENTNOTIFY};
    }
    // An id without a case gets no style bits, so a template with any style set is reported until
    // its shape is added above.
    return {0, 0};
}

// Index 0 is English and index 1 Japanese in these three arrays, and in the size, caption, text
// and rect entries of the dialog table. The order must stay the same in all of them.
const WORD kLanguages[2] = {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                            MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)};
const char* const kLanguageNames[2] = {"en", "ja"};
const Language kTableLanguages[2] = {Language::English, Language::Japanese};

int checks = 0;
int failures = 0;

// A failure is counted and printed but does not end the run. A caller whose next steps depend on
// the condition has to test it again and return, as CheckDialog does for a missing template.
void Check(bool ok, const std::string& what) {
    ++checks;
    if (ok) return;
    ++failures;
    std::printf("FAIL %s\n", what.c_str());
}

std::wstring Wide(const char* utf8) {
    // Length -1 makes the count include the terminating null: "OK" gives n = 3 and a string of 2
    // characters. Text that cannot be converted gives 0, which becomes an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring text(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), n);
    return text;
}

// String `id` in exactly `language`, from its block of 16; false when there is none.
bool StringInLanguage(HMODULE module, int id, WORD language, std::wstring& text) {
    // Strings are stored in blocks of 16, numbered from 1. Id 1000 is in block 1000 / 16 + 1 = 63,
    // at slot 1000 % 16 = 8.
    HRSRC block = FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), language);
    if (block == nullptr) return false;
    const auto* p = static_cast<const WCHAR*>(LockResource(LoadResource(module, block)));
    const DWORD bytes = SizeofResource(module, block);
    const WCHAR* end = p + bytes / sizeof(WCHAR);
    // Each slot is a length word followed by that many characters, without a terminator; an unused
    // slot is a single 0 word. With lengths 3, 0 and 5, slot 2 is reached by skipping 4 words and
    // then 1. The test against end comes before each length is read.
    for (int i = 0; i < id % 16 && p < end; ++i) p += 1 + *p;
    // A length of 0 marks an unused slot, so an empty string counts as absent.
    if (p >= end || *p == 0) return false;
    text.assign(p + 1, *p);
    return true;
}

// Every string id the module holds in `language`.
std::vector<int> StringIdsInLanguage(HMODULE module, WORD language) {
    std::vector<int> ids;
    for (int n = 0; n < StringTableSize(); ++n) {
        // The integer division rounds down to the first id of the block: 1005 / 16 * 16 = 992, so
        // ids 992 to 1007 are tried.
        const int first = StringTableId(n) / 16 * 16;
        for (int id = first; id < first + 16; ++id) {
            std::wstring text;
            bool known = false;
            // Table ids that share a block make the same 16 slots come round again. Without this
            // search an id would be listed several times and the count in CheckStrings would be
            // too high.
            for (int seen : ids) known = known || seen == id;
            if (!known && StringInLanguage(module, id, language, text)) ids.push_back(id);
        }
    }
    return ids;
}

// The command line's own texts are torva-cli.exe's alone: TORVA.EXE holds every other one.
bool WindowProgramText(int id) {
    // The range is half open: TORVA_CLI_STRINGS_FIRST belongs to the command line,
    // TORVA_CLI_STRINGS_END no longer does.
    return id < TORVA_CLI_STRINGS_FIRST || id >= TORVA_CLI_STRINGS_END;
}

int WindowProgramTextCount() {
    int count = 0;
    for (int n = 0; n < StringTableSize(); ++n) count += WindowProgramText(StringTableId(n));
    return count;
}

// Works in two steps for each language: first every expected text is compared, then the number of
// strings held is compared with the number expected. Once all the expected ones are found, an
// equal count leaves no room for an extra one in the blocks looked at.
void CheckStrings(HMODULE module) {
    for (int lang = 0; lang < 2; ++lang) {
        for (int n = 0; n < StringTableSize(); ++n) {
            const int id = StringTableId(n);
            // These ids are not looked up one by one; if the module held one in a block that is
            // scanned, the count below would show it.
            if (!WindowProgramText(id)) continue;
            std::wstring text;
            const bool found = StringInLanguage(module, id, kLanguages[lang], text);
            const char* expected = StringTableText(id, kTableLanguages[lang]);
            Check(found && text == Wide(expected),
                  std::string("string ") + std::to_string(id) + " " + kLanguageNames[lang] +
                      ": got \"" + Utf8(text) + "\", want \"" + expected + "\"");
        }
        const std::vector<int> ids = StringIdsInLanguage(module, kLanguages[lang]);
        Check(ids.size() == static_cast<std::size_t>(WindowProgramTextCount()),
              std::string("the ") + kLanguageNames[lang] + " string table holds " +
                  std::to_string(ids.size()) + " strings, the table lists " +
                  std::to_string(WindowProgramTextCount()) + " besides the command line's");
    }
}

// The loader's own choice of language, as the program gets it.
void CheckLoaderLanguage(HMODULE module, int lang) {
    for (int n = 0; n < StringTableSize(); ++n) {
        const int id = StringTableId(n);
        if (!WindowProgramText(id)) continue;
        const WCHAR* text = nullptr;
        // With a buffer size of 0, LoadStringW copies nothing and stores a pointer to the
        // resource's own text. That text has no terminator, so the returned length is the only
        // sign of where it ends.
        const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
        // A string that is not found returns 0 and leaves the pointer null, so no string may be
        // built from it.
        const std::wstring got = length > 0 ? std::wstring(text, length) : std::wstring();
        const char* expected = StringTableText(id, kTableLanguages[lang]);
        Check(got == Wide(expected), std::string("loaded string ") + std::to_string(id) +
                                         ": got \"" + Utf8(got) + "\", want \"" + expected + "\"");
        // The ANSI loader the program uses gives the same text in the ANSI code page, into a
        // buffer as large as the largest the programs load into (the command line's, for the
        // parts of its help).
        char ansi[4096] = {};
        // The buffer starts zeroed, so a failed load reads as an empty text and differs from any
        // text found above.
        LoadStringA(module, id, ansi, sizeof ansi);
        WCHAR back[4096] = {};
        MultiByteToWideChar(CP_ACP, 0, ansi, -1, back, 4096);
        // A character that the code page lacks is replaced on the way to ANSI and does not come
        // back, so the two texts differ. Japanese texts pass only where the ANSI code page can
        // hold them.
        Check(got == back, std::string("string ") + std::to_string(id) +
                               " does not survive the ANSI code page " + std::to_string(GetACP()));
    }
}

// Reads a DLGTEMPLATEEX.
struct Reader {
    const BYTE* p;
    template <typename T>
    T Take() {
        // Copied byte by byte because a field can start at an address that does not suit its type.
        // T must be a plain value type.
        T value;
        std::memcpy(&value, p, sizeof value);
        p += sizeof value;
        return value;
    }
    // A text or an ordinal ("#n").
    std::wstring TakeName() {
        // The first word decides the form: 0xFFFF means that an ordinal follows in the next word,
        // 0 is an empty name, and anything else is already the first character of a
        // null-terminated text. The loop consumes the terminator too, which leaves the cursor on
        // the next field.
        const WORD first = Take<WORD>();
        if (first == 0xFFFF) return L"#" + std::to_wstring(Take<WORD>());
        std::wstring text;
        for (WORD c = first; c != 0; c = Take<WORD>()) text += static_cast<wchar_t>(c);
        return text;
    }
    // Alignment is counted from the start of the template: at offset 70 the cursor moves 2 bytes,
    // to 72, and at 72 it stays.
    void AlignDword(const BYTE* base) {
        while ((p - base) % 4 != 0) ++p;
    }
};

// Templates store the predefined classes as ordinals, here 128 to 130, which TakeName returns as
// "#n". The common controls are stored by name and pass through unchanged.
std::wstring ClassName(const std::wstring& name) {
    if (name == L"#128") return L"Button";
    if (name == L"#129") return L"Edit";
    if (name == L"#130") return L"Static";
    return name;
}

// The template is a packed sequence, so each field has to be taken in its order, even those whose
// value is not checked: leaving one out would shift everything after it.
void CheckDialog(HMODULE module, const DialogTemplate& dialog, int lang) {
    const std::string where =
        std::string("dialog ") + std::to_string(dialog.dialogId) + " " + kLanguageNames[lang];
    HRSRC found =
        FindResourceExW(module, RT_DIALOG, MAKEINTRESOURCEW(dialog.dialogId), kLanguages[lang]);
    Check(found != nullptr, where + " is missing");
    if (found == nullptr) return;
    const auto* base = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    Reader r{base};
    const WORD version = r.Take<WORD>();
    const WORD signature = r.Take<WORD>();
    Check(version == 1 && signature == 0xFFFF, where + " is not a DIALOGEX template");
    // The older DLGTEMPLATE has another layout, so reading on would only produce meaningless
    // mismatches.
    if (version != 1 || signature != 0xFFFF) return;
    r.Take<DWORD>();  // help id
    const DWORD exStyle = r.Take<DWORD>();
    const DWORD style = r.Take<DWORD>();
    const WORD count = r.Take<WORD>();
    // Separate declarators are initialised from left to right, which the cursor depends on. As
    // arguments of one function call, these reads would have no fixed order.
    const short x = r.Take<short>(), y = r.Take<short>(), cx = r.Take<short>(),
                cy = r.Take<short>();
    r.TakeName();  // menu
    r.TakeName();  // class
    const std::wstring caption = r.TakeName();
    // The font fields are in the template because of DS_SETFONT, which each style in DialogShapeOf
    // includes. Weight, italic and character set are read past; only the size and the face are
    // compared.
    const WORD points = r.Take<WORD>();
    r.Take<WORD>();
    r.Take<BYTE>();
    r.Take<BYTE>();
    const std::wstring face = r.TakeName();

    const DialogShape shape = DialogShapeOf(dialog.dialogId);
    Check(style == shape.style, where + " style " + std::to_string(style));
    Check(exStyle == shape.exStyle, where + " extended style " + std::to_string(exStyle));
    // Sizes are in dialog units, which depend on the font, so each language has its own pair in
    // the table.
    Check(x == 0 && y == 0 && cx == dialog.size[lang][0] && cy == dialog.size[lang][1],
          where + " size " + std::to_string(cx) + " x " + std::to_string(cy));
    Check(caption == Wide(dialog.caption[lang]), where + " caption \"" + Utf8(caption) + "\"");
    Check(lang == 0 ? (points == 8 && face == L"MS Sans Serif")
                    : (points == 10 && face == L"MS UI Gothic"),
          where + " font " + Utf8(face) + " " + std::to_string(points));

    // The table's order must be the template's: controls are paired by position, not by id.
    const std::vector<const ControlTemplate*> expected = DialogControls(dialog.dialogId);
    Check(count == expected.size(), where + " has " + std::to_string(count) + " controls");
    // When the counts differ, the controls that both sides have are still compared. One left out
    // in the middle therefore shows up as a mismatch in those after it.
    for (WORD i = 0; i < count && i < expected.size(); ++i) {
        const ControlTemplate& want = *expected[i];
        // Each control starts on a 4-byte boundary, while the name or data before it may end
        // between two. Without this step the rest of the template would be read out of place.
        r.AlignDword(base);
        r.Take<DWORD>();  // help id
        const DWORD itemEx = r.Take<DWORD>();
        const DWORD itemStyle = r.Take<DWORD>();
        int place[4];
        // The template holds 16-bit values; they are widened to int so that the four can be
        // compared as one piece of memory with the table's rect below.
        for (int& v : place) v = r.Take<short>();
        const int id = static_cast<int>(r.Take<DWORD>());
        const std::wstring className = ClassName(r.TakeName());
        const std::wstring text = r.TakeName();
        const WORD extra = r.Take<WORD>();
        // Skips the control's creation data, whose length in bytes was just read. The next control
        // begins after it.
        r.p += extra;

        const std::string item = where + " control " + std::to_string(i) + " (id " +
                                 std::to_string(want.controlId) + ")";
        const KindShape kind = ShapeOf(want.kind);
        DWORD wantStyle = WS_CHILD | WS_VISIBLE | kind.style;
        if (!want.enabled) wantStyle |= WS_DISABLED;
        Check(id == want.controlId, item + " id " + std::to_string(id));
        // Window class names are not case sensitive, so "STATIC" in a template equals "Static"
        // here.
        Check(lstrcmpiW(className.c_str(), kind.className) == 0,
              item + " class " + Utf8(className));
        Check(itemStyle == wantStyle,
              item + " style " + std::to_string(itemStyle) + ", want " + std::to_string(wantStyle));
        Check(itemEx == kind.exStyle, item + " extended style " + std::to_string(itemEx));
        // A picture's title is the ordinal of its bitmap, which TakeName gives as "#" and the
        // number, so the expected text is built in the same form.
        const std::wstring wantText = want.kind == ControlKind::Picture
                                          ? L"#" + std::to_wstring(IDB_SIDE_PICTURE)
                                          : Wide(want.text[lang]);
        Check(text == wantText, item + " text \"" + Utf8(text) + "\"");
        Check(std::memcmp(place, want.rect[lang], sizeof place) == 0,
              item + " place " + std::to_string(place[0]) + "," + std::to_string(place[1]) + "," +
                  std::to_string(place[2]) + "," + std::to_string(place[3]));
    }
}

void CheckArtwork(HMODULE module) {
    HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(IDI_TORVA), RT_GROUP_ICON);
    Check(group != nullptr, "icon 5 is missing");
    if (group != nullptr) {
        const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
        WORD images = 0;
        // The icon directory begins with three words: reserved, type and the number of images.
        std::memcpy(&images, dir + 4, 2);
        int found = 0;
        for (WORD i = 0; i < images; ++i) {
            // Entries follow the 6-byte header and take 14 bytes each in a resource, so entry 2
            // starts at 6 + 28 = 34. Bytes 0 and 1 are width and height; the bit depth is the word
            // at offset 6.
            const BYTE* e = dir + 6 + 14 * i;
            WORD bits = 0;
            std::memcpy(&bits, e + 6, 2);
            for (int size : {32, 16}) {
                for (WORD depth : {4, 8}) {
                    if (e[0] == size && e[1] == size && bits == depth) ++found;
                }
            }
        }
        // Two sizes in two depths make 4. Images of other sizes or depths are ignored, but a
        // second copy of a wanted one makes 5 and fails.
        Check(found == 4, "icon 5 holds " + std::to_string(found) +
                              " of the 32x32 and 16x16 images in 16 and 256 colours");
    }
    // LR_CREATEDIBSECTION keeps the bitmap's own colour depth instead of converting it for the
    // screen. It is also what makes GetObjectW fill a whole DIBSECTION, which the next test relies
    // on.
    HBITMAP picture = static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(IDB_SIDE_PICTURE),
                                                      IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    DIBSECTION dib{};
    const bool ok = picture != nullptr && GetObjectW(picture, sizeof dib, &dib) == sizeof dib;
    // Twice the 120 x 264 layout, so that it is shown crisp up to 200 %.
    Check(
        ok && dib.dsBmih.biWidth == 240 && dib.dsBmih.biHeight == 528 && dib.dsBmih.biBitCount == 8,
        "bitmap 112 is not 240 x 528 in 256 colours");
    if (picture != nullptr) DeleteObject(picture);
    Check(FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST) != nullptr,
          "manifest 1 is missing");
}

// Handles nothing, so the controls stay as the template made them and none of the program's own
// start-up code takes part.
INT_PTR CALLBACK QuietDialog(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// Each dialog as the dialog manager builds it from the program's own template: the controls
// that Tab visits, in the order it visits them (the WS_TABSTOP windows in z-order), are the
// table's; and each field's window just before it in z-order, which the accessibility layer
// names it after, is the static text that the table puts before it.
void CheckFocusOrder(HMODULE module, const DialogTemplate& dialog, int lang) {
    const std::string where =
        std::string("dialog ") + std::to_string(dialog.dialogId) + " " + kLanguageNames[lang];
    HRSRC found =
        FindResourceExW(module, RT_DIALOG, MAKEINTRESOURCEW(dialog.dialogId), kLanguages[lang]);
    if (found == nullptr) return;  // reported by CheckDialog
    const auto* form = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(module, found)));
    // Creation fails when the class of a control is not registered, so wmain calls
    // InitCommonControlsEx before this check.
    HWND window = CreateDialogIndirectParamW(module, form, nullptr, QuietDialog, 0);
    Check(window != nullptr, where + " cannot be created");
    if (window == nullptr) return;
    std::vector<int> tabStops;
    // Walks the direct children from the top of the z-order, which is the template's order. The
    // four edits inside an IP-address control are its own children and are not counted.
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        // The style is read from the live window, so what counts is the control as created.
        if (GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) tabStops.push_back(GetDlgCtrlID(child));
    }
    std::vector<int> wanted;
    for (const ControlTemplate* control : DialogControls(dialog.dialogId)) {
        const ControlKind kind = control->kind;
        if (ShapeOf(kind).style & WS_TABSTOP) wanted.push_back(control->controlId);
        const bool named = kind == ControlKind::Edit || kind == ControlKind::IpAddress ||
                           kind == ControlKind::Password || kind == ControlKind::DeviceList ||
                           kind == ControlKind::CheckList;
        if (!named) continue;
        const std::string item = where + " control " + std::to_string(control->controlId);
        HWND field = GetDlgItem(window, control->controlId);
        // Null when the field is the dialog's first child; the class name then stays empty and the
        // check below reports it.
        HWND before = field ? GetWindow(field, GW_HWNDPREV) : nullptr;
        wchar_t className[32] = L"";
        wchar_t text[256] = L"";
        if (before) {
            GetClassNameW(before, className, 32);
            GetWindowTextW(before, text, 256);
        }
        Check(before != nullptr && lstrcmpiW(className, L"Static") == 0,
              item + ": no static text just before it");
        const std::vector<const ControlTemplate*> all = DialogControls(dialog.dialogId);
        for (std::size_t i = 1; i < all.size(); ++i) {
            // Compares addresses, not ids, so DialogControls must return pointers to the same
            // table entries at each call. The search starts at 1 because the first control has
            // none before it.
            if (all[i] == control) {
                Check(std::wstring(text) == Wide(all[i - 1]->text[lang]),
                      item + " is named \"" + Utf8(text) + "\"");
            }
        }
    }
    // The vectors must agree in both length and order: 3, 1, 2 against 1, 2, 3 fails although the
    // same controls are visited.
    Check(tabStops == wanted, where + ": Tab visits " + std::to_string(tabStops.size()) +
                                  " controls in another order than the table's");
    // Nothing else closes this modeless window, and each dialog is created once per language.
    DestroyWindow(window);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::printf("usage: torva_check_resources TORVA.EXE [en|ja]\n");
        return 2;
    }
    // Loaded as data, the program's code does not run and only its resources can be reached.
    HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        std::printf("FAIL cannot load %s\n", Utf8(argv[1]).c_str());
        return 1;
    }
    CheckStrings(module);
    for (const DialogTemplate& dialog : DialogTemplates()) {
        for (int lang = 0; lang < 2; ++lang) CheckDialog(module, dialog, lang);
    }
    const INITCOMMONCONTROLSEX classes = {sizeof(INITCOMMONCONTROLSEX),
                                          ICC_LISTVIEW_CLASSES | ICC_INTERNET_CLASSES};
    InitCommonControlsEx(&classes);
    for (const DialogTemplate& dialog : DialogTemplates()) {
        for (int lang = 0; lang < 2; ++lang) CheckFocusOrder(module, dialog, lang);
    }
    CheckArtwork(module);
    // Runs only when a language is given, since the result depends on the system's setting. Any
    // word other than "ja" is taken as English.
    if (argc > 2) CheckLoaderLanguage(module, lstrcmpW(argv[2], L"ja") == 0 ? 1 : 0);
    std::printf("%d checks, %d failed\n", checks, failures);
    std::fflush(stdout);
    // A mismatch and a file that cannot be loaded both return 1; 2 is kept for a missing argument.
    return failures == 0 ? 0 : 1;
}
