#include "archive/PrintoutScanner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "archive/LineCursor.h"
#include "archive/PrintoutMarkers.h"
#include "base/Errors.h"
#include "base/FileUtils.h"
#include "base/TextUtils.h"

namespace quorvel {

using namespace markers;
using namespace linecursor;

std::string_view PrintoutTypeText(int32_t kind) {
  switch (kind) {
    case kPrintoutReceipt: return "Paragon";
    case kPrintoutPharmacy: return "Paragon apteczny";
    default: return "Faktura";
  }
}

bool TSearchRec::InPrintoutRange(int32_t n) const {
  const int32_t lo = PrintoutNoFrom == -1 ? 0 : PrintoutNoFrom;
  const int32_t hi = PrintoutNoTo == -1 ? std::numeric_limits<int32_t>::max() : PrintoutNoTo;
  return n >= lo && n <= hi;
}

bool TSearchRec::InDocRange(int32_t n) const {
  const int32_t lo = DocNoFrom == -1 ? 0 : DocNoFrom;
  const int32_t hi = DocNoTo == -1 ? std::numeric_limits<int32_t>::max() : DocNoTo;
  return n >= lo && n <= hi;
}

bool TSearchRec::InDateRange(TDateTime d) const {
  const double lo = DateFrom != 0 ? DateOf(DateFrom) : -std::numeric_limits<double>::infinity();
  const double hi = DateTo != 0 ? DateOf(DateTo) : std::numeric_limits<double>::infinity();
  const double day = DateOf(d);
  return day >= lo && day <= hi;
}

namespace {

// The kinds DocKind admits, in the order they are tried.
std::vector<int32_t> AdmittedKinds(int32_t docKind) {
  switch (docKind) {
    case kPrintoutReceipt: return {kPrintoutReceipt};
    case kPrintoutInvoice: return {kPrintoutInvoice};
    case kPrintoutPharmacy: return {kPrintoutPharmacy};
    case kDocKindReceipts: return {kPrintoutReceipt, kPrintoutPharmacy};
    case kDocKindAll: return {kPrintoutReceipt, kPrintoutInvoice, kPrintoutPharmacy};
    default: return {};
  }
}

bool HasOpening(std::string_view line, int32_t kind) {
  switch (kind) {
    case kPrintoutReceipt: return HasFrom2(line, kReceipt);
    case kPrintoutInvoice: return HasFrom2(line, kInvoice);
    case kPrintoutPharmacy: return HasFrom2(line, kPharmacy);
    default: return false;
  }
}

// Whether `upper` (upper case, not empty) stands anywhere in the whole text read in upper case.
// One byte of the needle, the rarest in a sample of the text, is looked for in both its cases
// 16 bytes at a time; only its places are compared in full.
bool TextContainsUpper(std::string_view text, std::string_view upper) {
  const auto& up = AnsiUpperTable();
  const std::size_t n = upper.size();
  if (n > text.size()) return false;
  // The bytes that read as each byte of the needle: at most two in this code page.
  std::array<std::array<unsigned char, 2>, 256> variants{};
  std::array<int, 256> variantCount{};
  for (int c = 0; c < 256; ++c) {
    const unsigned char u = up[static_cast<std::size_t>(c)];
    if (variantCount[u] == 2) return ContainsUpperCase(text, upper);  // three spellings: no short cut
    variants[u][static_cast<std::size_t>(variantCount[u]++)] = static_cast<unsigned char>(c);
  }
  std::array<std::size_t, 256> histogram{};
  constexpr std::size_t kStretch = 2048, kStretches = 4;
  for (std::size_t s = 0; s < kStretches; ++s) {
    const std::size_t at = text.size() / kStretches * s;
    const std::size_t m = std::min(kStretch, text.size() - at);
    for (std::size_t k = 0; k < m; ++k) ++histogram[static_cast<unsigned char>(text[at + k])];
  }
  std::size_t pick = 0, best = std::numeric_limits<std::size_t>::max();
  for (std::size_t k = 0; k < n; ++k) {
    const unsigned char u = static_cast<unsigned char>(upper[k]);
    if (variantCount[u] == 0) return false;  // no byte reads as this one
    std::size_t count = 0;
    for (int v = 0; v < variantCount[u]; ++v) count += histogram[variants[u][static_cast<std::size_t>(v)]];
    if (count < best) {
      best = count;
      pick = k;
    }
  }
  const unsigned char u = static_cast<unsigned char>(upper[pick]);
  const unsigned char b1 = variants[u][0], b2 = variants[u][variantCount[u] - 1];
  const auto matches = [&](std::size_t start) {
    for (std::size_t k = 0; k < n; ++k)
      if (up[static_cast<unsigned char>(text[start + k])] != static_cast<unsigned char>(upper[k])) return false;
    return true;
  };
  // Candidate places of the picked byte run from `pick` to the last place a match can hold it.
  const std::size_t lastAt = text.size() - n + pick;
  std::size_t at = pick;
#if defined(__SSE2__)
  const __m128i v1 = _mm_set1_epi8(static_cast<char>(b1)), v2 = _mm_set1_epi8(static_cast<char>(b2));
  for (; at + 16 <= lastAt + 1; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, v1), _mm_cmpeq_epi8(block, v2))));
    while (mask != 0) {
      const std::size_t hit = at + static_cast<std::size_t>(__builtin_ctz(mask));
      if (matches(hit - pick)) return true;
      mask &= mask - 1;
    }
  }
