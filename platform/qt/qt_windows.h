#pragma once
// The windows of the Qt front end, each built from its template in res/dialogs.inc: the main
// window (IDD_MAIN), the setup form (IDD_SETUP), the progress windows (IDD_PROGRESS) and the
// batch's windows (IDD_BATCH, IDD_BATCH_PROGRESS, IDD_BATCH_SUMMARY). They only build controls
// and route events; what happens lives in the portable handlers.

#include <QDialog>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <map>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "res/dialog_table.h"
#include "res/string_table.h"

class QTreeWidget;

// --- The language (qt_language.cpp) ---
// The user interface language: from the locale unless a test has set it.
Language UiLanguage();
void SetUiLanguage(Language language);
// The dialog font of a language, and the font whose average width sizes the list's columns.
QFont DialogFont(Language language);
QFont SystemFont(Language language);

// --- The artwork (qt_artwork.cpp) ---
QPixmap SidePicture();  // bitmap IDB_SIDE_PICTURE
QIcon ProgramIcon();    // icon IDI_TORVA

// --- The template windows (qt_windows.cpp) ---
// Dialog base units of a font, as the other front end computes them (average width, height).
QSize DialogBaseUnits(const QFont& font);

class TemplateWindow : public QDialog {
  public:
    TemplateWindow(int dialogId, QWidget* owner, Qt::WindowFlags flags);
    ~TemplateWindow() override;

    int dialogId() const { return templateId; }
    QWidget* control(int controlId) const;
    // The button that answers Enter (DM_SETDEFID).
    int defaultButtonId = 0;
    // True while the window should be left alone by every seam call (being destroyed).
    static bool IsLive(const void* window);
    // A disabled window refuses the user's input but keeps its look, as a disabled dialog
    // does on Windows: its controls are not greyed and keep their own enabled state.
    void setAcceptsInput(bool accepts);
    bool acceptsInput() const { return acceptsInput_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    // A button click, Enter (the default or focused button) or Escape (2).
    virtual void Command(int controlId) = 0;

  private:
    void Build();
    QWidget* CreateControl(const ControlTemplate& control, int index);

    int templateId;
    std::map<int, QWidget*> controls;
    bool acceptsInput_ = true;
};

class MainWindow : public TemplateWindow {
  public:
    MainWindow();
    QTreeWidget* deviceList() const;

  protected:
    void Command(int controlId) override;
};

class SetupForm : public TemplateWindow {
  public:
    explicit SetupForm(QWidget* owner);

  protected:
    void Command(int controlId) override;
};

class ProgressWindow : public TemplateWindow {
  public:
    explicit ProgressWindow(QWidget* owner);

  protected:
    // A window of another template with the same frame (the batch's progress window).
    ProgressWindow(int dialogId, QWidget* owner);
    void Command(int) override {}
    void paintEvent(QPaintEvent* event) override;
};

// --- The batch's windows (qt_batch.cpp) ---

class BatchForm : public TemplateWindow {
  public:
    explicit BatchForm(QWidget* owner);

  protected:
    void Command(int controlId) override;
};

class BatchProgressWindow : public ProgressWindow {
  public:
    explicit BatchProgressWindow(QWidget* owner);
    // The live table's columns and its empty rows, and the bar's range, 0 to `rows`.
    void prepare(const std::vector<std::string>& headings, int rows);
    // A row's cells set in place; scrolled into view unless the user has scrolled the table.
    void setRow(int row, const std::vector<std::string>& cells);
    void setBar(int done);

  protected:
    // Stop, and Escape (which arrives as Cancel): the window stays until the batch closes it.
    void Command(int controlId) override;
    // The table's inside is known once it is shown: its last column reaches its edge from then.
    void showEvent(QShowEvent* event) override;

  private:
    // Each column as wide as its heading or its widest text; the last takes what is left.
    void fitColumns();
    // Where the table's rows stood when this window last scrolled them: a different place is
    // the user's.
    int placedScroll = 0;
};

class SummaryWindow : public TemplateWindow {
  public:
    explicit SummaryWindow(QWidget* owner);
    // Fills its tables and the counts, each column as wide as its widest text.
    void setSummary(const UiTable& rows, const UiTable& skipped, const char* counts, bool retry);

  protected:
    // Ctrl+C, wherever the focus is, copies the summary's selected rows (or all of them).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void Command(int controlId) override;
};
