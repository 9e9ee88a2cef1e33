// The device list of the main window (control 1011): its columns and rows, found by binary
// search over an index of the column-0 texts kept beside the widget.

#include <QFontMetrics>
#include <QTreeWidget>

#include "app/device_list.h"
#include "app/device_row_index.h"
#include "platform/qt/qt_state.h"
#include "platform/qt/qt_windows.h"
#include "res/resource.h"

namespace {

QTreeWidget* DeviceListOf(WindowRef mainWindow) {
    TemplateWindow* w = LiveWindow(mainWindow);
    return w ? qobject_cast<QTreeWidget*>(w->control(IDC_DEVICE_LIST)) : nullptr;
}

// The list's column-0 texts beside the widget, for binary search. Only InsertDeviceRow adds
// rows; a list that was cleared or replaced is read again.
struct ListRowIndex {
    const QTreeWidget* list = nullptr;
    DeviceRowIndex rows;
};
ListRowIndex rowIndex;

void RebuildRowIndex(QTreeWidget* list) {
    rowIndex.list = list;
    ClearRowIndex(rowIndex.rows);
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        RecordInsertedRow(rowIndex.rows, row,
                          list->topLevelItem(row)->text(0).toUtf8().constData());
}

DeviceRowIndex& RowIndexOf(QTreeWidget* list) {
    if (rowIndex.list != list || IndexedRowCount(rowIndex.rows) != list->topLevelItemCount())
        RebuildRowIndex(list);
    return rowIndex.rows;
}

bool RowTextIs(QTreeWidget* list, int row, const char* text) {
    // The texts are ASCII (hex digits and hyphens): compared without a conversion.
    return list->topLevelItem(row)->text(0).compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
}

}  // namespace

int AverageCharWidth(WindowRef) {
    return QFontMetrics(SystemFont(UiLanguage())).averageCharWidth();
}

void InsertListColumn(WindowRef mainWindow, int column, int widthPixels, const char* heading) {
    QTreeWidget* list = DeviceListOf(mainWindow);
    if (!list || column < 0) return;
    if (list->columnCount() <= column) list->setColumnCount(column + 1);
    QTreeWidgetItem* header = list->headerItem();
    header->setText(column, QString::fromUtf8(heading));
    header->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
    list->setColumnWidth(column, widthPixels);
}

int FindDeviceRow(WindowRef mainWindow, const char* macText) {
    QTreeWidget* list = DeviceListOf(mainWindow);
    if (!list) return -1;
    return FindConfirmedRow(
        RowIndexOf(list), macText,
        [list](int row, const char* text) { return RowTextIs(list, row, text); },
        [list] { RebuildRowIndex(list); });
}

int InsertDeviceRow(WindowRef mainWindow, const char* macText) {
    QTreeWidget* list = DeviceListOf(mainWindow);
    if (!list) return -1;
    DeviceRowIndex& index = RowIndexOf(list);
    const int row = SortedRowFor(index, macText);
    auto* item = new QTreeWidgetItem();
    item->setText(0, QString::fromUtf8(macText));
    list->insertTopLevelItem(row, item);
    RecordInsertedRow(index, row, macText);
    UpdateSelection(mainWindow);
    return row;
}

void SetDeviceRowAddress(WindowRef mainWindow, int row, const char* addressText) {
    QTreeWidget* list = DeviceListOf(mainWindow);
    if (!list || row < 0 || row >= list->topLevelItemCount()) return;
    // A device heard again mostly keeps its address: the cell, and the view, stay untouched,
    // and, as a list view that notifies only a change, the selection is not looked at again.
    QTreeWidgetItem* item = list->topLevelItem(row);
    const QString shown = QString::fromUtf8(addressText);
    if (item->text(1) == shown) return;
    item->setText(1, shown);
    UpdateSelection(mainWindow);
}

int FocusedDeviceRow(WindowRef mainWindow) {
    QTreeWidget* list = DeviceListOf(mainWindow);
    if (!list) return -1;
    const QModelIndex current = list->currentIndex();
    return current.isValid() && !current.parent().isValid() ? current.row() : -1;
}

void ReadDeviceCell(WindowRef mainWindow, int row, int column, char* buffer, std::size_t size) {
    if (size == 0) return;
    buffer[0] = '\0';
    QTreeWidget* list = DeviceListOf(mainWindow);
    if (!list || row < 0 || row >= list->topLevelItemCount()) return;
    CopyText(list->topLevelItem(row)->text(column).toUtf8(), buffer, size);
}
