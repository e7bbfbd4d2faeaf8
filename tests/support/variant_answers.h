// What the test variants of our Qt programs share: their settings come from
// environment variables the test sets, each box or dialog they meet is appended
// as one JSON line to the file TRELVIO_TEST_RECORD names, and the answers come
// from TRELVIO_TEST_BOX_ANSWERS, one word a box ("real", a button's index,
// anything else closes), the last word answering every box after it.
// Header-only, on QtCore alone, so a program that links no GUI library can use
// it.
#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

inline QString variantEnvironment(const char *name) {
  return QString::fromLocal8Bit(qgetenv(name));
}

inline void variantRecord(const QJsonObject &record) {
  const QString path = variantEnvironment("TRELVIO_TEST_RECORD");
  if (path.isEmpty())
    return;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
    return;
  file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
}

struct VariantAnswer {
  enum Kind { kRunForReal, kClick, kClose };
  Kind kind;
  int index; // the button's, for kClick
};

class VariantAnswers {
public:
  // `fallback` answers when the test gave no word at all.
  explicit VariantAnswers(const QString &fallback = QString())
      : words_(variantEnvironment("TRELVIO_TEST_BOX_ANSWERS")
                   .split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    if (words_.isEmpty() && !fallback.isEmpty())
      words_.append(fallback);
  }

  bool empty() const { return words_.isEmpty(); }

  VariantAnswer next() {
    const QString &word =
        words_.at(turn_ < words_.size() ? turn_++ : words_.size() - 1);
    if (word == QLatin1String("real"))
      return {VariantAnswer::kRunForReal, -1};
    bool number = false;
    const int index = word.toInt(&number);
    return number ? VariantAnswer{VariantAnswer::kClick, index}
                  : VariantAnswer{VariantAnswer::kClose, -1};
  }

private:
  QStringList words_;
  int turn_ = 0;
};
