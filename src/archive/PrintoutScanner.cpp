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
  constexpr std::size_t kStretch = 512, kStretches = 4;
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
    taxLetter_ = TrimView(c_.TaxLetter);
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
  // The rows need no more than their printout numbers (see ScanPrintoutTextFollowed).
  void RowsByNumber() { byNumber_ = true; }

  bool Run(std::string_view text) {
    // Without the text anywhere in the file no printout can be a hit, and nothing but a
    // printout number missing after an opening line could come of the scan: when every opening
    // line of the file is followed by a number, the file is done.
    // The look for the text is the cursor's own: its sample of the text and the place found
    // serve the scan too.
    TLineCursor cursor(text);
    if (textSearchable_) cursor.SetNeedle(kNeedleText, c_.Text);
    if ((!sink_ || watch_) && !lines_ && textSearchable_ && itemNames_.empty()) {
      // The look for the text and the look at the opening lines in one pass: the opening
      // bytes of the admitted kinds and the invoice opening's rarest byte are visited on the way.
      if (invoices_) cursor.SetNeedle(kNeedleInvoice, kInvoice);
      const TArmedBytes& open = kArmedBytes[openBytes_];
      const char invoiceByte = invoices_ ? cursor.RareByteOf(kNeedleInvoice) : kReceipt;
      const std::array<char, 3> keys = {open.Count > 0 ? open.Values[0] : invoiceByte,
                                        open.Count > 1 ? open.Values[1] : invoiceByte, invoiceByte};
      bool numbered = true;
      std::size_t looked = 0;  // the end of the last line looked at
      const bool found = cursor.FindNeedleVisiting(kNeedleText, keys, [&](std::size_t at) {
        if (at >= looked && numbered) numbered = OpeningNumberedAt(text, cursor, at, looked);
      }) != std::string_view::npos;
      if (!found && numbered) return false;
    } else if ((!sink_ || watch_) && !lines_ && !AllNeedlesInText(text, cursor) && EveryOpeningNumbered(text)) {
      return false;
    }
    if (TextAlone()) {
      bool done = false;
      const bool found = RunTextAlone(text, cursor, done);
      if (done) return found;
      // A hit whose date or document number comes from an earlier printout: the whole scan.
      Restart();
      cursor = TLineCursor(text);
      cursor.SetNeedle(kNeedleText, c_.Text);
    }
    return RunAll(text, cursor);
  }

 private:
  // Every line of every printout, as the scan is described.
  bool RunAll(std::string_view text, TLineCursor& cursor) {
    if (invoices_) cursor.SetNeedle(kNeedleInvoice, kInvoice);
    // Rows wanted by number alone, with no document number or date among the criteria: the
    // issue date and the line numbers matter to nothing but the rows' other fields, so neither
    // is looked for (a line number is counted only for an error's message).
    const bool bare = byNumber_ && !c_.HasDocRange() && !c_.HasDateRange();
    if (!bare) cursor.SetNeedle(kNeedleIssueDate, kIssueDate);
    cursor.WantIndex = !bare;
    // Nor are the time lines, unless one of them would raise its error.
    const uint32_t timeBit = !bare || !EveryTimeMarkSound(text) ? uint32_t{kBitTime} : 0u;
    walk_ = &cursor;
    text_ = text;
    counted_ = 0;
    countedLine_ = 0;
    TLineCursor::TLine line;
    for (;;) {
      if (!inside_) {
        cursor.WantBytes = openBytes_;
        cursor.WantNeedles = invoices_ ? 1u << kNeedleInvoice : 0;
        cursor.WantAll = false;
      } else {
        cursor.WantBytes = kBitUnique | timeBit | (pendingClose_ ? uint32_t{kBitClose} : 0u) |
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

  // The text is the only criterion, and the rows go to a callback: the lines that decide where
  // printouts begin and end (openings, the unique-number line, the closing line) and the lines
  // holding the text are all the scan stops at. The time line and the issue date matter only
  // for a hit's record: they are looked up in the hit printout's own lines when it closes, and
  // line numbers are counted only up to the lines a row names.
  // A followed search (watch_) goes the same way when its sink takes text: the printouts
  // entered are noted on the way and handed to the sink at the end, as RunAll would have
  // handed them over.
  bool TextAlone() const {
    return textSearchable_ && callback_ && (!sink_ || (watch_ && sinkTakesText_)) && !lines_ && !numbers_ &&
           !c_.HasPrintoutRange() && !c_.HasDocRange() && !c_.HasDateRange() && c_.TaxLetter.empty() &&
           c_.Items.empty();
  }

  // Whether no time line can fail to convert: every "ˇ" of the text is followed by a time
  // "hh:mm" itself. (A scan that does not stop at time lines must not pass over an error.)
  static bool EveryTimeMarkSound(std::string_view text) {
#if defined(QUORVEL_LINECURSOR_AVX2)
    if (CpuHasAvx2()) return TimeMarksSoundAvx2(text);
#endif
    for (std::size_t at = 0;; ++at) {
      const void* mark = std::memchr(text.data() + at, kTime, text.size() - at);
      if (!mark) return true;
      at = static_cast<std::size_t>(static_cast<const char*>(mark) - text.data());
      if (!TimeFollows(text, at)) return false;
    }
  }

  static bool TimeFollows(std::string_view text, std::size_t mark) {
    if (text.size() - mark < 6) return false;
    const char* p = text.data() + mark;
    const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    return digit(p[1]) && digit(p[2]) && p[3] == ':' && digit(p[4]) && digit(p[5]) &&
           (p[1] - '0') * 10 + (p[2] - '0') <= 23 && p[4] <= '5';
  }

#if defined(QUORVEL_LINECURSOR_AVX2)
  // The marks 64 bytes at a time, in one loop: they stand about once a printout, and a call
  // per mark would cost more than the look between them.
  __attribute__((target("avx2"))) static bool TimeMarksSoundAvx2(std::string_view text) {
    const __m256i mark = _mm256_set1_epi8(kTime);
    std::size_t at = 0;
    for (; at + 64 <= text.size(); at += 64) {
      const __m256i a = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + at)), mark);
      const __m256i b =
          _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + at + 32)), mark);
      if (_mm256_testz_si256(_mm256_or_si256(a, b), _mm256_or_si256(a, b))) continue;
      uint64_t bits = Mask64(a, b);
      for (; bits != 0; bits &= bits - 1)
        if (!TimeFollows(text, at + static_cast<unsigned>(__builtin_ctzll(bits)))) return false;
    }
    for (; at < text.size(); ++at)
      if (text[at] == kTime && !TimeFollows(text, at)) return false;
    return true;
  }
