/*
 * Lets view commands print or export to PDF. TakePrintOptions strips the --pdf and --print options
 * from the argument list into a TPrintTarget. PrintView later merges picture rows, lays the lines
 * out and writes them to the requested outputs. A build without the painter rejects any print
 * option at parse time with one shared message.
 */
#include "cli/PrintOutput.h"

#include "base/DateTime.h"
#include "base/Errors.h"
#include "print/MyReport.h"
#include "print/PrintPicture.h"
#ifdef QUORVEL_HAVE_PAINTER
#include "print/painter/ReportPainter.h"
#endif

namespace quorvel::cli {

#ifndef QUORVEL_HAVE_PAINTER
namespace {
// Shared by TakePrintOptions and PrintView, so both fail with the same text.
const std::string kNoPainter = "Drukowanie i eksport do PDF niedostępne: program zbudowano bez Qt"_cp.data();
}  // namespace
#endif

TPrintTarget TakePrintOptions(std::vector<std::string>& args) {
  TPrintTarget t;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--pdf") {
      if (i + 1 >= args.size()) throw TUsageError("opcja --pdf wymaga nazwy pliku");
      // The next argument is taken as the file name even if it starts with "-".
      t.PdfFile = args[++i];
    } else if (a.rfind("--pdf=", 0) == 0) {
      t.PdfFile = a.substr(6);
    } else if (a == "--print") {
      t.Printer = std::string();
      // A bare --print keeps an empty name for the default printer; in "--print -q" the "-q" stays
      // for the command.
      if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') t.Printer = args[++i];
    } else if (a.rfind("--print=", 0) == 0) {
      t.Printer = a.substr(8);
    } else {
      rest.push_back(a);
    }
  }
  // Catches "--pdf=" and an empty next argument, which pass the loop with an empty name.
  if (t.PdfFile && t.PdfFile->empty()) throw TUsageError("opcja --pdf wymaga nazwy pliku");
#ifndef QUORVEL_HAVE_PAINTER
  // Said before any work is done rather than after it.
  if (t.Any()) throw EQuorvelError(kNoPainter);
#endif
  args = std::move(rest);
  return t;
}

void PrintView(const TPrintTarget& target, const std::vector<AnsiString>& lines, const AnsiString& title,
               TCliContext& ctx) {
  // Commands call this unconditionally; without --pdf or --print it does nothing.
  if (!target.Any()) return;
#ifdef QUORVEL_HAVE_PAINTER
  // A copy, because merging rewrites the rows and the caller's lines must stay as they are.
  std::vector<AnsiString> merged = lines;
  MergePictureRows(merged);
  TPaintSession session;
  const TQtFontMetrics metrics;
  const auto report = PrepareLines(merged, title, TClock::Today(), metrics);
  // With no prepared report, nothing is written and no error is raised.
  if (!report) return;
  // PDF and printer are independent, so one call can do both.
  if (target.PdfFile) {
    ExportPdf(*report, PathArg(*target.PdfFile), title);
    if (!ctx.Quiet)
      ctx.Err << "PDF: " << *target.PdfFile << " (stron: " << report->Pages.size() << ")\n";
  }
  if (target.Printer) {
    PrintPrepared(*report, *target.Printer, title);
    if (!ctx.Quiet) ctx.Err << "Wysłano do drukarki (stron: " << report->Pages.size() << ")\n";
  }
#else
  (void)lines;
  (void)title;
  (void)ctx;
  throw EQuorvelError(kNoPainter);
#endif
}

}  // namespace quorvel::cli
