/*
 * Makes one address control out of four line edits with dot labels between them. Typed text passes
 * the validator and arrives by textChanged in onFieldEdited, which caps the value, reports the
 * change and may move on; navigation keys are taken earlier, in the event filter. Code that writes
 * into the fields raises the filling flag first, so that the signals it causes are ignored and the
 * handler runs once for the whole change.
 */
#include "platform/qt/ip_address_edit.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "protocol/bootp_message.h"

namespace {

constexpr int kFieldMaxValue = 255;

}  // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setFocusPolicy(Qt::StrongFocus);
    // One validator serves all four fields. It lets 999 through, so the limit of 255 is applied
    // after the edit, in onFieldEdited.
    auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), this);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QString("field%1").arg(i));
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(3);
        field->setValidator(digits);
        field->installEventFilter(this);
        const int index = static_cast<int>(i);
        QObject::connect(field, &QLineEdit::textChanged, this,
                         [this, index](const QString&) { onFieldEdited(index); });
        fields[i] = field;
        if (i < dots.size()) {
            auto* dot = new QLabel(".", this);
            dot->setAlignment(Qt::AlignCenter);
            dots[i] = dot;
        }
    }
    // Tab enters the control at its first field and leaves it after the last.
    setFocusProxy(fields[0]);
    // The click policy takes these three out of the Tab chain; a click or moveTo still gives them
    // the focus.
    for (std::size_t i = 1; i < fields.size(); ++i) {
        fields[i]->setFocusPolicy(Qt::ClickFocus);
    }
}

QString IpAddressEdit::text() const {
    bool any = false;
    for (const QLineEdit* field : fields) any = any || !field->text().isEmpty();
    if (!any) return QString();
    QStringList parts;
    // A field keeps the digits as typed ("00" stays "00"); an empty one reads as 0.
    for (const QLineEdit* field : fields) parts << (field->text().isEmpty() ? "0" : field->text());
    return parts.join('.');
}

void IpAddressEdit::setText(const QString& text) {
    // Read as the other front end's control reads it: an address fills the four fields, and
    // anything else (a part over 255 among them) leaves them blank.
    std::uint8_t parts[4] = {};
    const bool valid = ParseAddress(text.toUtf8().constData(), parts);
    // Without the flag, the handler would run in the middle of filling and read a mix of old and
    // new parts.
    filling = true;
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i]->setText(valid ? QString::number(parts[i]) : QString());
    filling = false;
    if (onChange) onChange();
}

int IpAddressEdit::indexOf(QObject* watched) const {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i] == watched) return static_cast<int>(i);
    return -1;
}

// An index outside the fields is ignored, so a caller may ask for index + 1 from the last field.
void IpAddressEdit::moveTo(int index, bool selectAll) {
    if (index < 0 || index >= static_cast<int>(fields.size())) return;
    QLineEdit* field = fields[static_cast<std::size_t>(index)];
    field->setFocus(Qt::OtherFocusReason);
    if (selectAll) field->selectAll();
}

void IpAddressEdit::onFieldEdited(int index) {
    if (filling) return;
    QLineEdit* field = fields[static_cast<std::size_t>(index)];
    // A value above 255 becomes 255, as the control of the other front end corrects it.
    if (field->text().toInt() > kFieldMaxValue) {
        // "300" becomes "255" here; the nested textChanged returns at the flag. setText leaves the
        // cursor at the end, so a corrected field also counts as complete below.
        filling = true;
        field->setText(QString::number(kFieldMaxValue));
        filling = false;
    }
    // Runs after the correction and before the focus moves, so the handler reads the capped value.
    if (onChange) onChange();
    // The third digit completes a field: typing goes on in the next one.
    if (window()->focusWidget() == field && field->text().size() == 3 &&
        field->cursorPosition() == 3)
        moveTo(index + 1, true);
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    const int index = indexOf(watched);
    // A true result keeps the key from the line edit; cases that break let it edit as usual.
    if (index < 0 || event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    QLineEdit* field = fields[static_cast<std::size_t>(index)];
    const bool last = index == static_cast<int>(fields.size()) - 1;
    switch (key->key()) {
        case Qt::Key_Period:
        case Qt::Key_Space:
            // "." closes a field that holds something and moves on to the next.
            if (!field->text().isEmpty() && !field->hasSelectedText() && !last)
                moveTo(index + 1, true);
            // Swallowed even when the focus stays. In "192.168" the 2 has already moved on, and
            // the dot finds the next field empty or selected: moving again would skip it.
            return true;
        case Qt::Key_Backspace:
            if (field->cursorPosition() == 0 && !field->hasSelectedText() && index > 0) {
                // This press only steps back and deletes nothing; the next one deletes the last
                // digit there.
                moveTo(index - 1, false);
                fields[static_cast<std::size_t>(index - 1)]->end(false);
                return true;
            }
            break;
        case Qt::Key_Left:
            if (field->cursorPosition() == 0 && index > 0) {
                moveTo(index - 1, false);
                fields[static_cast<std::size_t>(index - 1)]->end(false);
                return true;
            }
            break;
        case Qt::Key_Right:
            // selectAll puts the cursor at the end, so Right leaves a field just entered with its
            // text selected at once.
            if (field->cursorPosition() == field->text().size() && !last) {
                moveTo(index + 1, false);
                fields[static_cast<std::size_t>(index + 1)]->home(false);
                return true;
            }
            break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // Tab moves between the form's controls, not between the four fields.
            if (index != 0) {
                // Leaving has to start from the first field, the one in the Tab chain. Calling its
                // event() directly hands it the same key without another pass through this filter.
                fields[0]->setFocus(Qt::OtherFocusReason);
                return fields[0]->event(event);
            }
            break;
        default:
            break;
    }
    return QFrame::eventFilter(watched, event);
}

void IpAddressEdit::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    moveTo(0, true);
}

void IpAddressEdit::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    layOut();
}

void IpAddressEdit::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    // A new font changes the dot's width without any resize, so the fields are placed again.
    if (event->type() == QEvent::FontChange) layOut();
}

void IpAddressEdit::layOut() {
    const QRect inner = contentsRect();
    const int dotWidth = fontMetrics().horizontalAdvance('.') + 2;
    // The division drops up to 3 pixels, left free at the right edge: a width of 200 with dots of
    // 6 gives fields of 45, which fill 198.
    const int fieldWidth = (inner.width() - 3 * dotWidth) / 4;
    int x = inner.x();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i]->setGeometry(x, inner.y(), fieldWidth, inner.height());
        x += fieldWidth;
        if (i < dots.size()) {
            dots[i]->setGeometry(x, inner.y(), dotWidth, inner.height());
            x += dotWidth;
        }
    }
}