#endif
  for (; at <= lastAt; ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if ((c == b1 || c == b2) && matches(at - pick)) return true;
  }
  return false;
}

AnsiString Excerpt(std::string_view s) {
  constexpr std::size_t kMax = 60;
  return s.size() <= kMax ? AnsiString(s) : AnsiString(s.substr(0, kMax)) + "...";
}

// One scan over one file: the two states (outside, inside a printout), the pending close and
// the match flags of the printout being read.
class TScan {
 public:
  TScan(const TSearchRec& criteria, std::string_view fileName, const TRcpCallback& callback, TPrintoutSink* sink,
        std::vector<AnsiString>* lines)
      : c_(criteria),
        callback_(callback),
        sink_(sink),
        sinkTakesText_(sink && sink->TakesText()),
        lines_(lines),
        kinds_(AdmittedKinds(criteria.DocKind)) {
    rec_.FileName.assign(fileName);
    textSet_ = !c_.Text.empty();
    // A text with a line break can never lie inside one line.
    textSearchable_ = textSet_ && c_.Text.find_first_of("\r\n") == AnsiString::npos;
    itemsWanted_ = !c_.Items.empty() || !c_.TaxLetter.empty();
    itemNames_.reserve(c_.Items.size());
    for (const auto& item : c_.Items) itemNames_.push_back(AnsiUpperCase(item.Name));
    itemMatched_.assign(c_.Items.size(), false);
    for (const int32_t k : kinds_) {
      if (k == kPrintoutReceipt) openBytes_ |= kBitReceipt;
      if (k == kPrintoutPharmacy) openBytes_ |= kBitPharmacy;
      if (k == kPrintoutInvoice) invoices_ = true;
    }
  }

  // The printout numbers to enter in place of the criteria's range (see ScanPrintoutNumbers).
  void EnterOnly(const std::vector<int32_t>* numbers) { numbers_ = numbers; }
  bool Exact() const { return exact_; }
  // Notes an opening marker inside an entered printout (see ScanPrintoutTextFollowed).
  void WatchNested() { watch_ = true; }
  bool Nested() const { return nested_; }

