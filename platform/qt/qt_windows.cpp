// The template windows: each builds its controls from its dialog template and routes their
// events to the portable handlers (see qt_windows.h).

#include "platform/qt/qt_windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <set>

#include "app/device_list.h"
#include "app/main_window.h"
#include "platform/qt/ip_address_edit.h"
#include "res/resource.h"
#include "res/string_table.h"
#include "setup/setup_form.h"

namespace {

// The bitmap's own size: a bitmap static takes the size of its picture, not the template's.
constexpr int kSidePictureWidth = 120;
constexpr int kSidePictureHeight = 264;

std::set<const void*>& LiveWindows() {
    static std::set<const void*> windows;
    return windows;
}

int LanguageIndex() {
    return UiLanguage() == Language::Japanese ? 1 : 0;
}

QString ControlText(const ControlTemplate& control) {
    return QString::fromUtf8(control.text[LanguageIndex()]);
}

// Rounded like MulDiv, as the other front end's dialog manager converts.
int Scale(int units, int base, int divisor) {
    return (units * base + divisor / 2) / divisor;
}

// The side picture keeps its colours while its window is disabled, as a bitmap static does.
class PictureLabel : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(contentsRect().topLeft(), picture);
    }

  public:
    QPixmap picture;
};

// A report-view list behaves as the list-view control does when the keyboard focus arrives:
// the row that was current stays so, and where none was, none becomes current. The item view
// would make its first row current, unselected and unmarked, and the main window would take
// that row, which the user does not see, for the user's choice. A row becomes current by a
// click, an arrow key or a typed letter.
class ReportList : public QTreeWidget {
  public:
    using QTreeWidget::QTreeWidget;

  protected:
    void focusInEvent(QFocusEvent* event) override {
        if (currentIndex().isValid()) {
            QTreeWidget::focusInEvent(event);
            return;
        }
        // The item view leaves the current row alone when the focus comes by a click.
        QFocusEvent asByClick(event->type(), Qt::MouseFocusReason);
        QTreeWidget::focusInEvent(&asByClick);
    }
};

// What the report-view lists share: one row selected at a time, the rows in the order they
// stand, headings that are not clickable, and the selection kept visible while another control
// has the focus.
void ConfigureReportList(QTreeWidget* list) {
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setSortingEnabled(false);
    list->setFocusPolicy(Qt::StrongFocus);
    list->header()->setSectionsClickable(false);
    list->header()->setSectionsMovable(false);
    list->header()->setStretchLastSection(false);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Button).darker(115));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::ButtonText));
    list->setPalette(palette);
}

// The controls that a screen reader names after the label before them in the template.
bool NamedByLabel(ControlKind kind) {
    switch (kind) {
        case ControlKind::DeviceList:
        case ControlKind::CheckList:
        case ControlKind::IpAddress:
        case ControlKind::Edit:
        case ControlKind::Password:
            return true;
        default:
            return false;
    }
}

// A label's text as a name: without the colon that ends it ("User Name :" names "User Name").
QString NameOfLabel(const QString& text) {
    QString name = text.trimmed();
    if (name.endsWith(':')) name.chop(1);
    return name.trimmed();
}

void NameAfterLabel(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    const QString name = NameOfLabel(label->text());
    field->setAccessibleName(name);
    // The focus lands in one of the address control's four fields: each says whose it is.
    if (auto* address = dynamic_cast<IpAddressEdit*>(field)) {
        for (int i = 0; i < 4; ++i) address->field(i)->setAccessibleName(name);
    }
}

}  // namespace

QSize DialogBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabet =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QSize((alphabet / 26 + 1) / 2, metrics.height());
}

TemplateWindow::TemplateWindow(int dialogId, QWidget* owner, Qt::WindowFlags flags)
    : QDialog(owner, flags), templateId(dialogId) {
    LiveWindows().insert(this);
    // Named as resource.h names it, so that tools and tests find it by that name.
    if (const DialogTemplate* dialog = FindDialogTemplate(dialogId))
        setObjectName(QString::fromLatin1(dialog->name));
    setFont(DialogFont(UiLanguage()));
    Build();
}

TemplateWindow::~TemplateWindow() {
    LiveWindows().erase(this);
}

void TemplateWindow::setAcceptsInput(bool accepts) {
    if (accepts == acceptsInput_) return;
    acceptsInput_ = accepts;
    // Watched only while refusing: the event path of a window that accepts input stays bare.
    if (accepts)
        qApp->removeEventFilter(this);
    else
        qApp->installEventFilter(this);
}

namespace {

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool TemplateWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!acceptsInput_ && IsUserInput(event->type()) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this)
        return true;
    return QDialog::eventFilter(watched, event);
}

bool TemplateWindow::IsLive(const void* window) {
    return LiveWindows().count(window) != 0;
}

QWidget* TemplateWindow::control(int controlId) const {
    const auto found = controls.find(controlId);
    return found == controls.end() ? nullptr : found->second;
}

