// The secret holder: a record that starts zero, is wiped before its memory goes back, and
// the observer that sees both; the wipe of a byte array.
#include <QtTest>

#include <cstring>

#include "gui_test_main.h"
#include "secret_record.h"
#include "secret_record_testing.h"

namespace {

struct Secrets {
  char password[40];
  unsigned word;
};

bool allZero(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

}  // namespace

class SecretRecordTest : public QObject {
  Q_OBJECT

 private slots:
  void aRecordStartsZeroAndIsReleasedWiped() {
    int alive = 0;
    QVector<bool> releasedZero;
    secretRecordTestingSetObserver([&](SecretRecordEvent event, const void* data, size_t size) {
      QCOMPARE(size, sizeof(Secrets));
      if (event == SecretRecordEvent::Acquired) {
        QVERIFY(allZero(data, size));
        ++alive;
      } else {
        releasedZero << allZero(data, size);
        --alive;
      }
    });
    {
      SecretRecord<Secrets> first;
      SecretRecord<Secrets> second;
      std::strcpy(first->password, "Pw-0ld!x");
      second->word = 7;
      QCOMPARE(alive, 2);
    }
    secretRecordTestingSetObserver(nullptr);
    QCOMPARE(alive, 0);
    QCOMPARE(releasedZero, (QVector<bool>{true, true}));
  }

  void theWipeZeroesInPlaceAndEmptiesAnArray() {
    QByteArray bytes(16, 'x');
    const char* before = bytes.constData();
    Util_SecureWipe(bytes.data(), static_cast<size_t>(bytes.size()));
    QCOMPARE(bytes.constData(), before);
    QCOMPARE(bytes, QByteArray(16, '\0'));

    QByteArray utf8 = QStringLiteral("Pw-N3w!y").toUtf8();
    Util_SecureWipe(utf8);
    QVERIFY(utf8.isEmpty());
  }
};

TRELVIO_GUI_TEST_MAIN(SecretRecordTest)
#include "test_secret_record.moc"
