// The burn window: one device's fiscal-memory folder, or all of them, to a recordable disc or to
// an ISO image file. The staging and writing are the core's (ArchiveBurn, TDiscMaster); the
// window lists, shows progress and restores itself whatever the outcome.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "base/UserPrompts.h"
#include "platform/uDiscBurner.h"

namespace Ui {
class TQVXBurnForm;
}

namespace quorvel {

class TQVXBurnForm : public QDialog {
  Q_OBJECT

 public:
  // `fmDataDir` is the archive's "FMData/" folder; errors are shown through `prompts`.
  TQVXBurnForm(std::string fmDataDir, TUserPrompts& prompts, QWidget* parent = nullptr);
  ~TQVXBurnForm() override;

  // The drive entry that writes an ISO image file instead of a disc, last in the drive list.
  static QString ImageFileEntry();
  // Asks for the image file when that entry is chosen; an empty answer stops the burn silently.
  // A save-file dialog unless replaced (the tests answer without a dialog).
  std::function<QString()> ChooseImageFile;

  TDiscMaster& Master() { return *master_; }

 signals:
  // "Pomoc": the help topic of this window.
  void helpRequested(const QString& keyword);

 private slots:
  void BurnBTClick();
  void com_DriveChange(int index);

 private:
  void ShowProgress(int64_t done, int64_t total);
  void SetState(std::string_view cp1250);

  std::unique_ptr<Ui::TQVXBurnForm> ui_;
  std::string fmData_;
  TUserPrompts& prompts_;
  std::unique_ptr<TDiscMaster> master_;
  TDiscRecorderList recorders_;
};

}  // namespace quorvel
