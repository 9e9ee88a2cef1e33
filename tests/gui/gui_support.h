#pragma once
// Helpers of the GUI tests and the scripted road: they drive the real Qt windows (found by
// object name), answer message boxes as they open, send tagged requests over loopback and
// save screenshots.

#include <QMessageBox>
#include <QString>
#include <array>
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
    QMessageBox::StandardButton defaultButton;  // the one Enter presses (NoButton: none)
    QMessageBox::StandardButton focusedButton;  // the button that has the focus, if any
};

// Every message box that opens from now on is recorded and answered as it opens, inside its
// own loop: OK, or for a question `answer` (Yes or No; NoButton: the Enter key, sent to what
// has the focus in the box). A PNG of each box is saved first.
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
// Lets every event already queued run, the front end's posted commands among them: returns
// once a zero-time timer started now has fired. A check that something did not happen waits
// for this instead of a fixed time.
void SettleEvents();
// Drops the actions still waiting for their window (a test's leftovers).
void CancelWhenVisible();
QWidget* VisibleWindow(const QString& objectName);
// The object name of the control with `controlId`: its IDC_ name in resource.h.
QString ControlNameOf(int controlId);

// Runs the program's entry with `script` run inside the main window's loop. The script ends
// the program itself (Exit) or, if it returns while the window still runs, Exit is clicked.
// Returns the entry's exit code.
int RunProgramWith(const std::function<void(MainWindow*)>& script);

// Gives row `row` of the main window's device list the focus, as a user picks it.
void FocusDeviceRow(MainWindow* main, int row);

// How the user asks for the setup form of the focused row.
enum class SetupBy { SetupButton, EnterInList };
// Asks for the setup form as the user does and runs `inForm` with the form as soon as it is
// visible, inside the form's own loop; `inForm` closes it. Returns once the command has run to
// its end. Should the form not open, `inForm` stays armed until CancelWhenVisible.
void OpenSetupForm(MainWindow* main, std::function<void(QWidget* form)> inForm,
                   SetupBy by = SetupBy::SetupButton);
// The whole road to the setup form of one device: `mac` heard from `sourceAddress`, its row
// (the list's only one) focused, and the form opened by Setup as above. False, with no form
// asked for, when the device was not sent or never listed.
bool OpenSetupFormOfDevice(MainWindow* main, const std::array<std::uint8_t, 6>& mac,
                           const char* sourceAddress, std::function<void(QWidget* form)> inForm);

// Asks for the batch form as the user does ("Set Up Several...") and runs `inForm` with the form
// as soon as it is visible, inside the form's own loop; `inForm` closes it. Returns once the
// command has run to its end (after OK, the batch's first camera is in hand by then).
void OpenBatchForm(MainWindow* main, std::function<void(QWidget* form)> inForm);

// Where screenshots go: $TORVA_SCREENSHOT_DIR, else ./screenshots. Saves window.png under it.
QString ScreenshotDir();
void SaveScreenshot(QWidget* window, const QString& name);

// A DHCPDISCOVER as a compatible device sends it (the device tag in option 43), or without tag.
std::vector<std::uint8_t> TaggedDiscover(const std::array<std::uint8_t, 6>& mac,
                                         bool tagged = true);
// Sends `datagram` to 127.0.0.1 port 67 from `sourceAddress` (a 127.x.y.z address) port 68.
bool SendToTool(const std::vector<std::uint8_t>& datagram, const char* sourceAddress);
