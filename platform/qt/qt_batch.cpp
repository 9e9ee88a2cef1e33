// The batch's windows: its form (IDD_BATCH) with the check list of the cameras, its progress
// window (IDD_BATCH_PROGRESS) with the Stop button, and the summary (IDD_BATCH_SUMMARY): its
// table of the cameras, whose rows the clipboard takes, and the addresses skipped.

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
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

// Fills a table of the summary: its headings, its rows, each row's tip on every cell, and each
// column as wide as its widest text (the headings' too), so that no cell is cut.
void FillTable(QTreeWidget* table, const UiTable& content) {
    table->clear();
    table->setColumnCount(static_cast<int>(content.headings.size()));
    QStringList headings;
    for (const std::string& heading : content.headings) headings << QString::fromUtf8(heading);
    table->setHeaderLabels(headings);
    for (int column = 0; column < table->columnCount(); ++column)
        table->headerItem()->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
    for (std::size_t row = 0; row < content.cells.size(); ++row) {
        auto* item = new QTreeWidgetItem();
        const std::vector<std::string>& cells = content.cells[row];
        const QString tip =
            row < content.tips.size() ? QString::fromUtf8(content.tips[row]) : QString();
        for (std::size_t column = 0; column < cells.size(); ++column) {
            const int c = static_cast<int>(column);
            item->setText(c, QString::fromUtf8(cells[column]));
            if (!tip.isEmpty()) item->setToolTip(c, tip);
        }
        table->addTopLevelItem(item);
    }
    // A gap of two characters after each column's widest text; the last column takes the rest.
    const int gap = 2 * table->fontMetrics().averageCharWidth();
    for (int column = 0; column < table->columnCount(); ++column) {
        table->resizeColumnToContents(column);
        table->setColumnWidth(column, table->columnWidth(column) + gap);
    }
    table->header()->setStretchLastSection(true);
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
    if (controlId == IDC_BATCH_CHECK_ALL) BatchDialogCheckAll(this, true);
    if (controlId == IDC_BATCH_CHECK_NONE) BatchDialogCheckAll(this, false);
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
                     bool checked, bool greyed) {
    QTreeWidget* list = CheckListOf(dialog, controlId);
    if (!list) return;
    auto* item = new QTreeWidgetItem();
    item->setText(0, QString::fromUtf8(mac));
    item->setText(1, QString::fromUtf8(address));
    // Greyed, not disabled: the row can still be checked.
    if (greyed) {
        const QBrush grey = list->palette().brush(QPalette::Disabled, QPalette::Text);
        for (int column = 0; column < 2; ++column) item->setForeground(column, grey);
    }
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    list->addTopLevelItem(item);
}

bool IsCheckListRowChecked(WindowRef dialog, int controlId, int row) {
    QTreeWidget* list = CheckListOf(dialog, controlId);
    if (!list || row < 0 || row >= list->topLevelItemCount()) return false;
    return list->topLevelItem(row)->checkState(0) == Qt::Checked;
}

