// The frame: construction, the hooks, closing and the combobox's event filter.
#include "main_ui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QScreen>

#include <cstring>

#include "ddm_log.h"
#include "combo_style.h"
#include "host_system.h"
#include "image_file.h"
#include "language_setting.h"
#include "ui_mainui.h"
#include "main_ui_private.h"
#include "mcombobox_item.h"
#include "plugin_thread.h"
#include "shared_constants.h"
#include "system_profile.h"
#include "ui_context.h"
#include "urgent_thread.h"
#include "util_log.h"

namespace {

constexpr int kConnectTextWidth = 200;

QString text(const char* key) { return LanguageSetting::getInstance()->getText(QLatin1String(key)); }

}  // namespace

MainUI::MainUI(QWidget* parent) : basewidget(parent), ui(new Ui_MainUI), d(new MainUIPrivate) {
  ui->setupUi(this);
  d->sslProfile = new UISSL_PROFILE_S;
  std::memset(d->sslProfile, 0, sizeof *d->sslProfile);
  activateWindow();
}

MainUI::~MainUI() {
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[finish main ui ~main ui]"));
  // Only an early end of the start-up destroys the window; the orderly exit has released
  // everything before.
  releaseMembers();
}

void MainUI::initUI() {
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[Start main ui init]"));
  basewidget::initUI();
  setFixedSize(width(), height());
  d->connectList = new QListWidget();
  ui->pb_disConnect->hide();
  ui->cb_linkname->setModel(d->connectList->model());
  ui->cb_linkname->setView(d->connectList);
  ui->cb_linkname->installEventFilter(this);

  UIContext* context = UIContext::getInstance();
  context->setLinkType(LINK_TYPE_NONE);
  context->setLoginState(false);
  context->setOffline(true);
  context->setNewProfileFlag(true);

  d->urgentThread = new UrgentThread();
  d->helpProcess = new QProcess(this);
  connect(d->urgentThread, &UrgentThread::signal_Exit, this, &MainUI::MainUI_SysTrayIcon_ExitMain_Pre);
  connect(d->urgentThread, &UrgentThread::signal_UrgentLogout, this, &MainUI::MainUI_UrgentLogout_Message);
  connect(d->urgentThread, &UrgentThread::signal_VnicError, this, &MainUI::MainUI_VnicError_Message);
  connect(d->urgentThread, &UrgentThread::signal_DhcpError, this, &MainUI::MainUI_DhcpError_Message);
  connect(d->urgentThread, &UrgentThread::signal_CnemRconn_Fail, this, &MainUI::MainUI_CnemReconn_Fail_Message);
  connect(d->urgentThread, &UrgentThread::signal_UI_Show_Style, this, &MainUI::MainUI_UI_Show_Style);
  d->urgentThread->start(QThread::InheritPriority);

  if (context->getStartMode() == 1) {
    d->pluginThread = new PluginThread();
    connect(d->pluginThread, &PluginThread::signal_Plugin_Login, this, &MainUI::MainUI_Plugin_Login);
    connect(d->pluginThread, &PluginThread::signal_Plugin_Urgent_Logout, this, &MainUI::MainUI_Plugin_Urgent_Logout);
    connect(d->pluginThread, &PluginThread::signal_Plugin_Logout, this, &MainUI::MainUI_Plugin_Logout);
    connect(d->pluginThread, &PluginThread::signal_StopCNEM, this, &MainUI::MainUI_Plugin_Stop_CNEM);
    connect(d->pluginThread, &PluginThread::signal_StartCNEM, this, &MainUI::MainUI_Plugin_Start_CNEM);
    connect(d->pluginThread, &PluginThread::signal_Plugin_HostCheck, this, &MainUI::MainUI_Plugin_HostCheck);
    connect(d->pluginThread, &PluginThread::signal_Plugin_CacheClear, this, &MainUI::MainUI_Plugin_CacheClear);
    connect(d->pluginThread, &PluginThread::signal_Plugin_Get_Info, this, &MainUI::MainUI_Plugin_GetInfo);
    d->pluginThread->start(QThread::InheritPriority);
  }

  ui->cb_linkname->setStyleSheet(Util_ComboStyleSheet("rgb(219, 255, 255)"));

  initConnectList();
  initSysTrayIcon();
  d->trayIcon->setVisible(true);

  if (d->connectList->count() > 1) {
    const int row = SystemProfile::getInstance()->getLastAccessSession().isEmpty() ? 1 : d->lastSessionRow;
    if (row >= 0 && row < d->connectList->count()) {
      auto* item = qobject_cast<MComboboxItem*>(d->connectList->itemWidget(d->connectList->item(row)));
      if (item != nullptr) MainUI_ConnectName_Show(item->text(), static_cast<LINK_TYPE>(item->linkType()));
    }
  }

  connect(ui->tb_detailOption, &QToolButton::clicked, this, &MainUI::MainUI_ProfileDetail_Show);
  connect(ui->pb_connect, &QPushButton::clicked, this, &MainUI::MainUI_LoginKey_Show);
  connect(ui->pb_disConnect, &QPushButton::clicked, this, &MainUI::MainUI_Connection_Stop);

  // The full desktop, all screens together (not the available area).
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect desktop = screen->virtualGeometry();
    move((desktop.width() - width()) / 2, (desktop.height() - height()) / 2);
    Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[Finsh main ui init]"));
  }
}

