// trelvio_demo_tour SHOT_FOLDER REPORT_FOLDER
// A guided tour of the client against a running service: it starts the client as the
// program does, in this process, and drives its real windows with mouse and key events on
// the widgets, found by class and object name. After each step it saves a numbered grab of
// the whole screen (window and tray) into SHOT_FOLDER and prints its path with a caption.
// The fault report's archive goes into REPORT_FOLDER. The tour ends with the client's
// orderly exit (exit code 0); a step that does not come within its time ends it with 1,
// after a grab of the screen as it was.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "client_start.h"
#include "language_setting.h"
#include "main_ui.h"
#include "ui_context.h"

namespace {

constexpr int kStepLimitMs = 20000;
constexpr int kSettleMs = 600;

QString text(const char* key) { return LanguageSetting::getInstance()->getText(QLatin1String(key)); }

template <typename Widget>
Widget* child(QWidget* parent, const char* name) {
  return parent == nullptr ? nullptr : parent->findChild<Widget*>(QLatin1String(name));
}

QWidget* modal(const char* className) {
  QWidget* widget = QApplication::activeModalWidget();
  return widget != nullptr && std::strcmp(widget->metaObject()->className(), className) == 0 ? widget : nullptr;
}

bool shown(const QWidget* widget) { return widget != nullptr && widget->isVisible(); }

// A click may run a modal dialog, which blocks until the dialog ends: it is posted, so the
// step that asks for it returns and the tour goes on inside the dialog's event loop.
void postClick(QWidget* widget, Qt::MouseButton button = Qt::LeftButton, QPoint at = QPoint()) {
  QTimer::singleShot(0, widget, [widget, button, at] { QTest::mouseClick(widget, button, Qt::NoModifier, at); });
}

// Replaces what a line edit holds, as a user does: select all, then type.
void retype(QLineEdit* edit, const QString& typed) {
  QTest::mouseClick(edit, Qt::LeftButton);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, typed);
}

class Tour : public QObject {
 public:
  Tour(MainUI& window, QString shots, QString reports)
      : window_(window), shots_(std::move(shots)), reports_(std::move(reports)) {
    plan();
    connect(&poll_, &QTimer::timeout, this, [this] { poll(); });
    poll_.start(50);
    waited_.start();
  }

 private:
  struct Step {
    QString what;
    std::function<bool()> ready;
    std::function<void()> act;
  };

  void then(QString what, std::function<bool()> ready, std::function<void()> act) {
    steps_.push_back(Step{std::move(what), std::move(ready), std::move(act)});
  }
  // Lets the windows paint before the grab.
  void shot(const QString& file, const QString& caption) {
    then(QStringLiteral("settle"), [this] { return waited_.elapsed() >= kSettleMs; },
         [this, file, caption] { save(file, caption); });
  }