#endif

  // The rows of a text search. They are given at the end of the file (or before an error is
  // raised), so that a hit whose record would come from an earlier printout (a printout without
  // a time line, an invoice whose time line comes before its issue date), or a time line that
  // does not convert, can still leave the file to RunAll: `done` is then false and no row has
  // been given. The time lines are checked along with the line count, over the lines just
  // passed (still in the processor's cache), and the rest of the file at its end.
  bool RunTextAlone(std::string_view text, TLineCursor& cursor, bool& done) {
    if (invoices_) cursor.SetNeedle(kNeedleInvoice, kInvoice);
    cursor.SetNeedle(kNeedleIssueDate, kIssueDate);  // looked for in hit printouts only
    cursor.WantIndex = false;
    walk_ = &cursor;
    text_ = text;
    sound_ = true;
    rows_.clear();
    counted_ = 0;
    countedLine_ = 0;
    entered_.clear();
    // A followed search also stops inside a printout at the opening markers, to note a printout
    // opened inside another as RunAll notes it.
    const bool follow = sink_ != nullptr;
    const uint32_t insideOpenBytes = follow ? openBytes_ : 0u;
    const uint32_t insideOpenNeedles = follow && invoices_ ? 1u << kNeedleInvoice : 0u;
    TLineCursor::TLine line;
    try {
      for (;;) {
        if (!inside_) {
          cursor.WantBytes = openBytes_;
          cursor.WantNeedles = invoices_ ? 1u << kNeedleInvoice : 0;
        } else {
          cursor.WantBytes = kBitUnique | (pendingClose_ ? uint32_t{kBitClose} : 0u) | insideOpenBytes;
          cursor.WantNeedles = 1u << kNeedleText | insideOpenNeedles;
        }
        if (!cursor.Next(line)) break;
        if (line.Text.size() <= kMinMarkedLine) continue;
        const auto at = static_cast<std::size_t>(line.Text.data() - text.data());
        if (pendingClose_ && (line.Bytes & kBitClose) && HasFrom2(line.Text, kClose)) {
          if (follow) NoteOpeningInCloser(line.Text);
          if (!CloseAlone(text, at)) return false;
        } else if (inside_) {
          if ((line.Bytes & kBitUnique) && HasFrom2(line.Text, kUniqueNo)) pendingClose_ = true;
          if (line.Needles & (1u << kNeedleText)) hitLines_.push_back(at);
          if (follow && !nested_ && OpensInside(line)) nested_ = true;
        } else if (const int32_t kind = OpeningKind(line.Text)) {
          OpeningAlone(kind, cursor.FollowingLine(), at);
        }
        // The closing line mostly follows the unique-number line, and the next opening line the
        // closing line: such a line is taken as it comes, without a search for the next stop.
        // (The cursor would stop at it too: it holds the byte or text a search would look for.)
        for (;;) {
          const std::string_view next = cursor.FollowingLine();
          if (next.size() <= kMinMarkedLine) break;
          const auto nextAt = static_cast<std::size_t>(next.data() - text.data());
          if (pendingClose_) {
            if (!HasFrom2(next, kClose)) break;
            cursor.SkipLine(next);
            if (follow) NoteOpeningInCloser(next);
            if (!CloseAlone(text, nextAt)) return false;
          } else if (const int32_t kind = inside_ ? 0 : OpeningKind(next)) {
            cursor.SkipLine(next);
            OpeningAlone(kind, cursor.FollowingLine(), nextAt);
          } else {
            break;
          }
        }
      }
    } catch (const EConvertError&) {
      // An unnumbered opening: the rows before it are given, unless a time line before it
      // would have raised its own error first.
      if (!sound_ || !EveryTimeMarkSound(text.substr(counted_, cursor.Position() - counted_))) return false;
      GiveRows();
      throw;
    }
    if (!sound_ || !EveryTimeMarkSound(text.substr(counted_))) return false;
    done = true;
    if (follow) {
      // A printout the file ends in runs to the end of the text, as RunAll hands it over.
      if (inside_) entered_.back().End = text.size();
      GiveEntered(text);
    }
    GiveRows();
    return !rows_.empty();
  }

  // A closing line holding an opening marker is, for RunAll, an opening line too (a scan by
  // number may enter a printout there): noted as a printout opened inside another. Closing
  // lines hold "‡" and blanks; only a line with a byte an opening starts with is looked at.
  void NoteOpeningInCloser(std::string_view s) {
    if (!nested_ && MayHoldOpening(s) && OpeningKind(s) != 0) nested_ = true;
  }

  // Whether the line holds from its second character on a byte an opening marker starts with,
  // 16 bytes a step.
  static bool MayHoldOpening(std::string_view s) {
    const char invoiceKey = kInvoice[0];
    std::size_t k = 1;
#if defined(__SSE2__)
    const __m128i receipt = _mm_set1_epi8(kReceipt), pharmacy = _mm_set1_epi8(kPharmacy),
                  invoice = _mm_set1_epi8(invoiceKey);
    for (; k + 16 <= s.size(); k += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + k));
      const __m128i any = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, receipt), _mm_cmpeq_epi8(v, pharmacy)),
                                       _mm_cmpeq_epi8(v, invoice));
      if (_mm_movemask_epi8(any) != 0) return true;
    }