  bool Run(std::string_view text) {
    // Without the text anywhere in the file no printout can be a hit, and nothing but a
    // printout number missing after an opening line could come of the scan: when every opening
    // line of the file is followed by a number, the file is done.
    // The look for the text is the cursor's own: its sample of the text and the place found
    // serve the scan too.
    TLineCursor cursor(text);
    if (textSearchable_) cursor.SetNeedle(kNeedleText, c_.Text);
    if ((!sink_ || watch_) && !lines_ && !AllNeedlesInText(text, cursor) && EveryOpeningNumbered(text)) return false;
    if (invoices_) cursor.SetNeedle(kNeedleInvoice, kInvoice);
    cursor.SetNeedle(kNeedleIssueDate, kIssueDate);
    TLineCursor::TLine line;
    for (;;) {
      if (!inside_) {
        cursor.WantBytes = openBytes_;
        cursor.WantNeedles = invoices_ ? 1u << kNeedleInvoice : 0;
        cursor.WantAll = false;
      } else {
        cursor.WantBytes = kBitUnique | kBitTime | (pendingClose_ ? uint32_t{kBitClose} : 0u) |
                           (itemsWanted_ ? uint32_t{kBitNbsp | kBitVat} : 0u);
        cursor.WantNeedles = 1u << kNeedleIssueDate | (textSearchable_ ? 1u << kNeedleText : 0);
        cursor.WantAll = lines_ != nullptr;
        if (numbers_ || watch_) {
          cursor.WantBytes |= openBytes_;
          if (invoices_) cursor.WantNeedles |= 1u << kNeedleInvoice;
        }
      }
      // A sink reads every line of a printout: the cursor stops only where the scan needs it,
      // and the lines it passed over go to the sink in one sweep before the line it stopped at.
      const bool sweep = inside_ && sink_ && !lines_;
      const std::size_t from = cursor.Position();
      const bool stopped = cursor.Next(line);
      if (sweep) {
        const std::size_t to = stopped ? static_cast<std::size_t>(line.Text.data() - text.data()) : text.size();
        if (sinkTakesText_) {
          if (to > from) sink_->PrintoutText(text.substr(from, to - from));
        } else {
          cursor.ForEachLine(from, to, [this](std::string_view s) {
            if (s.size() > kMinMarkedLine) sink_->PrintoutLine(s);
          });
        }
      }
      if (!stopped) break;
      if (line.Text.size() <= kMinMarkedLine) continue;
      if (Closing(line)) return true;
      if (inside_) {
        if (numbers_ && OpensInside(line)) {
          exact_ = false;
          return result_;
        }
        if (watch_ && !nested_ && OpensInside(line)) nested_ = true;
        Inside(line);
      } else {
        Opening(line, cursor.FollowingLine());
      }
    }
    return result_;
  }

 private:
  // False when the text (the cursor's needle, not yet moved) or a goods name that every hit
  // needs is nowhere in the whole text (a goods name in any letter case).
  bool AllNeedlesInText(std::string_view text, TLineCursor& cursor) const {
    if (textSearchable_ && !cursor.HasNeedleAhead(kNeedleText)) return false;
    for (const auto& name : itemNames_)
      if (!name.empty() && !TextContainsUpper(text, name)) return false;
    return true;
  }

  // Step 1; true when the scan ends at a first match.
  bool Closing(const TLineCursor::TLine& line) {
    if (!pendingClose_ || !(line.Bytes & kBitClose) || !HasFrom2(line.Text, kClose)) return false;
    inside_ = false;
    pendingClose_ = false;
    waiting_ = false;
    rec_.EndLine = line.Index;
    if (callback_ && IsHit()) {
      if (collected_.empty()) {
        callback_(rec_, rec_.StartLine);
      } else {
        for (const int32_t p : collected_) callback_(rec_, p);
      }
      result_ = true;
    }
    collected_.clear();
    if (c_.StopAtFirst && (numberMatched_ || docMatched_)) {
      result_ = true;
      return true;
    }
    ClearFlags();
    return false;
  }