void TemplateWindow::Build() {
    const DialogTemplate* dialog = FindDialogTemplate(templateId);
    const int language = LanguageIndex();
    const QSize base = DialogBaseUnits(font());
    const auto toPixels = [&](const int* rect) {
        return QRect(Scale(rect[0], base.width(), 4), Scale(rect[1], base.height(), 8),
                     Scale(rect[2], base.width(), 4), Scale(rect[3], base.height(), 8));
    };
    if (dialog) {
        setFixedSize(Scale(dialog->size[language][0], base.width(), 4),
                     Scale(dialog->size[language][1], base.height(), 8));
        if (*dialog->caption[language])
            setWindowTitle(QString::fromUtf8(dialog->caption[language]));
    }
    int index = 0;
    QWidget* previousTabStop = nullptr;
    QLabel* previousText = nullptr;
    for (const ControlTemplate* control : DialogControls(templateId)) {
        QWidget* widget = CreateControl(*control, index++);
        // A field takes its name from the label just before it, as the other platform's
        // accessibility layer names it after the static text before it.
        if (previousText && NamedByLabel(control->kind)) NameAfterLabel(previousText, widget);
        previousText = control->kind == ControlKind::Text ? static_cast<QLabel*>(widget) : nullptr;
        QRect rect = toPixels(control->rect[language]);
        if (control->kind == ControlKind::Picture) {
            rect.setSize(QSize(kSidePictureWidth + 2, kSidePictureHeight + 2));
        } else if (control->kind == ControlKind::Rule) {
            rect.setHeight(2);
        }
        widget->setGeometry(rect);
        widget->setEnabled(control->enabled);
        if (control->controlId != -1) controls[control->controlId] = widget;
        // The template's order is the tab order.
        if (widget->focusPolicy() & Qt::TabFocus) {
            if (previousTabStop) setTabOrder(previousTabStop, widget);
            previousTabStop = widget;
        }
        if (control->kind == ControlKind::DefaultButton && defaultButtonId == 0)
            defaultButtonId = control->controlId;
    }
}

QWidget* TemplateWindow::CreateControl(const ControlTemplate& control, int index) {
    QWidget* widget = nullptr;
    const int id = control.controlId;
    switch (control.kind) {
        case ControlKind::Picture: {
            auto* label = new PictureLabel(this);
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            label->setLineWidth(1);
            label->picture = SidePicture();
            label->setAccessibleName(
                QString::fromUtf8(StringTableText(IDS_SIDE_PICTURE_NAME, UiLanguage())));
            widget = label;
            break;
        }
        case ControlKind::Text:
        case ControlKind::CentredText:
        case ControlKind::SunkenCentred: {
            auto* label = new QLabel(ControlText(control), this);
            label->setWordWrap(control.kind != ControlKind::SunkenCentred);
            if (control.kind == ControlKind::Text) {
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            } else if (control.kind == ControlKind::CentredText) {
                label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            } else {
                label->setAlignment(Qt::AlignCenter);
                label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                label->setLineWidth(1);
            }
            label->setTextFormat(Qt::PlainText);
            widget = label;
            break;
        }
        case ControlKind::DeviceList: {
            auto* list = new ReportList(this);
            list->setColumnCount(0);
            ConfigureReportList(list);
            // The address column takes what the MAC column leaves of the width, the vertical
            // scroll bar's share once the rows need it: the list never scrolls sideways.
            list->header()->setStretchLastSection(true);
            widget = list;
            break;
        }
        case ControlKind::CheckList: {
            auto* list = new ReportList(this);
            ConfigureReportList(list);
            // The columns of the main window's list, at its widths; the check box sits in
            // the first.
            const int averageWidth = AverageCharWidth(this);
            const int headings[] = {IDS_MAC_HEADING, IDS_ADDRESS_HEADING};
            const int widths[] = {kMacColumnChars * averageWidth,
                                  kAddressColumnChars * averageWidth};
            list->setColumnCount(2);
            for (int column = 0; column < 2; ++column) {
                list->headerItem()->setText(
                    column, QString::fromUtf8(StringTableText(headings[column], UiLanguage())));
                list->headerItem()->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
                list->setColumnWidth(column, widths[column]);
            }
            // The address column takes the rest of the width: it also tells when a camera
            // was heard last.
            list->header()->setStretchLastSection(true);
            widget = list;
            break;
        }
        case ControlKind::DefaultButton:
        case ControlKind::Button:
        case ControlKind::MultiLineButton: {
            auto* button = new QPushButton(ControlText(control), this);
            // Enter is dispatched by the window itself, as the dialog manager does.
            button->setAutoDefault(false);
            button->setDefault(control.kind == ControlKind::DefaultButton);
            button->setFocusPolicy(Qt::StrongFocus);
            QObject::connect(button, &QPushButton::clicked, this, [this, id] { Command(id); });
            widget = button;
            break;
        }
        case ControlKind::Rule: {
            auto* rule = new QFrame(this);
            rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);
            widget = rule;
            break;
        }
        case ControlKind::IpAddress:
            widget = new IpAddressEdit(this);
            break;
        case ControlKind::Edit:
        case ControlKind::Password: {
            auto* edit = new QLineEdit(this);
            if (control.kind == ControlKind::Password) edit->setEchoMode(QLineEdit::Password);
            widget = edit;
            break;
        }
        case ControlKind::SelectableText: {
            // A label as Text is, whose text the mouse selects and the context menu or Ctrl+C
            // copies; the click that selects gives it the focus, Tab never does.
            auto* label = new QLabel(ControlText(control), this);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setTextFormat(Qt::PlainText);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            widget = label;
            break;
        }
        case ControlKind::Table: {
            auto* table = new QTreeWidget(this);
            ConfigureReportList(table);
            // Several rows at once, for Copy; the headings and rows come with the summary.
            table->setSelectionMode(QAbstractItemView::ExtendedSelection);
            table->setColumnCount(0);
            // No label stands before it: it is named after its window.
            if (const DialogTemplate* dialog = FindDialogTemplate(control.dialogId))
                table->setAccessibleName(QString::fromUtf8(dialog->caption[LanguageIndex()]));
            widget = table;
            break;
        }
        case ControlKind::ProgressBar: {
            // A bar without a text in it, as the other platform's progress control is.
            auto* bar = new QProgressBar(this);
            bar->setTextVisible(false);
            bar->setRange(0, 0);
            bar->setValue(0);
            widget = bar;
            break;
        }
    }
    widget->setObjectName(id != -1 ? QString::fromLatin1(control.name)
                                   : QString("static%1").arg(index));
    return widget;
}

