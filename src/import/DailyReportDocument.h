// The daily-report verification window without its window: the report's fields as texts, the
// canonical text the fiscal printer checks, its answer, and the ".drp" document.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/uDailyRecord.h"
#include "base/Cp1250.h"
#include "base/DateTime.h"
#include "base/UserPrompts.h"
#include "ecopy/uReceipt.h"
#include "import/Verification.h"

namespace quorvel {

class TFPrinter;

class TDailyReportDocument {
 public:
  using TSlots = std::array<AnsiString, kRateSlots>;

  // Empty fields, the current date in the date picker.
  TDailyReportDocument();

  AnsiString Caption = "Weryfikacja Raportu Dobowego";
  AnsiString Header = "Weryfikacja raportu dobowego";
  AnsiString IDNoEdit;
  TDateTime PrintoutDatePicker = 0;  // the date (whole days)
  TDateTime PrintoutTimePicker = 0;  // the time of day (a day fraction)
  AnsiString PrintoutNoEdit;
  AnsiString ReportNoEdit;
  TSlots SaleEdit;      // SaleAEdit .. SaleGEdit, the column "Paragony"
  TSlots SaleFEdit;     // SaleFAEdit .. SaleFGEdit, the column "Faktury"
  TSlots SaleTotEdit;   // hidden: SaleTotAEdit .. SaleTotGEdit
  TSlots SaleTotFEdit;  // hidden: SaleTotFAEdit .. SaleTotFGEdit
  AnsiString TotalEdit;
  AnsiString RCPCountEdit;
  AnsiString InvoiceCountEd;
  AnsiString TotalFromBeginEd;
  AnsiString ControlNoEdit;
  AnsiString VerificationLabel = AnsiString(kNotVerifiedLabel);

  static std::string_view Comment();

  // Fills the window from a daily record, the unique number and the control number.
  void ShowDailyRecord(const RFMRecord& record, std::string_view uniqueNo, std::string_view controlNo);

  // The canonical text of the window's fields, or the message and title that stop the check.
  TReceiptText VerificationText() const;
  // "Sprawdź": builds the text and asks the printer (none counts as a negative answer).
  TVerifyOutcome Check(TFPrinter* printer, TUserPrompts& prompts);

  // Every edit under its own name, in window order (the order of the ".drp" document).
  std::vector<std::pair<AnsiString, AnsiString*>> Edits();
  std::vector<std::pair<AnsiString, const AnsiString*>> Edits() const;

  // The ".drp" document; raises EFileError when the file cannot be written.
  void SaveReport(const std::filesystem::path& file) const;
  // The mirror of SaveReport. False, with "Nie można otworzyć pliku" ("Błąd") shown, when the
  // file does not read; the window is then left as it was.
  bool LoadReport(const std::filesystem::path& file, TUserPrompts& prompts);

 private:
  template <class TSelf, class TField>
  static std::vector<std::pair<AnsiString, TField*>> EditsOf(TSelf& self);
};

}  // namespace quorvel
