#include "ecopy/uPLUList.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <vector>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "archive/LineCursor.h"
#include "archive/PrintoutMarkers.h"
#include "base/OrderedWork.h"
#include "base/TextUtils.h"
#include "ecopy/uDailyReportExtractor.h"
#include "ecopy/uReceipt.h"

namespace quorvel {

void TPLUList::Add(const AnsiString& name, TAmount quantity) { Items[name] += quantity; }

std::string QuantityText(TAmount quantity) {
  std::string text = AmountToStr2(quantity);
  for (char& c : text)
    if (c == '.') c = ',';
  return text;
}

AnsiString TPLUList::InventoryLine(const AnsiString& name, TAmount quantity) {
  const std::string q = QuantityText(quantity);
  if (name.size() + q.size() >= kLineWidth) return name + ": " + q;
  return PadRight(name, kLineWidth - q.size()) + q;
}

void TPLUList::ToLines(std::vector<AnsiString>& lines) const {
  lines.clear();
  lines.reserve(Items.size());
  for (const auto& [name, quantity] : Items) lines.push_back(InventoryLine(name, quantity));
}

namespace {

using namespace markers;

// The lines of a printout that a goods reading has to see: a goods filler reads items, and
// fails, only on lines holding one of these bytes or "SUMA PTU" (in any letter case), or the
// time mark; every other line merely sets values of the receipt that the goods list does not
// show, and is the line before an item's VAT symbol line. A time line is no more than that
// either: the printouts read here come from scans that have read every time line of them (a
// full scan stops at each, a scan that does not has seen every time mark of the file followed
// by a time), and would have failed on one that does not read before any goods were read.
constexpr std::array<char, 6> kGoodsBytes = {kNoBreakSpace, kVatSymbol, kVatTotal, kTotals1, kTotals2, kTotal};

// The "PTU" of "SUMA PTU" is found in any letter case by setting the 0x20 bit of each byte;
// that is right where only "p", "t", "u" and their capitals read as "P", "T", "U".
bool PtuFoldsByBit() {
  for (int c = 0; c < 256; ++c)
    for (const char letter : {'P', 'T', 'U'}) {
      const bool reads = AnsiUpperChar(static_cast<unsigned char>(c)) == static_cast<unsigned char>(letter);
      if (reads != ((c | 0x20) == (letter | 0x20))) return false;
    }
  return true;
}

struct TGoodsByteTable {
  std::array<bool, 256> Marks{};
  bool PtuByBit = PtuFoldsByBit();
  TGoodsByteTable() {
    for (const char b : kGoodsBytes) Marks[static_cast<unsigned char>(b)] = true;
  }
};
const TGoodsByteTable& GoodsBytes() {
  static const TGoodsByteTable table;
  return table;
}

bool IsBreak(char c) { return c == '\n' || c == '\r'; }

// One 64-byte step of the bit maps of a body, one bit a byte.
struct TGoodsMapWord {
  uint64_t Others = 0;  // the bytes of kGoodsBytes but the item's (no-break space, VAT symbol)
  uint64_t Ptu = 0;     // the "P" of "PTU" in any letter case
  uint64_t Vat = 0;     // the VAT symbol
  uint64_t Nbsp = 0;    // the no-break space
  uint64_t Breaks = 0;  // CR and LF
  uint64_t Candidates() const { return Others | Ptu | Vat | Nbsp; }
};

#if defined(QUORVEL_LINECURSOR_AVX2)
__attribute__((target("avx2"), always_inline)) inline uint64_t Bits32(__m256i x) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(x));
}

// The maps of 32 bytes from `p` on (two more bytes are read), into the bits from `shift` on.
__attribute__((target("avx2"), always_inline)) inline void GoodsMasks32(const char* p, TGoodsMapWord& m,
                                                                         unsigned shift) {
  // The other marker bytes (AA, B4, B7, 85) by their two halves: a bit for each high half
  // (A, B, 8), set in the table of the low halves where that high half makes a marker.
  const __m256i highTable = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 1, 2, 0, 0, 0, 0,  //
                                             0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 1, 2, 0, 0, 0, 0);
  const __m256i lowTable = _mm256_setr_epi8(0, 0, 0, 0, 2, 4, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0,  //
                                            0, 0, 0, 0, 2, 4, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0F), zero = _mm256_setzero_si256(), bit = _mm256_set1_epi8(0x20);
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
  const __m256i high = _mm256_shuffle_epi8(highTable, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
  const __m256i low = _mm256_shuffle_epi8(lowTable, _mm256_and_si256(v, nibble));
  const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(high, low), zero);
  const __m256i ptu = _mm256_and_si256(
      _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(v, bit), _mm256_set1_epi8('p')),
                       _mm256_cmpeq_epi8(_mm256_or_si256(v1, bit), _mm256_set1_epi8('t'))),
      _mm256_cmpeq_epi8(_mm256_or_si256(v2, bit), _mm256_set1_epi8('u')));
  m.Others |= (Bits32(none) ^ 0xFFFFFFFFu) << shift;
  m.Ptu |= Bits32(ptu) << shift;
  m.Vat |= Bits32(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(kVatSymbol))) << shift;
  m.Nbsp |= Bits32(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(kNoBreakSpace))) << shift;
  m.Breaks |= Bits32(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')),
                                   _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')))) << shift;
}

