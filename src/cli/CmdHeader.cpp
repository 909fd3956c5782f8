/*
 * Prints the fixed header of a report file, either as "Name: value" lines or as one JSON object
 * indented by two spaces. Rows turns the header that ReadReportFileHeader fills into a list of
 * rows in file order, and each row holds both the text and the JSON form of a field, so the two
 * outputs share one set of names. The file is checked for readability first and only then parsed,
 * and a header that fails to parse becomes an error naming the file.
 */
#include "archive/QVDDeviceInfo.h"
#include "base/Errors.h"
#include "base/TextUtils.h"
#include "cli/Commands.h"

namespace quorvel::cli {

namespace {

// The header's fields in file order, each as a text and a JSON value.
struct THeaderRow {
  // Field name, used both as the text label and as the JSON key.
  const char* Name;
  // Value as printed in the text output; empty for a zero date.
  std::string Text;
  // The same value for JSON: a string, a number or whatever JsonDate gives for a date.
  json Json;
};

// Three small builders keep the list short: t for text fields, i for 32-bit integers (printed with
// %d and stored as JSON numbers) and d for dates. Rows is built again on each call, so each call
// returns its own copies.
std::vector<THeaderRow> Rows(const TReportFileHeader& h) {
  auto t = [](const char* n, const AnsiString& v) { return THeaderRow{n, v, JsonText(v)}; };
  auto i = [](const char* n, int32_t v) { return THeaderRow{n, Format("%d", v), v}; };
  // A zero date prints as an empty text rather than a formatted date, while its JSON form is left
  // to JsonDate.
  auto d = [](const char* n, TDateTime v) { return THeaderRow{n, v == 0 ? "" : FormatDmyHm(v), JsonDate(v)}; };
  return {
      t("FileName", h.FileName), t("Content", h.Content), t("FileVersion", h.FileVersion),
      t("DeviceType", h.DeviceType), i("LineSize", h.LineSize), t("Device", h.Device),
      t("UniqueNo", h.UniqueNo), t("ECopyVersion", h.ECopyVersion), t("ECopyMedium", h.ECopyMedium),
      d("Created", h.Created), i("ReportNo", h.ReportNo), d("ReportDate", h.ReportDate),
      d("PrintoutDateFrom", h.PrintoutDateFrom), d("PrintoutDateTo", h.PrintoutDateTo),
      i("PrintoutNoFrom", h.PrintoutNoFrom), i("PrintoutNoTo", h.PrintoutNoTo),
      d("ReceiptDateFrom", h.ReceiptDateFrom), d("ReceiptDateTo", h.ReceiptDateTo),
      i("ReceiptNoFrom", h.ReceiptNoFrom), i("ReceiptNoTo", h.ReceiptNoTo),
      d("InvoiceDateFrom", h.InvoiceDateFrom), d("InvoiceDateTo", h.InvoiceDateTo),
      i("InvoiceNoFrom", h.InvoiceNoFrom), i("InvoiceNoTo", h.InvoiceNoTo),
      i("ResetNoFrom", h.ResetNoFrom), i("ResetNoTo", h.ResetNoTo), i("HeaderSize", h.HeaderSize),
      i("LabelSize", h.LabelSize), i("DataOffset", h.DataOffset), i("DataSize", h.DataSize),
      i("TocOffset", h.TocOffset), i("TocSize", h.TocSize), t("SignatureN", h.SignatureN),
      t("SignatureNP", h.SignatureNP),
  };
}

}  // namespace

int CmdHeader(const std::vector<std::string>& args, TCliContext& ctx) {
  TArgs a(args, {{"json", 0}});
  // FILE is the only positional argument, and ExpectAtMost(1) rejects anything after it.
  const std::string& file = a.Required(0, "FILE");
  a.ExpectAtMost(1);
  // A file that does not open says why (no such file, no rights, a folder), not that its header is bad.
  RequireReadableFile(PathArg(file));
  TReportFileHeader h;
  if (!ReadReportFileHeader(PathArg(file), h))
    throw EQuorvelError("Błędny nagłówek pliku "_cp + Utf8ToCp1250(file));
  if (a.Flag("json")) {
    json out = json::object();
    // The JSON value is moved out because this vector is a temporary that is used only once.
    for (auto& r : Rows(h)) out[r.Name] = std::move(r.Json);
    ctx.Out << out.dump(2) << '\n';
  } else {
    for (const auto& r : Rows(h)) {
      // The name is written as it is and the value goes through WriteLine with the context, which
      // also ends the line.
      ctx.Out << r.Name << ": ";
      WriteLine(ctx, r.Text);
    }
  }
  return 0;
}

}  // namespace quorvel::cli
