// --pdf OUT and --print [PRINTER] of the commands that show a view: the view's lines and title
// through the printing template, as the preview and its PDF export give them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Cp1250.h"
#include "cli/CliSupport.h"

namespace quorvel::cli {

struct TPrintTarget {
  std::optional<std::string> PdfFile;
  std::optional<std::string> Printer;  // empty: the default printer
  bool Any() const { return PdfFile || Printer; }
};

// Takes --pdf OUT, --pdf=OUT, --print, --print=NAME and --print NAME out of the arguments (a name
// after --print is the next argument unless it starts with "-"); the rest stay for the command.
TPrintTarget TakePrintOptions(std::vector<std::string>& args);

// Prints the view: picture rows joined into pictures, laid out, then written to the PDF file and
// sent to the printer as asked. EQuorvelError when the program has no painter or the output fails.
void PrintView(const TPrintTarget& target, const std::vector<AnsiString>& lines, const AnsiString& title,
               TCliContext& ctx);

// The options' usage text for the commands' help.
inline constexpr const char* kPrintUsage = "[--pdf PLIK] [--print [DRUKARKA]]";

}  // namespace quorvel::cli
