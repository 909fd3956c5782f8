/*
 * Holds the receipt or invoice verification window as plain fields: a 256-row item grid, date and
 * time pickers, amount and number texts, and the document type. ShowReceipt fills the fields from
 * a receipt read from the archive. VerificationText collects the grid's rows into the canonical
 * text, and Check passes that text, the control and unique numbers and VerificationLabel to
 * CheckDocumentText. SaveReceipt and LoadReceipt carry the fields through an XML "Receipt"
 * document, with one value per non-empty item cell.
 */
#include "import/ReceiptDocument.h"

#include <cmath>

#include "archive/uXML.h"
#include "base/Errors.h"
#include "base/TextUtils.h"

namespace quorvel {

namespace {

// For example, column 2 of row 7 is stored as "cell.2.7".
AnsiString CellName(int column, int row) { return Format("cell.%d.%d", column, row); }

// A time read back from a document: whole milliseconds, so that 14:06 never shows as 14:05.
TDateTime TimeFraction(double v) {
  // A stored 14:06 can come back as a day fraction a hair below it, which would truncate to 14:05.
  // Rounding to whole milliseconds restores it. Subtracting the floor keeps only the time of day,
  // so 1.25 gives 0.25.
  const double ms = std::round(v * 86400000.0);
  return ms / 86400000.0 - std::floor(ms / 86400000.0);
}

}  // namespace

// Row 0 holds the column titles and rows 1 to 255 get their numbers in column 0; the name and VAT
// columns start empty.
TReceiptDocument::TReceiptDocument() : PrintoutDatePicker(TClock::Today()), ItemsGrid(kGridRows) {
  ItemsGrid[0] = {AnsiString("Lp."), AnsiString("Nazwa Towaru"), AnsiString("Symbol stawki VAT")};
  for (int r = 1; r < kGridRows; ++r) ItemsGrid[static_cast<std::size_t>(r)][0] = Format("%d", r);
}

const std::array<std::string_view, 2>& TReceiptDocument::DocTypeItems() {
  static const std::array<std::string_view, 2> items{"Paragon", "Faktura"};
  return items;
}

// Only columns 1 and 2 are cleared; the titles and row numbers stay.
void TReceiptDocument::ClearBTClick() {
  for (int r = 1; r < kGridRows; ++r) {
    ItemsGrid[static_cast<std::size_t>(r)][1].clear();
    ItemsGrid[static_cast<std::size_t>(r)][2].clear();
  }
}

void TReceiptDocument::ShowReceipt(const TReceipt& receipt) {
  // The grid is cleared first, so a receipt with fewer items leaves no rows from the previous one.
  ClearBTClick();
  // The grid has room for 255 items; a longer document shows (and is checked with) the first 255.
  int row = 1;
  for (const auto& item : receipt.Items) {
    if (row >= kGridRows) break;
    ItemsGrid[static_cast<std::size_t>(row)][1] = item->Name;
    ItemsGrid[static_cast<std::size_t>(row)][2] = item->VatSymbol;
    ++row;
  }
  DocType = receipt.DocType;
  // Type 4, the pharmacy receipt, counts as receipt-like, so it shows as "Paragon" and is checked
  // as a receipt.
  const bool receiptLike = IsReceiptLike();
  Caption = Header = receiptLike ? "Weryfikacja paragonu" : "Weryfikacja faktury";
  DocTypeCB = receiptLike ? 0 : 1;
  IDNoEdit = receipt.UniqueNo;
  PrintoutDatePicker = DateOf(receipt.IssuedAt);
  PrintoutTimePicker = TimeOf(receipt.IssuedAt);
  TotalEdit = AmountToStr2(receipt.Total);
  VATEdit = AmountToStr2(receipt.VatTotal);
  ControlNoEdit = receipt.ControlNo;
}

void TReceiptDocument::DocTypeCBChange(int index) {
  DocTypeCB = index;
  // Every index other than 1 gives type 1. A pharmacy type 4 set by ShowReceipt is therefore lost
  // once the user changes the box.
  DocType = index == 1 ? 2 : 1;
}

TReceiptText TReceiptDocument::VerificationText() const {
  TReceiptTextItems items;
  for (int r = 1; r < kGridRows; ++r) {
    const TRow& row = ItemsGrid[static_cast<std::size_t>(r)];
    // Items stop at the first row missing a name or a symbol, so rows filled below a gap are not
    // sent.
    if (row[1].empty() || row[2].empty()) break;
    items.emplace_back(row[1], row[2]);
  }
  return BuildReceiptText(PrintoutDatePicker, items, VATEdit, TotalEdit, PrintoutTimePicker, IDNoEdit, DocType);
}

TVerifyOutcome TReceiptDocument::Check(TFPrinter* printer, TUserPrompts& prompts) {
  return CheckDocumentText(VerificationText(), printer, ControlNoEdit, IDNoEdit,
                           IsReceiptLike() ? kVerifyReceipt : kVerifyInvoice, prompts, VerificationLabel);
}

void TReceiptDocument::SaveReceipt(const std::filesystem::path& file) const {
  TXML xml("Receipt");
  xml.SetValue("IDNoEdit", IDNoEdit);
  // The date is stored as whole days and the time as a raw day fraction; LoadReceipt floors and
  // rounds them back.
  xml.SetValue("PrintoutDatePicker", static_cast<int>(std::floor(PrintoutDatePicker)));
  xml.SetValue("PrintoutTimePicker", static_cast<double>(PrintoutTimePicker));
  xml.SetValue("TotalEdit", TotalEdit);
  xml.SetValue("VATEdit", VATEdit);
  xml.SetValue("ControlNoEdit", ControlNoEdit);
  for (int r = 1; r < kGridRows; ++r)
    for (int c = 1; c <= 2; ++c) {
      const AnsiString& cell = ItemsGrid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      // Cells holding only spaces are not stored. On load, a missing cell reads as "", so it comes
      // back empty.
      if (!TrimView(cell).empty()) xml.SetValue(CellName(c, r), cell);
    }
  if (!xml.SaveToFile(file))
    throw EFileError("Nie można zapisać pliku "_cp + Utf8ToCp1250(file.string()));
}

bool TReceiptDocument::LoadReceipt(const std::filesystem::path& file, TUserPrompts& prompts) {
  TXML xml("Receipt");
  try {
    // A file that loads but has another root is refused the same way as one that does not load.
    if (!xml.LoadFromFile(file) || xml.RootName() != "Receipt") throw EFileError("");
    // Everything is read before anything is shown, so that a file that does not read leaves the
    // window as it was.
    TReceiptDocument loaded(*this);
    loaded.IDNoEdit = xml.GetValue("IDNoEdit", "");
    loaded.PrintoutDatePicker = std::floor(xml.GetValue("PrintoutDatePicker", 0.0));
    loaded.PrintoutTimePicker = TimeFraction(xml.GetValue("PrintoutTimePicker", 0.0));
    loaded.TotalEdit = xml.GetValue("TotalEdit", "");
    loaded.VATEdit = xml.GetValue("VATEdit", "");
    loaded.ControlNoEdit = xml.GetValue("ControlNoEdit", "");
    for (int r = 1; r < kGridRows; ++r)
      for (int c = 1; c <= 2; ++c)
        loaded.ItemsGrid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = xml.GetValue(CellName(c, r), "");
    *this = std::move(loaded);
    return true;
  } catch (const EQuorvelError&) {
    prompts.ShowMessage("Nie można otworzyć pliku"_cp, "Błąd"_cp, TMessageKind::Error);
    return false;
  }
}

}  // namespace quorvel
