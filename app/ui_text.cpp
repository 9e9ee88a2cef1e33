#include "app/ui_text.h"

#include "platform/system.h"
#include "platform/ui.h"
#include "res/resource.h"

std::string LoadText(int id) {
    // The longest text of the table, a Japanese one, takes some 450 bytes.
    char text[1024] = {};
    LoadUiString(id, text, sizeof text);
    return text;
}

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
}

int NothingHeardHintId() {
    return SystemFirewall() == FirewallKind::WindowsFirewall ? IDS_NOTHING_HEARD_WINDOWS
                                                             : IDS_NOTHING_HEARD_LINUX;
}