void SetCheckListRowChecked(WindowRef dialog, int controlId, int row, bool checked) {
    QTreeWidget* list = CheckListOf(dialog, controlId);
    if (!list || row < 0 || row >= list->topLevelItemCount()) return;
    list->topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// --- The progress window ---

BatchProgressWindow::BatchProgressWindow(QWidget* owner)
    : ProgressWindow(IDD_BATCH_PROGRESS, owner) {}

void BatchProgressWindow::prepare(const std::vector<std::string>& headings, int rows) {
    auto* table = static_cast<QTreeWidget*>(control(IDC_BATCH_LIVE));
    table->clear();
    table->setColumnCount(static_cast<int>(headings.size()));
    QStringList labels;
    for (const std::string& heading : headings) labels << QString::fromUtf8(heading);
    table->setHeaderLabels(labels);
    for (int column = 0; column < table->columnCount(); ++column)
        table->headerItem()->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
    // Rows as high as the other platform's list draws them, a third above the font's height,
    // so that the table shows as many.
    const int rowHeight = table->fontMetrics().height() * 4 / 3;
    for (int row = 0; row < rows; ++row) {
        auto* item = new QTreeWidgetItem();
        item->setSizeHint(0, QSize(0, rowHeight));
        table->addTopLevelItem(item);
    }
    // The columns are set here, never by the header: it must not stretch them itself.
    table->header()->setStretchLastSection(false);
    fitColumns();
    placedScroll = table->verticalScrollBar()->value();
    auto* bar = static_cast<QProgressBar*>(control(IDC_BATCH_BAR));
    // A range of 0 to 0 would be the busy bar, which moves by itself.
    bar->setRange(0, std::max(rows, 1));
    bar->setValue(0);
}

void BatchProgressWindow::showEvent(QShowEvent* event) {
    ProgressWindow::showEvent(event);
    fitColumns();
}

void BatchProgressWindow::fitColumns() {
    auto* table = static_cast<QTreeWidget*>(control(IDC_BATCH_LIVE));
    const int columns = table->columnCount();
    if (columns == 0) return;
    const QFontMetrics cells(table->font());
    const QFontMetrics headings(table->header()->font());
    // A gap of two characters beside each column's widest text, as in the summary.
    const int gap = 2 * cells.averageCharWidth();
    const int margin = table->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, table);
    std::vector<int> widths(static_cast<std::size_t>(columns), 0);
    int used = 0;
    for (int column = 0; column < columns; ++column) {
        int widest =
            headings.horizontalAdvance(table->headerItem()->text(column)) + gap + 2 * margin;
        for (int row = 0; row < table->topLevelItemCount(); ++row)
            widest = std::max(
                widest, cells.horizontalAdvance(table->topLevelItem(row)->text(column)) + gap);
        widths[static_cast<std::size_t>(column)] = widest;
        used += widest;
    }
    // The last column reaches the table's right edge; wider texts scroll sideways.
    const int room = table->viewport()->width() - (used - widths.back());
    widths.back() = std::max(widths.back(), room);
    for (int column = 0; column < columns; ++column)
        if (table->columnWidth(column) != widths[static_cast<std::size_t>(column)])
            table->setColumnWidth(column, widths[static_cast<std::size_t>(column)]);
}

void BatchProgressWindow::setRow(int row, const std::vector<std::string>& cells) {
    auto* table = static_cast<QTreeWidget*>(control(IDC_BATCH_LIVE));
    if (row < 0 || row >= table->topLevelItemCount()) return;
    QTreeWidgetItem* item = table->topLevelItem(row);
    for (std::size_t column = 0; column < cells.size(); ++column) {
        const int c = static_cast<int>(column);
        if (c >= table->columnCount()) break;
        const QString text = QString::fromUtf8(cells[column]);
        if (item->text(c) != text) item->setText(c, text);
    }
    fitColumns();
    // The user who scrolled the table is reading a row of it: it stays where it is.
    QScrollBar* scroll = table->verticalScrollBar();
    if (scroll->value() == placedScroll) {
        table->scrollToItem(item, QAbstractItemView::EnsureVisible);
        placedScroll = scroll->value();
    }
    // Drawn at once, the row alone.
    table->viewport()->repaint(table->visualItemRect(item));
}

void BatchProgressWindow::setBar(int done) {
    auto* bar = static_cast<QProgressBar*>(control(IDC_BATCH_BAR));
    // Outside the range, the bar would ignore the value: it stops at its ends instead.
    bar->setValue(std::clamp(done, bar->minimum(), bar->maximum()));
    bar->repaint();
}

void BatchProgressWindow::Command(int controlId) {
    if (controlId == IDC_BATCH_STOP || controlId == IDC_CANCEL_BUTTON) BatchStopPressed(this);
}

WindowRef OpenBatchProgressWindow(WindowRef owner, const std::vector<std::string>& headings,
                                  int rows) {
    TemplateWindow* ownerWindow = LiveWindow(owner);
    auto* window = new BatchProgressWindow(ownerWindow);
    window->prepare(headings, rows);
    // Active, with the focus on Stop, so that Escape reaches it.
    window->control(IDC_BATCH_STOP)->setFocus(Qt::OtherFocusReason);
    ShowProgressWindow(window, ownerWindow, true);
    return window;
}

void SetLiveTableRow(WindowRef window, int row, const std::vector<std::string>& cells) {
    if (auto* progress = dynamic_cast<BatchProgressWindow*>(LiveWindow(window)))
        progress->setRow(row, cells);
}

void SetProgressBar(WindowRef window, int done) {
    if (auto* progress = dynamic_cast<BatchProgressWindow*>(LiveWindow(window)))
        progress->setBar(done);
}

// --- The summary ---