  // Whether every line that holds an opening marker of an admitted kind, inside a printout or
  // not, is followed by a line ending in a printout number.
  bool EveryOpeningNumbered(std::string_view text) const {
    TLineCursor cursor(text);
    if (invoices_) cursor.SetNeedle(kNeedleInvoice, kInvoice);
    cursor.WantBytes = openBytes_;
    cursor.WantNeedles = invoices_ ? 1u << kNeedleInvoice : 0;
    cursor.WantIndex = false;
    TLineCursor::TLine line;
    while (cursor.Next(line)) {
      if (line.Text.size() <= kMinMarkedLine) continue;
      if (std::none_of(kinds_.begin(), kinds_.end(), [&line](int32_t k) { return HasOpening(line.Text, k); }))
        continue;
      int32_t number = 0;
      if (!TryStrToInt(TrailingDigits(cursor.FollowingLine()), number) || number < 0) return false;
    }
    return true;
  }

  bool OpensInside(const TLineCursor::TLine& line) const {
    if (!(line.Bytes & openBytes_) && !(line.Needles & (1u << kNeedleInvoice))) return false;
    return std::any_of(kinds_.begin(), kinds_.end(), [&line](int32_t k) { return HasOpening(line.Text, k); });
  }

  bool IsHit() const {
    if ((c_.HasPrintoutRange() || numbers_) && !numberMatched_) return false;
    if (textSet_ && !textMatched_) return false;
    if (!c_.TaxLetter.empty() && !taxMatched_) return false;
    if (c_.HasDocRange() && !docMatched_) return false;
    if (c_.HasDateRange() && !dateMatched_) return false;
    return std::all_of(itemMatched_.begin(), itemMatched_.end(), [](bool b) { return b; });
  }

  void ClearFlags() {
    numberMatched_ = textMatched_ = taxMatched_ = docMatched_ = dateMatched_ = false;
    std::fill(itemMatched_.begin(), itemMatched_.end(), false);
  }

  // The same line can satisfy several criteria; it is listed once.
  void Collect(int32_t p) {
    if (std::find(collected_.begin(), collected_.end(), p) == collected_.end()) collected_.push_back(p);
  }

  // Step 2.
  void Inside(const TLineCursor::TLine& line) {
    const std::string_view s = line.Text;
    const int32_t p = line.Index;
    if (line.Bytes & kBitUnique) {
      if (HasFrom2(s, kUniqueNo)) pendingClose_ = true;
    }
    if (line.Needles & (1u << kNeedleIssueDate)) {
      const std::size_t at = FindFrom2(s, kIssueDate);
      if (at != std::string_view::npos) printoutDate_ = ParseLeadingDmy(s.substr(at + kIssueDate.size()));
    }
    if (lines_) lines_->emplace_back(s);
    if (sink_) sink_->PrintoutLine(s);
    if (textSearchable_ && (line.Needles & (1u << kNeedleText))) {
      textMatched_ = true;
      Collect(p);
    }
    if (itemsWanted_ && (line.Bytes & (kBitNbsp | kBitVat))) Items(s, p);
    if (line.Bytes & kBitTime) TimeLine(s, p);
  }

  void Items(std::string_view s, int32_t p) {
    const std::size_t vat = FindFrom2(s, kVatSymbol);
    if (waiting_ && vat != std::string_view::npos) {
      waiting_ = false;
      ItemComplete(waitingName_, VatSymbolBefore(s, vat), waitingLine_, p);
    }
    const std::size_t t = FindFrom2(s, kNoBreakSpace);
    if (t == std::string_view::npos) return;
    const std::string_view name = TrimView(s.substr(0, t));
    const bool receiptLike = rec_.Kind == kPrintoutReceipt || rec_.Kind == kPrintoutPharmacy;
    if (receiptLike && vat != std::string_view::npos) {
      ItemComplete(name, s.substr(s.size() - 1), p, p);
    } else {
      waiting_ = true;
      waitingName_ = name;
      waitingLine_ = p;
    }
  }

