// The printout index: the file list and the printout list of the browser (in-memory tables
// with the system's field names), the loaders that fill the file list from a directory, the
// search over the file list, and the display filter of printout lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "archive/PrintoutScanner.h"
#include "base/Cp1250.h"
#include "base/DateTime.h"
#include "base/UserPrompts.h"

namespace quorvel {

struct TReportFileHeader;

enum class TFieldType { Integer, Date, Text };

struct TFieldDef {
  std::string_view Name;
  TFieldType Type;
  std::size_t Size;  // the longest text the grid is meant for (0 for numbers and dates)
};

using TFieldValue = std::variant<int32_t, TDateTime, AnsiString>;

// A row of the file list.
struct TPrintoutsSetRow {
  int32_t PrintoutNo = 0;
  TDateTime Date = 0;
  AnsiString File;

  static const std::vector<TFieldDef>& Fields();
  TFieldValue Value(std::size_t field) const;
  static int Compare(const TPrintoutsSetRow& a, const TPrintoutsSetRow& b, std::size_t field);
};

// The file name of printout rows: a search lists hundreds of rows per file, and they all share
// one copy of the name, so that a row costs its numbers and two references.
class TRowFileName {
 public:
  TRowFileName() = default;
  TRowFileName(AnsiString name) : name_(std::make_shared<const AnsiString>(std::move(name))) {}
  TRowFileName(const char* name) : TRowFileName(AnsiString(name)) {}

  const AnsiString& str() const { return name_ ? *name_ : Empty(); }
  operator const AnsiString&() const { return str(); }
  const char* c_str() const { return str().c_str(); }
  bool SharesWith(const TRowFileName& other) const { return name_ == other.name_; }

  friend bool operator==(const TRowFileName& a, std::string_view b) { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& out, const TRowFileName& f) { return out << f.str(); }

 private:
  static const AnsiString& Empty() {
    static const AnsiString empty;
    return empty;
  }
  std::shared_ptr<const AnsiString> name_;
};

// A row of the printout list.
struct TRCPSetRow {
  int32_t PrintoutNo = 0;
  int32_t RCPNo = 0;
  // One of the texts of PrintoutTypeText (or another text that lives as long as the program).
  std::string_view Type;
  TDateTime Date = 0;
  TRowFileName File;
  int32_t StartLine = 0;
  int32_t EndLine = 0;
  int32_t Line = 0;

  static const std::vector<TFieldDef>& Fields();
  TFieldValue Value(std::size_t field) const;
  static int Compare(const TRCPSetRow& a, const TRCPSetRow& b, std::size_t field);
};

// An in-memory table: rows in order, fields by name (without regard to letter case), sorting
// on one column with texts compared without regard to letter case.
template <class TRow>
class TMemTable {
 public:
  void Clear() { rows_.clear(); }
  void Append(TRow row) { rows_.push_back(std::move(row)); }
  void Reserve(std::size_t rows) { rows_.reserve(rows); }
  std::size_t RecordCount() const { return rows_.size(); }
  bool IsEmpty() const { return rows_.empty(); }
  const TRow& operator[](std::size_t i) const { return rows_[i]; }
  TRow& operator[](std::size_t i) { return rows_[i]; }
  const std::vector<TRow>& Rows() const { return rows_; }
  auto begin() const { return rows_.begin(); }
  auto end() const { return rows_.end(); }

  static const std::vector<TFieldDef>& Fields() { return TRow::Fields(); }
  // -1 when the table has no such field.
  static int FieldIndex(std::string_view name);
  // Raises EQuorvelError for an unknown field.
  TFieldValue FieldValue(std::size_t row, std::string_view field) const;
  // Stable sort on one column; raises EQuorvelError for an unknown field.
  void SortBy(std::string_view field, bool ascending = true);

