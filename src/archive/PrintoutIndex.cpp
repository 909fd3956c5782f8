#include "archive/PrintoutIndex.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <exception>
#include <set>
#include <thread>

#include "archive/PrintoutMarkers.h"
#include "archive/QVDDeviceInfo.h"
#include "base/Errors.h"
#include "base/FileUtils.h"
#include "base/OrderedWork.h"
#include "base/TextUtils.h"

namespace quorvel {

namespace {

template <class T>
int Cmp(const T& a, const T& b) {
  // Three-way comparison built only from operator<, so any ordered type works: Cmp(3, 5) is -1,
  // Cmp(5, 5) is 0.
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// ---- rows ----

const std::vector<TFieldDef>& TPrintoutsSetRow::Fields() {
  // Built once on first call; the position of each entry is the field index that Value and Compare
  // switch on.
  static const std::vector<TFieldDef> fields = {
      {"PrintoutNo", TFieldType::Integer, 0},
      {"Date", TFieldType::Date, 0},
      {"File", TFieldType::Text, 256},
  };
  return fields;
}

TFieldValue TPrintoutsSetRow::Value(std::size_t field) const {
  switch (field) {
    case 0: return PrintoutNo;
    case 1: return Date;
    // Any index past 1 yields File, so an out-of-range index never fails here.
    default: return File;
  }
}

int TPrintoutsSetRow::Compare(const TPrintoutsSetRow& a, const TPrintoutsSetRow& b, std::size_t field) {
  switch (field) {
    case 0: return Cmp(a.PrintoutNo, b.PrintoutNo);
    case 1: return Cmp(a.Date, b.Date);
    // Texts go through CompareText, which the table declares to ignore letter case.
    default: return CompareText(a.File, b.File);
  }
}

const std::vector<TFieldDef>& TRCPSetRow::Fields() {
  static const std::vector<TFieldDef> fields = {
      {"PrintoutNo", TFieldType::Integer, 0}, {"RCPNo", TFieldType::Integer, 0},
      {"Type", TFieldType::Text, 20},         {"Date", TFieldType::Date, 0},
      {"File", TFieldType::Text, 256},        {"StartLine", TFieldType::Integer, 0},
      {"EndLine", TFieldType::Integer, 0},    {"Line", TFieldType::Integer, 0},
  };
  return fields;
}

TFieldValue TRCPSetRow::Value(std::size_t field) const {
  switch (field) {
    case 0: return PrintoutNo;
    case 1: return RCPNo;
    // The variant holds an AnsiString, not a view, so Type is copied into one.
    case 2: return AnsiString(Type);
    case 3: return Date;
    case 4: return File.str();
    case 5: return StartLine;
    case 6: return EndLine;
    default: return Line;
  }
}

int TRCPSetRow::Compare(const TRCPSetRow& a, const TRCPSetRow& b, std::size_t field) {
  switch (field) {
    case 0: return Cmp(a.PrintoutNo, b.PrintoutNo);
    case 1: return Cmp(a.RCPNo, b.RCPNo);
    case 2: return CompareText(a.Type, b.Type);
    case 3: return Cmp(a.Date, b.Date);
    case 4: return CompareText(a.File.str(), b.File.str());
    case 5: return Cmp(a.StartLine, b.StartLine);
    case 6: return Cmp(a.EndLine, b.EndLine);
    // Index 7 and any higher index compare Line.
    default: return Cmp(a.Line, b.Line);
  }
}

// ---- table ----

template <class TRow>
int TMemTable<TRow>::FieldIndex(std::string_view name) {
  const auto& fields = Fields();
  // Linear search by SameText, so "printoutno" finds index 0 just as "PrintoutNo" does.
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (SameText(fields[i].Name, name)) return static_cast<int>(i);
  return -1;
}

namespace {
[[noreturn]] void UnknownField(std::string_view name) {
  throw EQuorvelError("Nieznane pole tabeli: "_cp.data() + AnsiString(name));
}
}  // namespace

template <class TRow>
TFieldValue TMemTable<TRow>::FieldValue(std::size_t row, std::string_view field) const {
  const int f = FieldIndex(field);
  if (f < 0) UnknownField(field);
  // at() throws std::out_of_range for a row past the end instead of reading outside the vector.
  return rows_.at(row).Value(static_cast<std::size_t>(f));
}

template <class TRow>
void TMemTable<TRow>::SortBy(std::string_view field, bool ascending) {
  const int f = FieldIndex(field);
  if (f < 0) UnknownField(field);
  const auto fi = static_cast<std::size_t>(f);
  // Descending order flips the test rather than reversing the rows, so equal rows keep their order
  // under the stable sort.
  const auto before = [fi, ascending](const TRow& a, const TRow& b) {
    const int c = TRow::Compare(a, b, fi);
    return ascending ? c < 0 : c > 0;
  };
  // A search lists the printouts of each file in ascending order, files in order: most lists
  // are sorted on the printout number already, and one look spares moving every row twice.
  if (std::is_sorted(rows_.begin(), rows_.end(), before)) return;
  // A stable sort keeps the earlier order among equal keys: sorting by Date leaves printouts of
  // one day in their previous order.
  std::stable_sort(rows_.begin(), rows_.end(), before);
}

template class TMemTable<TPrintoutsSetRow>;
template class TMemTable<TRCPSetRow>;

// ---- loaders ----

int32_t FileNameNumber(const std::filesystem::path& file) {
  // Only the name counts, never the directories above it.
  const std::string name = file.filename().string();
  int32_t n = 0;
  // "0123.txt" gives 123; a name shorter than four characters, non-digits or "0000" gives 0.
  if (name.size() < 4 || !TryStrToInt(std::string_view(name).substr(0, 4), n) || n <= 0) return 0;
  return n;
}

TDateTime FileDate(const std::filesystem::path& file) {
  struct stat st {};
  // A file that cannot be stat'ed gets date 0.
  if (::stat(file.c_str(), &st) != 0) return 0;
  std::tm local{};
  const std::time_t t = st.st_mtime;
  if (!::localtime_r(&t, &local)) return 0;
  TDateTime out = 0;
  // tm_year counts from 1900 and tm_mon from 0; tm_sec may reach 60 on a leap second, so it is
  // capped to stay within the minute.
  TDateParts parts{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                   std::min(local.tm_sec, 59), 0};
  return TryEncodeDateTime(parts, out) ? out : 0;
}

AnsiString CardDeviceName(const std::filesystem::path& cardDir) {
  std::filesystem::path p = cardDir;
  // A path ending in a separator has an empty filename; its parent is used, so "cards/AB.12/"
  // gives "AB12".
  if (!p.has_filename()) p = p.parent_path();
  AnsiString name = p.filename().string();
  name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
  return name;
}

std::vector<std::filesystem::path> FindReportFiles(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files = FindDeviceFiles(dir, ".txt");
  // A set of every found path, so each grouped-name lookup below is a logarithmic search.
  std::set<std::filesystem::path> all(files.begin(), files.end());
  std::erase_if(files, [&all](const std::filesystem::path& f) {
    const std::string name = f.filename().string();
    // A file already in its group folder maps onto itself and is kept; a top-level file is dropped
    // when its grouped counterpart was also found.
    const std::filesystem::path grouped = f.parent_path() / Cp1250ToUtf8(GroupedName(name));
    return grouped != f && all.count(grouped) > 0;
  });
  return files;
}

int32_t ListArchiveFiles(TPrintoutsSet& set, const std::filesystem::path& deviceDir, int32_t from, int32_t to) {
  const auto files = FindReportFiles(deviceDir);
  // The list is cleared only after files turn up, so an empty directory leaves the previous list
  // in place.
  if (files.empty()) return 0;
  set.Clear();
  int32_t highest = 0;
  for (const auto& file : files) {
    const int32_t n = FileNameNumber(file);
    if (n <= 0) continue;
    // The highest number counts files outside from..to too: files 1..40 with from 10 and to 20
    // give rows 10..20 and return 40.
    highest = std::max(highest, n);
    if (n >= from && n <= to) set.Append({n, FileDate(file), file.string()});
  }
  return highest;
}

int32_t ListArchiveFiles(TPrintoutsSet& set, std::string_view archiveRoot, std::string_view directoryOverride,
                         std::string_view deviceName, bool isECopy, bool keepFirstChar, int32_t from, int32_t to) {
  AnsiString name(deviceName);
  // Only blanks are removed: "AB 12" becomes "AB12".
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  const std::string dir = DeviceDirectory(archiveRoot, directoryOverride, name, isECopy, keepFirstChar);
  return ListArchiveFiles(set, std::filesystem::path(dir), from, to);
}

bool AskStopReading(TUserPrompts& prompts) {
  // Messages are pumped first, so a key pressed during a long loop is registered before it is
  // checked.
  prompts.PumpMessages();
  if (!prompts.UserBreakPressed()) return false;
  return prompts.AskYesNo("Czy przerwac odczyt?", "Pytanie", true);
}

bool LoadECopyDirectory(TPrintoutsSet& set, const std::filesystem::path& dir, TUserPrompts& prompts,
                        const TProgressFn& progress, int32_t from, int32_t to) {
  const auto files = FindReportFiles(dir);
  // "Koniec" is still reported so that the progress display ends, and the list is left untouched.
  if (files.empty()) {
    if (progress) progress("Koniec");
    return true;
  }
  set.Clear();
  for (const auto& file : files) {
    // Stopping keeps the rows already appended in the set.
    if (AskStopReading(prompts)) return false;
    if (progress) progress(file.string());
    const int32_t n = FileNameNumber(file);
    // Unlike ListArchiveFiles, no highest number is tracked, and unnumbered files are skipped
    // quietly.
    if (n <= 0 || n < from || n > to) continue;
    set.Append({n, FileDate(file), file.string()});
  }
  if (progress) progress("Koniec");
  return true;
}

namespace {

// Whether to put the card's file over the archived one: a shorter file or a broken header
// replaces a good archived file only when the user says so.
bool MayReplace(const std::filesystem::path& target, std::string_view fresh, std::string& scratch,
                TUserPrompts& prompts) {
  // `scratch` is reused across calls to avoid a new buffer per file; identical content means
  // nothing needs writing.
  ReadWholeFile(target, scratch);
  if (scratch == fresh) return false;
  const std::string name = target.filename().string();
  TReportFileHeader header;
  // One header object serves both parses; only the two success flags are used.
  const bool oldReads = ParseReportFileHeader(scratch, header);
  const bool newReads = ParseReportFileHeader(fresh, header);
  if (oldReads && !newReads)
    return prompts.AskYesNo(Format("Nagłówek pliku %s na karcie jest uszkodzony, a plik w archiwum jest poprawny. "_cp
                                   "Zastąpić plik w archiwum?"_cp.data(),
                                   name.c_str()),
                            "Pytanie", false);
  // The broken-header question comes first; when both headers are broken or both read, only the
  // size decides.
  if (fresh.size() < scratch.size())
    return prompts.AskYesNo(Format("Plik %s na karcie jest krótszy niż plik w archiwum (%zu i %zu bajtów). "_cp
                                   "Zastąpić plik w archiwum?"_cp.data(),
                                   name.c_str(), fresh.size(), scratch.size()),
                            "Pytanie", false);
  // An equal or longer card file with no header problem replaces the archived one without asking.
  return true;
}

}  // namespace

bool LoadMemoryCardDirectory(TPrintoutsSet& set, const std::filesystem::path& cardDir,
                             const std::filesystem::path& archiveDeviceDir, TUserPrompts& prompts,
                             const TProgressFn& progress) {
  const auto files = FindDeviceFiles(cardDir, ".txt");
  if (files.empty()) {
    if (progress) progress("Koniec");
    return true;
  }
  // Called before any file is read, so leftovers of an earlier cut-off import are gone before new
  // copies are written.
  RemoveStaleTemporaryFiles(archiveDeviceDir);  // of an import that was cut off
  set.Clear();
  std::string bytes, scratch;
  for (const auto& file : files) {
    if (AskStopReading(prompts)) return false;
    if (progress) progress(file.string());
    const int32_t n = FileNameNumber(file);
    const std::string name = file.filename().string();
    // A file without a positive number or failing IsSafeArchiveName is neither copied nor listed.
    if (n <= 0 || !IsSafeArchiveName(name)) continue;
    // The grouped name is converted from CP1250 to UTF-8 to form the filesystem path.
    const std::filesystem::path target = archiveDeviceDir / Cp1250ToUtf8(GroupedName(name));
    ReadWholeFile(file, bytes);
    std::error_code ec;
    // The error code keeps exists() from throwing; on an error it returns false and the file is
    // written.
    const bool exists = std::filesystem::exists(target, ec);
    TDateTime date = 0;
    if (!exists || MayReplace(target, bytes, scratch, prompts)) {
      WriteFileAtomic(target, bytes, true);
      // The copy keeps the card file's time, so that the list shows the same date either way.
      std::filesystem::last_write_time(target, std::filesystem::last_write_time(file, ec), ec);
      // The row takes the card file's date, matching the time just set on the copy.
      date = FileDate(file);
    } else {
      // A kept archived file keeps its own date.
      date = FileDate(target);
    }
    // The row always names the archive path, whether it was written or kept.
    set.Append({n, date, target.string()});
  }
  if (progress) progress("Koniec");
  return true;
}

// ---- search ----

namespace {

// Two ranges overlap when one contains the other or either bound of one lies inside the other.
template <class T>
bool Overlap(T aLo, T aHi, T bLo, T bHi) {
  auto inside = [](T v, T lo, T hi) { return v >= lo && v <= hi; };
  // All bounds are inclusive: Overlap(5, 10, 8, 20) holds because 10 lies in 8..20, while
  // Overlap(1, 3, 4, 9) fails on every test.
  return (aLo <= bLo && aHi >= bHi) || (bLo <= aLo && bHi >= aHi) || inside(aLo, bLo, bHi) ||
         inside(aHi, bLo, bHi) || inside(bLo, aLo, aHi) || inside(bHi, aLo, aHi);
}

constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();

}  // namespace

bool HeaderAdmits(const TReportFileHeader& h, const TSearchRec& c) {
  if (c.HasPrintoutRange()) {
    // -1 marks an open bound, widened to 0 or the largest int32_t.
    const int32_t lo = c.PrintoutNoFrom == -1 ? 0 : c.PrintoutNoFrom;
    const int32_t hi = c.PrintoutNoTo == -1 ? kMaxInt : c.PrintoutNoTo;
    if (!Overlap(lo, hi, h.PrintoutNoFrom, h.PrintoutNoTo)) return false;
  }
  if (c.HasDocRange()) {
    const int32_t lo = c.DocNoFrom == -1 ? 0 : c.DocNoFrom;
    const int32_t hi = c.DocNoTo == -1 ? kMaxInt : c.DocNoTo;
    int32_t hLo, hHi;
    // Receipts and pharmacy printouts match on the receipt range, invoices on the invoice range,
    // any other kind on the span of both: receipts 1..50 and invoices 10..20 give 1..50.
    if (c.DocKind == kPrintoutReceipt || c.DocKind == kPrintoutPharmacy) {
      hLo = h.ReceiptNoFrom;
      hHi = h.ReceiptNoTo;
    } else if (c.DocKind == kPrintoutInvoice) {
      hLo = h.InvoiceNoFrom;
      hHi = h.InvoiceNoTo;
    } else {
      hLo = std::min(h.ReceiptNoFrom, h.InvoiceNoFrom);
      hHi = std::max(h.ReceiptNoTo, h.InvoiceNoTo);
    }
    if (!Overlap(lo, hi, hLo, hHi)) return false;
  }
  if (c.HasDateRange()) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // DateOf drops the time of day, and 0 opens the bound to infinity.
    const double lo = c.DateFrom != 0 ? DateOf(c.DateFrom) : -kInf;
    const double hi = c.DateTo != 0 ? DateOf(c.DateTo) : kInf;
    // A header without a date says nothing about the printouts: that side is left open, so the
    // file is scanned rather than skipped unseen.
    const double hLo = h.PrintoutDateFrom != 0 ? DateOf(h.PrintoutDateFrom) : -kInf;
    const double hHi = h.PrintoutDateTo != 0 ? DateOf(h.PrintoutDateTo) : kInf;
    if (!Overlap(lo, hi, hLo, hHi)) return false;
  }
  return true;
}

namespace {

TRCPSetRow PrintoutRow(const TRcpData& record, int32_t line, const TRowFileName& file) {
  TRCPSetRow row;
  row.RCPNo = record.DocNo;
  row.PrintoutNo = record.PrintoutNo;
  // Only the day of the record's date-time is kept.
  row.Date = DateOf(record.DateTime);
  row.File = file;
  row.StartLine = record.StartLine;
  row.EndLine = record.EndLine;
  row.Line = line;
  row.Type = PrintoutTypeText(record.Kind);
  return row;
}

}  // namespace

void AddPrintoutRow(TRCPSet& set, const TRcpData& record, int32_t line) {
  // Compares the name with the last row's; on a match the new row shares that row's pointer, so a
  // file's many rows hold one string.
  TRowFileName file = !set.IsEmpty() && set[set.RecordCount() - 1].File == record.FileName
                          ? set[set.RecordCount() - 1].File
                          : TRowFileName(record.FileName);
  set.Append(PrintoutRow(record, line, file));
}

unsigned SearchThreadCount() {
  const unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when unknown, which falls back to 1; otherwise at most 16
  // threads.
  return n == 0 ? 1 : std::min(n, 16u);
}

namespace {

// What a search does with one file of the list: the header decides whether it is read at all
// (when a range criterion is set) or whether the read file is scanned. Returns false for a file
// that is skipped.
bool ReadForSearch(const std::filesystem::path& file, const TSearchRec& criteria, bool prefilter,
                   TFileBuffer& buffer, std::string_view& text) {
  TReportFileHeader header;
  if (prefilter) {
    // With a prefilter only the header is read first; a file is read in full only when its header
    // parses and admits the criteria.
    if (!ReadReportFileHeader(file, header) || !HeaderAdmits(header, criteria)) return false;
    text = buffer.Read(file);
    return true;
  }
  try {
    text = buffer.Read(file);
  } catch (const EFileError&) {
    return false;  // a file whose header cannot be read is skipped
  }
  // Without a prefilter the whole file is read and scanned only when its header parses.
  return ParseReportFileHeader(text, header);
}

bool SearchSerial(const TPrintoutsSet& files, const TSearchRec& criteria, bool prefilter, TRCPSet& rcp,
                  TUserPrompts& prompts, TPrintoutSink* receipt, const TProgressFn& progress,
                  const TRowsTakenFn& rowsTaken) {
  // Rows go straight into `rcp`, so the shared-name reuse of AddPrintoutRow applies.
  const TRcpCallback callback = [&rcp](const TRcpData& rec, int32_t line) { AddPrintoutRow(rcp, rec, line); };
  TFileBuffer buffer;
  for (const auto& row : files) {
    if (AskStopReading(prompts)) return false;
    if (progress) progress(row.File);
    std::string_view text;
    if (!ReadForSearch(row.File, criteria, prefilter, buffer, text)) continue;
    // The count before the scan lets `pass` hand `rowsTaken` only this file's new rows.
    const std::size_t before = rcp.RecordCount();
    const auto pass = [&] {
      if (rowsTaken && rcp.RecordCount() > before) rowsTaken(std::span(rcp.Rows()).subspan(before));
    };
    bool stop = false;
    try {
      // The loop ends early only when StopAtFirst is set and the scan returns true.
      stop = ScanPrintoutText(criteria, text, row.File, callback, receipt) && criteria.StopAtFirst;
    } catch (...) {
      // Rows of the file whose scan threw are passed on before the exception continues.
      pass();
      throw;
    }
    pass();
    if (stop) break;
  }
  if (progress) progress("Koniec");
  return true;
}

// The rows of one file scanned on a worker thread, and the error that ended its scan.
struct TFileRows {
  // Rows found in this file before any error.
  std::vector<TRCPSetRow> Rows;
  // Holds the caught exception, if any, so it can cross from the worker to the calling thread.
  std::exception_ptr Error;
};

// Files are handed to the workers in list order, at most this many per thread ahead of the file
// this thread has taken over, so that a stop leaves little work done in vain (a few
// milliseconds); the calling thread waits for half of all the files ahead in a row.
constexpr std::size_t kFilesAheadPerThread = 8;

bool SearchParallel(const TPrintoutsSet& files, const TSearchRec& criteria, bool prefilter, TRCPSet& rcp,
                    TUserPrompts& prompts, const TProgressFn& progress, unsigned threads,
                    const TRowsTakenFn& rowsTaken) {
  // One buffer per worker, indexed by thread number, so workers never share a buffer.
  std::vector<TFileBuffer> buffers(threads);
  // The rows of the files taken over, merged into the list once the workers are done.
  std::vector<std::vector<TRCPSetRow>> found;
  // At most one entry per file, so this reserve avoids reallocation.
  found.reserve(files.RecordCount());
  std::exception_ptr error;
  // The first lambda scans file i on a worker; the second runs on this thread before file i,
  // asking about Escape and reporting progress; the third takes results over in list order, and
  // returning false ends the run.
  const bool completed = RunInOrder<TFileRows>(
      files.RecordCount(), threads, kFilesAheadPerThread * threads,
      [&](unsigned thread, std::size_t i) {
        TFileRows out;
        try {
          const std::filesystem::path file(files[i].File);
          std::string_view text;
          if (ReadForSearch(file, criteria, prefilter, buffers[thread], text)) {
            const TRowFileName name(files[i].File);
            const TRcpCallback callback = [&out, &name](const TRcpData& rec, int32_t line) {
              out.Rows.push_back(PrintoutRow(rec, line, name));
            };
            // No receipt is passed; the rows collect in `out` and any exception is captured below
            // instead of leaving the worker.
            ScanPrintoutText(criteria, text, files[i].File, callback);
          }
        } catch (...) {
          out.Error = std::current_exception();
        }
        return out;
      },
      [&](std::size_t i) {
        if (AskStopReading(prompts)) return false;
        if (progress) progress(files[i].File);
        return true;
      },
      [&](std::size_t, TFileRows& result) {
        if (rowsTaken && !result.Rows.empty()) rowsTaken(result.Rows);
        found.push_back(std::move(result.Rows));
        // Returning false after a failed file ends the run, so `error` keeps that file's
        // exception.
        error = result.Error;
        return !error;
      });

  // The total of existing and found rows allows a single Reserve before merging.
  std::size_t total = rcp.RecordCount();
  for (const auto& rows : found) total += rows.size();
  rcp.Reserve(total);
  for (auto& rows : found) {
    for (auto& row : rows) rcp.Append(std::move(row));
    // Each file's vector is released right after its rows move, keeping peak memory near one copy
    // of the rows.
    std::vector<TRCPSetRow>().swap(rows);
  }
  // Rethrown only after the merge, so the rows found before the error stay in `rcp`.
  if (error) std::rethrow_exception(error);
  if (completed && progress) progress("Koniec");
  return completed;
}

}  // namespace

bool SearchPrintouts(const TPrintoutsSet& files, const TSearchRec& criteria, TRCPSet& rcp, TUserPrompts& prompts,
                     TPrintoutSink* receipt, const TProgressFn& progress, unsigned threads,
                     const TRowsTakenFn& rowsTaken) {
  // Any range criterion turns on the header check before each file is read.
  const bool prefilter = criteria.HasPrintoutRange() || criteria.HasDocRange() || criteria.HasDateRange();
  if (threads == 0) threads = SearchThreadCount();
  // Never more threads than files: one file gives 1 and the serial path.
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, files.RecordCount()));
  // A receipt is filled by the printouts in scan order, and a first match ends the search: both
  // keep to one thread.
  if (receipt || criteria.StopAtFirst || threads < 2)
    return SearchSerial(files, criteria, prefilter, rcp, prompts, receipt, progress, rowsTaken);
  return SearchParallel(files, criteria, prefilter, rcp, prompts, progress, threads, rowsTaken);
}

