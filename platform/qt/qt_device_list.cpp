// The device list of the main window (control IDC_DEVICE_LIST): its columns and rows, found by
// binary search over an index of the column-0 texts kept beside the widget.

#include <QFontMetrics>
#include <QTreeWidget>
#include <string>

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

// A row placed by InsertDeviceRow: its two cells' texts are also kept here as the bytes they
// were written from. A device heard again is found and compared against these, without a
// conversion of the item's own texts for every datagram.
class DeviceItem : public QTreeWidgetItem {
  public:
    static constexpr int kType = QTreeWidgetItem::UserType + 1;
    explicit DeviceItem(const char* macText) : QTreeWidgetItem(kType), mac(macText) {
        setText(0, QString::fromUtf8(macText));
    }
    const std::string mac;
    std::string address;
};

DeviceItem* DeviceItemOf(QTreeWidgetItem* item) {
    return item->type() == DeviceItem::kType ? static_cast<DeviceItem*>(item) : nullptr;
}

// The list's column-0 texts beside the widget, for binary search.
ControlRowIndex rowIndex;

// The widget's rows as the index reads them.
struct ListRows {
    QTreeWidget* list;

    const void* control() const { return list; }
    int count() const { return list->topLevelItemCount(); }
    std::string text(int row) const {
        return list->topLevelItem(row)->text(0).toUtf8().toStdString();
    }
    bool shows(int row, const char* text) const {
        QTreeWidgetItem* item = list->topLevelItem(row);
        // The text is mostly the very bytes the row was placed with.
        if (const DeviceItem* device = DeviceItemOf(item))
            return device->mac == text || CompareRowTexts(device->mac.c_str(), text) == 0;
        // The texts are ASCII (hex digits and hyphens): compared without a conversion.
        return item->text(0).compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
    }
};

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
    return FindControlRow(rowIndex, ListRows{list}, macText);
}

int InsertDeviceRow(WindowRef mainWindow, const char* macText) {
    QTreeWidget* list = DeviceListOf(mainWindow);
    if (!list) return -1;
    const int row = InsertControlRow(rowIndex, ListRows{list}, macText, [&](int sorted) {
        list->insertTopLevelItem(sorted, new DeviceItem(macText));
        return sorted;
    });
    UpdateSelection(mainWindow);
    return row;
}

void SetDeviceRowAddress(WindowRef mainWindow, int row, const char* addressText) {
    QTreeWidget* list = DeviceListOf(mainWindow);
    if (!list || row < 0 || row >= list->topLevelItemCount()) return;
    // A device heard again mostly keeps its address: the cell, and the view, stay untouched,
    // and, as a list view that notifies only a change, the selection is not looked at again.
    QTreeWidgetItem* item = list->topLevelItem(row);
    DeviceItem* device = DeviceItemOf(item);
    if (device) {
        if (device->address == addressText) return;
        device->address = addressText;
    } else if (item->text(1) == QString::fromUtf8(addressText)) {
        return;
    }
    item->setText(1, QString::fromUtf8(addressText));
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
