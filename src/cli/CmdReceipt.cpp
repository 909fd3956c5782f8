/*
 * Finds one printout by its number in a file and shows the receipt it describes. ScanPrintouts
 * runs with a one-number range and StopAtFirst, and a TReceiptFiller fills the TReceipt while the
 * callback copies the matched record's numbers and line span. BuildReceiptText then makes the
 * verification text, and the result is printed as JSON or as "Key: value" lines, optionally
 * followed by the printout's own lines sent to the print target. A text that fails to build is
 * still reported with the rest, and its error is raised only after all output.
 */
#include "archive/PrintoutScanner.h"
#include "base/Errors.h"
#include "base/TextUtils.h"
#include "archive/PrintoutIndex.h"
#include "cli/Commands.h"
#include "cli/PrintOutput.h"
#include "ecopy/uReceipt.h"

namespace quorvel::cli {

namespace {

// A zero date stands for no date and prints as an empty field.
std::string DateText(TDateTime v) { return v == 0 ? "" : FormatDmyHm(v); }

}  // namespace

// The receipt model filled from one printout of a file, and its verification text.
int CmdReceipt(const std::vector<std::string>& argsIn, TCliContext& ctx) {
  std::vector<std::string> args = argsIn;
  // args is a mutable copy, so TakePrintOptions can work on it before TArgs parses what remains.
  const TPrintTarget print = TakePrintOptions(args);
  TArgs a(args, {{"json", 0}});
  const std::string& file = a.Required(0, "FILE");
  int32_t number = 0;
  // Rejects non-numbers and negative values; 0 is accepted.
  if (!TryStrToInt(a.Required(1, "PRINTOUTNO"), number) || number < 0)
    throw TUsageError("PRINTOUTNO to numer wydruku");
  a.ExpectAtMost(2);

  TSearchRec criteria;
  // From and to are the same number, so the range holds exactly that printout, and StopAtFirst
  // ends the scan at the first match.
  criteria.PrintoutNoFrom = criteria.PrintoutNoTo = number;
  criteria.StopAtFirst = true;
  TReceipt receipt;
  TReceiptFiller filler(receipt);
  TRcpData found;
  const bool hit = ScanPrintouts(
      criteria, PathArg(file), [&found](const TRcpData& rec, int32_t) { found = rec; }, &filler);
  if (!hit) throw EQuorvelError(Format("Nie znaleziono wydruku nr %d w pliku %s", number, Utf8ToCp1250(file).c_str()));

  const TReceiptText text = BuildReceiptText(receipt);
  if (a.Flag("json")) {
    json items = json::array();
    for (const auto& item : receipt.Items)
      items.push_back({{"Name", JsonText(item->Name)},
                       {"VatSymbol", JsonText(item->VatSymbol)},
                       {"Quantity", CurrToStr(item->Quantity)}});
    // Amounts are passed through AmountToStr2 as strings. Text is JSON null when building failed,
    // and the failure reason goes into Error below.
    json out = {{"PrintoutNo", found.PrintoutNo}, {"RCPNo", found.DocNo},
                {"StartLine", found.StartLine},   {"EndLine", found.EndLine},
                {"DocType", receipt.DocType},     {"Items", items},
                {"VatTotal", AmountToStr2(receipt.VatTotal)},
                {"Total", AmountToStr2(receipt.Total)},
                {"ControlNo", JsonText(receipt.ControlNo)},
                {"IssuedAt", JsonDate(receipt.IssuedAt)},
                {"UniqueNo", JsonText(receipt.UniqueNo)},
                {"SaleDate", JsonDate(receipt.SaleDate)},
                {"Text", text.Ok ? JsonText(text.Text) : json(nullptr)}};
    if (!text.Ok) out["Error"] = JsonText(text.Message);
    ctx.Out << out.dump(2) << '\n';
  } else {
    ctx.Out << "PrintoutNo: " << found.PrintoutNo << "\nRCPNo: " << found.DocNo << "\nDocType: " << receipt.DocType
            << '\n';
    for (const auto& item : receipt.Items) {
      ctx.Out << "Item: ";
      WriteLine(ctx, item->Name + "\t" + item->VatSymbol + "\t" + CurrToStr(item->Quantity));
    }
    ctx.Out << "VatTotal: " << AmountToStr2(receipt.VatTotal) << "\nTotal: " << AmountToStr2(receipt.Total)
            << "\nControlNo: ";
    WriteLine(ctx, receipt.ControlNo);
    ctx.Out << "IssuedAt: " << DateText(receipt.IssuedAt) << "\nUniqueNo: ";
    WriteLine(ctx, receipt.UniqueNo);
    ctx.Out << "SaleDate: " << DateText(receipt.SaleDate) << '\n';
    // In text output a failed verification text is simply left out here, and its message appears
    // only in the error thrown at the end.
    if (text.Ok) {
      ctx.Out << "Text: ";
      WriteLine(ctx, text.Text);
    }
  }
  if (print.Any()) {
    // The printout as the browser shows it, with any picture rows of its header or footer.
    TRCPSetRow row;
    // The row points at the printout's line span in the file, so PrintoutLines reads the printout
    // exactly as the browser shows it.
    row.File = PathArg(file);
    row.StartLine = found.StartLine;
    row.EndLine = found.EndLine;
    std::vector<AnsiString> lines;
    PrintoutLines(row, lines);
    // For example, printout 12 is titled "Wydruk nr 12", with the receipt's unique number added in
    // parentheses when there is one.
    AnsiString title = Format("Wydruk nr %d", number);
    if (!receipt.UniqueNo.empty()) title += " (" + receipt.UniqueNo + ")";
    PrintView(print, lines, title, ctx);
  }
  // Thrown after printing and print output, so the caller sees all the data and still gets a
  // failing result.
  if (!text.Ok) throw EQuorvelError(text.Title + ": " + text.Message);
  return 0;
}

}  // namespace quorvel::cli
