// What the SSL login run's tests share: the stand-in's answers, the script of modal windows
// the run opens, and what went to the service, read back by name and offset.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QVector>
#include <QWidget>
#include <QtEndian>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "stub_service.h"

namespace trelvio::guitest {

constexpr uint32_t kPref = trelvio::peers::kModulePref;
constexpr uint32_t kAuth = trelvio::peers::kModuleAuth;
constexpr uint32_t kCnem = trelvio::peers::kModuleCnem;
constexpr uint32_t kEps = trelvio::peers::kModuleEps;
constexpr uint32_t kCfm = trelvio::peers::kModuleCfm;
constexpr size_t kHeadSize = 24;

struct Scripted {
  uint32_t module;
  uint32_t code;
  trelvio::peers::Reply reply;
};

inline trelvio::peers::Reply linkSelected(const std::string& address, uint32_t port) {
  return trelvio::peers::Reply::answer(0x10004, trelvio::peers::Body(136).be32(0, 1).text(4, 128, address).be32(132, port));
}

// The login answer: host check at 16, cache clear at 20, password change at 24, the alarm
// notice at 28 and the days at 30, big-endian.
inline trelvio::peers::Reply loginAnswer(uint32_t code, uint32_t host = 0, uint32_t cache = 0, uint32_t change = 0,
                                         uint16_t alarm = 0, uint16_t days = 0) {
  trelvio::peers::Body body(32);
  body.be32(16, host).be32(20, cache).be32(24, change).be16(28, alarm).be16(30, days);
  return trelvio::peers::Reply::answer(code, body.bytes());
}

inline QString moduleName(uint32_t module) {
  switch (module) {
    case kPref: return QStringLiteral("PREF");
    case kAuth: return QStringLiteral("AUTH");
    case kCnem: return QStringLiteral("CNEM");
    case kEps: return QStringLiteral("EPS");
    case kCfm: return QStringLiteral("CFM");
    default: return QString::number(module);
  }
}

struct Sent {
  QString name;  // "AUTH 5"
  QByteArray body;
};

// The requests on the request link from `from` on, hellos left out.
inline QVector<Sent> sentRequests(const trelvio::peers::StubService& service, size_t from) {
  QVector<Sent> sent;
  const auto all = service.receivedOn(trelvio::peers::Link::Request);
  for (size_t i = from; i < all.size(); ++i) {
    const auto head = all[i].head();
    if (head.code == trelvio::peers::kCodeHello) continue;
    const auto& bytes = all[i].bytes;
    const QByteArray body = bytes.size() > kHeadSize
                                ? QByteArray(reinterpret_cast<const char*>(bytes.data()) + kHeadSize,
                                             static_cast<int>(bytes.size() - kHeadSize))
                                : QByteArray();
    sent.push_back({moduleName(head.module) + QLatin1Char(' ') + QString::number(head.code), body});
  }
  return sent;
}

inline size_t requestTotal(const trelvio::peers::StubService& service) {
  return service.receivedOn(trelvio::peers::Link::Request).size();
}

inline QStringList names(const QVector<Sent>& sent) {
  QStringList list;
  for (const Sent& s : sent) list << s.name;
  return list;
}

// The body of the nth request of that name; empty when there is none.
inline QByteArray bodyOf(const QVector<Sent>& sent, const QString& name, int nth = 0) {
  for (const Sent& s : sent) {
    if (s.name == name && nth-- == 0) return s.body;
  }
  return QByteArray();
}

inline uint32_t hostWord(const QByteArray& body, int at) {
  uint32_t value = 0;
  if (body.size() >= at + 4) std::memcpy(&value, body.constData() + at, 4);
  return value;
}

inline uint32_t bigWord(const QByteArray& body, int at) {
  return body.size() >= at + 4 ? qFromBigEndian<uint32_t>(body.constData() + at) : 0;
}

inline QByteArray fieldText(const QByteArray& body, int at, int width) {
  const QByteArray field = body.mid(at, width);
  const int end = field.indexOf('\0');
  return end < 0 ? field : field.left(end);
}

inline bool allZero(const QByteArray& body, int at, int width) {
  if (body.size() < at + width) return false;
  for (int i = at; i < at + width; ++i) {
    if (body[i] != '\0') return false;
  }
  return true;
}

struct ModalStep {
  QString className;
  std::function<void(QWidget*)> act;
};

// Clicks a dialog's button once control is back in the dialog's own loop, so that a modal
// run the click starts is driven too.
inline void queueClick(QWidget* dialog, const char* button) {
  QMetaObject::invokeMethod(dialog->findChild<QPushButton*>(QLatin1String(button)), "click", Qt::QueuedConnection);
}

inline ModalStep clickIn(const char* className, const char* button) {
  return {QString::fromLatin1(className), [button](QWidget* modal) { queueClick(modal, button); }};
}

inline ModalStep escapeIn(const char* className) {
  return {QString::fromLatin1(className), [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); }};
}

inline ModalStep commitCode(const QString& code) {
  return {QStringLiteral("DynamicTokenTodeDialog"), [code](QWidget* modal) {
            QTest::keyClicks(modal->findChild<QLineEdit*>(QStringLiteral("le_number")), code);
            queueClick(modal, "pb_commit");
          }};
}

// Follows the modal windows a run opens, in order, by class and object name; any other
// modal window is noted and rejected, so the run ends instead of hanging.
class ModalScript : public QObject {
 public:
  explicit ModalScript(QVector<ModalStep> steps) : steps_(std::move(steps)) {
    connect(&timer_, &QTimer::timeout, this, &ModalScript::poll);
    timer_.start(5);
  }

  QStringList unexpected;
  int remaining() const { return steps_.size() - next_; }

 private:
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // A window met before (one that becomes active again when a window on top of it closes)
    // is left to its step.
    if (modal == nullptr) return;
    for (const QPointer<QWidget>& met : met_) {
      if (met.data() == modal) return;
    }
    met_.append(modal);
    const QString className = QString::fromLatin1(modal->metaObject()->className());
    if (next_ < steps_.size() && steps_[next_].className == className &&
        modal->objectName() == QLatin1String("basewidget")) {
      steps_[next_++].act(modal);
      return;
    }
    unexpected << className + QLatin1Char(' ') + modal->objectName();
    QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
  }

  QVector<ModalStep> steps_;
  int next_ = 0;
  QVector<QPointer<QWidget>> met_;
  QTimer timer_;
};

}  // namespace trelvio::guitest
