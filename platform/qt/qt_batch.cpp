// The batch's windows: its form (IDD_BATCH) with the check list of the cameras, its progress
// window (IDD_BATCH_PROGRESS) with the Stop button, and the summary (IDD_BATCH_SUMMARY) whose
// text the clipboard takes.

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextOption>
#include <QTreeWidget>
#include <algorithm>
#include <vector>

#include "app/batch.h"
#include "app/batch_form.h"
#include "platform/qt/ip_address_edit.h"
#include "platform/qt/qt_state.h"
#include "platform/qt/qt_windows.h"
#include "res/resource.h"

namespace {

QTreeWidget* CheckListOf(WindowRef dialog, int controlId) {
    return qobject_cast<QTreeWidget*>(LiveControl(dialog, controlId));
}

// Tab stops at which every line's cells line up: each column as wide as its widest cell (the
// last cell of a line takes the rest), with a gap of two characters between columns.
QList<QTextOption::Tab> TabStopsFor(const QString& text, const QFontMetrics& metrics) {
    std::vector<int> widths;
    for (const QString& line : text.split('\n')) {
        const QStringList cells = line.split('\t');
        for (int column = 0; column + 1 < cells.size(); ++column) {
            const auto index = static_cast<std::size_t>(column);
            if (widths.size() <= index) widths.push_back(0);
            widths[index] = std::max(widths[index], metrics.horizontalAdvance(cells[column]));
        }
    }
    const int gap = 2 * metrics.averageCharWidth();
    QList<QTextOption::Tab> stops;
    qreal position = 0;
    for (const int width : widths) {
        position += width + gap;
        stops.append(QTextOption::Tab(position, QTextOption::LeftTab));
    }
    return stops;
}

}  // namespace

// --- The form ---

BatchForm::BatchForm(QWidget* owner)
    : TemplateWindow(IDD_BATCH, owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    const auto changed = [this] { UpdateBatchOkButton(this); };
    static_cast<IpAddressEdit*>(control(IDC_BATCH_FIRST))->setChangeHandler(changed);
    for (int id : {IDC_BATCH_USER, IDC_BATCH_PASSWORD}) {
        QObject::connect(static_cast<QLineEdit*>(control(id)), &QLineEdit::textChanged, this,
                         changed);
    }
    // A row is complete before it is added, so that this reports the user's check toggles.
    QObject::connect(static_cast<QTreeWidget*>(control(IDC_BATCH_LIST)), &QTreeWidget::itemChanged,
                     this, changed);
}

void BatchForm::Command(int controlId) {
    if (controlId == IDC_OK_BUTTON) BatchDialogOk(this);
    if (controlId == IDC_CANCEL_BUTTON) BatchDialogCancel(this);
}

int RunBatchDialog(WindowRef mainWindow) {
    TemplateWindow* owner = LiveWindow(mainWindow);
    QPointer<BatchForm> form = new BatchForm(owner);
    BatchDialogInit(form);
    CentreOnScreen(form);
    int result = RunModal(form);
    delete form;
    // A quit that ended the loop gives 0, as a dialog loop ended by the quit message does.
    if (frontEnd.mainEnded) result = 0;
    return result;
}

void EndBatchDialog(WindowRef dialog, int result) {
    if (TemplateWindow* w = LiveWindow(dialog)) w->done(result);
}

void AddCheckListRow(WindowRef dialog, int controlId, const char* mac, const char* address,
                     bool checked) {
    QTreeWidget* list = CheckListOf(dialog, controlId);
    if (!list) return;
    auto* item = new QTreeWidgetItem();
    item->setText(0, QString::fromUtf8(mac));
    item->setText(1, QString::fromUtf8(address));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    list->addTopLevelItem(item);
}

bool IsCheckListRowChecked(WindowRef dialog, int controlId, int row) {
    QTreeWidget* list = CheckListOf(dialog, controlId);
    if (!list || row < 0 || row >= list->topLevelItemCount()) return false;
    return list->topLevelItem(row)->checkState(0) == Qt::Checked;
}

// --- The progress window ---

BatchProgressWindow::BatchProgressWindow(QWidget* owner)
    : ProgressWindow(IDD_BATCH_PROGRESS, owner) {}

void BatchProgressWindow::Command(int controlId) {
    if (controlId == IDC_BATCH_STOP || controlId == IDC_CANCEL_BUTTON) BatchStopPressed(this);
}

WindowRef OpenBatchProgressWindow(WindowRef owner) {
    TemplateWindow* ownerWindow = LiveWindow(owner);
    auto* window = new BatchProgressWindow(ownerWindow);
    // Active, with the focus on Stop, so that Escape reaches it.
    ShowProgressWindow(window, ownerWindow, true);
    return window;
}

// --- The summary ---

SummaryWindow::SummaryWindow(QWidget* owner)
    : TemplateWindow(IDD_BATCH_SUMMARY, owner,
                     Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    // The field copies its selection on Ctrl+C itself; the window sees the key first.
    control(IDC_BATCH_SUMMARY)->installEventFilter(this);
}

void SummaryWindow::setSummary(const QString& text) {
    auto* field = static_cast<QPlainTextEdit*>(control(IDC_BATCH_SUMMARY));
    QTextOption option = field->document()->defaultTextOption();
    option.setTabs(TabStopsFor(text, QFontMetrics(field->font())));
    field->document()->setDefaultTextOption(option);
    field->setPlainText(text);
}

bool SummaryWindow::eventFilter(QObject* watched, QEvent* event) {
    if (TemplateWindow::eventFilter(watched, event)) return true;
    if (watched == control(IDC_BATCH_SUMMARY) && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        Command(IDC_BATCH_COPY);
        return true;
    }
    return false;
}

void SummaryWindow::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        Command(IDC_BATCH_COPY);
        return;
    }
    TemplateWindow::keyPressEvent(event);
}

void SummaryWindow::Command(int controlId) {
    // OK, Enter, Escape and the close box all close it.
    if (controlId == IDC_BATCH_COPY) {
        BatchSummaryCopy(this);
    } else if (controlId == IDC_OK_BUTTON || controlId == IDC_CANCEL_BUTTON) {
        done(controlId);
    }
}

void ShowBatchSummary(WindowRef owner, const char* text) {
    QPointer<SummaryWindow> window = new SummaryWindow(LiveWindow(owner));
    window->setSummary(QString::fromUtf8(text));
    CentreOnScreen(window);
    RunModal(window);
    delete window;
}

bool CopyTextToClipboard(const char* text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    const QString value = QString::fromUtf8(text);
    clipboard->setText(value);
    return clipboard->text() == value;
}