__attribute__((target("avx2"), always_inline)) inline void GoodsMasks64(const char* p, TGoodsMapWord& m) {
  m = {};
  GoodsMasks32(p, m, 0);
  GoodsMasks32(p + 32, m, 32);
}

// The same with one 64-byte step, where the processor has AVX-512 (BW): the compares give the
// maps directly.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void GoodsMasks64Wide(const char* p,
                                                                                        TGoodsMapWord& m) {
  alignas(64) static constexpr char kHigh[64] = {0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 1, 2, 0, 0, 0, 0,  //
                                                 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 1, 2, 0, 0, 0, 0,  //
                                                 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 1, 2, 0, 0, 0, 0,  //
                                                 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 1, 2, 0, 0, 0, 0};
  alignas(64) static constexpr char kLow[64] = {0, 0, 0, 0, 2, 4, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0,  //
                                                0, 0, 0, 0, 2, 4, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0,  //
                                                0, 0, 0, 0, 2, 4, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0,  //
                                                0, 0, 0, 0, 2, 4, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0};
  const __m512i nibble = _mm512_set1_epi8(0x0F), bit = _mm512_set1_epi8(0x20);
  const __m512i v = _mm512_loadu_si512(p);
  const __m512i v1 = _mm512_loadu_si512(p + 1);
  const __m512i v2 = _mm512_loadu_si512(p + 2);
  const __m512i high = _mm512_shuffle_epi8(_mm512_load_si512(kHigh), _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble));
  const __m512i low = _mm512_shuffle_epi8(_mm512_load_si512(kLow), _mm512_and_si512(v, nibble));
  m.Others = _mm512_test_epi8_mask(high, low);
  m.Ptu = _mm512_cmpeq_epi8_mask(_mm512_or_si512(v, bit), _mm512_set1_epi8('p')) &
          _mm512_cmpeq_epi8_mask(_mm512_or_si512(v1, bit), _mm512_set1_epi8('t')) &
          _mm512_cmpeq_epi8_mask(_mm512_or_si512(v2, bit), _mm512_set1_epi8('u'));
  m.Vat = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(kVatSymbol));
  m.Nbsp = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(kNoBreakSpace));
  m.Breaks = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r')) | _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n'));
}

bool CpuHasAvx512Bw() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has;
}
#endif

// Hands a goods filler the lines of one printout's body [begin, end) (whole lines, as the
// scanner splits them) that a goods reading has to see, in order: each line longer than
// kMinMarkedLine that holds a byte of kGoodsBytes or "PTU" in any case, and before a line with
// a VAT symbol the line the filler saw last when it would read every line (the line before it
// that is longer than kMinMarkedLine), which is where a receipt item's quantity may stand. The
// filler then reads the same items, and fails on the same line, as when it is handed every
// line. A line whose only markers are an item's goes to the filler's item steps alone.
class TGoodsLineFeed {
 public:
  TGoodsLineFeed(TReceiptFiller& filler, const char* begin, const char* end)
      : filler_(filler), begin_(begin), end_(end), afterPassed_(begin) {}

  void Run() {
#if defined(QUORVEL_LINECURSOR_AVX2)
    if (linecursor::CpuHasAvx2() && GoodsBytes().PtuByBit) {
      const auto size = static_cast<std::size_t>(end_ - begin_);
      thread_local std::vector<TGoodsMapWord> maps;
      if (maps.size() < (size + 63) / 64) maps.resize((size + 63) / 64);
      if (CpuHasAvx512Bw())
        MapsAvx512(maps.data());
      else
        MapsAvx2(maps.data());
      Walk(maps.data());
      return;
    }
#endif
    const auto& table = GoodsBytes();
    const char* lineStart = begin_;  // the start of the line holding `at`
    for (const char* at = begin_; at < end_;) {
      if (IsBreak(*at)) {
        lineStart = ++at;
        continue;
      }
      const bool candidate = !table.PtuByBit || table.Marks[static_cast<unsigned char>(*at)] ||
                             (end_ - at >= 3 && (at[0] | 0x20) == 'p' && (at[1] | 0x20) == 't' && (at[2] | 0x20) == 'u');
      if (!candidate) {
        ++at;
        continue;
      }
      const char* end = FindBreak(at);
      const std::string_view line(lineStart, static_cast<std::size_t>(end - lineStart));
      at = lineStart = Pass(lineStart, end, false, FindFrom2(line, kVatSymbol), std::string_view::npos);
    }
  }