  void ItemComplete(std::string_view name, std::string_view letter, int32_t itemLine, int32_t p) {
    const std::string_view symbol = TrimView(letter);
    if (!c_.Items.empty()) {
      for (std::size_t i = 0; i < c_.Items.size(); ++i) {
        const std::string_view wanted = TrimView(c_.Items[i].TaxLetter);
        if (ContainsUpperCase(name, itemNames_[i]) && (wanted.empty() || SameText(wanted, symbol))) {
          itemMatched_[i] = true;
          Collect(itemLine);
        }
      }
    }
    if (!c_.TaxLetter.empty() && SameText(TrimView(c_.TaxLetter), symbol)) {
      taxMatched_ = true;
      Collect(p);
    }
  }

  void TimeLine(std::string_view s, int32_t p) {
    const std::size_t h = FindFrom2(s, kTime);
    if (h == std::string_view::npos) return;
    // A second time line replaces the time; it is never added twice.
    printoutDate_ = DateOf(printoutDate_) + ParsePrintoutTime(s.substr(h + 1));
    rec_.DateTime = printoutDate_;
    int32_t docNo = 0;
    const std::size_t f = s.find('F');
    const std::size_t e = s.find(kDocNoEnd);
    if (f != std::string_view::npos && e != std::string_view::npos && e > f)
      docNo = StrToIntDef(TrimView(s.substr(f + 1, e - f - 1)), 0);
    rec_.DocNo = docNo;
    if (c_.HasDocRange() && c_.InDocRange(docNo)) {
      docMatched_ = true;
      Collect(p);
    }
    if (c_.HasDateRange() && c_.InDateRange(printoutDate_)) {
      dateMatched_ = true;
      Collect(p);
    }
  }

  // Step 3.
  void Opening(const TLineCursor::TLine& line, std::string_view following) {
    const std::string_view s = line.Text;
    int32_t kind = 0;
    for (const int32_t k : kinds_) {
      if (HasOpening(s, k)) {
        kind = k;
        break;
      }
    }
    if (kind == 0) return;
    const int32_t p = line.Index;
    int32_t number = 0;
    if (!TryStrToInt(TrailingDigits(following), number) || number < 0)
      throw EConvertError(Format("Brak numeru wydruku w wierszu %d pliku %s: '%s'", p + 2, rec_.FileName.c_str(),
                                 Excerpt(TrimView(following)).c_str()));
    ClearFlags();
    collected_.clear();
    waiting_ = false;
    if (numbers_) {
      if (!std::binary_search(numbers_->begin(), numbers_->end(), number)) return;
      numberMatched_ = true;
      Collect(p + 1);
    } else if (c_.HasPrintoutRange()) {
      if (!c_.InPrintoutRange(number)) return;
      numberMatched_ = true;
      Collect(p + 1);
    }
    inside_ = true;
    pendingClose_ = false;
    if (kind != kPrintoutInvoice) printoutDate_ = ParseLeadingDmy(following);
    if (sink_) {
      sink_->PrintoutNumber(number);
      sink_->BeginPrintout(kind, kind != kPrintoutInvoice ? printoutDate_ : 0);
    }
    if (lines_) lines_->emplace_back(s);
    rec_.StartLine = p;
    rec_.PrintoutNo = number;
    rec_.Kind = kind;
  }

  const TSearchRec& c_;
  const TRcpCallback& callback_;
  TPrintoutSink* sink_;
  bool sinkTakesText_;
  std::vector<AnsiString>* lines_;
  std::vector<int32_t> kinds_;
  uint32_t openBytes_ = 0;
  bool invoices_ = false;
  bool textSet_ = false;
  bool textSearchable_ = false;
  bool itemsWanted_ = false;
  std::vector<AnsiString> itemNames_;
  const std::vector<int32_t>* numbers_ = nullptr;
  bool exact_ = true;
  bool watch_ = false;
  bool nested_ = false;

