#pragma once
// The setup form's address field: four fields of 0 to 255 behind one dotted-quad text, as the
// IP-address control of the other front end behaves.

#include <QFrame>
#include <QString>
#include <array>
#include <functional>

class QLineEdit;

class IpAddressEdit : public QFrame {
  public:
    explicit IpAddressEdit(QWidget* parent);

    // "a.b.c.d", with an empty field read as 0; empty when all four fields are empty.
    QString text() const;
    // Fills the fields from a dotted quad; an empty text clears them.
    void setText(const QString& text);
    QLineEdit* field(int index) const { return fields[static_cast<std::size_t>(index)]; }
    // Runs after every change of any field (the change notification of the control).
    void setChangeHandler(std::function<void()> handler) { onChange = std::move(handler); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    int indexOf(QObject* watched) const;
    void moveTo(int index, bool selectAll);
    void onFieldEdited(int index);
    void layOut();

    std::array<QLineEdit*, 4> fields{};
    std::array<QWidget*, 3> dots{};
    std::function<void()> onChange;
    bool filling = false;
};