 private:
  static constexpr std::size_t kNoBit = ~std::size_t{0};

#if defined(QUORVEL_LINECURSOR_AVX2)
  // The maps of the whole body, 64 bytes a step with nothing else in the loop; the lines are
  // then walked on the maps. The last bytes come from a copy with zeros after them: nothing past
  // the body is read, and a zero byte sets no bit of any map, so nothing past the body is marked
  // and no "PTU" runs past its end.
#define QUORVEL_GOODS_MAPS(MASKS)                                   \
  const auto size = static_cast<std::size_t>(end_ - begin_);        \
  const std::size_t words = (size + 63) / 64;                       \
  std::size_t w = 0;                                                \
  for (; size - w * 64 >= 66; ++w) MASKS(begin_ + w * 64, maps[w]); \
  for (; w < words; ++w) {                                          \
    alignas(64) char tail[192] = {};                                \
    std::memcpy(tail, begin_ + w * 64, size - w * 64);              \
    MASKS(tail, maps[w]);                                           \
  }
  __attribute__((target("avx2"))) void MapsAvx2(TGoodsMapWord* maps) const { QUORVEL_GOODS_MAPS(GoodsMasks64) }
  __attribute__((target("avx512f,avx512bw"))) void MapsAvx512(TGoodsMapWord* maps) const {
    QUORVEL_GOODS_MAPS(GoodsMasks64Wide)
  }
#undef QUORVEL_GOODS_MAPS
#endif

  // The candidate lines of the maps.
  void Walk(const TGoodsMapWord* maps) {
    const auto size = static_cast<std::size_t>(end_ - begin_);
    const std::size_t words = (size + 63) / 64;
    std::size_t pos = 0;  // a line start
    for (;;) {
      if (pos >= size) return;
      // Mostly the next candidate's line lies whole within the 64 bytes from `pos` on: it is
      // taken from the one window of the maps there.
      const TGoodsMapWord window = WindowAt(maps, words, pos);
      if (const uint64_t candidates = window.Candidates(); candidates != 0) {
        const unsigned c = static_cast<unsigned>(__builtin_ctzll(candidates));
        const uint64_t after = window.Breaks >> c;  // the breaks from the candidate on
        if (after != 0) {
          const uint64_t before = window.Breaks & ((uint64_t{1} << c) - 1);
          const unsigned s = before != 0 ? 64u - static_cast<unsigned>(__builtin_clzll(before)) : 0u;
          const unsigned e = c + static_cast<unsigned>(__builtin_ctzll(after));  // < 64, so s + 1 < 64
          const std::size_t start = pos + s, end = pos + e;
          if (e - s <= kMinMarkedLine) {
            pos = static_cast<std::size_t>(Pass(begin_ + start, begin_ + end, false, 0, 0) - begin_);
            continue;
          }
          // The markers from the line's second character on.
          const uint64_t inLine = ((uint64_t{1} << e) - 1) & ~((uint64_t{1} << (s + 1)) - 1);
          const uint64_t vats = window.Vat & inLine, nbsps = window.Nbsp & inLine;
          const std::size_t vat =
              vats != 0 ? static_cast<std::size_t>(__builtin_ctzll(vats)) - s : std::string_view::npos;
          const std::size_t nbsp =
              nbsps != 0 ? static_cast<std::size_t>(__builtin_ctzll(nbsps)) - s : std::string_view::npos;
          const bool itemsOnly =
              (window.Others & inLine) == 0 && ((window.Ptu & inLine) == 0 || !HasVatTotalText(maps, start, end));
          pos = static_cast<std::size_t>(Pass(begin_ + start, begin_ + end, itemsOnly, vat, nbsp) - begin_);
          continue;
        }
      }
      // The first candidate from `pos` on.
      std::size_t w = pos / 64;
      if (w >= words) return;
      uint64_t word = maps[w].Candidates() & (~uint64_t{0} << (pos % 64));
      while (word == 0) {
        if (++w >= words) return;
        word = maps[w].Candidates();
      }
      const std::size_t c = w * 64 + static_cast<std::size_t>(__builtin_ctzll(word));
      const std::size_t lastBreak = LastBreakBefore(maps, c, pos);
      const std::size_t start = lastBreak == kNoBit ? pos : lastBreak + 1;
      // No break stands in [start, c): the first break from the line's start is its end.
      const TGoodsMapWord bits = WindowAt(maps, words, start);
      const std::size_t end = bits.Breaks != 0 ? start + static_cast<std::size_t>(__builtin_ctzll(bits.Breaks))
                                               : std::min(First(maps, &TGoodsMapWord::Breaks, c, size), size);
      if (end - start <= kMinMarkedLine) {
        pos = static_cast<std::size_t>(Pass(begin_ + start, begin_ + end, false, 0, 0) - begin_);
        continue;
      }
      // The markers from the line's second character on: for a line shorter than a map word,
      // from the one window of the maps at its start.
      std::size_t vat, nbsp;
      bool itemsOnly;
      if (end - start < 64) {
        const uint64_t inLine = ((uint64_t{1} << (end - start)) - 1) & ~uint64_t{1};
        const uint64_t vats = bits.Vat & inLine, nbsps = bits.Nbsp & inLine;
        vat = vats != 0 ? static_cast<std::size_t>(__builtin_ctzll(vats)) : std::string_view::npos;
        nbsp = nbsps != 0 ? static_cast<std::size_t>(__builtin_ctzll(nbsps)) : std::string_view::npos;
        itemsOnly = (bits.Others & inLine) == 0 && ((bits.Ptu & inLine) == 0 || !HasVatTotalText(maps, start, end));
      } else {
        const std::size_t v = First(maps, &TGoodsMapWord::Vat, start + 1, end);
        const std::size_t n = First(maps, &TGoodsMapWord::Nbsp, start + 1, end);
        vat = v == kNoBit ? std::string_view::npos : v - start;
        nbsp = n == kNoBit ? std::string_view::npos : n - start;
        itemsOnly = First(maps, &TGoodsMapWord::Others, start + 1, end) == kNoBit && !HasVatTotalText(maps, start, end);
      }
      pos = static_cast<std::size_t>(Pass(begin_ + start, begin_ + end, itemsOnly, vat, nbsp) - begin_);
    }
  }

