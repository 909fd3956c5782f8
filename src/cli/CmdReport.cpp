// `report fm DIR` and `report ecopy DIR`: a directory opened and filtered as the browser does,
// and its periodic report printed.
#include <algorithm>
#include <filesystem>

#include "archive/QVDDeviceInfo.h"
#include "archive/uConfig.h"
#include "base/Errors.h"
#include "base/TextUtils.h"
#include "cli/Commands.h"
#include "cli/PrintOutput.h"
#include "import/TPrintoutsBrowser.h"

namespace quorvel::cli {

namespace {

// Requires exactly ten characters in dd-mm-yyyy form that TryParseDmy accepts; anything else is a
// usage error that quotes the text.
TDateTime DateArg(const std::string& text) {
  TDateTime d = 0;
  if (text.size() != 10 || !TryParseDmy(text, d)) throw TUsageError("niepoprawna data (dd-mm-yyyy): " + text);
  return d;
}

// Looks for idhist.txt in the given directory first, then in the device's directory that
// DeviceDirectory derives from b.UniqueNo. It therefore runs only after LoadSource. A history that
// fails to load is an error, and FillCardList then builds the card choices from it.
void LoadCards(TPrintoutsBrowser& b, const std::filesystem::path& dir) {
  std::filesystem::path history = dir / "idhist.txt";
  if (!std::filesystem::exists(history))
    history = std::filesystem::path(b.DeviceDirectory(b.UniqueNo, true, b.KeepFirstChar)) / "idhist.txt";
  if (!b.CardIndex.LoadFromFile(history, false))
    throw EQuorvelError("Nie można odczytać historii kart "_cp + Utf8ToCp1250(history.string()));
  b.FillCardList();
}

}  // namespace

int CmdReport(const std::vector<std::string>& argsIn, TCliContext& ctx) {
  std::vector<std::string> args = argsIn;
  const TPrintTarget print = TakePrintOptions(args);
  TArgs a(args, {{"summary", 0}, {"card", 1}, {"numbers", 2}, {"dates", 2}, {"new", 0}, {"all", 0}});
  const std::string& kind = a.Required(0, "fm|ecopy");
  const std::string dir = PathArg(a.Required(1, "DIR"));
  a.ExpectAtMost(2);
  if (kind != "fm" && kind != "ecopy") throw TUsageError("nieznany rodzaj danych: " + kind + " (fm albo ecopy)");
  const std::optional<int> card = a.IntOption("card");
  // Card histories exist only for the electronic copy, so --card with fm is rejected before
  // anything is read.
  if (card && kind != "ecopy") throw TUsageError("--card dotyczy tylko kopii elektronicznej (report ecopy)");
  const auto numbers = a.Values("numbers");
  const auto dates = a.Values("dates");
  // Only one of the two ranges may be given; the range is chosen by whichever list is non-empty.
  if (!numbers.empty() && !dates.empty()) throw TUsageError("podaj --numbers albo --dates");
  int32_t from = 0, to = 0;
  // Both numbers must parse as integers; their order is not checked here.
  if (!numbers.empty() && (!TryStrToInt(numbers[0], from) || !TryStrToInt(numbers[1], to)))
    throw TUsageError("--numbers wymaga dwóch liczb");
  TDateTime fromDate = 0, toDate = 0;
  if (!dates.empty()) {
    fromDate = DateArg(dates[0]);
    toDate = DateArg(dates[1]);
  }
  // The directory is checked before its name, so a missing folder gets this message rather than
  // the unique-number one.
  if (!std::filesystem::is_directory(dir)) throw EQuorvelError("Brak katalogu "_cp + Utf8ToCp1250(dir));
  // The browser takes the device's unique number from the folder's name (dots left out, as on a
  // memory card): any other folder has no device to report on.
  std::string trimmed = dir;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  // Trailing slashes are stripped first, so "ABC12345.678/" yields the filename "ABC12345.678"
  // rather than an empty one. Removing the dots then gives "ABC12345678", which is 11 characters
  // and passes.
  AnsiString folder = Utf8ToCp1250(std::filesystem::path(trimmed).filename().string());
  folder.erase(std::remove(folder.begin(), folder.end(), '.'), folder.end());
  if (folder.size() != 11)
    throw EQuorvelError("Brak numeru unikatowego lub komunikacji: katalog "_cp + Utf8ToCp1250(dir) +
                        " nie jest katalogiem urządzenia, jego nazwą musi być 11-znakowy numer unikatowy "
                        "urządzenia (na przykład ABC12345678 albo ABC12345.678)."_cp);

  TConfig config;
  config.Load();
  TPrintoutsBrowser b(ctx.Prompts);
  b.ArchiveRootDir = ArchiveRoot(config);
  b.SourceKind = kind == "fm" ? skFiscalMemoryDirectory : skECopyDirectory;
  b.SourceDir = dir;
  b.ViewType = a.Flag("summary") ? TViewType::Summary : TViewType::FullData;
  // Loads the whole directory and fills the report; the card and range choices below narrow it
  // afterwards, as in the window.
  b.LoadSource();

  if (card) {
    LoadCards(b, dir);
    // Valid cards run from 1 to DevicesCB.size() minus 1, so with four entries only cards 1 to 3
    // are accepted. The message reports CardIndex.Count().
    if (*card < 1 || *card >= static_cast<int>(b.DevicesCB.size()))
      throw TUsageError(Format("karta %d nie istnieje (historia zna %d)", *card, b.CardIndex.Count()));
    b.CardChanged(*card);
  }
  if (!numbers.empty()) {
    // The range is set through the same edit fields and radio choice the window uses, with the
    // numbers as text, and then Filter rebuilds the report.
    b.RangeByNumberSelected = true;
    b.FromNoEd = std::to_string(from);
    b.ToNoEd = std::to_string(to);
    b.Filter();
  } else if (!dates.empty()) {
    b.RangeByNumberSelected = false;
    b.FromDateEd = fromDate;
    b.ToDateEd = toDate;
    b.Filter();
  }

  // No report lines is not a failure: a note goes to standard error unless quiet, and the command
  // still returns 0.
  if (b.RangeReportMemo.empty()) {
    if (!ctx.Quiet) WriteLine(ctx.Err, "Brak plików raportów w katalogu "_cp + Utf8ToCp1250(dir));
    return 0;
  }
  for (const auto& line : b.RangeReportMemo) WriteLine(ctx, line);
  // The range-report tab is made active before CurrentViewTitle is asked for, so the print view is
  // titled for that tab.
  b.ActiveTab = TBrowserTab::RangeReport;
  PrintView(print, b.RangeReportMemo, b.CurrentViewTitle(), ctx);
  return 0;
}

}  // namespace quorvel::cli
