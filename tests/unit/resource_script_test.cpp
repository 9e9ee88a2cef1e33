// The resource scripts that TORVA.EXE is built from, as make_rc.cmake writes them from the
// shared tables, read back and compared with the tables the Qt front end reads: every string in
// both languages, every dialog and control with its id, text, place and enabled state. The
// names in the scripts resolve through res/resource.h, as the resource compiler resolves them.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "res/dialog_table.h"
#include "res/string_table.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The #define NAME NUMBER lines of resource.h.
std::map<std::string, int> Defines() {
    std::map<std::string, int> names;
    const std::regex define(R"(^#define (\w+) (-?\d+))");
    for (const std::string& line : Lines(ReadFile(TORVA_RESOURCE_H))) {
        std::smatch m;
        if (std::regex_search(line, m, define)) names[m[1]] = std::stoi(m[2]);
    }
    return names;
}

// A resource-script string literal's text: "" is a quote, and \n, \t and \\ as in C.
std::string Unquote(const std::string& literal) {
    std::string text;
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        const char c = literal[i];
        if (c == '"' && literal[i + 1] == '"') {
            text += '"';
            ++i;
        } else if (c == '\\') {
            const char e = literal[++i];
            text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
            text += c;
        }
    }
    return text;
}

struct ScriptControl {
    int id;
    std::string text;  // empty for the picture, which names its bitmap instead
    int rect[4];
    bool enabled;
};

struct Script {
    std::map<int, std::string> strings;
    std::map<int, std::vector<int>> dialogSizes;  // id -> width, height
    std::map<int, std::string> captions;
    std::map<int, std::vector<ScriptControl>> controls;
};

int Resolve(const std::map<std::string, int>& names, const std::string& token) {
    if (token == "-1") return -1;
    const auto found = names.find(token);
    EXPECT_NE(found, names.end()) << token << " is not defined in resource.h";
    return found == names.end() ? -2 : found->second;
}

Script ReadScript(const std::string& language) {
    const std::map<std::string, int> names = Defines();
    Script script;
    const std::regex stringLine(R"(^    (\w+), ("(?:[^"]|"")*")$)");
    const std::regex dialogLine(R"(^(\w+) DIALOGEX 0, 0, (\d+), (\d+)$)");
    const std::regex captionLine(R"(^CAPTION ("(?:[^"]|"")*")$)");
    const std::regex controlLine(
        R"(^    CONTROL ("(?:[^"]|"")*"|\w+), (-1|\w+), "\w+", ([^,]+), (-?\d+), (-?\d+), (\d+), (\d+)(, .*)?$)");
    bool inStrings = false;
    int dialog = 0;
    for (const std::string& line :
         Lines(ReadFile(std::string(TORVA_RC_DIR) + "/torva_" + language + ".rc"))) {
        std::smatch m;
        if (line == "STRINGTABLE") {
            inStrings = true;
        } else if (line == "END") {
            inStrings = false;
        } else if (inStrings && std::regex_match(line, m, stringLine)) {
            script.strings[Resolve(names, m[1])] = Unquote(m[2]);
        } else if (std::regex_match(line, m, dialogLine)) {
            dialog = Resolve(names, m[1]);
            script.dialogSizes[dialog] = {std::stoi(m[2]), std::stoi(m[3])};
        } else if (std::regex_match(line, m, captionLine)) {
            script.captions[dialog] = Unquote(m[1]);
        } else if (std::regex_match(line, m, controlLine)) {
            ScriptControl control{};
            control.id = Resolve(names, m[2]);
            const std::string text = m[1];
            if (text.front() == '"') control.text = Unquote(text);
            for (int i = 0; i < 4; ++i) control.rect[i] = std::stoi(m[4 + i]);
            control.enabled = std::string(m[3]).find("WS_DISABLED") == std::string::npos;
            script.controls[dialog].push_back(control);
        }
    }
    return script;
}

class ResourceScriptTest : public ::testing::TestWithParam<Language> {
  protected:
    std::string Code() const { return GetParam() == Language::Japanese ? "ja" : "en"; }
    int Index() const { return GetParam() == Language::Japanese ? 1 : 0; }
};

TEST_P(ResourceScriptTest, StringsAreTheTablesInEveryLanguage) {
    const Script script = ReadScript(Code());
    ASSERT_EQ(static_cast<int>(script.strings.size()), StringTableSize());
    for (int i = 0; i < StringTableSize(); ++i) {
        const int id = StringTableId(i);
        ASSERT_TRUE(script.strings.count(id)) << "string " << id << " missing from the script";
        EXPECT_EQ(script.strings.at(id), StringTableText(id, GetParam())) << "string " << id;
    }
}

TEST_P(ResourceScriptTest, DialogsAreTheTablesControlByControl) {
    const Script script = ReadScript(Code());
    ASSERT_EQ(script.dialogSizes.size(), DialogTemplates().size());
    for (const DialogTemplate& dialog : DialogTemplates()) {
        ASSERT_TRUE(script.dialogSizes.count(dialog.dialogId)) << dialog.dialogId;
        EXPECT_EQ(script.dialogSizes.at(dialog.dialogId),
                  (std::vector<int>{dialog.size[Index()][0], dialog.size[Index()][1]}));
        if (script.captions.count(dialog.dialogId)) {
            EXPECT_EQ(script.captions.at(dialog.dialogId), dialog.caption[Index()]);
        }
        const std::vector<const ControlTemplate*> table = DialogControls(dialog.dialogId);
        const std::vector<ScriptControl>& written = script.controls.at(dialog.dialogId);
        ASSERT_EQ(written.size(), table.size()) << "dialog " << dialog.dialogId;
        for (std::size_t i = 0; i < table.size(); ++i) {
            const ControlTemplate& expected = *table[i];
            const ScriptControl& got = written[i];
            SCOPED_TRACE("dialog " + std::to_string(dialog.dialogId) + " control " +
                         std::to_string(i));
            EXPECT_EQ(got.id, expected.controlId);
            if (expected.kind != ControlKind::Picture) {
                EXPECT_EQ(got.text, expected.text[Index()]);
            }
            for (int k = 0; k < 4; ++k) EXPECT_EQ(got.rect[k], expected.rect[Index()][k]);
            EXPECT_EQ(got.enabled, expected.enabled);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ResourceScriptTest,
                         ::testing::Values(Language::English, Language::Japanese),
                         [](const auto& info) {
                             return info.param == Language::Japanese ? "Japanese" : "English";
                         });

}  // namespace