  // Whether the line [start, end) holds "SUMA PTU" (in any letter case) from its second
  // character on: its "PTU" is one the maps mark, with "SUMA " before it.
  bool HasVatTotalText(const TGoodsMapWord* maps, std::size_t start, std::size_t end) const {
    static_assert(kVatTotalText.size() == 8 && kVatTotalText.substr(4) == " PTU");
    const auto& up = AnsiUpperTable();
    for (std::size_t p = First(maps, &TGoodsMapWord::Ptu, start + 6, end); p != kNoBit;
         p = First(maps, &TGoodsMapWord::Ptu, p + 1, end)) {
      if (p + 3 > end) break;
      std::size_t k = 0;
      while (k < 5 && up[static_cast<unsigned char>(begin_[p - 5 + k])] == static_cast<unsigned char>(kVatTotalText[k]))
        ++k;
      if (k == 5) return true;
    }
    return false;
  }

  // 64 bits of each map from bit `at` on (zeros past the maps).
  static TGoodsMapWord WindowAt(const TGoodsMapWord* maps, std::size_t words, std::size_t at) {
    const std::size_t w = at / 64;
    const unsigned shift = static_cast<unsigned>(at % 64);
    if (w >= words) return {};
    const TGoodsMapWord& a = maps[w];
    TGoodsMapWord bits{a.Others >> shift, a.Ptu >> shift, a.Vat >> shift, a.Nbsp >> shift, a.Breaks >> shift};
    if (shift != 0 && w + 1 < words) {
      const TGoodsMapWord& b = maps[w + 1];
      const unsigned back = 64 - shift;
      bits.Others |= b.Others << back;
      bits.Ptu |= b.Ptu << back;
      bits.Vat |= b.Vat << back;
      bits.Nbsp |= b.Nbsp << back;
      bits.Breaks |= b.Breaks << back;
    }
    return bits;
  }

  // The first set bit of `field` in [from, to); kNoBit when there is none.
  static std::size_t First(const TGoodsMapWord* maps, uint64_t TGoodsMapWord::*field, std::size_t from, std::size_t to) {
    if (from >= to) return kNoBit;
    std::size_t w = from / 64;
    uint64_t word = maps[w].*field & (~uint64_t{0} << (from % 64));
    while (word == 0) {
      if (++w * 64 >= to) return kNoBit;
      word = maps[w].*field;
    }
    const std::size_t bit = w * 64 + static_cast<std::size_t>(__builtin_ctzll(word));
    return bit < to ? bit : kNoBit;
  }

  // The last break in [from, before); kNoBit when there is none.
  static std::size_t LastBreakBefore(const TGoodsMapWord* maps, std::size_t before, std::size_t from) {
    if (before <= from) return kNoBit;
    std::size_t w = (before - 1) / 64;
    const unsigned top = static_cast<unsigned>((before - 1) % 64);
    uint64_t word = maps[w].Breaks & (top == 63 ? ~uint64_t{0} : (uint64_t{1} << (top + 1)) - 1);
    for (;;) {
      if (word != 0) {
        const std::size_t bit = w * 64 + 63 - static_cast<std::size_t>(__builtin_clzll(word));
        return bit >= from ? bit : kNoBit;
      }
      if (w == 0 || w * 64 <= from) return kNoBit;
      word = maps[--w].Breaks;
    }
  }

  const char* FindBreak(const char* p) const {
    while (p < end_ && !IsBreak(*p)) ++p;
    return p;
  }