  bool inside_ = false;
  bool pendingClose_ = false;
  bool result_ = false;
  TRcpData rec_;
  TDateTime printoutDate_ = 0;
  std::vector<int32_t> collected_;
  bool numberMatched_ = false, textMatched_ = false, taxMatched_ = false, docMatched_ = false, dateMatched_ = false;
  std::vector<bool> itemMatched_;
  bool waiting_ = false;
  std::string_view waitingName_;
  int32_t waitingLine_ = 0;
};

}  // namespace

bool ScanPrintoutText(const TSearchRec& criteria, std::string_view text, std::string_view fileName,
                      const TRcpCallback& callback, TPrintoutSink* receipt, std::vector<AnsiString>* lines) {
  TScan scan(criteria, fileName, callback, receipt, lines);
  return scan.Run(text);
}

bool ScanPrintoutNumbers(const TSearchRec& criteria, const std::vector<int32_t>& numbers, std::string_view text,
                         std::string_view fileName, const TRcpCallback& callback, TPrintoutSink* sink, bool& exact) {
  TScan scan(criteria, fileName, callback, sink, nullptr);
  scan.EnterOnly(&numbers);
  const bool result = scan.Run(text);
  exact = scan.Exact();
  return result;
}

bool ScanPrintoutTextFollowed(const TSearchRec& criteria, std::string_view text, std::string_view fileName,
                              const TRcpCallback& callback, TPrintoutSink& sink, bool& nested) {
  TScan scan(criteria, fileName, callback, &sink, nullptr);
  scan.WatchNested();
  const bool result = scan.Run(text);
  nested = scan.Nested();
  return result;
}

namespace {

// Reads the open file `fd` into memory that `grow` hands out (grow(n) gives room for at least n
// bytes, keeping the bytes read so far); returns the number of bytes read. One read of the size
// the file has, plus one spare byte: a regular file that fills less than the room asked for has
// ended, and a file that grows meanwhile is read on to its end.
template <class TGrow>
std::size_t ReadOpenFile(int fd, const std::filesystem::path& file, TGrow grow) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw EFileError(FileErrorMessage("Błąd odczytu pliku"_cp, file, errno));
  const bool regular = S_ISREG(st.st_mode);
  std::size_t room = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) + 1;
  char* data = grow(room);
  std::size_t have = 0;
  for (;;) {
    if (have == room) {
      room += 65536;
      data = grow(room);
    }
    const ssize_t n = ::read(fd, data + have, room - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EFileError(FileErrorMessage("Błąd odczytu pliku"_cp, file, errno));
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
    if (regular && have < room) break;
  }
  return have;
}

}  // namespace

void ReadWholeFile(const std::filesystem::path& file, std::string& buffer) {
  const TReadOnlyFd fd(file);
  const std::size_t have = ReadOpenFile(fd.get(), file, [&buffer](std::size_t room) {
    buffer.resize(room);
    return buffer.data();
  });
  buffer.resize(have);
}

std::string_view TFileBuffer::Read(const std::filesystem::path& file) {
  const TReadOnlyFd fd(file);
  const std::size_t have = ReadOpenFile(fd.get(), file, [this](std::size_t room) {
    if (room > capacity_) {
      const std::size_t bigger = std::max(room, capacity_ + capacity_ / 2);
      auto fresh = std::make_unique_for_overwrite<char[]>(bigger);
      if (capacity_ > 0) std::memcpy(fresh.get(), data_.get(), capacity_);
      data_ = std::move(fresh);
      capacity_ = bigger;
    }
    return data_.get();
  });
  return std::string_view(data_.get(), have);
}

bool ScanPrintouts(const TSearchRec& criteria, const std::filesystem::path& file, const TRcpCallback& callback,
                   TPrintoutSink* receipt, std::vector<AnsiString>* lines, std::string* buffer) {
  std::string local;
  std::string& bytes = buffer ? *buffer : local;
  ReadWholeFile(file, bytes);
  return ScanPrintoutText(criteria, bytes, file.string(), callback, receipt, lines);
}

}  // namespace quorvel
