/*
 * Turns a chosen printout source into lists, a periodic report and search results that the browser
 * views show. LoadSource checks the device's 11-character unique number, picks a number range and
 * then fills PrintoutsSet, from an electronic-copy directory, a memory-card directory, a
 * fiscal-memory directory or a device-import callback. Formatter is shared by every path:
 * RangeReport, LoadFiscalMemoryDirectory and Filter feed it records and a range, it writes the
 * report to RangeFileName, and LoadRangeFile reads that file back into RangeReportMemo. Search
 * fills RCPSet from PrintoutsSet, and the printing helpers take their lines from whichever tab is
 * active. The Loading and Printing flags make ShowFile and ShowPrintout do nothing while the lists
 * are being rebuilt.
 */
#include "import/TPrintoutsBrowser.h"

#include <algorithm>

#include "archive/QVDDeviceInfo.h"
#include "archive/uDailyRecord.h"
#include "base/Errors.h"
#include "base/FileUtils.h"
#include "base/TextUtils.h"
#include "ecopy/DailyReportParts.h"
#include "ecopy/uDailyReportExtractor.h"

namespace quorvel {

namespace {

// CRLF joins the lines of a print title; CurrentViewTitle strips the last one it appends.
constexpr const char* kBreak = "\r\n";

// Four source kinds hold electronic copies; every other kind is handled as fiscal-memory records.
bool IsECopyKind(uint8_t kind) {
  return kind == skECopyDirectory || kind == skPrinterECopy || kind == skCardDirectory || kind == skRegisterECopy;
}

// Reads the whole file and returns one list entry per text line.
TStringList FileLines(const std::string& file) {
  const std::string text = ReadFileBytes(file);
  TStringList out;
  for (std::string_view l : SplitLines(text)) out.emplace_back(l);
  return out;
}

// The last component of a directory path, trailing separators ignored.
std::string LastComponent(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  // For example "D:\\arch\\ABC12345678\\" loses its trailing separator and gives "ABC12345678";
  // the size > 1 test keeps a lone root separator.
  const auto pos = path.find_last_of("/\\");
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

// Sets the flag for the lifetime of a scope and sets it to false on exit, also when an exception
// leaves the scope, whatever value it held before.
struct TLoadingGuard {
  bool& Flag;
  explicit TLoadingGuard(bool& flag) : Flag(flag) { Flag = true; }
  ~TLoadingGuard() { Flag = false; }
};

}  // namespace

// All four date editors start at the current moment. The archive root comes from the shared data
// location.
TPrintoutsBrowser::TPrintoutsBrowser(TUserPrompts& prompts) : ArchiveRootDir(SharedDataRoot()), prompts_(prompts) {
  const TDateTime now = TClock::Now();
  FromDateEd = ToDateEd = PrintoutDateFromEd = PrintoutDateToEd = now;
}

// The fourth argument is always -1 here. Nothing is reported when no handler is attached.
void TPrintoutsBrowser::Progress(std::string_view fileName, std::string_view message) {
  if (OnProgress) OnProgress(*this, fileName, message, -1);
}

bool TPrintoutsBrowser::UserBreak() { return AskStopReading(prompts_); }

// Resolves a device's archive directory against this browser's archive root and its directory
// override.
std::string TPrintoutsBrowser::DeviceDirectory(std::string_view deviceName, bool isECopy, bool keepFirstChar) const {
  return quorvel::DeviceDirectory(ArchiveRootDir, DirectoryOverride, deviceName, isECopy, keepFirstChar);
}

// Fills PrintoutsSet from the device's archive for report numbers from..to. NewDataRange reads the
// result as the highest report number already archived.
int32_t TPrintoutsBrowser::ListArchiveFiles(int32_t from, int32_t to, std::string_view deviceName) {
  return quorvel::ListArchiveFiles(PrintoutsSet, ArchiveRootDir, DirectoryOverride, deviceName, IsECopy,
                                   KeepFirstChar, from, to);
}

// ---- LoadSource ----

void TPrintoutsBrowser::LoadSource() {
  {
    // ShowFile at the end of this method runs after the guard's scope has closed, because ShowFile
    // returns early while Loading is set.
    TLoadingGuard loading(Loading);
    // The list is rebuilt by default; only NewDataRange turns this off, so that new reports are
    // added to the archived ones.
    ResetList = true;
    UniqueNo.clear();
    DevicesCB.assign(1, "Wszystkie");
    DevicesIndex = 0;
    NewDataFound = false;

    IsECopy = IsECopyKind(SourceKind);
    Caption = IsECopy ? AnsiString("Pliki kopii elektronicznej") : AnsiString("Rekordy pamięci fiskalnej"_cp);
    CardPanelVisible = IsECopy;
    VerifyEnabled = IsECopy;

    // Throws when the unique number is missing or has the wrong length. The guard then clears
    // Loading and nothing is loaded.
    QueryUniqueNo();
    Caption += " - " + UniqueNo;
    // NewDataRange sets ImportAll and clears it again only when archived reports exist. In that
    // case the check below keeps its FromNo instead of starting at 0.
    if (NewOnly) NewDataRange();
    if (ImportAll) {
      ByNumber = true;
      FromNo = 0;
      ToNo = kHighestReportNo;
    }
    ActiveTab = TBrowserTab::Files;
    ReceiptsTabVisible = IsECopy;

    // The end-of-reading message goes out as a message with no file name; every other message is
    // taken as the name of the file being read.
    const auto progress = [this](std::string_view message) {
      if (message == "Koniec") Progress("", message);
      else Progress(message, "");
    };
    switch (SourceKind) {
      case skECopyDirectory:
        // The directory kinds are outside NewDataRange's device kinds, so ResetList is still true
        // and the list is always rebuilt here.
        if (ResetList) PrintoutsSet.Clear();
        LoadECopyDirectory(PrintoutsSet, SourceDir, prompts_, progress);
        RangeReport();
        break;
      case skFiscalMemoryDirectory:
        LoadFiscalMemoryDirectory();
        break;
      case skCardDirectory:
        if (ResetList) PrintoutsSet.Clear();
        LoadMemoryCardDirectory(PrintoutsSet, SourceDir, DeviceDirectory(UniqueNo, true, true), prompts_, progress);
        RangeReport();
        break;
      default:
        // Every other kind needs a device-import callback; without one, loading stops with the
        // same error as a bad unique number.
        if (!DeviceImport) throw EQuorvelError("Brak numeru unikatowego lub komunikacji");
        DeviceImport(*this);
        if (SourceKind == skTaxi) LoadFiscalMemoryDirectory();
        else if (IsECopy) RangeReport();
        break;
    }
  }
  // The first file is shown only once loading has finished and only when any rows exist.
  if (!PrintoutsSet.IsEmpty()) ShowFile(0);
}

// Directory kinds take the number from the folder name with its dots removed, so "ABC.12345678"
// gives "ABC12345678".
void TPrintoutsBrowser::QueryUniqueNo() {
  AnsiString number;
  switch (SourceKind) {
    case skECopyDirectory:
    case skFiscalMemoryDirectory:
    case skCardDirectory: {
      number = LastComponent(SourceDir);
      number.erase(std::remove(number.begin(), number.end(), '.'), number.end());
      break;
    }
    case skRegisterFiscalMemory:
    case skRegisterECopy:
      // The register imports read the number again and report a failure themselves.
      if (DeviceUniqueNo) number = Trim(DeviceUniqueNo(*this));
      // For the register kinds an empty answer leaves UniqueNo empty (it was cleared in
      // LoadSource), and RangeReport then reads the number from the first file.
      if (number.empty()) return;
      break;
    default:
      if (DeviceUniqueNo) number = Trim(DeviceUniqueNo(*this));
      break;
  }
  // Any non-empty answer must be exactly 11 characters, so a 10-character folder name throws.
  if (number.size() != 11) throw EQuorvelError("Brak numeru unikatowego lub komunikacji");
  UniqueNo = number;
  Formatter.UniqueNo = number;
}

// Applies only to the printer and register device kinds: when the archive's result n is at least
// 1, the import asks for reports n + 1 onward. For example, archived reports up to 120 give a
// range of 121 to kHighestReportNo, appended to the kept list.
void TPrintoutsBrowser::NewDataRange() {
  ImportAll = true;
  if (SourceKind != skRegisterFiscalMemory && SourceKind != skPrinterECopy && SourceKind != skPrinterFiscalMemory &&
      SourceKind != skRegisterECopy)
    return;
  const int32_t n = ListArchiveFiles(0, kHighestReportNo, UniqueNo);
  if (n >= 1) {
    ImportAll = false;
    ByNumber = true;
    FromNo = n + 1;
    ToNo = kHighestReportNo;
    ResetList = false;
  }
}

// ---- the fiscal-memory directory view ----

void TPrintoutsBrowser::LoadFiscalMemoryDirectory() {
  // Only .fmr files whose names carry a positive number take part; with none, the view and the
  // report are left as they were.
  std::vector<std::filesystem::path> files;
  for (auto& f : FindDeviceFiles(SourceDir, ".fmr"))
    if (FileNameNumber(f) > 0) files.push_back(std::move(f));
  if (files.empty()) return;

  // NIP is cleared first so that a directory without device.xml cannot keep the previous device's
  // NIP.
  Formatter.NIP.clear();
  TDeviceInfo info;
  const std::filesystem::path dir(SourceDir);
  if (info.LoadDeviceInfo(dir / "device.xml")) {
    Formatter.NIP = info.NIP;
    Formatter.HasTotals = info.HasTotals;
    Formatter.HasInvoices = info.HasInvoices;
    Formatter.LineLen = info.LineLen;
    Formatter.TaxiVersion = info.TaxiVersion;
    Formatter.PharmacyVersion = info.PharmacyVersion;
  }

  // One pass of reading serves both walks: the files are read once, in order, into one record
  // so that an older, shorter layout carries the later values over from the file before.
  struct TLoaded {
    RFMRecord Record;
    std::filesystem::path File;
  };
  std::vector<TLoaded> loaded;
  loaded.reserve(files.size());
  RFMRecord record;
  // Bounds come only from daily-report records. For example, reports 5, 6 and 9 give 5..9; with no
  // daily report the bounds stay 65535..0.
  int32_t lowest = 65535, highest = 0;
  for (const auto& file : files) {
    // Stopping keeps the files read so far; the range and the report cover only those files.
    if (UserBreak()) break;
    Progress(file.string(), "");
    ReadRecordFile(file, record);
    if (IsDailyReportKind(record.Kind)) {
      const int32_t n = StrToIntDef(Trim(record.Number), 0);
      lowest = std::min(lowest, n);
      highest = std::max(highest, n);
    }
    loaded.push_back({record, file});
  }

  Formatter.Clear();
  // The upper bound is right-aligned to 11 characters, while the lower bound is passed unpadded.
  Formatter.SetRange(std::to_string(lowest), Format("%11d", highest), true);
  FromNo = lowest;
  ToNo = highest;
  ByNumber = true;

  if (ResetList) PrintoutsSet.Clear();
  for (auto& item : loaded) {
    RFMRecord& r = item.Record;
    // The stored copy is changed in place before the formatter sees it.
    if (r.Kind == kKindRateChange) TDailyReportFormatter::ApplyRateChange(r);
    Formatter.AddRecord(r);
    if (IsDailyReportKind(r.Kind)) {
      const int32_t n = StrToIntDef(Trim(r.Number), 0);
      // Each daily report row points at a four-digit text file beside its record, for example
      // report 7 gives "0007.txt".
      PrintoutsSet.Append({n, r.Date, (item.File.parent_path() / Format("%4.4d.txt", n)).string()});
    }
  }

  Formatter.RangeFileName = (dir / "range.txt").string();
  // The boolean asks for the detailed output only when the full-data view is selected.
  Formatter.BuildArchiveReports(IncludeTrailingSeparator(SourceDir), ViewType == TViewType::FullData);
  LoadRangeFile();
  Progress("", "Koniec");
}

void TPrintoutsBrowser::LoadRangeFile() { RangeReportMemo = FileLines(Formatter.RangeFileName); }

// deviceDir is joined to file names without a separator, so it must already end with one.
// SourceDir then points at the device directory, and device.xml is written with TaxiVersion always
// false.
void TPrintoutsBrowser::FinishFiscalMemoryImport(const std::string& deviceDir) {
  Formatter.RangeFileName = deviceDir + "range.txt";
  Formatter.BuildArchiveReports(deviceDir, ViewType == TViewType::FullData);
  LoadRangeFile();
  TDeviceInfo info;
  info.NIP = Formatter.NIP;
  info.HasTotals = Formatter.HasTotals;
  info.HasInvoices = Formatter.HasInvoices;
  info.LineLen = Formatter.LineLen;
  info.PharmacyVersion = Formatter.PharmacyVersion;
  info.TaxiVersion = false;
  info.SaveDeviceInfo(deviceDir + "device.xml");
  SourceDir = deviceDir;
}

// ---- the periodic report page ----

void TPrintoutsBrowser::RangeReport() {
  // An empty list leaves the range, the formatter and the memo untouched.
  if (PrintoutsSet.IsEmpty()) return;
  TReportFileHeader first, last;
  // The message names the file, so that one damaged file among thousands can be found.
  for (const auto& [row, header] : {std::pair{std::size_t{0}, &first}, std::pair{PrintoutsSet.RecordCount() - 1, &last}})
    if (!ReadReportFileHeader(PrintoutsSet[row].File, *header))
      throw EQuorvelError("Błędne pliki: błędny nagłówek pliku "_cp + Utf8ToCp1250(PrintoutsSet[row].File));
  // The printout range spans from the first file's lowest number to the last file's highest, which
  // relies on PrintoutsSet being in report order.
  ReceiptRangeLB = "Zakres nr wydruku (" + std::to_string(first.PrintoutNoFrom) + " - " +
                   std::to_string(last.PrintoutNoTo) + ")";
  ByNumber = true;
  FromNo = first.ReportNo;
  ToNo = last.ReportNo;

  Formatter.Clear();
  Formatter.HasTotals = true;
  // The device type text of the first file decides whether invoice and pharmacy sections are
  // expected.
  Formatter.HasInvoices = first.DeviceType.find("FV") != AnsiString::npos;
  Formatter.PharmacyVersion = first.DeviceType.find("AE") != AnsiString::npos;
  Formatter.SetRange(std::to_string(FromNo), Format("%11d", ToNo), true);

  // Records reach the callback as const, so a rate change is applied to a copy before it is added.
  TDailyReportExtractor extractor([this](const RFMRecord& r) {
    if (r.Kind == kKindRateChange) {
      RFMRecord copy = r;
      TDailyReportFormatter::ApplyRateChange(copy);
      Formatter.AddRecord(copy);
    } else {
      Formatter.AddRecord(r);
    }
  });
  const std::string firstFile = PrintoutsSet[0].File;
  AnsiString name = UniqueNo;
  // UniqueNo can be empty after a register import; the number is then read from the first file,
  // and without one no report is built.
  if (name.empty()) name = extractor.ReadUniqueNo(firstFile);
  if (name.empty()) {
    prompts_.ShowMessage("Błędny format pliku"_cp, "Błędne dane"_cp, TMessageKind::Error);
    return;
  }
  // The report goes to the device's archive directory, not to the directory being read.
  Formatter.RangeFileName = DeviceDirectory(name, true, true) + "range.txt";

  // Over a large directory this walk is the long part of opening it: the files are read ahead
  // on worker threads, the windows keep painting, and Escape stops it with the report built
  // over the files read so far.
  std::vector<std::string> files;
  files.reserve(PrintoutsSet.RecordCount());
  for (std::size_t i = 0; i < PrintoutsSet.RecordCount(); ++i) files.push_back(PrintoutsSet[i].File);
  TDailyReportParts parts(std::move(files));
  for (std::size_t i = 0; i < PrintoutsSet.RecordCount(); ++i) {
    // The first file is always processed, so the width taken from it is set before any stop.
    if (i > 0 && UserBreak()) break;
    const std::string part = parts.Take(i);
    try {
      extractor.ExtractDailyReportText(part, i == 0);
      // The report's width is the first file's, found by the width scan over its last lines,
      // which its part ends with: the file need not be read again for it.
      if (i == 0) Formatter.LineLen = extractor.LineLen;
    } catch (const EQuorvelError& e) {
      // The formatter keeps the width for a filter after the failure; the scan may not have come to it.
      if (i == 0) Formatter.LineLen = extractor.ReadLineLen(firstFile);
      // A failure stops the walk without building the report, and the error names the file that
      // failed.
      throw EReadError(Utf8ToCp1250(PrintoutsSet[i].File) + ": " + e.what());
    }
  }

  // The bounds are the first and last files' report numbers found above, not the ones the user
  // typed.
  Formatter.BuildRangeReport(true, std::to_string(FromNo), std::to_string(ToNo), ViewType == TViewType::FullData);
  LoadRangeFile();
}

// A blank or unreadable number field becomes -1. Both fields filled with any of them unreadable is
// refused; for example, a blank From and a To of "x" still go ahead with -1 and -1.
void TPrintoutsBrowser::Filter() {
  const bool detailed = ViewType == TViewType::FullData;
  TStringList warnings;
  if (RangeByNumberSelected) {
    int32_t from = -1, to = -1;
    const bool fromOk = TryStrToInt(Trim(FromNoEd), from);
    const bool toOk = TryStrToInt(Trim(ToNoEd), to);
    if (!fromOk) from = -1;
    if (!toOk) to = -1;
    if (!Trim(FromNoEd).empty() && !Trim(ToNoEd).empty() && (!fromOk || !toOk)) {
      prompts_.ShowMessage("Wprowadź poprawne dane"_cp, "Błędne dane"_cp, TMessageKind::Error);
      return;
    }
    // Warnings are built before the report so that they can be placed above it.
    warnings = CardWarnings(true, from, to, 0, 0);
    Formatter.SetRange(std::to_string(from), Format("%11d", to), true);
    // The formatter is given the typed text for the report heading, while the range itself uses
    // the parsed numbers.
    Formatter.BuildRangeReport(true, FromNoEd, ToNoEd, detailed);
    ByNumber = true;
    FromNo = from;
    ToNo = to;
  } else {
    warnings = CardWarnings(false, 0, 0, FromDateEd, ToDateEd);
    ByNumber = false;
    FromDate = FromDateEd;
    ToDate = ToDateEd;
    Formatter.SetRange(FormatDmy(FromDateEd), FormatDmy(ToDateEd), false);
    Formatter.BuildRangeReport(false, ShortDateStr(FromDateEd), ShortDateStr(ToDateEd), detailed);
  }
  // Card warnings come first, then one blank line (only when warnings exist), then the report
  // lines read back from the range file.
  TStringList memo = std::move(warnings);
  if (!memo.empty()) memo.emplace_back();
  TStringList report = FileLines(Formatter.RangeFileName);
  memo.insert(memo.end(), report.begin(), report.end());
  RangeReportMemo = std::move(memo);
}

TStringList TPrintoutsBrowser::CardWarnings(bool byNumber, int32_t fromNo, int32_t toNo, TDateTime fromDate,
                                            TDateTime toDate) const {
  TStringList out;
  const int count = CardIndex.Count();
  // With zero or one card there is nothing to warn about.
  if (count <= 1) return out;
  const int chosen = DevicesIndex - 1;  // -1 for "Wszystkie"
  const int width = Formatter.LineLen;
  for (int i = 0; i < count - 1; ++i) {
    if (i == chosen) continue;
    const TIDFileRecord* card = CardIndex.Items(i);
    if (!card) continue;
    AnsiString x, y;
    if (byNumber) {
      const int32_t cf = card->ReportNoFrom, ct = card->ReportNoTo;
      if (fromNo > ct || toNo < cf) continue;
      x = std::to_string(fromNo >= cf && fromNo <= ct ? fromNo : cf);
      y = std::to_string(toNo >= cf && toNo <= ct ? toNo : ct);
    } else {
      const TDateTime cf = DateOf(card->ReportDateFrom), ct = DateOf(card->ReportDateTo);
      const TDateTime a = DateOf(fromDate), b = DateOf(toDate);
      if (a > ct || b < cf) continue;
      x = ShortDateStr(a >= cf && a <= ct ? a : cf);
      y = ShortDateStr(b >= cf && b <= ct ? b : ct);
    }
    const AnsiString first = "Uwaga, raporty z zakresu od " + x + " do " + y;
    const AnsiString second = " znajdują się na karcie nr "_cp + std::to_string(i + 1);
    // Both lines are right-aligned to the report width so that they match the report below them.
    out.push_back(Format("%*s", width, first.c_str()));
    out.push_back(Format("%*s", width, second.c_str()));
  }
  return out;
}

void TPrintoutsBrowser::FillCardList() {
  DevicesCB.assign(1, "Wszystkie");
  // Entry 0 stays the all-cards entry, so card i appears at combo index i + 1.
  for (int i = 0; i < CardIndex.Count(); ++i) DevicesCB.push_back("Karta nr " + std::to_string(i + 1));
  DevicesIndex = 0;
}

// Index 0 selects every card, which means the full report range 0..kHighestReportNo. A card the
// index cannot find leaves the selection and the list unchanged.
void TPrintoutsBrowser::CardChanged(int index) {
  int32_t from = 0, to = kHighestReportNo;
  if (index > 0) {
    const TIDFileRecord* card = CardIndex.Items(index - 1);
    if (!card) return;
    from = card->ReportNoFrom;
    to = card->ReportNoTo;
  }
  DevicesIndex = index;
  {
    TLoadingGuard loading(Loading);
    if (SourceKind == skECopyDirectory) {
      // A directory opened in place is the one whose files the browser shows; the archive's
      // device directory may hold nothing of it.
      LoadECopyDirectory(PrintoutsSet, SourceDir, prompts_, {}, from, to);
    } else {
      // The number returned here is not needed; only the refilled PrintoutsSet matters.
      ListArchiveFiles(from, to, UniqueNo);
    }
  }
  // Runs after the guard has closed so that the report is rebuilt from the new list.
  RangeReport();
}

// Writes the memo as shown, warnings included. A failed write is reported to the user and gives
// false instead of throwing.
bool TPrintoutsBrowser::SaveReport(const std::string& file) {
  try {
    WriteFileAtomic(file, TDailyReportFormatter::JoinLines(RangeReportMemo));
    return true;
  } catch (const std::exception& e) {
    prompts_.ShowMessage("Nie można zapisać pliku raportu: "_cp + AnsiString(e.what()), "Błąd"_cp,
                         TMessageKind::Error);
    return false;
  }
}

// ---- the search page ----

TSearchRec TPrintoutsBrowser::SearchCriteria() const {
  TSearchRec c;
  // Blank or non-numeric fields become -1.
  c.PrintoutNoFrom = StrToIntDef(Trim(PrintoutNoFromEd), -1);
  c.PrintoutNoTo = StrToIntDef(Trim(PrintoutNoToEd), -1);
  c.DocNoFrom = StrToIntDef(Trim(DocNoFromEd), -1);
  c.DocNoTo = StrToIntDef(Trim(DocNoToEd), -1);
  // The document type is matched by its exact label; any other label searches every kind.
  if (DocTypeCB == "Paragon") c.DocKind = kPrintoutReceipt;
  else if (DocTypeCB == "Faktura") c.DocKind = kPrintoutInvoice;
  else if (DocTypeCB == "Paragon Apteczny") c.DocKind = kPrintoutPharmacy;
  else if (DocTypeCB == "Wszystkie Paragony") c.DocKind = kDocKindReceipts;
  else c.DocKind = kDocKindAll;
  c.Text = SearchTextEd;
  c.TaxLetter = SearchPTUEd;
  c.StopAtFirst = false;
  for (const auto& row : ItemStringGrid) {
    // Item rows with a blank name are skipped; names and tax letters are compared in upper case.
    if (Trim(row[0]).empty()) continue;
    c.Items.push_back({AnsiUpperCase(Trim(row[0])), AnsiUpperCase(Trim(row[1]))});
  }
  // An unchecked date is passed as 0.
  c.DateFrom = PrintoutDateFromChecked ? PrintoutDateFromEd : 0;
  c.DateTo = PrintoutDateToChecked ? PrintoutDateToEd : 0;
  return c;
}

void TPrintoutsBrowser::Search() {
  const TSearchRec criteria = SearchCriteria();
  // Runs on both success and failure. It clears Loading before ShowPrintout(0), which would
  // otherwise return at once, and then sets CheckReceiptEnabled from whether the first row
  // produced any lines.
  const auto finish = [this] {
    Loading = false;
    RcpRow = 0;
    ShowPrintout(0);
    CheckReceiptEnabled = !ReceiptMemo.empty();
  };
  // Keeps ShowPrintout from running while RCPSet is being refilled.
  Loading = true;
  RCPSet.Clear();
  try {
    TReceiptFiller filler(Receipt);
    SearchPrintouts(PrintoutsSet, criteria, RCPSet, prompts_, &filler);
  } catch (...) {
    finish();
    throw;
  }
  if (!RCPSet.IsEmpty()) {
    CheckReceiptEnabled = true;
  } else {
    ReceiptMemo.clear();
    CheckReceiptEnabled = false;
    prompts_.ShowMessage(AnsiString("Nie znaleziono ") + (criteria.DocKind == kPrintoutInvoice ? "faktur" : "paragonów"_cp) +
                             AnsiString(" spełniających zadane kryteria"_cp),
                         "Inforamcja", TMessageKind::Warning);
  }
  finish();
}

// ---- the list events ----

void TPrintoutsBrowser::ShowFile(std::size_t row) {
  // Ignored while loading or for a row past the end of the list.
  if (Loading || row >= PrintoutsSet.RecordCount()) return;
  FileRow = row;
  PrintoutsEdit = FileLines(PrintoutsSet[row].File);
}

void TPrintoutsBrowser::ShowPrintout(std::size_t row) {
  if (Loading || Printing) return;
  ReceiptMemo.clear();
  ReceiptHighlight = -1;
  ReceiptScroll = 0;
  if (row >= RCPSet.RecordCount()) return;
  RcpRow = row;
  const TRCPSetRow& r = RCPSet[row];
  PrintoutsCaretLine = static_cast<std::size_t>(std::max(r.StartLine, 0));
  const TStringList lines = FileLines(r.File);
  const auto count = static_cast<int32_t>(lines.size());
  if (r.StartLine < 0 || r.EndLine < 0 || r.EndLine >= count || r.StartLine > r.EndLine) return;
  // "Line" is the 0-based index of the matching line itself, so that is the line shown in red
  // (the line before it would mark the match's neighbour). A row that no line matched carries
  // its start line there and shows no red line.
  for (int32_t i = r.StartLine; i <= r.EndLine; ++i) {
    if (i == r.Line && r.Line != r.StartLine) {
      ReceiptHighlight = static_cast<int>(ReceiptMemo.size());
      ReceiptScroll = i - r.StartLine;
    }
    ReceiptMemo.push_back(DisplayLine(lines[static_cast<std::size_t>(i)]));
  }
}

// ---- printing ----

std::optional<TStringList> TPrintoutsBrowser::CurrentViewLines(TPrintChoice choice) {
  // The Files and RangeReport tabs return their text whatever was chosen; only the Receipts tab
  // uses the choice.
  switch (ActiveTab) {
    case TBrowserTab::Files:
      return PrintoutsEdit;
    case TBrowserTab::RangeReport:
      return RangeReportMemo;
    case TBrowserTab::Receipts:
      break;
  }
  if (choice == TPrintChoice::Cancel) return std::nullopt;
  if (choice == TPrintChoice::CurrentDocument) return ReceiptMemo;
  PrintList.clear();
  if (!RCPSet.IsEmpty()) {
    // Printing blocks ShowPrintout while whole printouts are collected, and it is cleared again on
    // the error path.
    Printing = true;
    for (std::size_t i = 0; i < RCPSet.RecordCount(); ++i) {
      // Adjacent rows from the same printout are printed once. A printout matched several times in
      // a row gives a single copy followed by one blank line.
      if (i > 0 && RCPSet[i].PrintoutNo == RCPSet[i - 1].PrintoutNo) continue;
      try {
        PrintoutLines(RCPSet[i], PrintList);
      } catch (...) {
        Printing = false;
        throw;
      }
      PrintList.emplace_back();
    }
    Printing = false;
  }
  return PrintList;
}

AnsiString TPrintoutsBrowser::CurrentViewTitle() const {
  switch (ActiveTab) {
    case TBrowserTab::Files:
      // FileRow is clamped to the last row so that a shorter list cannot index past its end.
      if (PrintoutsSet.IsEmpty()) return {};
      return "Raport dobowy nr " +
             std::to_string(PrintoutsSet[std::min(FileRow, PrintoutsSet.RecordCount() - 1)].PrintoutNo) + " (" +
             UniqueNo + ")";
    case TBrowserTab::RangeReport:
      return "Raport okresowy (" + UniqueNo + ")" + kBreak + "Zakres wg " +
             (ByNumber ? "numerów: "_cp + std::to_string(FromNo) + " - " + std::to_string(ToNo)
                       : "dat: " + ShortDateStr(FromDate) + " - " + ShortDateStr(ToDate));
    case TBrowserTab::Receipts:
      break;
  }
  // The search title lists only the filled-in criteria, always names the document type, and ends
  // without a trailing CRLF.
  AnsiString t = "Wyniki wyszukiwania (" + UniqueNo + ")" + kBreak;
  const auto line = [&t](std::string_view label, std::string_view value) {
    if (!Trim(value).empty()) t += AnsiString(label) + AnsiString(value) + kBreak;
  };
  line("Nr wydruku od: ", PrintoutNoFromEd);
  line("Nr wydruku do: ", PrintoutNoToEd);
  line("Zawiera tekst: ", SearchTextEd);
  line("Nr dokumentu od: ", DocNoFromEd);
  line("Nr dokumentu do: ", DocNoToEd);
  t += "Typ dokumentu: " + DocTypeCB + kBreak;
  line("Zawiera towar w stawce: ", SearchPTUEd);
  if (PrintoutDateFromChecked) t += "Data wydruku od: " + ShortDateStr(PrintoutDateFromEd) + kBreak;
  if (PrintoutDateToChecked) t += "Data wydruku do: " + ShortDateStr(PrintoutDateToEd) + kBreak;
  for (const auto& row : ItemStringGrid) {
    if (Trim(row[0]).empty()) continue;
    t += "Zawiera towar \"" + AnsiUpperCase(Trim(row[0])) + "\"";
    if (!Trim(row[1]).empty()) t += " w stawce " + AnsiUpperCase(Trim(row[1]));
    t += kBreak;
  }
  if (t.size() >= 2 && t.compare(t.size() - 2, 2, kBreak) == 0) t.erase(t.size() - 2);
  return t;
}

}  // namespace quorvel