void TemplateWindow::keyPressEvent(QKeyEvent* event) {
    const bool plain =
        event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // A focused push button answers Enter itself; otherwise the default button does, if
        // it is enabled.
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget())) {
            if (focused->isEnabled()) focused->click();
            return;
        }
        if (auto* button = qobject_cast<QPushButton*>(control(defaultButtonId))) {
            if (button->isEnabled()) Command(defaultButtonId);
        }
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        Command(IDC_CANCEL_BUTTON);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TemplateWindow::closeEvent(QCloseEvent* event) {
    // Closing is a command like Escape; the handlers decide whether the window goes. A
    // disabled window's close box does nothing, as on Windows (the window manager still offers
    // it): the main window is disabled while a provisioning is pending.
    event->ignore();
    if (!acceptsInput_) return;
    Command(IDC_CANCEL_BUTTON);
}

void TemplateWindow::reject() {
    Command(IDC_CANCEL_BUTTON);
}

MainWindow::MainWindow()
    : TemplateWindow(IDD_MAIN, nullptr,
                     Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint) {
    QTreeWidget* list = deviceList();
    const auto changed = [this] { UpdateSelection(this); };
    QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this, changed);
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, changed);
}

QTreeWidget* MainWindow::deviceList() const {
    return static_cast<QTreeWidget*>(control(IDC_DEVICE_LIST));
}

void MainWindow::Command(int controlId) {
    OnMainCommand(this, controlId);
}

SetupForm::SetupForm(QWidget* owner)
    : TemplateWindow(IDD_SETUP, owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    const auto changed = [this] { UpdateOkButton(this); };
    static_cast<IpAddressEdit*>(control(IDC_NEW_ADDRESS))->setChangeHandler(changed);
    for (int id : {IDC_USER_NAME, IDC_PASSWORD}) {
        QObject::connect(static_cast<QLineEdit*>(control(id)), &QLineEdit::textChanged, this,
                         changed);
    }
}

void SetupForm::Command(int controlId) {
    if (controlId == IDC_OK_BUTTON) SetupDialogOk(this);
    if (controlId == IDC_CANCEL_BUTTON) SetupDialogCancel(this);
}

ProgressWindow::ProgressWindow(QWidget* owner) : ProgressWindow(IDD_PROGRESS, owner) {}

ProgressWindow::ProgressWindow(int dialogId, QWidget* owner)
    : TemplateWindow(dialogId, owner, Qt::Dialog | Qt::FramelessWindowHint) {
    setFocusPolicy(Qt::NoFocus);
}

void ProgressWindow::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // The modal frame of a window without caption.
    QPainter painter(this);
    const QPalette& colours = palette();
    const QRect outer = rect().adjusted(0, 0, -1, -1);
    painter.setPen(colours.color(QPalette::Light));
    painter.drawLine(outer.topLeft(), outer.topRight());
    painter.drawLine(outer.topLeft(), outer.bottomLeft());
    painter.setPen(colours.color(QPalette::Shadow));
    painter.drawLine(outer.bottomLeft(), outer.bottomRight());
    painter.drawLine(outer.topRight(), outer.bottomRight());
    painter.setPen(colours.color(QPalette::Dark));
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    painter.drawLine(inner.bottomLeft(), inner.bottomRight());
    painter.drawLine(inner.topRight(), inner.bottomRight());
}