#endif
    for (; k < s.size(); ++k)
      if (s[k] == kReceipt || s[k] == kPharmacy || s[k] == invoiceKey) return true;
    return false;
  }

  // The printouts a followed search entered, to its sink: those whose number is a row's, each
  // with the bytes from the line after its opening line to the start of its closing line.
  void GiveEntered(std::string_view text) {
    if (rows_.empty()) return;
    std::vector<int32_t> numbers;
    numbers.reserve(rows_.size());
    for (const TRow& row : rows_) numbers.push_back(row.PrintoutNo);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::size_t hint = 0;
    for (const TEntered& e : entered_) {
      if (!HasPrintoutNumber(numbers, e.Number, hint)) continue;
      const std::string_view following = text.substr(e.Begin, e.FollowingEnd - e.Begin);
      sink_->PrintoutNumber(e.Number);
      sink_->BeginPrintout(e.Kind, e.Kind != kPrintoutInvoice ? ParseLeadingDmy(following) : 0);
      if (e.End > e.Begin) sink_->PrintoutText(text.substr(e.Begin, e.End - e.Begin));
    }
  }

  // The first admitted kind whose opening the line holds; 0 for none.
  int32_t OpeningKind(std::string_view s) const {
    for (const int32_t k : kinds_)
      if (HasOpening(s, k)) return k;
    return 0;
  }

  bool CloseAlone(std::string_view text, std::size_t at) {
    inside_ = false;
    pendingClose_ = false;
    if (!hitLines_.empty()) {
      if (byNumber_) {
        // Rows wanted by number alone: no record is read, and no line counted.
        for (std::size_t k = 0; k < hitLines_.size(); ++k) rows_.push_back({0, 0, rec_.PrintoutNo, 0, rec_.Kind, 0, 0});
      } else if (!KeepHit(text, *walk_, at)) {
        return false;
      }
    }
    hitLines_.clear();
    if (sink_) entered_.back().End = at;
    return true;
  }

  void OpeningAlone(int32_t kind, std::string_view following, std::size_t at) {
    int32_t number = 0;
    if (!TryStrToInt(TrailingDigits(following), number) || number < 0)
      throw EConvertError(Format("Brak numeru wydruku w wierszu %d pliku %s: '%s'", LineNo(at) + 2,
                                 rec_.FileName.c_str(), Excerpt(TrimView(following)).c_str()));
    hitLines_.clear();
    inside_ = true;
    pendingClose_ = false;
    openedAt_ = at;
    following_ = following;
    rec_.PrintoutNo = number;
    rec_.Kind = kind;
    if (sink_) {
      const auto begin = static_cast<std::size_t>(following.data() - text_.data());
      entered_.push_back({number, kind, begin, begin + following.size(), begin});
    }
  }

  // The line number of the line starting at `at`; the places asked for never go back.
  int32_t LineNo(std::size_t at) {
    const std::string_view text = text_;
    countedLine_ += walk_->BreaksBetween(
        counted_, at, kTime, [text](std::size_t mark) { return TimeFollows(text, mark); }, sound_);
    counted_ = at;
    return countedLine_;
  }

  // The rows of a hit printout closed by the line at `closeAt`: its record read from its own
  // lines as the full scan reads them. False when part of the record would come from an
  // earlier printout.
  bool KeepHit(std::string_view text, const TLineCursor& cursor, std::size_t closeAt) {
    TDateTime date = 0;
    bool dated = rec_.Kind != kPrintoutInvoice;
    if (dated) date = ParseLeadingDmy(following_);
    bool timed = false;
    TDateTime when = 0;
    int32_t docNo = 0;
    std::size_t pos = static_cast<std::size_t>(following_.data() - text.data());
    std::size_t dateAt = 0;  // the issue date's next place at or after `pos`, once looked for
    bool dateLooked = false;
    while (pos < closeAt) {
      const void* mark = std::memchr(text.data() + pos, kTime, closeAt - pos);
      const std::size_t timeAt = mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - text.data()) : closeAt;
      if (!dateLooked || dateAt < pos) {
        dateLooked = true;
        dateAt = std::min(cursor.NeedleWithin(kNeedleIssueDate, pos, closeAt), closeAt);
      }
      const std::size_t x = std::min(timeAt, dateAt);
      if (x >= closeAt) break;
      std::size_t start = x;
      while (start > pos && text[start - 1] != '\n' && text[start - 1] != '\r') --start;
      std::size_t end = x;
      while (text[end] != '\n' && text[end] != '\r') ++end;  // the closing line follows
      const std::string_view s = text.substr(start, end - start);
      if (s.size() > kMinMarkedLine) {
        if (dateAt < end) {
          const std::size_t d = FindFrom2(s, kIssueDate);
          if (d != std::string_view::npos) {
            date = ParseLeadingDmy(s.substr(d + kIssueDate.size()));
            dated = true;
          }
        }
        const std::size_t h = timeAt < end ? FindFrom2(s, kTime) : std::string_view::npos;
        if (h != std::string_view::npos) {
          if (!dated) return false;
          date = DateOf(date) + ParsePrintoutTime(s.substr(h + 1));
          when = date;
          docNo = DocNoOf(s);
          timed = true;
        }
      }
      pos = cursor.LineAfter(end);
    }
    if (!timed) return false;
    TRow row{LineNo(openedAt_), 0, rec_.PrintoutNo, docNo, rec_.Kind, when, 0};
    const std::size_t first = rows_.size();
    for (const std::size_t at : hitLines_) {
      row.Line = LineNo(at);
      rows_.push_back(row);
    }
    const int32_t endLine = LineNo(closeAt);
    for (std::size_t i = first; i < rows_.size(); ++i) rows_[i].EndLine = endLine;
    return true;
  }

  void GiveRows() {
    for (const TRow& row : rows_) {
      rec_.StartLine = row.StartLine;
      rec_.EndLine = row.EndLine;
      rec_.PrintoutNo = row.PrintoutNo;
      rec_.DocNo = row.DocNo;
      rec_.Kind = row.Kind;
      rec_.DateTime = row.DateTime;
      callback_(rec_, row.Line);
    }
  }

  // Back to the state before the first line.
  void Restart() {
    inside_ = pendingClose_ = result_ = waiting_ = false;
    rec_.StartLine = rec_.EndLine = rec_.PrintoutNo = rec_.DocNo = rec_.Kind = 0;
    rec_.DateTime = 0;
    printoutDate_ = 0;
    collected_.clear();
    hitLines_.clear();
    entered_.clear();
    nested_ = false;
    ClearFlags();
  }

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

  // EveryOpeningNumbered's look at the line holding the offset `at` (whose end goes to `end`):
  // false when it is an opening line that no printout number follows.
  bool OpeningNumberedAt(std::string_view text, const TLineCursor& cursor, std::size_t at, std::size_t& end) const {
    const std::size_t start = cursor.LineStartAt(at);
    end = cursor.LineEndAt(at);
    const std::string_view line = text.substr(start, end - start);
    if (line.size() <= kMinMarkedLine || OpeningKind(line) == 0) return true;
    const std::size_t next = cursor.LineAfter(end);
    const std::size_t nextEnd = cursor.LineEndAt(next);
    int32_t number = 0;
    return TryStrToInt(TrailingDigits(text.substr(next, nextEnd - next)), number) && number >= 0;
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
    if (itemsWanted_ && (line.Bytes & (kBitNbsp | kBitVat))) Items(s, p, line.Bytes);
    if (line.Bytes & kBitTime) TimeLine(s, p);
  }

  // `bytes` tells which of the two markers the line holds at all (none is looked for without).
  void Items(std::string_view s, int32_t p, uint32_t bytes) {
    const std::size_t vat = bytes & kBitVat ? FindFrom2(s, kVatSymbol) : std::string_view::npos;
    if (waiting_ && vat != std::string_view::npos) {
      waiting_ = false;
      ItemComplete(waitingName_, VatSymbolBefore(s, vat), waitingLine_, p);
    }
    const std::size_t t = bytes & kBitNbsp ? FindFrom2(s, kNoBreakSpace) : std::string_view::npos;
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
    if (!c_.TaxLetter.empty() && SameText(taxLetter_, symbol)) {
      taxMatched_ = true;
      Collect(p);
    }
  }

  // The document number between the first "F" and the first "¦" of a time line (0 when it does
  // not convert).
  static int32_t DocNoOf(std::string_view s) {
    const std::size_t f = s.find('F');
    const std::size_t e = s.find(kDocNoEnd);
    if (f == std::string_view::npos || e == std::string_view::npos || e <= f) return 0;
    return StrToIntDef(TrimView(s.substr(f + 1, e - f - 1)), 0);
  }

  void TimeLine(std::string_view s, int32_t p) {
    const std::size_t h = FindFrom2(s, kTime);
    if (h == std::string_view::npos) return;
    // A second time line replaces the time; it is never added twice.
    printoutDate_ = DateOf(printoutDate_) + ParsePrintoutTime(s.substr(h + 1));
    rec_.DateTime = printoutDate_;
    const int32_t docNo = DocNoOf(s);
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

  // The number of a line RunAll stopped at, counted now where the walk counts none.
  int32_t LineIndexOf(const TLineCursor::TLine& line) {
    return walk_->WantIndex ? line.Index : LineNo(static_cast<std::size_t>(line.Text.data() - text_.data()));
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
      throw EConvertError(Format("Brak numeru wydruku w wierszu %d pliku %s: '%s'", LineIndexOf(line) + 2,
                                 rec_.FileName.c_str(), Excerpt(TrimView(following)).c_str()));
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
  std::string_view taxLetter_;  // the criterion's tax letter, trimmed
  std::vector<AnsiString> itemNames_;
  const std::vector<int32_t>* numbers_ = nullptr;
  bool exact_ = true;
  bool watch_ = false;
  bool nested_ = false;
  bool byNumber_ = false;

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

  // The text search alone (RunTextAlone): the printout being read, the lines of its hits, the
  // rows kept for the end of the file, and how far line numbers have been counted (LineNo, which
  // RunAll uses too where its walk counts none).
  struct TRow {
    int32_t StartLine, EndLine, PrintoutNo, DocNo, Kind;
    TDateTime DateTime;
    int32_t Line;
  };
  const TLineCursor* walk_ = nullptr;
  std::string_view text_;
  bool sound_ = true;  // every time line counted over converts
  std::size_t openedAt_ = 0;
  std::string_view following_;
  std::vector<std::size_t> hitLines_;
  std::vector<TRow> rows_;
  // The printouts a followed search entered: offsets of the line after the opening line, of
  // its end, and of the closing line's start.
  struct TEntered {
    int32_t Number, Kind;
    std::size_t Begin, FollowingEnd, End;
  };
  std::vector<TEntered> entered_;
  std::size_t counted_ = 0;
  int32_t countedLine_ = 0;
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

bool HasPrintoutNumber(const std::vector<int32_t>& numbers, int32_t number, std::size_t& hint) {
  for (std::size_t k = hint; k < numbers.size() && k < hint + 2; ++k)
    if (numbers[k] >= number) {
      if (numbers[k] == number) {
        hint = k;
        return true;
      }
      if (k == 0 || numbers[k - 1] < number) return false;
      break;
    }
  const auto it = std::lower_bound(numbers.begin(), numbers.end(), number);
  if (it == numbers.end() || *it != number) return false;
  hint = static_cast<std::size_t>(it - numbers.begin());
  return true;
}

bool ScanPrintoutTextFollowed(const TSearchRec& criteria, std::string_view text, std::string_view fileName,
                              const TRcpCallback& callback, TPrintoutSink& sink, bool& nested) {
  TScan scan(criteria, fileName, callback, &sink, nullptr);
  scan.WatchNested();
  scan.RowsByNumber();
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
