#pragma once
// Helpers of the GUI tests and the scripted road: they drive the real Qt windows (found by
// object name), answer message boxes as they open, send tagged requests over loopback and
// save screenshots.

#include <QMessageBox>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class MainWindow;
class QWidget;

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QWidget* owner;     // the window that owns the box (null for none); may be gone since
    QString ownerName;  // its object name, as it was when the box opened
    QMessageBox::StandardButtons buttons;
};

// Every message box that opens from now on is recorded and closed with OK, or a question with
// `answer` (Yes or No). A PNG of each box is saved before it closes.
class BoxAnswerer {
  public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Yes);
    ~BoxAnswerer();
    const std::vector<SeenBox>& boxes() const;
    void clear();
};

// Runs `action` once, as soon as a visible top-level window with `objectName` exists (polled
// in every event loop, the nested ones included).
void WhenVisible(const QString& objectName, std::function<void(QWidget*)> action);
// Drops the actions still waiting for their window (a test's leftovers).
void CancelWhenVisible();
QWidget* VisibleWindow(const QString& objectName);

// Runs the program's entry with `script` run inside the main window's loop. The script ends
// the program itself (Exit) or, if it returns while the window still runs, Exit is clicked.
// Returns the entry's exit code.
int RunProgramWith(const std::function<void(MainWindow*)>& script);

// Where screenshots go: $TORVA_SCREENSHOT_DIR, else ./screenshots. Saves window.png under it.
QString ScreenshotDir();
void SaveScreenshot(QWidget* window, const QString& name);

// A DHCPDISCOVER as a compatible device sends it (the device tag in option 43), or without tag.
std::vector<std::uint8_t> TaggedDiscover(const std::array<std::uint8_t, 6>& mac,
                                         bool tagged = true);
// Sends `datagram` to 127.0.0.1 port 67 from `sourceAddress` (a 127.x.y.z address) port 68.
bool SendToTool(const std::vector<std::uint8_t>& datagram, const char* sourceAddress);
