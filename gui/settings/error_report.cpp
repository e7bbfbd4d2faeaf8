#include "error_report.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QTableWidgetItem>
#include <QTextDocument>

#include "box_runner.h"
#include "dir_files.h"
#include "fault_report_files.h"
#include "language_setting.h"
#include "message_box.h"
#include "ui_context.h"
#include "ui_errorreport.h"
#include "util_log.h"

namespace {

constexpr int kColumns = 4;
constexpr int kDebug = 0;
constexpr int kPathMax = 260;

QString text(const char* key) { return LanguageSetting::getInstance()->getText(QLatin1String(key)); }

bool headerComplete(QTableWidget* table) {
  for (int column = 0; column < kColumns; ++column)
    if (table->horizontalHeaderItem(column) == nullptr) return false;
  return true;
}

}  // namespace

ErrorReport::ErrorReport(QWidget* parent) : basewidget(parent), ui(new Ui::ErrorReport) { ui->setupUi(this); }

ErrorReport::~ErrorReport() { delete ui; }

QString ErrorReport::GetFileType(const QString& completeSuffix) {
  const QString key = FaultFile_TypeKey(completeSuffix);
  return key.isEmpty() ? QString() : LanguageSetting::getInstance()->getText(key);
}

void ErrorReport::initUI() {
  basewidget::initUI();
  setFixedSize(width(), height());
  ui->l_Path->installEventFilter(this);
  ui->l_Detail->installEventFilter(this);
  QTableWidget* table = ui->tw_error;
  table->clear();
  ui->plainTextEdit->setFocusPolicy(Qt::ClickFocus);
  table->setHorizontalHeaderLabels({text("/UI_ERRORREPORT/UI_ERRORREPORT_FILENAME"),
                                    text("/UI_ERRORREPORT/UI_ERRORREPORT_FILEDETAILE"),
                                    text("/UI_ERRORREPORT/UI_ERRORREPORT_FILETYPEE"),
                                    text("/UI_ERRORREPORT/UI_ERRORREPORT_FILESIZEE")});
  table->horizontalHeader()->setFixedHeight(30);
  table->verticalHeader()->setDefaultSectionSize(30);
  if (!headerComplete(table)) return;
  for (int column = 0; column < kColumns; ++column)
    table->horizontalHeaderItem(column)->setTextAlignment(column == 3 ? Qt::AlignRight : Qt::AlignLeft);
  table->setColumnCount(kColumns);
  const int columnWidth = table->width() / kColumns;
  for (int column = 0; column < kColumns; ++column) table->setColumnWidth(column, columnWidth);
  table->horizontalHeader()->setStretchLastSection(true);
  table->horizontalHeader()->setHighlightSections(false);
  table->horizontalHeader()->setFocusPolicy(Qt::NoFocus);
  table->horizontalHeader()->setSectionsClickable(false);
  table->verticalHeader()->setHidden(true);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setFrameShape(QFrame::NoFrame);
  table->setShowGrid(false);
  table->setFocusPolicy(Qt::NoFocus);
  setWindowTitle(text("/UI_ERRORREPORT/UI_ERRORREPORT_TITLE"));
  ui->label->setText(text("/UI_ERRORREPORT/UI_ERRORREPORT_PATH"));
  ui->label_2->setText(text("/UI_ERRORREPORT/UI_ERRORREPORT_DETAILE"));

  UIContext* context = UIContext::getInstance();
  const QStringList folders =
      FaultReport_Folders(context->getSystemType(), context->getUserDataPath(), context->getAppPath());
  for (int index = 0; index < folders.size(); ++index) {
    Util_WriteLog(0, kDebug, QStringLiteral("[Initialize  error report][ dir list ") + QString::number(index) +
                                 QStringLiteral(":") + folders.at(index) + QStringLiteral("]"));
  }
  QStringList listed;
  if (!Util_ListDirFiles(folders, QStringList(), listed)) {
    const GlobalText captions = LanguageSetting::getInstance()->getGlobalText();
    QMessageBox box(QMessageBox::Warning, captions.WARNING,
                    text("/UI_ERRORREPORT/UI_ERRORREPORT_ERRORREPORT_FILE_PATH_INVAILD"), QMessageBox::NoButton, this,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.addButton(captions.OK, QMessageBox::AcceptRole);
    Box_Exec(box);
    return;
  }
  QStringList paths;
  for (const QString& path : listed)
    if (FaultFile_IsListed(path)) paths << path;
  table->setRowCount(paths.size());
  for (int row = 0; row < paths.size(); ++row) {
    const QFileInfo info(paths.at(row));
    auto* name = new QTableWidgetItem(info.fileName());
    auto* detail = new QTableWidgetItem(QString());
    auto* type = new QTableWidgetItem(GetFileType(info.completeSuffix()));
    auto* size = new QTableWidgetItem(FaultFile_SizeText(info.size()));
    name->setTextAlignment(Qt::AlignLeft);
    detail->setTextAlignment(Qt::AlignLeft);
    type->setTextAlignment(Qt::AlignLeft);
    size->setTextAlignment(Qt::AlignRight);
    table->setItem(row, 0, name);
    table->setItem(row, 1, detail);
    table->setItem(row, 2, type);
    table->setItem(row, 3, size);
    Util_WriteLog(0, kDebug,
                  QStringLiteral("[Initialize  error report][file name item set data is ") + paths.at(row) +
                      QStringLiteral("]"));
    name->setData(Qt::UserRole, paths.at(row));
  }
  connect(table, &QTableWidget::itemClicked, this, &ErrorReport::ItemChangedSlot);
}

void ErrorReport::ItemChangedSlot() {
  QTableWidget* table = ui->tw_error;
  table->horizontalHeader()->setHighlightSections(false);
  if (!headerComplete(table)) return;
  for (int column = 0; column < kColumns; ++column) {
    QTableWidgetItem* header = table->horizontalHeaderItem(column);
    const QFont old = header->font();
    header->setFont(QFont(QStringLiteral("TakaoPGothic"), old.pointSize(), QFont::Normal, false));
  }
  ui->plainTextEdit->clear();
  const int row = table->currentRow();
  QTableWidgetItem* name = table->item(row, 0);
  if (name == nullptr) return;
  const QString path = name->data(Qt::UserRole).toString();
  if (QFile::encodeName(path).size() > kPathMax) return;
  QTableWidgetItem* detail = table->item(row, 1);
  if (detail == nullptr) return;
  ui->l_Path->setText(path);
  ui->l_Detail->setText(detail->text());
  if (table->item(row, 2) == nullptr) return;
  // By the suffix, not the type cell: a missing type text must not make every file a dump.
  if (FaultFile_IsDump(QFileInfo(path).completeSuffix())) {
    Util_WarningBox(text("UI_ERRORREPORT/UI_ERRORREPORT_DUMP_FORBID"), QString(), 0xFFFFFFFFu);
    return;
  }
  const FaultFilePreview preview = FaultFile_ReadPreview(path);
  if (!preview.opened) return;
  QString shown = preview.text;
  if (preview.cut) shown += text("/UI_ERRORREPORT/UI_ERRORREPORT_PREVIEW_CUT") + QLatin1Char('\n');
  ui->plainTextEdit->insertPlainText(shown);
}

bool ErrorReport::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == ui->l_Path || watched == ui->l_Detail) && event->type() == QEvent::Enter) {
    auto* label = static_cast<QLabel*>(watched);
    // A tool tip that looks like markup is rendered; such a text goes in escaped, so a file
    // name with markup shows as it is.
    const QString shown = label->text();
    label->setToolTip(Qt::mightBeRichText(shown) ? Qt::convertFromPlainText(shown, Qt::WhiteSpaceNoWrap) : shown);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
