// An IPv4 address typed into four small digit fields with a dot between each pair. The
// fields move the focus along by themselves and limit their values (the first field of an
// address to 223, every other to 255, with a warning box when more is typed); the edit
// reports the four fields joined by dots whenever one changes.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

class QFocusEvent;
class QKeyEvent;
class QLabel;

// One field: 0 to 3 digits, no frame, centred.
class MyIpPartLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  // The object name that marks the first field of an address (limit 223 instead of 255);
  // the owner sets it, the first field of a mask keeps another name.
  static constexpr char FIRST_ADDRESS_PART_NAME[] = "ip_part1_";

  explicit MyIpPartLineEdit(QWidget* parent = nullptr);

  // The neighbours the focus moves to; the owner sets them and keeps them.
  void setNextPart(MyIpPartLineEdit* next);
  void setPreviousPart(MyIpPartLineEdit* previous);

 signals:
  // The field has just got the keyboard focus; emitted before it selects its text.
  void getfocus();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  // "." and Right / keypad Enter move to the next field, Left to the previous one.
  void keyPressEvent(QKeyEvent* event) override;

 private slots:
  // The value check after each edit by the user.
  void text_edited(const QString& tempText);

 private:
  void focusPart(MyIpPartLineEdit* part);
  void refuseValue(const QString& typed, const char* key, const QString& limit);

  QPointer<MyIpPartLineEdit> next_;
  QPointer<MyIpPartLineEdit> previous_;
};

class MyIpAddrEdit : public QWidget {
  Q_OBJECT

 public:
  static constexpr int PART_COUNT = 4;

  explicit MyIpAddrEdit(QWidget* parent = nullptr);

  // Field 1 to 4 from the left; null for any other number.
  MyIpPartLineEdit* part(int number) const;

  // "%1.%2.%3.%4" of the four fields, empty fields included ("..." when all are empty).
  QString text() const;
  // Fills the fields from a dotted IPv4 address (four numbers of 0 to 255, one to three
  // digits each, the whole text); anything else clears all four.
  void settext(const QString& text);
  void setPartsStyleSheet(const QString& styleSheet);

 signals:
  void textchanged(QString text);
  void textedited(QString text);

 private slots:
  void textchangedslot(const QString& text);
  void texteditedslot(const QString& text);

 private:
  MyIpPartLineEdit* parts_[PART_COUNT];
  QLabel* dots_[PART_COUNT - 1];
};
