#include <charconv>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <limits>

#include "archive/PrintoutIndex.h"
#include "base/Errors.h"
#include "base/TextUtils.h"
#include "archive/QVDDeviceInfo.h"
#include "cli/Commands.h"
#include "cli/PrintOutput.h"
#include "cli/ProgressOutput.h"
#include "cli/SearchOptions.h"
#include "import/TPrintoutsBrowser.h"

namespace quorvel::cli {

namespace {

// Appends a number in decimal.
void AppendInt(std::string& out, int64_t v) {
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, v);
  out.append(digits, r.ptr);
}

// The tab-separated rows, written in large pieces: a search can list hundreds of thousands of
// rows, and the date and type texts repeat from row to row, so each is formed once per change.
void WriteTextRows(std::span<const TRCPSetRow> rows, std::ostream& out) {
  constexpr std::size_t kFlushAt = 1 << 16;
  std::string buffer;
  buffer.reserve(kFlushAt + 1024);
  TDateTime lastDate = -1;
  std::string dateText;
  std::string_view lastType;
  std::string typeText;
  bool typeKnown = false;
  for (const TRCPSetRow& r : rows) {
    if (r.Date != lastDate) {
      lastDate = r.Date;
      dateText = r.Date == 0 ? "" : ShortDateStr(r.Date);
    }
    if (!typeKnown || r.Type.data() != lastType.data() || r.Type.size() != lastType.size()) {
      typeKnown = true;
      lastType = r.Type;
      typeText = Cp1250ToUtf8(r.Type);
    }
    AppendInt(buffer, r.PrintoutNo);
    buffer += '\t';
    AppendInt(buffer, r.RCPNo);
    buffer += '\t';
    buffer += typeText;
    buffer += '\t';
    buffer += dateText;
    buffer += '\t';
    buffer += r.File.str();
    buffer += '\t';
    AppendInt(buffer, r.StartLine);
    buffer += '\t';
    AppendInt(buffer, r.EndLine);
    buffer += '\t';
    AppendInt(buffer, r.Line);
    buffer += '\n';
    if (buffer.size() >= kFlushAt) {
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
    }
  }
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

void WriteRows(std::span<const TRCPSetRow> rows, bool asJson, TCliContext& ctx) {
  if (!asJson) {
    WriteTextRows(rows, ctx.Out);
    return;
  }
  for (const TRCPSetRow& r : rows) {
    WriteJsonLine(ctx.Out, {{"PrintoutNo", r.PrintoutNo},
                            {"RCPNo", r.RCPNo},
                            {"Type", JsonText(r.Type)},
                            {"Date", JsonDate(r.Date)},
                            {"File", r.File.str()},
                            {"StartLine", r.StartLine},
                            {"EndLine", r.EndLine},
                            {"Line", r.Line}});
  }
}

// "Wszystkie dokumenty" of the browser over the rows found: every printout once, and the title
// that names the search's criteria as the search page holds them.
void PrintFound(const TPrintTarget& print, const TPrintoutsSet& files, const TRCPSet& rcp, const TArgs& a,
                TCliContext& ctx) {
  TPrintoutsBrowser b(ctx.Prompts);
  b.ActiveTab = TBrowserTab::Receipts;
  b.RCPSet = rcp;
  if (!files.IsEmpty()) {
    TReportFileHeader header;
    if (ReadReportFileHeader(files[0].File, header)) b.UniqueNo = header.UniqueNo;
  }
  const auto text = [&a](std::string_view name) { return Utf8ToCp1250(a.Option(name).value_or("")); };
  b.PrintoutNoFromEd = text("printout-from");
  b.PrintoutNoToEd = text("printout-to");
  b.DocNoFromEd = text("doc-from");
  b.DocNoToEd = text("doc-to");
  b.SearchTextEd = text("text");
  b.SearchPTUEd = text("tax-letter");
  const std::string type = a.Option("type").value_or("wszystkie");
  b.DocTypeCB = type == "paragon"    ? "Paragon"
                : type == "faktura"  ? "Faktura"
                : type == "apteczny" ? "Paragon Apteczny"
                : type == "paragony" ? "Wszystkie Paragony"
                                     : "Wszystkie";
  const TSearchRec criteria = SearchCriteria(a);
  b.PrintoutDateFromChecked = criteria.DateFrom != 0;
  b.PrintoutDateFromEd = criteria.DateFrom;
  b.PrintoutDateToChecked = criteria.DateTo != 0;
  b.PrintoutDateToEd = criteria.DateTo;
  for (std::size_t i = 0; i < criteria.Items.size() && i < b.ItemStringGrid.size(); ++i)
    b.ItemStringGrid[i] = {criteria.Items[i].Name, criteria.Items[i].TaxLetter};
  const auto lines = b.CurrentViewLines(TPrintChoice::AllDocuments);
  PrintView(print, lines.value_or(TStringList{}), b.CurrentViewTitle(), ctx);
}

}  // namespace

// The printout search over the electronic-copy files of a directory.
int CmdSearch(const std::vector<std::string>& argsIn, TCliContext& ctx) {
  std::vector<std::string> args = argsIn;
  const TPrintTarget print = TakePrintOptions(args);
  TArgs a(args, {QUORVEL_SEARCH_OPTIONS, {"json", 0}});
  const std::string& dir = a.Required(0, "DIR");
  a.ExpectAtMost(1);
  const TSearchRec criteria = SearchCriteria(a);
  const bool asJson = a.Flag("json");
  if (!std::filesystem::is_directory(PathArg(dir)))
    throw EQuorvelError("Nie ma katalogu "_cp + Utf8ToCp1250(dir));
  TPrintoutsSet files;
  if (!LoadECopyDirectory(files, PathArg(dir), ctx.Prompts, {}))
    throw EQuorvelError("Odczyt przerwany przez użytkownika"_cp.data());
  TRCPSet rcp;
  // Without progress lines the rows are written file by file as the search takes them over,
  // while later files are still being scanned; with them, after the last one. Either way the
  // rows found before an error are written.
  const TProgressFn progress = MakeProgress(ctx, files.RecordCount());
  const bool streamed = !progress;
  bool completed = false;
  try {
    completed = SearchPrintouts(files, criteria, rcp, ctx.Prompts, nullptr, progress, 0,
                                streamed ? TRowsTakenFn([&](std::span<const TRCPSetRow> rows) {
                                  WriteRows(rows, asJson, ctx);
                                })
                                         : TRowsTakenFn());
  } catch (const EQuorvelError&) {
    if (!streamed) WriteRows(rcp.Rows(), asJson, ctx);
    throw;
  }
  if (!streamed) WriteRows(rcp.Rows(), asJson, ctx);
  if (!completed) throw EQuorvelError("Odczyt przerwany przez użytkownika"_cp.data());
  if (print.Any() && !rcp.IsEmpty()) PrintFound(print, files, rcp, a, ctx);
  if (rcp.IsEmpty() && !ctx.Quiet)
    WriteLine(ctx.Err, "Nie znaleziono "_cp + AnsiString(criteria.DocKind == kPrintoutInvoice ? "faktur" : "paragonów"_cp) +
                           " spełniających zadane kryteria"_cp);
  return 0;
}

}  // namespace quorvel::cli
