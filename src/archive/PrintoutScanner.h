// Splitting an electronic-copy file into printouts (receipts, pharmacy receipts, invoices) and
// matching each printout against the search criteria.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Cp1250.h"
#include "base/DateTime.h"

namespace quorvel {

// Printout kinds.
enum : int32_t { kPrintoutReceipt = 1, kPrintoutInvoice = 2, kPrintoutPharmacy = 4 };
// DocKind values beyond the single kinds.
enum : int32_t { kDocKindReceipts = 5, kDocKindAll = 255 };

// The "Type" text of a printout kind: anything but 1 and 4 is listed as an invoice.
std::string_view PrintoutTypeText(int32_t kind);

// One goods criterion: a name and an optional tax letter. The goods list of the browser's
// "Zawiera Towary:" grid is handed over as a list of these.
struct TSearchItem {
  AnsiString Name;
  AnsiString TaxLetter;  // empty: any letter
};

struct TSearchRec {
  int32_t PrintoutNoFrom = -1;
  int32_t PrintoutNoTo = -1;
  int32_t DocNoFrom = -1;
  int32_t DocNoTo = -1;
  int32_t DocKind = kDocKindAll;
  AnsiString Text;
  AnsiString TaxLetter;
  TDateTime DateFrom = 0;
  TDateTime DateTo = 0;
  bool StopAtFirst = false;
  std::vector<TSearchItem> Items;

  // A range with both bounds unset is no criterion; an unset lower bound means 0 (the earliest
  // date), an unset upper bound no limit.
  bool HasPrintoutRange() const { return PrintoutNoFrom != -1 || PrintoutNoTo != -1; }
  bool HasDocRange() const { return DocNoFrom != -1 || DocNoTo != -1; }
  bool HasDateRange() const { return DateFrom != 0 || DateTo != 0; }
  bool InPrintoutRange(int32_t n) const;
  bool InDocRange(int32_t n) const;
  bool InDateRange(TDateTime d) const;  // date parts only
};

// What the scanner hands over for each row.
struct TRcpData {
  AnsiString FileName;
  int32_t StartLine = 0;
  int32_t EndLine = 0;
  int32_t PrintoutNo = 0;
  TDateTime DateTime = 0;
  int32_t DocNo = 0;
  int32_t Kind = 0;
};

// Called once per produced row with the line on which a criterion matched (or the start line).
using TRcpCallback = std::function<void(const TRcpData& record, int32_t line)>;

// Receives the printout the scanner enters: the receipt model implements it (the archive does
// not know the model). BeginPrintout comes when a printout opens, with its kind and, for
// receipt-like kinds, the date of the line after the opening line (0 for invoices);
// PrintoutLine comes for each examined line inside the printout, in order.
class TPrintoutSink {
 public:
  virtual ~TPrintoutSink() = default;
  virtual void BeginPrintout(int32_t kind, TDateTime date) = 0;
  // Comes just before BeginPrintout with the printout's number.
  virtual void PrintoutNumber(int32_t) {}
  virtual void PrintoutLine(std::string_view line) = 0;
  // A sink that takes the lines a scan passes over in one piece says so: those lines then come
  // as one PrintoutText (from a line start to a line start or the end of the text, short lines
  // included), and only the lines the scan stops at come one by one.
  virtual bool TakesText() const { return false; }
  virtual void PrintoutText(std::string_view) {}
};

// Scans one electronic-copy file held in memory. `fileName` goes into the rows. Returns true
// when at least one row was produced or the scan stopped at a first match. Raises
// EConvertError when an opening line is not followed by a line ending in the printout number,
// and whatever the sink raises (a receipt item without a quantity).
bool ScanPrintoutText(const TSearchRec& criteria, std::string_view text, std::string_view fileName,
                      const TRcpCallback& callback, TPrintoutSink* receipt = nullptr,
                      std::vector<AnsiString>* lines = nullptr);

// A scan for several printouts by number at once: the printouts entered are those whose number
// `numbers` (sorted ascending) holds, where a scan for one number uses the criteria's number
// range; otherwise as ScanPrintoutText. `exact` becomes false, and the scan stops, when an
// opening marker stands inside an entered printout: a scan for one number alone, being outside
// there, could have entered a printout (or failed on one) that this scan passes over.
bool ScanPrintoutNumbers(const TSearchRec& criteria, const std::vector<int32_t>& numbers, std::string_view text,
                         std::string_view fileName, const TRcpCallback& callback, TPrintoutSink* sink, bool& exact);

// A search (as ScanPrintoutText) that also hands `sink` the printouts it enters, for a sink that
// only wants the printouts of the rows' numbers (others may not come): a file that can give no
// row is passed over as a scan without a sink passes it over. `nested` becomes true when an
// opening marker of an admitted kind stands inside an entered printout or on its closing line
// (the scan goes on as ever). Of the rows only the printout numbers are sure: without a document
// number or date range the line numbers, times and dates are not read.
bool ScanPrintoutTextFollowed(const TSearchRec& criteria, std::string_view text, std::string_view fileName,
                              const TRcpCallback& callback, TPrintoutSink& sink, bool& nested);

// Whether the ascending `numbers` hold `number`. `hint` is the place of the number asked before:
// a file's printouts mostly come in ascending order, so the places after it are looked at first,
// and only then the whole list.
bool HasPrintoutNumber(const std::vector<int32_t>& numbers, int32_t number, std::size_t& hint);

// Reads the file once and scans it; EFileError when it cannot be read. `buffer` may be given to
// reuse its memory from file to file.
bool ScanPrintouts(const TSearchRec& criteria, const std::filesystem::path& file, const TRcpCallback& callback,
                   TPrintoutSink* receipt = nullptr, std::vector<AnsiString>* lines = nullptr,
                   std::string* buffer = nullptr);

// Reads a whole file into `buffer` with one read; EFileError when it cannot be read.
void ReadWholeFile(const std::filesystem::path& file, std::string& buffer);

// A read buffer that keeps its memory from file to file: a whole file comes in with one read
// call (no clearing of the memory first, no second call to see the end of a regular file).
class TFileBuffer {
 public:
  // The file's bytes, valid until the next Read; EFileError when it cannot be read.
  std::string_view Read(const std::filesystem::path& file);

 private:
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
};

}  // namespace quorvel
