/*
 * Edits the configuration and the printer link's port in a fixed-size dialog. A category list
 * switches a stacked widget from an empty page to one of three option pages. Execute fills the
 * controls from the TConfig and the port name, runs the dialog modally and stores its placement.
 * Only on acceptance does it copy each control back and save the configuration. The port combo
 * writes the printer link's port name as soon as an entry is picked, and Cancel does not restore
 * the earlier name. The schedule time goes through TimeOfDay and DateTimeOf.
 */
#include "QVXSettingsForms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "HeaderBand.h"
#include "HelpWindow.h"
#include "QVXMainForms.h"
#include "QtText.h"
#include "archive/uConfig.h"
#include "links/FiscalPrinter.h"
#include "links/HubChannel.h"
#include "platform/SerialPortList.h"

namespace quorvel::ui {

namespace {

// The header comment shown while no category is chosen: at construction and at every Execute.
constexpr char kNoCategory[] = "Należy wybrać kategorię opcji";

// The buddy receives focus when the label's mnemonic is used.
QLabel* Label(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setBuddy(buddy);
  return l;
}

// Time of day of a date-time value, and back (the date part of the stored value is kept at 0).
QTime TimeOfDay(double dateTime) {
  // floor keeps only the day fraction, even for negative values: 45000.75 gives 0.75, which is 64
  // 800 000 ms, or 18:00:00. The modulo turns a value that rounds up to a full day into 00:00.
  double day = dateTime - std::floor(dateTime);
  const int ms = static_cast<int>(std::lround(day * 86400000.0)) % 86400000;
  return QTime::fromMSecsSinceStartOfDay(ms);
}
// The inverse of TimeOfDay: 18:00:00 gives 0.75, with a zero date part.
double DateTimeOf(QTime t) { return t.msecsSinceStartOfDay() / 86400000.0; }

}  // namespace

TQVXSettingsForm::TQVXSettingsForm(TConfig& config, TFPrinter& printer, QWidget* parent)
    : QDialog(parent), config_(config), printer_(printer) {
  setObjectName("QVXSettingsForm");
  setWindowTitle(QStringLiteral("Ustawienia"));
  setProperty(kHelpKeywordProperty, QStringLiteral("Ustawienia"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  Header = new THeaderBand(QStringLiteral("Ustawienia"), QString::fromUtf8(kNoCategory), ":/icons/settings.svg", this);

  CategoryList = new QListWidget(this);
  CategoryList->setObjectName("CategoryList");
  CategoryList->setAccessibleName(QStringLiteral("Kategorie"));
  CategoryList->setIconSize(QSize(16, 16));
  CategoryList->addItem(new QListWidgetItem(QIcon(":/icons/port.svg"), QStringLiteral("Komunikacja")));
  CategoryList->addItem(new QListWidgetItem(QIcon(":/icons/schedule.svg"), QStringLiteral("Harmonogram")));
  CategoryList->addItem(new QListWidgetItem(QIcon(":/icons/options.svg"), QStringLiteral("Opcje")));
  CategoryList->setFixedWidth(140);
  connect(CategoryList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // The row chosen in the list picks the page.
    CategoryChosen(CategoryList->row(item));
  });

  Pages = new QStackedWidget(this);
  Pages->setObjectName("Pages");
  // Page 0 stays empty. Category row r shows page r + 1.
  auto* empty = new QWidget(Pages);
  empty->setObjectName("EmptyPage");
  Pages->addWidget(empty);

  // Communication.
  auto* comm = new QWidget(Pages);
  comm->setObjectName("CommunicationPage");
  PortNamesCB = new QComboBox(comm);
  PortNamesCB->setObjectName("PortNamesCB");
  PortNamesCB->setMinimumWidth(250);
  PortNamesCB->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  OptionsBT = new QPushButton(QStringLiteral("Opcje"), comm);
  OptionsBT->setObjectName("OptionsBT");
  // Stays disabled until a port entry is picked, either in PortNamesChange or when Execute finds
  // the configured port.
  OptionsBT->setEnabled(false);
  BigPacketsCB = new QCheckBox(QStringLiteral("Duże pakiety"), comm);
  BigPacketsCB->setObjectName("BigPacketsCB");
  {
    auto* g = new QGridLayout(comm);
    g->addWidget(Label(QStringLiteral("Port:"), PortNamesCB, comm), 0, 0);
    g->addWidget(PortNamesCB, 0, 1);
    g->addWidget(OptionsBT, 0, 2);
    g->addWidget(BigPacketsCB, 1, 1, 1, 2);
    g->setColumnStretch(1, 1);
    g->setRowStretch(2, 1);
  }
  connect(PortNamesCB, &QComboBox::currentTextChanged, this, &TQVXSettingsForm::PortNamesChange);
  // Configures whichever port name PortNamesChange last gave the printer link.
  connect(OptionsBT, &QPushButton::clicked, this, [this] { printer_.ConfigurePort(); });
  Pages->addWidget(comm);

  // Automatic download.
  auto* sched = new QWidget(Pages);
  sched->setObjectName("SchedulePage");
  AutoDownloadCB = new QCheckBox(QStringLiteral("Pobieraj dane automatycznie co"), sched);
  AutoDownloadCB->setObjectName("AutoDownloadCB");
  AutoTime = new QSpinBox(sched);
  AutoTime->setObjectName("AutoTime");
  // The interval is 10 to 999 seconds. A stored value outside this range is clamped by the spin
  // box when Execute sets it.
  AutoTime->setRange(10, 999);
  AutoTime->setButtonSymbols(QAbstractSpinBox::NoButtons);
  AutoTime->setFixedWidth(56);
  AutoTime->setAccessibleName(QStringLiteral("Pobieraj dane automatycznie co (sekund)"));
  DownloadAfterCB = new QCheckBox(QStringLiteral("Odbieraj po godzinie:"), sched);
  DownloadAfterCB->setObjectName("DownloadAfterCB");
  DownloadAfterTime = new QTimeEdit(sched);
  DownloadAfterTime->setObjectName("DownloadAfterTime");
  DownloadAfterTime->setDisplayFormat("HH:mm:ss");
  DownloadAfterTime->setAccessibleName(QStringLiteral("Odbieraj po godzinie:"));
  CloseAfterDownloadCB = new QCheckBox(QStringLiteral("Zamknij program po odebraniu danych"), sched);
  CloseAfterDownloadCB->setObjectName("CloseAfterDownloadCB");
  DeviceTypeCB = new QComboBox(sched);
  DeviceTypeCB->setObjectName("DeviceTypeCB");
  DeviceTypeCB->addItems({QStringLiteral("Drukarka"), QStringLiteral("Kasa")});
  {
    auto* g = new QGridLayout(sched);
    auto* every = new QHBoxLayout;
    every->addWidget(AutoDownloadCB);
    every->addWidget(AutoTime);
    every->addWidget(new QLabel(QStringLiteral("sekund."), sched));
    every->addStretch(1);
    g->addLayout(every, 0, 0, 1, 2);
    auto* after = new QHBoxLayout;
    after->addWidget(DownloadAfterCB);
    after->addWidget(DownloadAfterTime);
    after->addStretch(1);
    g->addLayout(after, 1, 0, 1, 2);
    g->addWidget(CloseAfterDownloadCB, 2, 0, 1, 2);
    g->addWidget(Label(QStringLiteral("Urządzenie:"), DeviceTypeCB, sched), 3, 0);
    g->addWidget(DeviceTypeCB, 3, 1, Qt::AlignLeft);
    g->addWidget(new QLabel(QStringLiteral("Folder:"), sched), 4, 0);
    // The label is added before DirectoryEditor creates DirectoryEdit, so its buddy can only be
    // set once the edit exists. The cell (4, 0) holds that label.
    g->addWidget(DirectoryEditor(DirectoryEdit, "DirectoryEdit", QStringLiteral("Folder:")), 4, 1);
    g->setColumnStretch(1, 1);
    g->setRowStretch(5, 1);
    static_cast<QLabel*>(g->itemAtPosition(4, 0)->widget())->setBuddy(DirectoryEdit);
  }
  Pages->addWidget(sched);

  // Options.
  auto* opts = new QWidget(Pages);
  opts->setObjectName("OptionsPage");
  {
    auto* g = new QGridLayout(opts);
    // The editor is created first, so that SaveDirectoryEdit already exists when it is passed as
    // the label's buddy.
    QWidget* editor = DirectoryEditor(SaveDirectoryEdit, "SaveDirectoryEdit", QStringLiteral("Folder zapisu danych:"));
    g->addWidget(Label(QStringLiteral("Folder zapisu danych:"), SaveDirectoryEdit, opts), 0, 0);
    g->addWidget(editor, 0, 1);
    g->setColumnStretch(1, 1);
    g->setRowStretch(1, 1);
  }
  Pages->addWidget(opts);

  OkBT = new QPushButton(QStringLiteral("Ok"), this);
  OkBT->setObjectName("OkBT");
  OkBT->setDefault(true);
  connect(OkBT, &QPushButton::clicked, this, &QDialog::accept);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(10, 10, 10, 0);
  body->addWidget(CategoryList);
  body->addWidget(Pages, 1);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(10, 0, 10, 10);
  bottom->addStretch(1);
  bottom->addWidget(OkBT);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Header);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  layout->addWidget(line);
  layout->addLayout(body, 1);
  layout->addLayout(bottom);
  setFixedSize(600, 340);

  // Window-modal, so that a help window opened from here can still be read and scrolled.
  setWindowModality(Qt::WindowModal);
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(f1, &QShortcut::activated, this, [] { THelpWindow::ShowTopic(QStringLiteral("Ustawienia")); });

  std::vector<std::string> ports;
  ListSerialPorts("COM", ports);
  // The port list is filled once, here. Execute does not refresh it.
  FillPortList(ports, HubRegistered());
  NameControlsForAccessibility(*this);
}

// The edit is returned through the reference into the caller's member. The lambda captures a copy
// of the pointer, so it does not depend on that reference. A cancelled folder dialog returns an
// empty string, which leaves the text unchanged.
QWidget* TQVXSettingsForm::DirectoryEditor(QLineEdit*& edit, const QString& name, const QString& caption) {
  auto* box = new QWidget(this);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  edit = new QLineEdit(box);
  edit->setObjectName(name);
  auto* browse = new QToolButton(box);
  browse->setObjectName(name + "Browse");
  browse->setText(QStringLiteral("…"));
  browse->setAccessibleName(QStringLiteral("Wybierz folder"));
  browse->setToolTip(QStringLiteral("Wybierz folder"));
  row->addWidget(edit, 1);
  row->addWidget(browse);
  QLineEdit* target = edit;
  connect(browse, &QToolButton::clicked, this, [this, target, caption] {
    const QString dir = QFileDialog::getExistingDirectory(this, caption, target->text());
    if (!dir.isEmpty()) target->setText(dir);
  });
  return box;
}

void TQVXSettingsForm::FillPortList(const std::vector<std::string>& ports, bool hub) {
  // Signals are blocked so that clearing and refilling the list never reaches PortNamesChange.
  // Index -1 leaves no entry selected.
  const QSignalBlocker block(PortNamesCB);
  PortNamesCB->clear();
  for (const std::string& p : ports) PortNamesCB->addItem(QString::fromStdString(p));
  if (hub) PortNamesCB->addItem(QStringLiteral("OrvoCommHub"));
  PortNamesCB->setCurrentIndex(-1);
}

void TQVXSettingsForm::CategoryChosen(int row) {
  static const char* const kComments[] = {"Komunikacja", "Automatyczne pobieranie", "Opcje"};
  // Rows outside 0 to 2, such as the -1 of no item, are ignored.
  if (row < 0 || row > 2) return;
  Pages->setCurrentIndex(row + 1);
  Header->SetComment(QString::fromUtf8(kComments[row]));
}

void TQVXSettingsForm::PortNamesChange(const QString& text) {
  // Empty text, as when there is no selection, changes nothing. Otherwise the first word becomes
  // the port name: "COM3 - Port (COM3)" gives COM3.
  if (text.isEmpty()) return;
  OptionsBT->setEnabled(true);
  printer_.PortName = ToCp(text.section(' ', 0, 0));
}

bool TQVXSettingsForm::Execute() {
  // Each opening starts with no category selected and the header's prompt restored. The stacked
  // widget keeps the page it last showed.
  CategoryList->clearSelection();
  CategoryList->setCurrentItem(nullptr, QItemSelectionModel::Clear);
  Header->SetComment(QString::fromUtf8(kNoCategory));

  // The port: the hub's entry is the last one; a serial port is found by "(NAME)" at the end
  // of its friendly name.
  const QString port = FromCp(printer_.PortName).toUpper();
  int index = -1;
  if (port.contains("ORVOCOMMHUB")) {
    index = PortNamesCB->count() - 1;
  } else {
    for (int i = 0; i < PortNamesCB->count(); ++i)
      if (PortNamesCB->itemText(i).toUpper().contains("(" + port + ")")) {
        index = i;
        break;
      }
  }
  {
    // Selecting the link's own port must not rename it (the entry's first word may be spelt
    // differently from what the configuration holds).
    const QSignalBlocker block(PortNamesCB);
    PortNamesCB->setCurrentIndex(index);
  }
  OptionsBT->setEnabled(index >= 0);

  AutoDownloadCB->setChecked(config_.AutoDownload);
  AutoTime->setValue(config_.AutoDownloadInteval);
  DownloadAfterCB->setChecked(config_.DownloadAfterEnabled);
  DownloadAfterTime->setTime(TimeOfDay(config_.DownloadAfterTime));
  BigPacketsCB->setChecked(config_.BigPackets);
  CloseAfterDownloadCB->setChecked(config_.CloseAfterDownload);
  // A device type outside the list gives no selection. Accepting the dialog then stores -1.
  DeviceTypeCB->setCurrentIndex(config_.DeviceType >= 0 && config_.DeviceType < DeviceTypeCB->count()
                                    ? config_.DeviceType
                                    : -1);
  DirectoryEdit->setText(FromCp(config_.Directory));
  SaveDirectoryEdit->setText(FromCp(config_.SaveDirectory));

  // The placement is restored before the dialog runs and stored after it, whether the dialog was
  // accepted or cancelled.
  RestorePlacement(*this, objectName());
  const bool confirmed = exec() == QDialog::Accepted;
  StorePlacement(*this, objectName());
  if (!confirmed) return false;

  // Reached only on OK. Every control is written back, and Save then persists the configuration.
  config_.AutoDownload = AutoDownloadCB->isChecked();
  config_.AutoDownloadInteval = AutoTime->value();
  config_.DownloadAfterEnabled = DownloadAfterCB->isChecked();
  config_.DownloadAfterTime = DateTimeOf(DownloadAfterTime->time());
  config_.BigPackets = BigPacketsCB->isChecked();
  config_.CloseAfterDownload = CloseAfterDownloadCB->isChecked();
  config_.DeviceType = DeviceTypeCB->currentIndex();
  config_.Directory = ToCp(DirectoryEdit->text());
  config_.SaveDirectory = ToCp(SaveDirectoryEdit->text());
  config_.Save();
  return true;
}

}  // namespace quorvel::ui