QString MainUI::connectEntryText() const {
  const QString full = text("/UI_MAIN/UI_MAIN_CONNECT") + QLatin1Char(' ') + ui->cb_linkname->currentText();
  return QFontMetrics(d->actConnect->font()).elidedText(full, Qt::ElideRight, kConnectTextWidth);
}

void MainUI::setLanguageText() {
  setWindowTitle(SystemProfile::getInstance()->getClientName());
  ui->l_connectName->setText(text("/UI_MAIN/UI_MAIN_LABEL_CONNECTNAME"));
  ui->pb_connect->setText(text("/UI_MAIN/UI_MAIN_PUSHBUTTON_CONNECT"));
  ui->pb_disConnect->setText(text("/UI_MAIN/UI_MAIN_PUSHBUTTON_DISCONNECT"));
  if (d->newConnectItem != nullptr) d->newConnectItem->setText(text("/UI_MAIN/UI_MAIN_NEWCONNECT"));
  ui->pb_ProxySetting->setText(text("/UI_MAIN/UI_MAIN_LABEL_PROXY"));
  if (d->actShowMain == nullptr) return;  // the tray is built by initUI
  d->actShowMain->setText(text("/UI_MAIN/UI_MAIN_SHOW_MAINUI"));
  d->actDisconnect->setText(text("/UI_MAIN/UI_MAIN_DISCONNECT"));
  d->actChangePwd->setText(text("/UI_MAIN/UI_MAIN_PWD_CHANGE"));
  d->actOption->setText(text("/UI_MAIN/UI_MAIN_OPTION"));
  d->actAbout->setText(text("/UI_MAIN/UI_MAIN_ABOUT"));
  d->actExit->setText(text("/UI_MAIN/UI_MAIN_EXIT"));
  d->actFaultReport->setText(text("/UI_MAIN/UI_MAIN_FAULTREPORT"));
  d->actHelp->setText(text("/UI_MAIN/UI_MAIN_HELP"));
  d->actCancelAutoLogin->setText(text("/UI_MAIN/UI_MAIN_CANCELAUTOLOG"));
  d->actConnect->setText(UIContext::getInstance()->getLoginState() ? connectEntryText()
                                                                   : text("/UI_MAIN/UI_MAIN_CONNECT"));
  d->helpMenu->setTitle(text("/UI_MAIN/UI_MAIN_HELP"));
}

void MainUI::setUIStyle() {
  const QString skin = Util_ImageFilePath(IMAGE_BACKGROUND);
  if (QFile::exists(skin)) ui->sw_label->setStyleSheet(QStringLiteral("border-image: url(") + skin + QStringLiteral(");"));
}

void MainUI::MainUI_Language_Changed() { setLanguageText(); }

void MainUI::reject() { close(); }

void MainUI::closeEvent(QCloseEvent* event) {
  Util_WriteLog(DDM_MODULE_UI, DDM_LEVEL_INFO, QStringLiteral("[into main ui close event]"));
  UIContext* context = UIContext::getInstance();
  if (!context->getLoginState()) {
    event->ignore();
    MainUI_SysTrayIcon_ExitMain();
    return;
  }
  const int systemType = context->getSystemType();
  if (systemType == 0 || systemType == 1 || (isActiveWindow() && !isHidden())) {
    event->ignore();
    Util_HideMainWindow(this);
    return;
  }
  event->ignore();
  MainUI_SysTrayIcon_ExitMain();
}

bool MainUI::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->cb_linkname && event->type() == QEvent::MouseButtonPress &&
      !UIContext::getInstance()->getLoginState()) {
    ui->cb_linkname->clear();
    initConnectList();
    UIContext* context = UIContext::getInstance();
    MainUI_ConnectName_Show(context->getConnectName(), static_cast<LINK_TYPE>(context->getLinkType()));
  }
  return basewidget::eventFilter(watched, event);
}
