// The receipt or invoice verification window without its window: the fields as the user sees
// and types them, the canonical text built from them, the printer's answer, and the ".rcp"
// document. The window binds its controls to these fields and calls the operations.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/Cp1250.h"
#include "base/DateTime.h"
#include "base/UserPrompts.h"
#include "ecopy/uReceipt.h"
#include "import/Verification.h"

namespace quorvel {

class TFPrinter;

class TReceiptDocument {
 public:
  // The grid: a title row and 255 item rows; column 0 the row number, 1 the name, 2 the VAT symbol.
  static constexpr int kGridRows = 256;
  static constexpr int kGridColumns = 3;
  static constexpr std::array<int, kGridColumns> kColumnWidths{40, 320, 100};
  using TRow = std::array<AnsiString, kGridColumns>;

  // Empty fields, the grid's titles and row numbers, the current date in the date picker.
  TReceiptDocument();

  AnsiString Caption = "Weryfikacja Paragonu / Faktury";
  AnsiString Header = "Weryfikacja paragonu lub faktury";
  AnsiString IDNoEdit;
  TDateTime PrintoutDatePicker = 0;  // the date (whole days)
  TDateTime PrintoutTimePicker = 0;  // the time of day (a day fraction)
  std::vector<TRow> ItemsGrid;
  AnsiString TotalEdit;
  AnsiString VATEdit;
  AnsiString ControlNoEdit;
  int DocTypeCB = 0;     // 0 "Paragon", 1 "Faktura"
  int32_t DocType = 1;   // 1 receipt, 2 invoice, 4 pharmacy receipt (checked as a receipt)
  AnsiString VerificationLabel = AnsiString(kNotVerifiedLabel);

  static const std::array<std::string_view, 2>& DocTypeItems();

  // Fills the window from a receipt read from the electronic copy.
  void ShowReceipt(const TReceipt& receipt);
  // "Typ Dokumentu:" changed to item `index`.
  void DocTypeCBChange(int index);
  // "Wyczyść": empties every item cell.
  void ClearBTClick();

  bool IsReceiptLike() const { return DocType == 1 || DocType == 4; }
  // The canonical text of the window's fields, or the message and title of the field that does
  // not convert.
  TReceiptText VerificationText() const;
  // "Sprawdź": builds the text and asks the printer (none counts as a negative answer). A field
  // that does not convert is shown through `prompts` and leaves the label as it was.
  TVerifyOutcome Check(TFPrinter* printer, TUserPrompts& prompts);

  // The ".rcp" document; raises EFileError when the file cannot be written.
  void SaveReceipt(const std::filesystem::path& file) const;
  // False, with "Nie można otworzyć pliku" ("Błąd") shown, when the file does not read.
  bool LoadReceipt(const std::filesystem::path& file, TUserPrompts& prompts);
};

}  // namespace quorvel
