// The settings window: the port of the device link, the automatic download and the folder of
// the archive, in three categories. It edits the configuration and the printer link's port.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;

namespace quorvel {
class TConfig;
class TFPrinter;
}  // namespace quorvel

namespace quorvel::ui {

class THeaderBand;

class TQVXSettingsForm : public QDialog {
  Q_OBJECT
 public:
  // Fills the port list from the machine (and the hub while it answers).
  TQVXSettingsForm(TConfig& config, TFPrinter& printer, QWidget* parent = nullptr);

  // Ports as the list shows them ("PORT - FRIENDLY NAME (PORT)"), then "OrvoCommHub" when `hub`.
  void FillPortList(const std::vector<std::string>& ports, bool hub);

  // Prepares the window from the configuration, shows it modally, and on "Ok" writes the
  // values back and saves config.xml. True when the user pressed "Ok".
  bool Execute();

  // ---- components ----
  THeaderBand* Header;
  QListWidget* CategoryList;
  QStackedWidget* Pages;
  QComboBox* PortNamesCB;
  QPushButton* OptionsBT;
  QCheckBox* BigPacketsCB;
  QCheckBox* AutoDownloadCB;
  QSpinBox* AutoTime;
  QCheckBox* DownloadAfterCB;
  QTimeEdit* DownloadAfterTime;
  QCheckBox* CloseAfterDownloadCB;
  QComboBox* DeviceTypeCB;
  QLineEdit* DirectoryEdit;
  QLineEdit* SaveDirectoryEdit;
  QPushButton* OkBT;

 private:
  void CategoryChosen(int row);
  void PortNamesChange(const QString& text);
  QWidget* DirectoryEditor(QLineEdit*& edit, const QString& name, const QString& caption);

  TConfig& config_;
  TFPrinter& printer_;
};

}  // namespace quorvel::ui