// ---- display ----

namespace {

std::array<bool, 256> MakeBlanked() {
  static constexpr unsigned char kMarks[] = {0xA0, 0xA8, 0xAB, 0xB4, 0xB7, 0xB8, 0xBB, 0xA1, 0xAC, 0xB0,
                                             0xA9, 0xA4, 0x1F, 0xA7, 0xA6, 0x91, 0x85, 0xF8, 0xF6, 0xB1,
                                             0xB2, 0xBD, 0xB6, 0xF7, 0x9B, 0x95, 0xB5, 0xBA};
  // 256 flags indexed by byte value; the table is built once through the static in DisplayLine.
  std::array<bool, 256> t{};
  // Replaced without regard to letter case: a marker's other case goes too.
  for (int c = 0; c < 256; ++c)
    for (const unsigned char m : kMarks)
      if (AnsiUpperChar(static_cast<unsigned char>(c)) == AnsiUpperChar(m)) t[static_cast<std::size_t>(c)] = true;
  return t;
}

}  // namespace

AnsiString DisplayLine(std::string_view line) {
  static const std::array<bool, 256> blanked = MakeBlanked();
  // The blanked line keeps its length, so printout columns stay aligned.
  if (markers::HasFrom2(line, markers::kClose)) return AnsiString(line.size(), ' ');
  AnsiString out(line);
  for (char& ch : out)
    if (blanked[static_cast<unsigned char>(ch)]) ch = ' ';
  return out;
}

void PrintoutLines(const TRCPSetRow& row, std::vector<AnsiString>& target) {
  std::string bytes;
  // The whole file is read again on every call.
  ReadWholeFile(row.File.str(), bytes);
  const auto lines = SplitLines(bytes);
  const auto count = static_cast<int64_t>(lines.size());
  // Bounds are checked against the line count: with 10 lines, StartLine 3 and EndLine 10 append
  // nothing.
  if (row.StartLine < 0 || row.EndLine < 0 || row.EndLine >= count || row.StartLine >= count ||
      row.StartLine > row.EndLine)
    return;
  // Both ends are included, so StartLine 3 and EndLine 5 append three lines.
  for (int32_t i = row.StartLine; i <= row.EndLine; ++i) target.push_back(DisplayLine(lines[static_cast<std::size_t>(i)]));
}

}  // namespace quorvel
