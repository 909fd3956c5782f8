/*
 * Keeps a daily report's fields as texts, fills them from a fiscal-memory record, builds from them
 * the canonical text that Check hands to the printer, and saves and loads them as an XML document.
 * Edits() names every text field once, and both SaveReport and LoadReport walk that list, so the
 * document's element names and their order come from EditsOf. The date and the time are kept apart
 * as a whole day and a day fraction and are stored beside the edits.
 */
#include "import/DailyReportDocument.h"

#include <cmath>

#include "archive/uXML.h"
#include "base/Amount.h"
#include "base/Errors.h"
#include "base/TextUtils.h"

namespace quorvel {

namespace {

// Slot 0 gives the letter A, so ("SaleF", 2) gives "SaleFCEdit".
AnsiString SlotName(std::string_view prefix, int slot) {
  return AnsiString(prefix) + static_cast<char>('A' + slot) + "Edit";
}

// A record's amount text in the two-decimal form; a text that does not read stays as it is.
AnsiString TwoDecimal(std::string_view text) {
  TAmount a;
  return TryParseAmount(text, a) ? AmountToStr2(a) : AnsiString(text);
}

// Rounds to whole milliseconds and keeps only the fraction of a day, so any day part is dropped.
// For example, 1.5 gives 0.5, and -0.25 gives 0.75, because floor(-0.25) is -1.
TDateTime TimeFraction(double v) {
  const double ms = std::round(v * 86400000.0);
  return ms / 86400000.0 - std::floor(ms / 86400000.0);
}

}  // namespace

TDailyReportDocument::TDailyReportDocument() : PrintoutDatePicker(TClock::Today()) {}

std::string_view TDailyReportDocument::Comment() {
  return "Jeżeli jakaś pozycja nie wystąpuje na raporcie to należy pozostawić pole puste."_cp;
}

void TDailyReportDocument::ShowDailyRecord(const RFMRecord& record, std::string_view uniqueNo,
                                           std::string_view controlNo) {
  IDNoEdit.assign(uniqueNo);
  PrintoutDatePicker = DateOf(record.Date);
  PrintoutTimePicker = TimeOf(record.Date);
  // An unreadable number shows as 0, and leading zeros and spaces go: " 0012" shows as "12".
  ReportNoEdit = Format("%d", StrToIntDef(TrimView(record.Number), 0));
  SaleEdit = record.Net;
  SaleFEdit = record.InvoiceNet;
  PrintoutNoEdit = Format("%d", StrToIntDef(TrimView(record.PrintoutNumber), 0));
  TotalEdit = TwoDecimal(record.GrossTotal);
  RCPCountEdit = record.ReceiptCount;
  InvoiceCountEd = record.InvoiceCount;
  ControlNoEdit.assign(controlNo);
  TotalFromBeginEd = TwoDecimal(record.CumGross);
}

TReceiptText TDailyReportDocument::VerificationText() const {
  TReceiptText r;
  r.Title.assign("Błędne dane"_cp);
  auto fail = [&r](std::string_view message) {
    r.Message.assign(message);
    return r;
  };
  auto amount = [](std::string_view text, AnsiString& out) {
    TAmount a;
    if (!TryParseAmount(text, a)) return false;
    out += AmountToStr2(a);
    return true;
  };
  int32_t printoutNo = 0, reportNo = 0;
  // Both numbers must read. Title and message are then the same text.
  if (!TryStrToInt(TrimView(PrintoutNoEdit), printoutNo) || !TryStrToInt(TrimView(ReportNoEdit), reportNo))
    return fail("Błędne dane"_cp);
  // For example, printout 42 and report 7 give "W000042", then the date, then "0007". A number
  // longer than the width keeps all its digits.
  AnsiString text = Format("W%6.6d", printoutNo) + FormatDmy(PrintoutDatePicker) + Format("%4.4d", reportNo);
  // Receipt column first, then invoice column. Empty slots add nothing, but any filled slot that
  // does not read as an amount stops the check.
  for (const TSlots* column : {&SaleEdit, &SaleFEdit})
    for (const AnsiString& sale : *column)
      if (!TrimView(sale).empty() && !amount(sale, text)) return fail("Błędne dane"_cp);
  // Unlike the slots, the total and the cumulative total are not skipped when empty; each must
  // read as an amount.
  if (!amount(TotalEdit, text)) return fail("Błędne dane"_cp);
  // Both counts go in as typed, unchecked.
  text += RCPCountEdit;
  text += InvoiceCountEd;
  if (!amount(TotalFromBeginEd, text)) return fail("Błędne dane"_cp);
  text += FormatDateTime("hh:nn", PrintoutTimePicker);
  const AnsiString unique = UniqueNoForPrinter(TrimView(IDNoEdit));
  // After UniqueNoForPrinter the number must have exactly 11 characters.
  if (unique.size() != 11) return fail("Błędna wartość \"Nr unikatowy\""_cp);
  const AnsiString upper = AnsiUpperCase(unique);
  // Split after the third character: "abc12345678" becomes "ABC 12345678".
  text += upper.substr(0, 3) + " " + upper.substr(3);
  r.Ok = true;
  r.Title.clear();
  r.Text = std::move(text);
  return r;
}

TVerifyOutcome TDailyReportDocument::Check(TFPrinter* printer, TUserPrompts& prompts) {
  return CheckDocumentText(VerificationText(), printer, ControlNoEdit, IDNoEdit, kVerifyDailyReport, prompts,
                           VerificationLabel);
}

// A single body serves the mutable and const Edits(). The pointers point into `self` and are valid
// only while it lives. The hidden SaleTot and SaleTotF slots are included, so they are saved and
// loaded even though the check never reads them. Moving an entry changes the element order of the
// documents written.
template <class TSelf, class TField>
std::vector<std::pair<AnsiString, TField*>> TDailyReportDocument::EditsOf(TSelf& self) {
  std::vector<std::pair<AnsiString, TField*>> e{{"IDNoEdit", &self.IDNoEdit},
                                                {"PrintoutNoEdit", &self.PrintoutNoEdit},
                                                {"TotalEdit", &self.TotalEdit},
                                                {"RCPCountEdit", &self.RCPCountEdit},
                                                {"ControlNoEdit", &self.ControlNoEdit}};
  auto slots = [&e](std::string_view prefix, auto& column) {
    for (int s = 0; s < kRateSlots; ++s) e.emplace_back(SlotName(prefix, s), &column[static_cast<std::size_t>(s)]);
  };
  slots("Sale", self.SaleEdit);
  e.emplace_back("ReportNoEdit", &self.ReportNoEdit);
  slots("SaleF", self.SaleFEdit);
  slots("SaleTot", self.SaleTotEdit);
  slots("SaleTotF", self.SaleTotFEdit);
  e.emplace_back("InvoiceCountEd", &self.InvoiceCountEd);
  e.emplace_back("TotalFromBeginEd", &self.TotalFromBeginEd);
  return e;
}

std::vector<std::pair<AnsiString, AnsiString*>> TDailyReportDocument::Edits() {
  return EditsOf<TDailyReportDocument, AnsiString>(*this);
}

std::vector<std::pair<AnsiString, const AnsiString*>> TDailyReportDocument::Edits() const {
  return EditsOf<const TDailyReportDocument, const AnsiString>(*this);
}

void TDailyReportDocument::SaveReport(const std::filesystem::path& file) const {
  TXML xml("Data");
  for (const auto& [name, field] : Edits()) xml.SetValue(name, *field);
  // The date is stored as a whole day count and the time as a day fraction; LoadReport applies
  // floor and TimeFraction again on reading.
  xml.SetValue("PrintoutDatePicker", static_cast<int>(std::floor(PrintoutDatePicker)));
  xml.SetValue("PrintoutTimePicker", static_cast<double>(PrintoutTimePicker));
  if (!xml.SaveToFile(file))
    throw EFileError("Nie można zapisać pliku "_cp + Utf8ToCp1250(file.string()));
}

bool TDailyReportDocument::LoadReport(const std::filesystem::path& file, TUserPrompts& prompts) {
  TXML xml("Data");
  try {
    // The empty EFileError only leads to the shared message in the catch below; a file whose root
    // element is not "Data" is refused the same way.
    if (!xml.LoadFromFile(file) || xml.RootName() != "Data") throw EFileError("");
    // Fields are read into a copy and moved in only at the end, so a failure midway leaves this
    // document unchanged. Caption, Header and VerificationLabel come from the copy unchanged. A
    // missing element leaves its field empty, and a missing date or time gives 0.
    TDailyReportDocument loaded(*this);
    for (auto& [name, field] : loaded.Edits()) *field = xml.GetValue(name, "");
    loaded.PrintoutDatePicker = std::floor(xml.GetValue("PrintoutDatePicker", 0.0));
    loaded.PrintoutTimePicker = TimeFraction(xml.GetValue("PrintoutTimePicker", 0.0));
    *this = std::move(loaded);
    return true;
  } catch (const EQuorvelError&) {
    prompts.ShowMessage("Nie można otworzyć pliku"_cp, "Błąd"_cp, TMessageKind::Error);
    return false;
  }
}

}  // namespace quorvel