  void save(const QString& file, const QString& caption) {
    const QString path = QDir(shots_).filePath(file);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr || !screen->grabWindow(0).save(path, "PNG")) {
      std::fprintf(stderr, "tour: cannot save %s\n", qPrintable(path));
      std::_Exit(1);
    }
    std::printf("%s  %s\n", qPrintable(path), qPrintable(caption));
    std::fflush(stdout);
  }

  void poll() {
    if (next_ >= steps_.size()) return;
    Step& step = steps_[next_];
    if (!step.ready()) {
      if (waited_.elapsed() < kStepLimitMs) return;
      QWidget* active = QApplication::activeModalWidget();
      std::fprintf(stderr, "tour: gave up waiting for %s (modal window: %s)\n", qPrintable(step.what),
                   active != nullptr ? active->metaObject()->className() : "none");
      save(QStringLiteral("failed.png"), QStringLiteral("the screen when the tour gave up"));
      std::_Exit(1);
    }
    const std::function<void()> act = step.act;
    ++next_;
    waited_.restart();
    if (act) act();
  }

  QComboBox* linkCombo() const { return child<QComboBox>(&window_, "cb_linkname"); }
  QPushButton* button(const char* name) const { return child<QPushButton>(&window_, name); }

  QSystemTrayIcon* tray() const { return window_.findChild<QSystemTrayIcon*>(); }
  QMenu* trayMenu() const { return tray() != nullptr ? tray()->contextMenu() : nullptr; }
  QAction* trayEntry(const char* key) const {
    QMenu* menu = trayMenu();
    if (menu == nullptr) return nullptr;
    for (QAction* action : menu->actions()) {
      if (action->text() == text(key)) return action;
    }
    return nullptr;
  }

  // The tray icon's own window, where a right click opens its menu as on any desktop.
  static QWidget* trayIconWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (std::strcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0 && widget->isVisible()) return widget;
    }
    return nullptr;
  }

  void openTrayMenu() {
    if (QWidget* icon = trayIconWindow()) {
      postClick(icon, Qt::RightButton);
    } else if (trayMenu() != nullptr) {
      trayMenu()->popup(tray()->geometry().bottomLeft());
    }
  }
  // Through the menu's window, as the pointer's motion comes from the display; the menu
  // takes the pointer's first motion as its start only, so it moves twice.
  void pointAt(const char* key) {
    QMenu* menu = trayMenu();
    const QPoint at = menu->actionGeometry(trayEntry(key)).center();
    QTest::mouseMove(menu->windowHandle(), at - QPoint(20, 0));
    QTest::mouseMove(menu->windowHandle(), at);
  }
  void clickEntry(const char* key) {
    QMenu* menu = trayMenu();
    postClick(menu, Qt::LeftButton, menu->actionGeometry(trayEntry(key)).center());
  }
  bool trayMenuOpen() const { return shown(trayMenu()); }

  void plan() {
    // 1. The start.
    then(QStringLiteral("the main window and the tray icon"),
         [this] { return window_.isVisible() && tray() != nullptr && tray()->isVisible() && trayIconWindow() != nullptr; },
         nullptr);
    shot(QStringLiteral("01-main-window.png"), QStringLiteral("the main window after the start, the tray icon at the top right"));

    // 2. A new profile from the connection list's first row.
    then(QStringLiteral("the main window's connection list"), [] { return true; },
         [this] { postClick(linkCombo()); });
    then(QStringLiteral("the connection list open"), [this] { return shown(linkCombo()->view()); }, nullptr);
    shot(QStringLiteral("02-connection-list.png"), QStringLiteral("the connection list: new connection, office, branch"));
    then(QStringLiteral("the new-connection row"), [] { return true; }, [this] {
      auto* list = qobject_cast<QListWidget*>(linkCombo()->view());
      postClick(list->itemWidget(list->item(0)));
    });
    then(QStringLiteral("the profile editor"), [] { return modal("ProfileInfoUI") != nullptr; }, [] {
      QWidget* editor = modal("ProfileInfoUI");
      retype(child<QLineEdit>(editor, "le_connectNameSSL"), QStringLiteral("home"));
      retype(child<QLineEdit>(editor, "le_gatewayAddress"), QStringLiteral("vpn.example.com"));
      retype(child<QLineEdit>(editor, "le_port"), QStringLiteral("443"));
    });
    shot(QStringLiteral("03-profile-editor.png"),
         QStringLiteral("the profile editor, opened from the list: name home, gateway vpn.example.com, port 443"));
    then(QStringLiteral("the editor's OK"), [] { return true; },
         [] { postClick(child<QPushButton>(modal("ProfileInfoUI"), "pb_ok")); });
    then(QStringLiteral("the new profile in the main window"), [this] {
      return QApplication::activeModalWidget() == nullptr && linkCombo()->currentText() == QLatin1String("home");
    }, [this] { postClick(linkCombo()); });
    then(QStringLiteral("the connection list open"), [this] { return shown(linkCombo()->view()); }, nullptr);
    shot(QStringLiteral("04-profile-saved.png"), QStringLiteral("saved: the service stored \"home\", the list shows it"));
    then(QStringLiteral("the list closed"), [] { return true; },
         [this] { QTest::keyClick(linkCombo()->view(), Qt::Key_Escape); });

    // 3. The login with the new profile.
    then(QStringLiteral("the connect button"), [this] { return !shown(linkCombo()->view()); },
         [this] { postClick(button("pb_connect")); });
    then(QStringLiteral("the login dialog"), [] { return modal("LoginKeyUI") != nullptr; }, [] {
      QWidget* dialog = modal("LoginKeyUI");
      retype(child<QLineEdit>(dialog, "le_username"), QStringLiteral("alice"));
      retype(child<QLineEdit>(dialog, "le_password"), QStringLiteral("demo-password"));
    });
    shot(QStringLiteral("05-login.png"), QStringLiteral("the SSL VPN login for \"home\": user alice, the password typed"));
    then(QStringLiteral("the login button"), [] { return true; },
         [] { postClick(child<QPushButton>(modal("LoginKeyUI"), "pb_login_SSL")); });
    then(QStringLiteral("the logged-in state"), [] {
      return UIContext::getInstance()->getLoginState() && QApplication::activeModalWidget() == nullptr;
    }, nullptr);
    then(QStringLiteral("the tray message"), [this] { return waited_.elapsed() >= 1500; }, [this] {
      save(QStringLiteral("06-connected.png"),
           QStringLiteral("logged in: the main window gone to the tray, the tray's message says so"));
      openTrayMenu();
    });
    then(QStringLiteral("the tray menu"), [this] { return trayMenuOpen(); },
         [this] { pointAt("/UI_MAIN/UI_MAIN_DISCONNECT"); });
    shot(QStringLiteral("07-tray-menu-connected.png"),
         QStringLiteral("the tray menu while connected: disconnect enabled, connect not"));

    // 4. The disconnection from the tray.
    then(QStringLiteral("the tray's disconnect entry"), [] { return true; },
         [this] { clickEntry("/UI_MAIN/UI_MAIN_DISCONNECT"); });
    then(QStringLiteral("the logged-out state"), [this] {
      return !UIContext::getInstance()->getLoginState() && window_.isVisible() && shown(button("pb_connect"));
    }, nullptr);
    shot(QStringLiteral("08-disconnected.png"), QStringLiteral("disconnected: the main window back, connect offered again"));

    // 5. The fault report from the tray.
    then(QStringLiteral("the tray menu"), [] { return true; }, [this] { openTrayMenu(); });
    then(QStringLiteral("the tray menu open"), [this] { return trayMenuOpen(); },
         [this] { pointAt("/UI_MAIN/UI_MAIN_FAULTREPORT"); });
    shot(QStringLiteral("09-tray-menu.png"), QStringLiteral("the tray menu, on its fault report entry"));
    then(QStringLiteral("the fault report entry"), [] { return true; },
         [this] { clickEntry("/UI_MAIN/UI_MAIN_FAULTREPORT"); });
    then(QStringLiteral("the fault report dialog"), [] { return modal("BreakDownSubmit") != nullptr; }, [] {
      auto* description = child<QTextEdit>(modal("BreakDownSubmit"), "te_write");
      QTest::mouseClick(description->viewport(), Qt::LeftButton);
      QTest::keyClicks(description->viewport(), QStringLiteral("The connection drops after ten minutes."));
    });
    shot(QStringLiteral("10-fault-report.png"), QStringLiteral("the fault report: the description typed"));
    then(QStringLiteral("the fault report's OK"), [] { return true; },
         [] { postClick(child<QPushButton>(modal("BreakDownSubmit"), "pb_ok")); });
    then(QStringLiteral("the archive dialog"), [] { return modal("SaveErroeReportWidget") != nullptr; }, [this] {
      // The proposed name, in the demonstration's own folder.
      auto* path = child<QLineEdit>(modal("SaveErroeReportWidget"), "le_Path");
      archive_ = QDir(reports_).filePath(QFileInfo(path->text()).fileName());
      retype(path, archive_);
    });
    then(QStringLiteral("settle"), [this] { return waited_.elapsed() >= kSettleMs; }, [this] {
      save(QStringLiteral("11-archive-path.png"), QStringLiteral("the archive dialog: it goes to ") + archive_);
    });
    then(QStringLiteral("the archive dialog's commit"), [] { return true; },
         [] { postClick(child<QPushButton>(modal("SaveErroeReportWidget"), "pb_Commit")); });
    then(QStringLiteral("the archive's outcome box"), [] { return modal("QMessageBox") != nullptr; }, nullptr);
    shot(QStringLiteral("12-archive-made.png"), QStringLiteral("the archive is made, the dialog says so"));
    then(QStringLiteral("the archive file"), [this] { return QFileInfo(archive_).size() > 0; }, [this] {
      std::printf("fault report archive: %s (%lld bytes)\n", qPrintable(archive_),
                  static_cast<long long>(QFileInfo(archive_).size()));
      std::fflush(stdout);
      auto* box = static_cast<QMessageBox*>(modal("QMessageBox"));
      postClick(box->buttons().value(0));
    });

    // 6. The orderly exit from the tray.
    then(QStringLiteral("the fault report closed"), [] { return QApplication::activeModalWidget() == nullptr; },
         [this] { openTrayMenu(); });
    then(QStringLiteral("the tray menu open"), [this] { return trayMenuOpen(); },
         [this] { pointAt("/UI_MAIN/UI_MAIN_EXIT"); });
    shot(QStringLiteral("13-exit.png"), QStringLiteral("the tray menu, on its exit entry"));
    then(QStringLiteral("the exit entry"), [] { return true; }, [this] {
      std::printf("the tour's steps are done; the client exits\n");
      std::fflush(stdout);
      clickEntry("/UI_MAIN/UI_MAIN_EXIT");
    });
  }

  MainUI& window_;
  const QString shots_;
  const QString reports_;
  QString archive_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  QTimer poll_;
  QElapsedTimer waited_;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SHOT_FOLDER REPORT_FOLDER\n", argv[0]);
    return 2;
  }
  const QString shots = QString::fromLocal8Bit(argv[1]);
  const QString reports = QString::fromLocal8Bit(argv[2]);
  if (!QDir().mkpath(shots) || !QDir().mkpath(reports)) {
    std::fprintf(stderr, "tour: cannot make %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  std::unique_ptr<Tour> tour;
  ClientStartHooks hooks;
  hooks.windowMade = [&](MainUI& window) { tour = std::make_unique<Tour>(window, shots, reports); };
  // The client program's own arguments: none.
  int clientArgc = 1;
  const int result = ClientStart_Run(clientArgc, argv, hooks);
  // Only an early end of the start comes back here: the orderly exit ends the process.
  std::fprintf(stderr, "tour: the client ended before the tour (%d)\n", result);
  return 1;
}