  // Hands over the line [start, end) when it is long enough; returns the start of the next line.
  // `itemsOnly`: the line holds from its second character on no marker but an item's (which
  // stand at `vat` and `nbsp`, as FindFrom2 gives them); else the filler looks at the whole line
  // (`vat` must be right all the same).
  const char* Pass(const char* start, const char* end, bool itemsOnly, std::size_t vat, std::size_t nbsp) {
    const std::string_view line(start, static_cast<std::size_t>(end - start));
    const bool handed = line.size() > kMinMarkedLine;
    if (handed) {
      if (vat != std::string_view::npos && start != afterPassed_) {
        // The line before holds no candidate byte at all, so no marker where the maps told
        // this line's markers.
        const std::string_view before = LongLineBefore(start);
        if (before.data() != nullptr) {
          if (itemsOnly)
            filler_.GoodsItemLine(before, std::string_view::npos, std::string_view::npos);
          else
            filler_.PrintoutLine(before);
        }
      }
      if (itemsOnly)
        filler_.GoodsItemLine(line, vat, nbsp);
      else
        filler_.PrintoutLine(line);
    }
    const char* next = end;
    if (next < end_) next += (*next == '\r' && next + 1 < end_ && next[1] == '\n') ? 2 : 1;
    if (handed) afterPassed_ = next;
    return next;
  }

  // The last line longer than kMinMarkedLine before the line starting at `start` and after the
  // last line handed over; a view without data when there is none.
  std::string_view LongLineBefore(const char* start) const {
    const char* e = start;
    while (e > afterPassed_) {
      const char* lineEnd = e - 1;  // the break (or the LF of a CR LF) before `e`
      if (*lineEnd == '\n' && lineEnd > afterPassed_ && lineEnd[-1] == '\r') --lineEnd;
      const char* lineStart = lineEnd;
      while (lineStart > afterPassed_ && !IsBreak(lineStart[-1])) --lineStart;
      if (static_cast<std::size_t>(lineEnd - lineStart) > kMinMarkedLine)
        return std::string_view(lineStart, static_cast<std::size_t>(lineEnd - lineStart));
      e = lineStart;
    }
    return {};
  }

  TReceiptFiller& filler_;
  const char* begin_;
  const char* end_;
  const char* afterPassed_;  // the start of the line after the last line handed over
};

// The printouts a scan enters, each as its number, kind, date and body: the bytes from the
// line after its opening line to the end of the last line the scan handed over (its closing
// line not included). Nothing of a printout is read here: a goods reading runs over the bodies
// of the printouts it needs afterwards.
class TPrintoutBodies : public TPrintoutSink {
 public:
  struct TBody {
    int32_t Number = 0;
    int32_t Kind = 0;
    TDateTime Date = 0;
    const char* Begin = nullptr;
    const char* End = nullptr;
  };

  void PrintoutNumber(int32_t number) override { List.push_back({number, 0, 0, nullptr, nullptr}); }
  void BeginPrintout(int32_t kind, TDateTime date) override {
    List.back().Kind = kind;
    List.back().Date = date;
  }
  void PrintoutLine(std::string_view line) override { Extend(line); }
  bool TakesText() const override { return true; }
  void PrintoutText(std::string_view lines) override { Extend(lines); }

  std::vector<TBody> List;

 private:
  void Extend(std::string_view piece) {
    TBody& body = List.back();
    if (body.Begin == nullptr) body.Begin = piece.data();
    body.End = piece.data() + piece.size();
  }
};

// The receipt that a goods filler reads a printout's other values into: a base of its own, so
// that it is built before the filler that refers to it.
struct TScratchReceipt {
  TReceipt Receipt;
};

// Reads the items of every printout the scan enters, by the receipt's line rules, into one list
// (each name kept once, an item being its name's number and its quantity), and gives for a
// printout number the items of the last printout of that number entered (as a scan for that
// number alone leaves its receipt).
class TGoodsByNumber : private TScratchReceipt, public TReceiptFiller {
 public:
  TGoodsByNumber() : TReceiptFiller(Receipt, true) {}

  void PrintoutNumber(int32_t number) override { printouts_.push_back({number, items_.size()}); }

  // Reads the goods of a printout a scan entered; raises what the filler raises.
  void Read(const TPrintoutBodies::TBody& body) {
    PrintoutNumber(body.Number);
    BeginPrintout(body.Kind, body.Date);
    if (body.Begin != nullptr) TGoodsLineFeed(*this, body.Begin, body.End).Run();
  }

  // Adds the goods of the last printout entered with each of `numbers` to `goods`, each name
  // once with its sum.
  void AddGoods(const std::vector<int32_t>& numbers, TPLUList& goods) const {
    // The printouts by number, in scan order within a number: the last of each number ends its
    // run. `numbers` is ascending, so both lists are walked once.
    std::vector<std::pair<int32_t, std::size_t>> order(printouts_.size());
    for (std::size_t p = 0; p < printouts_.size(); ++p) order[p] = {printouts_[p].Number, p};
    if (!std::is_sorted(order.begin(), order.end())) std::sort(order.begin(), order.end());
    std::vector<TAmount> sums(names_.size());
    std::vector<bool> seen(names_.size());
    std::size_t at = 0;
    for (const int32_t number : numbers) {
      while (at < order.size() && order[at].first < number) ++at;
      if (at == order.size() || order[at].first != number) continue;
      while (at + 1 < order.size() && order[at + 1].first == number) ++at;
      const std::size_t p = order[at].second;
      const std::size_t end = p + 1 < printouts_.size() ? printouts_[p + 1].FirstItem : items_.size();
      for (std::size_t i = printouts_[p].FirstItem; i < end; ++i) {
        sums[items_[i].Name] += items_[i].Quantity;
        seen[items_[i].Name] = true;
      }
    }
    for (std::size_t n = 0; n < names_.size(); ++n)
      if (seen[n]) goods.Add(names_[n], sums[n]);
  }