SummaryWindow::SummaryWindow(QWidget* owner)
    : TemplateWindow(IDD_BATCH_SUMMARY, owner,
                     Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    // The tables copy their rows on Ctrl+C themselves; the window sees the key first.
    for (int id : {IDC_BATCH_SUMMARY, IDC_BATCH_SKIPPED}) control(id)->installEventFilter(this);
    auto* table = static_cast<QTreeWidget*>(control(IDC_BATCH_SUMMARY));
    QObject::connect(table, &QTreeWidget::itemSelectionChanged, this,
                     [this] { BatchSummarySelectionChanged(this); });
}

void SummaryWindow::setSummary(const UiTable& rows, const UiTable& skipped, const char* counts,
                               bool retry) {
    control(IDC_BATCH_RETRY)->setEnabled(retry);
    FillTable(static_cast<QTreeWidget*>(control(IDC_BATCH_SUMMARY)), rows);
    auto* skippedTable = static_cast<QTreeWidget*>(control(IDC_BATCH_SKIPPED));
    FillTable(skippedTable, skipped);
    // The addresses' table is named after its heading.
    if (!skipped.headings.empty())
        skippedTable->setAccessibleName(QString::fromUtf8(skipped.headings.front()));
    static_cast<QLabel*>(control(IDC_BATCH_COUNTS))->setText(QString::fromUtf8(counts));
    static_cast<QLabel*>(control(IDC_BATCH_DETAIL))->clear();
}

bool SummaryWindow::eventFilter(QObject* watched, QEvent* event) {
    if (TemplateWindow::eventFilter(watched, event)) return true;
    if ((watched == control(IDC_BATCH_SUMMARY) || watched == control(IDC_BATCH_SKIPPED)) &&
        event->type() == QEvent::KeyPress &&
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
    } else if (controlId == IDC_BATCH_SAVE) {
        BatchSummarySave(this);
    } else if (controlId == IDC_BATCH_RETRY) {
        BatchSummaryRetry(this);
    } else if (controlId == IDC_OK_BUTTON || controlId == IDC_CANCEL_BUTTON) {
        done(controlId);
    }
}

void ShowBatchSummary(WindowRef owner, const UiTable& rows, const UiTable& skipped,
                      const char* counts, bool retry) {
    QPointer<SummaryWindow> window = new SummaryWindow(LiveWindow(owner));
    window->setSummary(rows, skipped, counts, retry);
    CentreOnScreen(window);
    RunModal(window);
    delete window;
}

void CloseBatchSummary(WindowRef summary) {
    if (TemplateWindow* window = LiveWindow(summary)) window->done(IDC_OK_BUTTON);
}

std::vector<int> SelectedTableRows(WindowRef window, int controlId) {
    std::vector<int> rows;
    QTreeWidget* table = CheckListOf(window, controlId);
    if (!table) return rows;
    for (int row = 0; row < table->topLevelItemCount(); ++row)
        if (table->topLevelItem(row)->isSelected()) rows.push_back(row);
    return rows;
}

bool AskSavePath(WindowRef owner, const char* suggestedName, char* path, std::size_t size) {
    const auto text = [](int id) { return QString::fromUtf8(StringTableText(id, UiLanguage())); };
    // Qt's own dialog, the same on every desktop (and under the tests, which find it by name).
    QPointer<QFileDialog> dialog = new QFileDialog(LiveWindow(owner), text(IDS_SUMMARY_SAVE_TITLE));
    dialog->setObjectName("save-csv");
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(text(IDS_SUMMARY_CSV_FILES) + " (*.csv)");
    dialog->setDefaultSuffix("csv");
    dialog->setDirectory(QDir::homePath());
    dialog->selectFile(QString::fromUtf8(suggestedName));
    const bool chosen = dialog->exec() == QDialog::Accepted && dialog &&
                        !dialog->selectedFiles().isEmpty() && !frontEnd.mainEnded;
    const QByteArray file = chosen ? QFile::encodeName(dialog->selectedFiles().front()) : "";
    delete dialog;
    if (!chosen || size == 0 || static_cast<std::size_t>(file.size()) >= size) return false;
    std::memcpy(path, file.constData(), static_cast<std::size_t>(file.size()) + 1);
    return true;
}

std::string TextAsUtf8(const std::string& text) {
    return text;
}

bool CopyTextToClipboard(const char* text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    const QString value = QString::fromUtf8(text);
    clipboard->setText(value);
    return clipboard->text() == value;
}
