#include "app/program_paths.h"
#include "app/program_paths_test_seam.h"

#include <cstring>
#include <string_view>

#include "platform/system.h"

namespace {

// Where the parts of a path lie in the path itself, so that a long path is measured before
// anything is copied into a fixed field.
struct PathSpans {
    std::string_view drive;
    std::string_view directory;
    std::string_view baseName;
    std::string_view extension;
};

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Trail bytes of the double-byte code pages (Shift-JIS, GBK, Big5, UHC all stay in this range).
// '/' and '.' are never among them, so those always count; a backslash can be the second half
// of a character.
bool IsDoubleByteTrail(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// The length of the character at `at`: 2 for a lead byte with its trail byte, else 1.
std::size_t CharLength(std::string_view text, std::size_t at) {
    if (at + 1 < text.size() && IsDoubleByteLead(static_cast<unsigned char>(text[at])) &&
        IsDoubleByteTrail(static_cast<unsigned char>(text[at + 1])))
        return 2;
    return 1;
}

// The real separators of a text, walked from its start so that trail bytes are skipped.
struct SeparatorScan {
    bool endsInSeparator = false;
    bool hasSlash = false;
    bool hasBackslash = false;
};

SeparatorScan ScanSeparators(std::string_view text) {
    SeparatorScan scan;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = CharLength(text, at);
        const bool separator = length == 1 && IsSeparator(text[at]);
        if (separator) (text[at] == '/' ? scan.hasSlash : scan.hasBackslash) = true;
        scan.endsInSeparator = separator;
        at += length;
    }
    return scan;
}

PathSpans SplitSpans(std::string_view path) {
    PathSpans spans;
    std::size_t start = 0;
    if (path.size() >= 2 && path[1] == ':') {
        spans.drive = path.substr(0, 2);
        start = 2;
    }
    std::size_t nameStart = start;                 // just after the last separator
    std::size_t lastDot = std::string_view::npos;  // in the name only
    for (std::size_t at = start; at < path.size();) {
        const std::size_t length = CharLength(path, at);
        if (length == 1 && IsSeparator(path[at])) {
            nameStart = at + 1;
            lastDot = std::string_view::npos;
        } else if (length == 1 && path[at] == '.') {
            lastDot = at;
        }
        at += length;
    }
    spans.directory = path.substr(start, nameStart - start);
    const std::size_t nameEnd = lastDot == std::string_view::npos ? path.size() : lastDot;
    spans.baseName = path.substr(nameStart, nameEnd - nameStart);
    spans.extension = path.substr(nameEnd);
    return spans;
}

std::string_view ViewOf(const char* text) {
    return text != nullptr ? text : std::string_view();
}

// Copies a part into a field; a part that does not fit is cut to the field's size - 1.
template <std::size_t N>
void CopyPart(std::string_view part, char (&field)[N]) {
    std::memset(field, 0, N);
    const std::size_t length = part.size() < N - 1 ? part.size() : N - 1;
    if (length != 0) std::memcpy(field, part.data(), length);
}

bool Compose(std::string_view drive, std::string_view directory, std::string_view baseName,
             std::string_view extension, char (&out)[kPathSize]) {
    std::memset(out, 0, sizeof out);

    std::string_view separator;
    if (!directory.empty()) {
        const SeparatorScan scan = ScanSeparators(directory);
        // A backslash is no separator on every system: keep the style the directory uses.
        if (!scan.endsInSeparator) separator = scan.hasSlash && !scan.hasBackslash ? "/" : "\\";
    }
    std::string_view dot;
    if (!extension.empty() && extension.front() != '.') dot = ".";

    const std::string_view pieces[] = {drive, directory, separator, baseName, dot, extension};
    std::size_t total = 0;
    for (std::string_view piece : pieces) total += piece.size();
    if (total > sizeof out - 1) return false;

    std::size_t at = 0;
    for (std::string_view piece : pieces) {
        if (piece.empty()) continue;
        std::memcpy(out + at, piece.data(), piece.size());
        at += piece.size();
    }
    return true;
}

}  // namespace

void SplitPath(const char* path, PathParts& parts) {
    const PathSpans spans = SplitSpans(ViewOf(path));
    CopyPart(spans.drive, parts.drive);
    CopyPart(spans.directory, parts.directory);
    CopyPart(spans.baseName, parts.baseName);
    CopyPart(spans.extension, parts.extension);
}

bool ComposePath(const char* drive, const char* directory, const char* baseName,
                 const char* extension, char (&out)[kPathSize]) {
    return Compose(ViewOf(drive), ViewOf(directory), ViewOf(baseName), ViewOf(extension), out);
}

bool DeriveLogFilePath(const char* programPath, char (&logPath)[kPathSize]) {
    const PathSpans spans = SplitSpans(ViewOf(programPath));
    return Compose(spans.drive, spans.directory, "TORVA", ".LOG", logPath);
}

bool DeriveSettingsLocation(const char* programPath, char (&settingsPath)[kPathSize],
                            char (&section)[kSectionSize]) {
    std::memset(section, 0, sizeof section);
    const PathSpans spans = SplitSpans(ViewOf(programPath));
    if (spans.baseName.size() > sizeof section - 1) {
        std::memset(settingsPath, 0, sizeof settingsPath);
        return false;
    }
    if (!Compose(spans.drive, spans.directory, spans.baseName, ".INI", settingsPath)) return false;
    CopyPart(spans.baseName, section);
    return true;
}

void LocateProgramFiles(const char* programPath, bool makeStateFolder, ProgramFiles& files) {
    std::memset(&files, 0, sizeof files);
    const std::string_view given = ViewOf(programPath);
    if (given.empty() || given.size() > kPathSize - 1) return;
    char program[kPathSize] = {};
    std::memcpy(program, given.data(), given.size());
    PathSpans spans = SplitSpans(program);
    char running[kPathSize] = {};
    if (spans.drive.empty() && spans.directory.empty() &&
        RunningProgramPath(running, sizeof running)) {
        std::memcpy(program, running, sizeof program);
        spans = SplitSpans(program);
    }

    char folder[kPathSize] = {};
    CopyPart(std::string_view(program, spans.drive.size() + spans.directory.size()), folder);
    if (FolderIsWritable(folder)) {
        DeriveLogFilePath(program, files.logPath);
        DeriveSettingsLocation(program, files.settingsPath, files.section);
        return;
    }

    // Without a state folder the log is still named beside the program, so that its failure
    // is told with the path that failed.
    char state[kPathSize] = {};
    if (!UserFolder(UserFolderKind::State, makeStateFolder, state, sizeof state) ||
        !Compose("", state, "TORVA", ".LOG", files.logPath))
        DeriveLogFilePath(program, files.logPath);

    bool named = false;
    for (const UserFolderKind kind : {UserFolderKind::Config, UserFolderKind::SystemConfig}) {
        char config[kPathSize] = {};
        char stand[kPathSize] = {};
        char path[kPathSize] = {};
        char section[kSectionSize] = {};
        if (!UserFolder(kind, false, config, sizeof config) ||
            !Compose("", config, spans.baseName, "", stand) ||
            !DeriveSettingsLocation(stand, path, section))
            continue;
        const bool readable = FileIsReadable(path);
        if (readable || !named) {
            std::memcpy(files.settingsPath, path, sizeof path);
            std::memcpy(files.section, section, sizeof section);
            named = true;
        }
        if (readable) return;
    }
}