 private:
  std::vector<TRow> rows_;
};

using TPrintoutsSet = TMemTable<TPrintoutsSetRow>;
using TRCPSet = TMemTable<TRCPSetRow>;

// The progress callback of the loaders: each file's path as the system names it (UTF-8), then "Koniec".
using TProgressFn = std::function<void(std::string_view message)>;

// The number of an electronic-copy file: the first four characters of its name as an
// integer; 0 when they do not convert or are not above 0 (such files are skipped).
int32_t FileNameNumber(const std::filesystem::path& file);
// The file's last-write time as a date-time value (0 when it cannot be had).
TDateTime FileDate(const std::filesystem::path& file);

// The daily-report files "????.txt" of an electronic-copy directory and its group folders,
// sorted as FindDeviceFiles sorts them. A report held both at the top and in its group folder
// (an archive that older card imports filled) is listed once, from its group folder.
std::vector<std::filesystem::path> FindReportFiles(const std::filesystem::path& dir);

// Rebuilds the file list from "????.txt" in `deviceDir` and its group folders: rows for the
// numbers from..to. Returns the highest number over all files found; leaves the list as it was
// (and returns 0) when nothing is found.
int32_t ListArchiveFiles(TPrintoutsSet& set, const std::filesystem::path& deviceDir, int32_t from, int32_t to);
// The same for a device of the archive: blanks are removed from the name and the device
// directory is formed (and created) as DeviceDirectory does.
int32_t ListArchiveFiles(TPrintoutsSet& set, std::string_view archiveRoot, std::string_view directoryOverride,
                         std::string_view deviceName, bool isECopy, bool keepFirstChar, int32_t from, int32_t to);

// An electronic-copy directory opened in place. Before each file the Escape key is looked at;
// "Czy przerwac odczyt?" answered Yes stops the loading (the function then returns false).
bool LoadECopyDirectory(TPrintoutsSet& set, const std::filesystem::path& dir, TUserPrompts& prompts,
                        const TProgressFn& progress = {}, int32_t from = 0,
                        int32_t to = std::numeric_limits<int32_t>::max());

// A device directory of a memory card: each file is copied into its group folder of
// `archiveDeviceDir` (as every import stores reports) and the row names the copy. A copy that would replace an archived file by a shorter one, or a
// readable header by a broken one, is asked about first (default: keep the archived file).
bool LoadMemoryCardDirectory(TPrintoutsSet& set, const std::filesystem::path& cardDir,
                             const std::filesystem::path& archiveDeviceDir, TUserPrompts& prompts,
                             const TProgressFn& progress = {});
// The device name of a card's device directory: its name with the "." removed.
AnsiString CardDeviceName(const std::filesystem::path& cardDir);

// True when every range criterion that is set overlaps the header's range.
bool HeaderAdmits(const TReportFileHeader& header, const TSearchRec& criteria);

// The browser's callback: one row of the printout list. A row of the same file as the list's
// last row shares that row's copy of the file name.
void AddPrintoutRow(TRCPSet& set, const TRcpData& record, int32_t line);

// The search over the file list: each file whose header reads and admits the criteria is
// scanned; rows go to `rcp` (which is not emptied first), in the order of the file list. Returns
// false when the user stopped it with Escape. A scan error reaches the caller; the rows found
// before it stay.
// Without a receipt to fill and without StopAtFirst, the files are scanned on `threads` threads
// (0: as many as the processor runs at once) while this thread asks about Escape, reports
// progress and takes the rows over file by file; the rows are the same as one thread gives.
// `rowsTaken`, when given, sees the rows of each file on this thread as they are taken over, in
// list order (those of a file whose scan failed too, before the error goes on), so that they
// can be passed on while later files are still being scanned.
using TRowsTakenFn = std::function<void(std::span<const TRCPSetRow> rows)>;
bool SearchPrintouts(const TPrintoutsSet& files, const TSearchRec& criteria, TRCPSet& rcp, TUserPrompts& prompts,
                     TPrintoutSink* receipt = nullptr, const TProgressFn& progress = {}, unsigned threads = 0,
                     const TRowsTakenFn& rowsTaken = {});

// The number of scanning threads that `threads` 0 stands for.
unsigned SearchThreadCount();

// Files are handed to a search's workers in list order, at most this many per thread ahead of
// the file taken over last, so that a stop leaves little work done in vain (a few
// milliseconds); the calling thread waits for half of all the files ahead in a row.
inline constexpr std::size_t kFilesAheadPerThread = 8;

// Whether a search looks at each file's header before reading the file (a range criterion is
// set).
bool SearchPrefilters(const TSearchRec& criteria);

// What a search does with one file of the list: the header decides whether it is read at all
// (when `prefilter`) or whether the read file is scanned. Returns false for a file that is
// skipped; EFileError when a file that its header admits cannot be read.
bool ReadForSearch(const std::filesystem::path& file, const TSearchRec& criteria, bool prefilter,
                   TFileBuffer& buffer, std::string_view& text);

// The display form of a printout line: the device's marker characters become blanks, and a
// line that holds "‡" from its second character on becomes all blanks.
AnsiString DisplayLine(std::string_view line);

// Appends the lines StartLine..EndLine of the row's file through DisplayLine; nothing when the
// bounds do not fit the file.
void PrintoutLines(const TRCPSetRow& row, std::vector<AnsiString>& target);

// The question asked when Escape was pressed during a long loop over files: true to stop.
bool AskStopReading(TUserPrompts& prompts);

}  // namespace quorvel