 protected:
  void AddItem(std::string_view name, std::string_view, TAmount quantity) override {
    items_.push_back({NameNumber(name), quantity});
  }

 private:
  // The number of a name, the name kept when it is new. A shop sells a few hundred goods over
  // thousands of items: a small open table keyed on the name's length and ends finds each one
  // without hashing the whole name.
  uint32_t NameNumber(std::string_view name) {
    if (slots_.size() < 2 * names_.size() + 2) Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Key(name) & mask;; i = (i + 1) & mask) {
      const uint32_t slot = slots_[i];
      if (slot == 0) {
        names_.emplace_back(name);
        slots_[i] = static_cast<uint32_t>(names_.size());
        return static_cast<uint32_t>(names_.size() - 1);
      }
      if (names_[slot - 1] == name) return slot - 1;
    }
  }
  static std::size_t Key(std::string_view name) {
    uint64_t head = 0, tail = 0;
    std::memcpy(&head, name.data(), std::min<std::size_t>(8, name.size()));
    if (name.size() > 8) std::memcpy(&tail, name.data() + name.size() - std::min<std::size_t>(8, name.size() - 8),
                                     std::min<std::size_t>(8, name.size() - 8));
    const uint64_t k = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ name.size();
    return static_cast<std::size_t>(k ^ (k >> 29));
  }

  void Grow() {
    std::vector<uint32_t> fresh(std::max<std::size_t>(64, slots_.size() * 2));
    const std::size_t mask = fresh.size() - 1;
    for (std::size_t n = 0; n < names_.size(); ++n) {
      std::size_t i = Key(names_[n]) & mask;
      while (fresh[i] != 0) i = (i + 1) & mask;
      fresh[i] = static_cast<uint32_t>(n + 1);
    }
    slots_ = std::move(fresh);
  }

  struct TPrintout {
    int32_t Number;
    std::size_t FirstItem;
  };
  struct TItem {
    uint32_t Name;
    TAmount Quantity;
  };
  std::vector<TPrintout> printouts_;  // in scan order; a printout's items run to the next one's
  std::vector<TItem> items_;
  std::vector<AnsiString> names_;
  std::vector<uint32_t> slots_;  // name number + 1, 0 for a free slot
};

// The printout numbers asked of one file, ascending.
struct TFileNumbers {
  AnsiString File;
  std::vector<int32_t> Numbers;
};

// A failure of the inventory: the printout number whose scan failed, and its error.
struct TFailure {
  int32_t Number = 0;
  std::exception_ptr Error;
};

// The way of one scan per number: each number's own scan of the file, in ascending order, up to
// the first that fails.
void AddOneByOne(const TFileNumbers& file, std::string& buffer, TPLUList& inventory, std::optional<TFailure>& failure) {
  TSearchRec criteria;
  criteria.DocKind = kDocKindAll;
  TReceipt receipt;
  TDailyReportExtractor extractor;
  for (const int32_t number : file.Numbers) {
    receipt.Clear();
    criteria.PrintoutNoFrom = number;
    criteria.PrintoutNoTo = number;
    bool found = false;
    try {
      extractor.ScanPrintouts(criteria, std::filesystem::path(file.File),
                              [&found](const TRcpData&, int32_t) { found = true; }, &receipt, nullptr, &buffer);
    } catch (...) {
      if (!failure || number < failure->Number) failure = TFailure{number, std::current_exception()};
      return;
    }
    if (!found) continue;
    for (const auto& item : receipt.Items) inventory.Add(item->Name, item->Quantity);
  }
}

