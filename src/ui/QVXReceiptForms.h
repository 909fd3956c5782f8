// The receipt and invoice verification window: the fields of a printed receipt as the user reads
// them from paper or as the browser fills them from the electronic copy, "Sprawdź" against the
// fiscal printer, and the ".rcp" document. The window shows a TReceiptDocument and calls it.
#pragma once

#include <QAbstractTableModel>
#include <filesystem>

#include "DocumentFormSupport.h"
#include "import/ReceiptDocument.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimeEdit;

namespace quorvel {
class TFPrinter;
class TUserPrompts;
}  // namespace quorvel

namespace quorvel::ui {

class THeaderBand;
class TQVXMainForm;

// The item rows 1..255 of the document's grid, edited in place (names and VAT symbols).
class TReceiptItemsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TReceiptItemsModel(TReceiptDocument& document, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // The document's grid changed as a whole.
  void Reset();

 private:
  TReceiptDocument& document_;
};

class TQVXReceiptForm : public TPlacedChildForm {
  Q_OBJECT
 public:
  // `printer` is the main window's printer link; none makes every check negative.
  TQVXReceiptForm(TFPrinter* printer, TUserPrompts& prompts, QWidget* parent = nullptr);
  ~TQVXReceiptForm() override;

  TReceiptDocument& Document() { return document_; }

  void ShowReceipt(const TReceipt& receipt);
  // The ".rcp" document; errors reach the caller.
  void SaveReceipt(const std::filesystem::path& file);
  // False, with the message shown, when the file does not read.
  bool LoadReceipt(const std::filesystem::path& file);

  THeaderBand* Header;
  QLineEdit* IDNoEdit;
  QDateEdit* PrintoutDatePicker;
  QTimeEdit* PrintoutTimePicker;
  QTableView* ItemsGrid;
  QLineEdit* TotalEdit;
  QLineEdit* VATEdit;
  QLineEdit* ControlNoEdit;
  QComboBox* DocTypeCB;
  QLabel* VerificationLabel;
  QPushButton* ClearBT;
  QPushButton* SpeedButton2;

 public slots:
  void SpeedButton2Click();
  void ClearBTClick();
  void DocTypeCBChange(int index);

 private:
  void ReadControls();
  void ShowControls();

  TReceiptDocument document_;
  TReceiptItemsModel* items_;
  TFPrinter* printer_;
  TUserPrompts& prompts_;
};

// An empty receipt window as a child of the main window, checking against its printer link.
TQVXReceiptForm* NewReceiptForm(TQVXMainForm& main);

}  // namespace quorvel::ui
