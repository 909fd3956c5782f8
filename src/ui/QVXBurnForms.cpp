/*
 * Runs the archive burn dialog. The constructor lists the device folders and disc recorders and
 * wires TDiscMaster's progress callbacks to the progress bar. BurnBTClick then hands the chosen
 * device and recorder, or an ISO image path, to BurnArchive. The burn runs on the GUI thread, so
 * ShowProgress and SetState repaint and pump events themselves to keep the window painted while
 * user input stays queued. Both buttons are re-enabled and the state is set to "Koniec" however
 * the burn ends.
 */
#include "QVXBurnForms.h"

#include <QCoreApplication>
#include <algorithm>
#include <QFileDialog>
#include <QProgressBar>

#include "base/Cp1250.h"
#include "base/Errors.h"
#include "import/ArchiveBurn.h"
#include "ui_TQVXBurnForm.h"

namespace quorvel {

namespace {

QString FromCp1250(std::string_view text) { return QString::fromStdString(Cp1250ToUtf8(text)); }

}  // namespace

// BurnBTClick recognises the image entry by this text, not by its position in the list.
QString TQVXBurnForm::ImageFileEntry() { return QStringLiteral("Plik obrazu ISO..."); }

TQVXBurnForm::TQVXBurnForm(std::string fmDataDir, TUserPrompts& prompts, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TQVXBurnForm>()), fmData_(std::move(fmDataDir)), prompts_(prompts) {
  ui_->setupUi(this);
  setObjectName("TQVXBurnForm");

  // The devices: folders with eleven-character names (unique numbers) under "FMData".
  const auto devices = BurnDevices(fmData_);
  if (devices.empty()) {
    ui_->IDNoComboBox->addItem(QStringLiteral("(nie znaleziono)"));
    ui_->BurnBT->setEnabled(false);
  } else {
    // Only the last eleven characters of each folder path are shown, and that text is what
    // BurnArchive later receives as the device.
    for (const auto& d : devices) ui_->IDNoComboBox->addItem(QString::fromStdString(d.substr(d.size() - 11)));
    // The entry for all devices comes last, after the individual ones.
    ui_->IDNoComboBox->addItem(QString::fromUtf8(kAllBurnDevices.data(), static_cast<int>(kAllBurnDevices.size())));
    ui_->IDNoComboBox->setCurrentIndex(0);
  }

  // The recorders, then the image file for a machine without one.
  master_ = std::make_unique<TDiscMaster>();
  try {
    // A failure to list recorders is only reported: the dialog still opens, with just the image
    // file entry in the drive list.
    master_->ListRecorders(recorders_);
  } catch (const EQuorvelError& e) {
    prompts_.ShowMessage(e.what(), "Błąd"_cp, TMessageKind::Error);
  }
  for (const auto& r : recorders_) ui_->com_Drive->addItem(QString::fromStdString(r.ToString()));
  ui_->com_Drive->addItem(ImageFileEntry());
  master_->OnAddProgress = [this](int64_t done, int64_t total) { ShowProgress(done, total); };
  master_->OnBlockProgress = [this](int64_t done, int64_t total) { ShowProgress(done, total); };
  // The read-back after the burn keeps the bar moving, so the window paints while it runs.
  master_->OnVerifyProgress = [this](int64_t done, int64_t total) { ShowProgress(done, total); };

  ChooseImageFile = [this] {
    return QFileDialog::getSaveFileName(this, QStringLiteral("Plik obrazu ISO"), QString(),
                                        QStringLiteral("Obraz płyty (*.iso)"));
  };

  connect(ui_->BurnBT, &QPushButton::clicked, this, &TQVXBurnForm::BurnBTClick);
  connect(ui_->CancelBT, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->HelpBT, &QPushButton::clicked, this, [this] { emit helpRequested(QStringLiteral("Zapis danych")); });
  connect(ui_->com_Drive, qOverload<int>(&QComboBox::currentIndexChanged), this, &TQVXBurnForm::com_DriveChange);
  // Adding the first item already made index 0 current, so this emits no change signal; the direct
  // call below selects the first recorder anyway.
  ui_->com_Drive->setCurrentIndex(0);
  com_DriveChange(0);
}

TQVXBurnForm::~TQVXBurnForm() = default;

void TQVXBurnForm::com_DriveChange(int index) {
  // Indices past the recorders, such as the image file entry, select nothing here; the image file
  // is chosen at burn time.
  if (index >= 0 && index < static_cast<int>(recorders_.size())) master_->SelectRecorder(recorders_[index]);
}

void TQVXBurnForm::ShowProgress(int64_t done, int64_t total) {
  // The bar counts in thousandths when the total does not fit its integer range.
  int max = total > 0 ? static_cast<int>(std::min<int64_t>(total, 1000000)) : 0;
  // Example: a total of 5,000,000 with 2,000,000 done gives a maximum of 1,000,000 and a value of
  // 400,000; a total of 0 sets the maximum to 0.
  int value = total > 1000000 ? static_cast<int>(done * 1000000 / total) : static_cast<int>(done);
  if (ui_->ProgressBar->maximum() != max) ui_->ProgressBar->setMaximum(max);
  ui_->ProgressBar->setValue(value);
  ui_->ProgressBar->repaint();
  // User input stays queued, so the window cannot be used while the burn is running.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TQVXBurnForm::SetState(std::string_view cp1250) {
  ui_->StateLB->setText(FromCp1250(cp1250));
  ui_->StateLB->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TQVXBurnForm::BurnBTClick() {
  ui_->BurnBT->setEnabled(false);
  ui_->CancelBT->setEnabled(false);
  try {
    bool drive = true;
    if (ui_->com_Drive->currentText() == ImageFileEntry()) {
      // The image file stands for the medium: without one the burn stops as without a disc.
      const QString file = ChooseImageFile ? ChooseImageFile() : QString();
      // An empty answer skips the burn; otherwise the chosen path is selected as a recorder
      // address with the "stdio:" prefix.
      if (file.isEmpty()) drive = false;
      else master_->SelectRecorder(TDiscRecorder::FromAddress("stdio:" + file.toStdString()));
    }
    if (drive) {
      const std::string device = ui_->IDNoComboBox->currentText().toStdString();
      BurnArchive(*master_, fmData_, device, [this](std::string_view s) { SetState(s); });
    } else {
      SetState("Weryfikacja dysku...");
    }
  } catch (const EQuorvelError& e) {
    prompts_.ShowMessage(e.what(), "Błąd"_cp, TMessageKind::Error);
  } catch (const std::exception& e) {
    prompts_.ShowMessage(Utf8ToCp1250(e.what()), "Błąd"_cp, TMessageKind::Error);
  }
  // In every case: the buttons back, "Koniec", and "Anuluj" becomes "Koniec".
  ui_->BurnBT->setEnabled(true);
  ui_->CancelBT->setEnabled(true);
  SetState("Koniec");
  ui_->CancelBT->setText(QStringLiteral("Koniec"));
}

}  // namespace quorvel