// One scan of the file for all its numbers. Where that scan cannot stand for the scans one by
// one (it failed, so the first failing number is to be found, or a printout opened inside
// another), the file is done one number at a time instead.
void AddFile(const TFileNumbers& file, std::string& buffer, TPLUList& inventory, std::optional<TFailure>& failure) {
  TSearchRec criteria;
  criteria.DocKind = kDocKindAll;
  std::vector<int32_t> found;
  TPrintoutBodies bodies;
  TGoodsByNumber goods;
  bool exact = true;
  try {
    ReadWholeFile(std::filesystem::path(file.File), buffer);
    ScanPrintoutNumbers(criteria, file.Numbers, buffer, file.File,
                        [&found](const TRcpData& rec, int32_t) { found.push_back(rec.PrintoutNo); }, &bodies, exact);
    // The scan ran on past a printout whose goods do not read, where the filler as its sink
    // would have stopped it; either way the numbers are then done one by one.
    if (exact)
      for (const auto& body : bodies.List) goods.Read(body);
  } catch (...) {
    exact = false;
  }
  if (!exact) {
    AddOneByOne(file, buffer, inventory, failure);
    return;
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  // Summed by name first: the inventory's sorted list then sees each name of the file once.
  goods.AddGoods(found, inventory);
}

// The files on worker threads, each file's goods in a list of its own that this thread adds to
// the inventory in file order, asking about Escape before each file as one thread would.
bool AddFilesInParallel(const std::vector<TFileNumbers>& files, unsigned threads, TPLUList& inventory,
                        std::optional<TFailure>& failure, TUserPrompts* prompts) {
  struct TFileGoods {
    TPLUList Goods;
    std::optional<TFailure> Failure;
  };
  std::vector<std::string> buffers(threads);
  return RunInOrder<TFileGoods>(
      files.size(), threads, 4 * static_cast<std::size_t>(threads),
      [&](unsigned thread, std::size_t i) {
        TFileGoods out;
        try {
          AddFile(files[i], buffers[thread], out.Goods, out.Failure);
        } catch (...) {
          out.Failure = TFailure{files[i].Numbers.front(), std::current_exception()};
        }
        return out;
      },
      [&](std::size_t) { return !(prompts && AskStopReading(*prompts)); },
      [&](std::size_t, TFileGoods& result) {
        for (const auto& [name, quantity] : result.Goods.Items) inventory.Add(name, quantity);
        if (result.Failure && (!failure || result.Failure->Number < failure->Number)) failure = result.Failure;
        return true;
      });
}

// The printout numbers taken so far, one bit each in pages of 65536 numbers.
class TNumberSet {
 public:
  // False when the number was taken already.
  bool Insert(int32_t number) {
    const auto n = static_cast<uint32_t>(number);
    // The numbers of a file mostly share a page: the page of the number before is kept.
    if (last_ == nullptr || lastKey_ != n >> 16) {
      auto& page = pages_[n >> 16];
      if (!page) page = std::make_unique<std::array<uint64_t, 1024>>();
      last_ = page.get();
      lastKey_ = n >> 16;
    }
    uint64_t& word = (*last_)[(n >> 6) & 1023u];
    const uint64_t bit = uint64_t{1} << (n & 63u);
    if (word & bit) return false;
    word |= bit;
    return true;
  }

 private:
  std::unordered_map<uint32_t, std::unique_ptr<std::array<uint64_t, 1024>>> pages_;
  std::array<uint64_t, 1024>* last_ = nullptr;
  uint32_t lastKey_ = 0;
};

// What the worker that searched a file hands over: the printout numbers of its rows and the
// goods of those printouts, read from the bytes the search read.
struct TFollowedFile {
  AnsiString File;
  std::vector<int32_t> Numbers;  // of the rows, ascending, once each
  // False when the printouts the search entered cannot stand for those a scan by number enters
  // (an opening inside a printout): the file is then read again the way BuildInventory reads it.
  bool Read = false;
  std::vector<int32_t> Failed;  // the numbers a printout of which failed to read, ascending
  std::unique_ptr<TGoodsByNumber> Goods;
  TPLUList Sums;  // the goods of all of Numbers, when none failed
  std::exception_ptr Error;  // the search's
};

TFollowedFile SearchAndReadFile(const std::filesystem::path& file, const AnsiString& name, const TSearchRec& criteria,
                                bool prefilter, TFileBuffer& buffer) {
  TFollowedFile out;
  try {
    std::string_view text;
    if (!ReadForSearch(file, criteria, prefilter, buffer, text)) return out;
    TPrintoutBodies bodies;
    bool nested = false;
    ScanPrintoutTextFollowed(criteria, text, name,
                             [&out](const TRcpData& rec, int32_t) { out.Numbers.push_back(rec.PrintoutNo); }, bodies,
                             nested);
    if (out.Numbers.empty()) return out;
    std::sort(out.Numbers.begin(), out.Numbers.end());
    out.Numbers.erase(std::unique(out.Numbers.begin(), out.Numbers.end()), out.Numbers.end());
    out.File = name;
    if (nested) return out;
    out.Goods = std::make_unique<TGoodsByNumber>();
    std::size_t hint = 0;
    for (const auto& body : bodies.List) {
      if (!HasPrintoutNumber(out.Numbers, body.Number, hint)) continue;
      try {
        out.Goods->Read(body);
      } catch (...) {
        out.Failed.push_back(body.Number);
      }
    }
    std::sort(out.Failed.begin(), out.Failed.end());
    out.Read = true;
    if (out.Failed.empty()) out.Goods->AddGoods(out.Numbers, out.Sums);
  } catch (...) {
    out.Error = std::current_exception();
  }
  return out;
}

// The inventory's ending: "Brak danych" for no goods, else the lines.
bool FinishLines(const TPLUList& inventory, TUserPrompts& prompts, std::vector<AnsiString>& lines) {
  if (inventory.Count() == 0) {
    prompts.ShowMessage("Brak danych", "Brak danych", TMessageKind::Information);
    lines.clear();
    return false;
  }
  inventory.ToLines(lines);
  return true;
}

}  // namespace

