/*
 * Reads a file, checks that the START..END range lies inside it, and writes those lines as a
 * printout's lines to standard output. It then hands the same lines to PrintView, titled with the
 * file name and the range. Print options are removed from the arguments before parsing, so the
 * positional checks count only FILE, START and END.
 */
#include <filesystem>

#include "archive/PrintoutIndex.h"
#include "archive/PrintoutScanner.h"
#include "base/Errors.h"
#include "base/TextUtils.h"
#include "cli/Commands.h"
#include "cli/PrintOutput.h"

namespace quorvel::cli {

// Lines START..END of a file through the display filter.
int CmdShow(const std::vector<std::string>& argsIn, TCliContext& ctx) {
  std::vector<std::string> args = argsIn;
  // Taking --pdf and --print out first lets TArgs, built with no options, see only the three
  // positional arguments.
  const TPrintTarget print = TakePrintOptions(args);
  TArgs a(args, {});
  const std::string& file = a.Required(0, "FILE");
  int32_t start = 0, end = 0;
  if (!TryStrToInt(a.Required(1, "START"), start) || !TryStrToInt(a.Required(2, "END"), end))
    throw TUsageError("START i END to numery wierszy (od 0)");
  a.ExpectAtMost(3);
  std::string bytes;
  ReadWholeFile(PathArg(file), bytes);
  const auto count = static_cast<int64_t>(SplitLines(bytes).size());
  // Lines count from 0, so a 10-line file accepts 0..9 and rejects an END of 10.
  if (start < 0 || end < start || end >= count)
    throw EQuorvelError(Format("Wiersze %d..%d są poza plikiem (wierszy: %lld)"_cp.data(), start, end,
                               static_cast<long long>(count)));
  TRCPSetRow row;
  row.File = PathArg(file);
  row.StartLine = start;
  row.EndLine = end;
  std::vector<AnsiString> lines;
  PrintoutLines(row, lines);
  // The lines go to standard output whether or not a PDF or printer is also asked for.
  for (const auto& l : lines) WriteLine(ctx, l);
  PrintView(print, lines,
            Utf8ToCp1250(std::filesystem::path(PathArg(file)).filename().string()) +
                Format(", wiersze %d - %d", start, end),
            ctx);
  return 0;
}

}  // namespace quorvel::cli