bool SearchInventoryLines(const TPrintoutsSet& files, const TSearchRec& criteria, TUserPrompts& prompts,
                          const TProgressFn& progress, std::vector<AnsiString>& lines, bool* stopped) {
  if (stopped) *stopped = false;
  const auto stop = [&] {
    if (stopped) *stopped = true;
    lines.clear();
    return false;
  };
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(SearchThreadCount(), files.RecordCount()));
  // The search's printouts stand for those of the scans by number only where the search enters
  // every kind; a search on one thread, or one that ends at a first match, goes the long way.
  if (criteria.StopAtFirst || criteria.DocKind != kDocKindAll || threads < 2) {
    TRCPSet printouts;
    if (!SearchPrintouts(files, criteria, printouts, prompts, nullptr, progress)) return stop();
    return InventoryLines(printouts, prompts, lines, stopped);
  }

  // As SearchPrintouts on worker threads, each worker reading the goods of the file it searched;
  // then, as BuildInventory, each number is taken from the first file that has a row of it.
  const bool prefilter = SearchPrefilters(criteria);
  std::vector<TFileBuffer> buffers(threads);
  TNumberSet taken;
  TPLUList inventory;
  std::vector<TFileNumbers> again;  // files to be read as BuildInventory reads them
  std::size_t goodsFiles = 0;       // the files BuildInventory would read
  std::exception_ptr error;
  const bool completed = RunInOrder<TFollowedFile>(
      files.RecordCount(), threads, kFilesAheadPerThread * threads,
      [&](unsigned thread, std::size_t i) {
        return SearchAndReadFile(std::filesystem::path(files[i].File), files[i].File, criteria, prefilter,
                                 buffers[thread]);
      },
      [&](std::size_t i) {
        if (AskStopReading(prompts)) return false;
        if (progress) progress(files[i].File);
        return true;
      },
      [&](std::size_t, TFollowedFile& file) {
        if (file.Error) {
          error = file.Error;
          return false;
        }
        std::vector<int32_t> own;
        for (const int32_t number : file.Numbers)
          if (taken.Insert(number)) own.push_back(number);
        if (own.empty()) return true;
        ++goodsFiles;
        const bool failed = std::any_of(own.begin(), own.end(), [&file](int32_t n) {
          return std::binary_search(file.Failed.begin(), file.Failed.end(), n);
        });
        if (!file.Read || failed) {
          again.push_back({file.File, std::move(own)});
        } else if (own.size() == file.Numbers.size()) {
          for (const auto& [name, quantity] : file.Sums.Items) inventory.Add(name, quantity);
        } else {
          file.Goods->AddGoods(own, inventory);
        }
        return true;
      });
  if (error) std::rethrow_exception(error);
  if (!completed) return stop();
  if (progress) progress("Koniec");
  // Escape is looked at once for each file the inventory reads, as when it reads them itself.
  for (std::size_t i = 0; i < goodsFiles; ++i)
    if (AskStopReading(prompts)) return stop();
  std::optional<TFailure> failure;
  std::string buffer;
  for (const TFileNumbers& file : again) AddFile(file, buffer, inventory, failure);
  if (failure) std::rethrow_exception(failure->Error);
  return FinishLines(inventory, prompts, lines);
}

bool BuildInventory(TRCPSet& printouts, TPLUList& inventory, TUserPrompts* prompts) {
  printouts.SortBy("PrintoutNo", true);
  // Each number once, from its first row; the numbers gathered by file, the files in the order
  // their first number comes.
  std::vector<TFileNumbers> files;
  std::unordered_map<std::string_view, std::size_t> fileIndex;
  bool first = true;
  int32_t previous = 0;
  for (const TRCPSetRow& row : printouts) {
    if (!first && row.PrintoutNo == previous) continue;
    first = false;
    previous = row.PrintoutNo;
    const auto [it, added] = fileIndex.try_emplace(row.File.str(), files.size());
    if (added) files.push_back({row.File.str(), {}});
    files[it->second].Numbers.push_back(row.PrintoutNo);
  }
  std::optional<TFailure> failure;
  const unsigned threads =
      static_cast<unsigned>(std::min<std::size_t>(SearchThreadCount(), files.size()));
  if (threads < 2) {
    std::string buffer;
    for (const TFileNumbers& file : files) {
      if (prompts && AskStopReading(*prompts)) return false;
      // A file whose numbers all lie above a failure found already cannot change the outcome.
      if (failure && file.Numbers.front() > failure->Number) continue;
      AddFile(file, buffer, inventory, failure);
    }
  } else if (!AddFilesInParallel(files, threads, inventory, failure, prompts)) {
    return false;
  }
  if (failure) std::rethrow_exception(failure->Error);
  return true;
}

bool InventoryLines(TRCPSet& printouts, TUserPrompts& prompts, std::vector<AnsiString>& lines, bool* stopped) {
  if (stopped) *stopped = false;
  TPLUList inventory;
  if (!BuildInventory(printouts, inventory, &prompts)) {
    if (stopped) *stopped = true;
    lines.clear();
    return false;
  }
  return FinishLines(inventory, prompts, lines);
}

}  // namespace quorvel
