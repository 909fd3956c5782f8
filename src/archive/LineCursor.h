// Walking the lines of an electronic-copy file in memory, stopping only at the lines a scan needs.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Where the processor has AVX2, the searches over the whole text take 32 bytes per step; the
// program itself stays built for plain x86-64.
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUORVEL_LINECURSOR_AVX2 1
#include <immintrin.h>
#endif

namespace quorvel::linecursor {

// Bits of the marker bytes a line holds.
enum : uint32_t {
  kBitReceipt = 1u << 0,
  kBitPharmacy = 1u << 1,
  kBitUnique = 1u << 2,
  kBitClose = 1u << 3,
  kBitNbsp = 1u << 4,
  kBitVat = 1u << 5,
  kBitTime = 1u << 6,
};

// Multi-byte texts the cursor finds over the whole buffer.
enum : int { kNeedleInvoice = 0, kNeedleIssueDate = 1, kNeedleText = 2, kNeedles = 3 };

inline bool CpuHasAvx2() {
#if defined(QUORVEL_LINECURSOR_AVX2)
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return has;
#else
  return false;
#endif
}

#if defined(QUORVEL_LINECURSOR_AVX2)
// The byte bits of two 32-byte comparison results as one 64-bit mask, `a`'s in the low half.
__attribute__((target("avx2"), always_inline)) inline uint64_t Mask64(__m256i a, __m256i b) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(a)) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(b))) << 32;
}
#endif

constexpr std::array<uint32_t, 256> MakeByteBits() {
  std::array<uint32_t, 256> t{};
  t[0xA4] = kBitReceipt;
  t[0x1F] = kBitPharmacy;
  t[0xBB] = kBitUnique;
  t[0x87] = kBitClose;
  t[0xA0] = kBitNbsp;
  t[0xA8] = kBitVat;
  t[0xA1] = kBitTime;
  return t;
}
inline constexpr std::array<uint32_t, 256> kByteBits = MakeByteBits();

// The marker bytes of each set of kBit*: a scan changes the wanted set a few times per printout,
// and a look-up costs less than gathering the bytes again.
struct TArmedBytes {
  std::array<char, 7> Values{};
  int Count = 0;
};
constexpr std::array<TArmedBytes, 128> MakeArmedBytes() {
  constexpr unsigned char kValues[7] = {0xA4, 0x1F, 0xBB, 0x87, 0xA0, 0xA8, 0xA1};
  std::array<TArmedBytes, 128> t{};
  for (uint32_t set = 0; set < t.size(); ++set)
    for (const unsigned char v : kValues)
      if (set & kByteBits[v]) t[set].Values[static_cast<std::size_t>(t[set].Count++)] = static_cast<char>(v);
  return t;
}
inline constexpr std::array<TArmedBytes, 128> kArmedBytes = MakeArmedBytes();

// Walks the lines of a buffer (CR LF, LF or CR ends, as SplitLines splits them) and stops only
// at the lines the caller wants: those holding a wanted marker byte or a wanted text, or every
// line. Unless every line is wanted, the cursor jumps straight to the next wanted byte or text
// (found 32 bytes at a time) and only then looks back for the start of its line; the line
// breaks it jumped over are counted in bulk, so lines of no interest cost a few instructions
// per 16 bytes and no line is ever copied.
class TLineCursor {
 public:
  struct TLine {
    std::string_view Text;
    int32_t Index = 0;
    uint32_t Bytes = 0;    // kBit* of the wanted marker bytes anywhere in the line
    uint32_t Needles = 0;  // 1 << kNeedle* of the wanted texts the line holds
  };

  explicit TLineCursor(std::string_view text) : data_(text.data()), size_(text.size()) { cursors_.fill(0); }

  void SetNeedle(int i, std::string_view needle) {
    needles_[i] = needle;
    cursors_[i] = 0;
    known_[i] = false;
    rare_[i] = RarestByte(needle, needle.size());
    // A second byte, of another value where the needle has one, filters the candidates.
    second_[i] = RarestByte(needle, rare_[i]);
  }

  uint32_t WantBytes = 0;
  uint32_t WantNeedles = 0;
  bool WantAll = false;
  // Without line numbers (TLine::Index is then no line's number) the breaks jumped over are not
  // counted: a walk that only looks at the lines themselves is spared that pass over the text.
  bool WantIndex = true;

  bool Next(TLine& out) {
    if (lineStart_ >= size_) return false;
    std::size_t stop = kNone;
    for (int i = 0; i < kNeedles; ++i) {
      if (!(WantNeedles & (1u << i)) || needles_[i].empty()) continue;
      if (!known_[i] || cursors_[i] < lineStart_) {
        cursors_[i] = Find(i, lineStart_);
        known_[i] = true;
      }
      stop = std::min(stop, cursors_[i]);
    }
    std::size_t start = lineStart_;
    int32_t index = lineNo_;
    std::size_t from = lineStart_;  // where to look for the line's end
    if (WantBytes != armed_ || !armedOnce_) Arm();
    if (!WantAll) {
      // Neither a marker byte nor a needle is a line break, so the line holding the first of
      // them is the line to give.
      const std::size_t limit = std::min(stop, size_);
      std::size_t pos = lineStart_;  // the breaks before `pos` are counted in `breaks`
      int64_t breaks = 0;
      std::size_t target = kMore;
#if defined(QUORVEL_LINECURSOR_AVX2)
      // One pass finds the wanted byte, counts the breaks on the way and keeps the line's start.
      if (avx2_ && WantIndex && count_ > 0) target = Jump(pos, limit, breaks, start);
#endif
      if (target == kMore) {
        target = FindWanted(pos, limit);
        if (target >= size_) {
          lineStart_ = size_;
          return false;
        }
        start = LineStartBefore(target);
        if (WantIndex) breaks += CountBreaks(pos, start);
      }
      index = lineNo_ + static_cast<int32_t>(breaks);
      from = target;
    }
    // Before `from` the line holds no wanted byte when the cursor jumped to `from`.
    uint32_t bytes = 0;
    const std::size_t end = LineEnd(from, bytes);
    out.Text = std::string_view(data_ + start, end - start);
    out.Index = index;
    out.Bytes = bytes & WantBytes;
    out.Needles = 0;
    for (int i = 0; i < kNeedles; ++i)
      if ((WantNeedles & (1u << i)) && known_[i] && cursors_[i] >= start && cursors_[i] < end)
        out.Needles |= 1u << i;
    lineStart_ = LineAfter(end);
    lineNo_ = index + 1;
    return true;
  }

  // Whether the needle occurs anywhere from the cursor's place on (the place found is kept for
  // Next).
  bool HasNeedleAhead(int i) {
    if (needles_[i].empty()) return false;
    if (!known_[i] || cursors_[i] < lineStart_) {
      cursors_[i] = Find(i, lineStart_);
      known_[i] = true;
    }
    return cursors_[i] < size_;
  }

  // The first place of needle `i` within [from, end) (npos when there is none), looked for
  // apart from the walk: the cursor's own place of the needle is left as it is.
  std::size_t NeedleWithin(int i, std::size_t from, std::size_t end) const {
    return needles_[i].empty() ? kNone : Find(i, from, end);
  }

  // The line breaks between two line starts (a CR LF pair being one): the line numbers of a
  // walk without them, counted only where they are needed. Each place of the byte `mark` on the
  // way goes to sound(offset) in the same pass; `allSound` turns false when one gives false.
  template <class F>
  int32_t BreaksBetween(std::size_t from, std::size_t to, char mark, const F& sound, bool& allSound) const {
    std::size_t pos = from;
    int64_t count = 0;
#if defined(QUORVEL_LINECURSOR_AVX2)
    if (avx2_) count += BreaksAndMarksAvx2(pos, to, mark, sound, allSound);
#endif
    for (; pos < to; ++pos) {
      const char c = data_[pos];
      if (c == '\n' || (c == '\r' && data_[pos + 1] != '\n')) ++count;
      if (c == mark && !sound(pos)) allSound = false;
    }
    return static_cast<int32_t>(count);
  }

  // The first place of needle `i` from the cursor's place on, as HasNeedleAhead finds and keeps
  // it, with each place of the bytes `keys` in the stretch looked over handed to visit(offset)
  // in the same pass (and some past the needle's place): a look for other lines that costs no
  // pass of its own.
  template <class F>
  std::size_t FindNeedleVisiting(int i, const std::array<char, 3>& keys, const F& visit) {
    std::size_t pos = lineStart_;
    std::size_t found = kMore;
#if defined(QUORVEL_LINECURSOR_AVX2)
    if (avx2_ && !needles_[i].empty()) found = FindVisitingAvx2(i, pos, keys, visit);
#endif
    if (found == kMore) {
      found = needles_[i].empty() ? kNone : Find(i, pos);
      for (std::size_t k = pos; k < size_; ++k)
        if (data_[k] == keys[0] || data_[k] == keys[1] || data_[k] == keys[2]) visit(k);
    }
    cursors_[i] = found;
    known_[i] = true;
    return found;
  }

  // The start of the line holding `pos` (not before the first line not given yet) and the end
  // of the line from `pos` on, for a look at a line the cursor has not stopped at.
  std::size_t LineStartAt(std::size_t pos) const { return LineStartBefore(pos); }
  std::size_t LineEndAt(std::size_t pos) const { return FindLineEnd(pos); }

  // The byte of needle `i` that the cursor looks for first (the rarest in its sample).
  char RareByteOf(int i) const { return needles_[i].empty() ? '\0' : needles_[i][rare_[i]]; }

  // The line after the one Next() gave last (empty at the end of the text).
  std::string_view FollowingLine() const {
    const std::size_t e = lineStart_ >= size_ ? size_ : FindLineEnd(lineStart_);
    return std::string_view(data_ + lineStart_, e - lineStart_);
  }

  // Passes over `line`, the line FollowingLine() gave, as if Next() had given it.
  void SkipLine(std::string_view line) {
    if (lineStart_ >= size_) return;
    lineStart_ = LineAfter(static_cast<std::size_t>(line.data() - data_) + line.size());
    ++lineNo_;
  }

  // The start of the line after the one that ends at `end` (its CR, LF or CR LF passed over).
  std::size_t LineAfter(std::size_t end) const {
    if (end >= size_) return size_;
    const std::size_t next = end + 1;
    return data_[end] == '\r' && next < size_ && data_[next] == '\n' ? next + 1 : next;
  }

  // The offset of the first line not given yet.
  std::size_t Position() const { return lineStart_; }

  // f(line) for each line from the line start `from` up to `to` (a line start or the size of
  // the text): the lines a jump passed over, for a reader that wants them all, split as Next
  // splits them.
  template <class F>
  void ForEachLine(std::size_t from, std::size_t to, const F& f) const {
#if defined(QUORVEL_LINECURSOR_AVX2)
    // The breaks of 64 bytes at a time as one mask, each line's end its lowest bit left: the
    // lines here are short, and a look for each one's end would load the same bytes again.
    if (avx2_ && from < to) {
      std::size_t base = from;
      uint64_t ends = base + 64 < size_ ? BreakMask64(base) : 0;
      while (from < to && base + 64 < size_) {
        if (ends == 0) {
          base += 64;
          if (base + 64 < size_) ends = BreakMask64(base);
          continue;
        }
        const std::size_t end = base + static_cast<unsigned>(__builtin_ctzll(ends));
        f(std::string_view(data_ + from, end - from));
        from = end + 1;
        if (data_[end] == '\r' && data_[from] == '\n') ++from;
        if (from - base >= 64) {
          base = from;
          ends = base + 64 < size_ ? BreakMask64(base) : 0;
        } else {
          ends &= ~uint64_t{0} << (from - base);
        }
      }
    }
#endif
    while (from < to) {
      const std::size_t end = FindLineEnd(from);
      f(std::string_view(data_ + from, end - from));
      if (end >= size_) return;
      from = end + 1;
      if (data_[end] == '\r' && from < size_ && data_[from] == '\n') ++from;
    }
  }

 private:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  // The offset in `needle` of the byte that is rarest in a sample of the text, leaving out the
  // byte value at offset `other` (when the needle has another value; none left out when `other`
  // is past its end): looking for two rare bytes at once and checking the rest is much faster
  // than a general substring search. The sample is a few short stretches spread over the file,
  // so that it sees the printouts and not only the header.
  std::size_t RarestByte(std::string_view needle, std::size_t other) {
    if (!sampled_) {
      constexpr std::size_t kStretch = 512, kStretches = 4;
      for (std::size_t s = 0; s < kStretches; ++s) {
        const std::size_t at = size_ / kStretches * s;
        const std::size_t n = std::min(kStretch, size_ - at);
        for (std::size_t k = 0; k < n; ++k) ++histogram_[static_cast<unsigned char>(data_[at + k])];
      }
      sampled_ = true;
    }
    auto count = [this](char c) { return histogram_[static_cast<unsigned char>(c)]; };
    const bool skip = other < needle.size() && needle.find_first_not_of(needle[other]) != std::string_view::npos;
    std::size_t best = std::string_view::npos;
    for (std::size_t k = 0; k < needle.size(); ++k) {
      if (skip && needle[k] == needle[other]) continue;
      if (k == other) continue;
      if (best == std::string_view::npos || count(needle[k]) < count(needle[best])) best = k;
    }
    return best == std::string_view::npos ? 0 : best;
  }

  // The first place of needle `i` that starts at or after `from` and ends by `end`.
  std::size_t Find(int i, std::size_t from, std::size_t end = kNone) const {
    const std::string_view needle = needles_[i];
    const std::size_t n = needle.size();
    end = std::min(end, size_);
    if (n > end || from > end - n) return kNone;
    const std::size_t last = end - n;  // the last offset where an occurrence can start
    const std::size_t o1 = rare_[i], o2 = second_[i];
    const char b1 = needle[o1], b2 = needle[o2];
    // Compared in place rather than by memcmp: a call in the loop would keep the registers
    // of the block search on the stack.
    auto matches = [&](std::size_t start) {
      for (std::size_t k = 0; k < n; ++k)
        if (data_[start + k] != needle[k]) return false;
      return true;
    };
    std::size_t pos = from;
#if defined(QUORVEL_LINECURSOR_AVX2)
    if (avx2_) {
      const std::size_t found = FindAvx2(pos, last, o1, o2, needle);
      if (found != kMore) return found;
    }
#endif
#if defined(__SSE2__)
    // Thirty-two starting offsets at a time: both rare bytes in place make a candidate, and
    // candidates are few enough to check one by one.
    const __m128i k1 = _mm_set1_epi8(b1), k2 = _mm_set1_epi8(b2);
    const std::size_t reach = std::max(o1, o2) + 32;
    const char* p1 = data_ + o1;
    const char* p2 = data_ + o2;
    auto candidates = [&](std::size_t at) {
      const __m128i a = _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + at)), k1),
                                      _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + at)), k2));
      const __m128i b =
          _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + at + 16)), k1),
                        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + at + 16)), k2));
      return static_cast<uint32_t>(_mm_movemask_epi8(a)) | static_cast<uint32_t>(_mm_movemask_epi8(b)) << 16;
    };
    while (pos <= last && reach <= size_ - pos) {
      uint32_t mask = candidates(pos);
      while (mask != 0) {
        const std::size_t start = pos + static_cast<unsigned>(__builtin_ctz(mask));
        mask &= mask - 1;
        if (start > last) return kNone;
        if (matches(start)) return start;
      }
      pos += 32;
    }
#endif
    for (; pos <= last; ++pos)
      if (data_[pos + o1] == b1 && data_[pos + o2] == b2 && matches(pos)) return pos;
    return kNone;
  }

  static constexpr std::size_t kMore = kNone - 1;

#if defined(QUORVEL_LINECURSOR_AVX2)
  std::size_t Jump(std::size_t& pos, std::size_t limit, int64_t& breaks, std::size_t& start) const {
    switch (count_) {
      case 1: return JumpAvx2<1>(pos, limit, breaks, start);
      case 2: return JumpAvx2<2>(pos, limit, breaks, start);
      case 3: return JumpAvx2<3>(pos, limit, breaks, start);
      case 4: return JumpAvx2<4>(pos, limit, breaks, start);
      case 5: return JumpAvx2<5>(pos, limit, breaks, start);
      case 6: return JumpAvx2<6>(pos, limit, breaks, start);
      default: return JumpAvx2<7>(pos, limit, breaks, start);
    }
  }

  // From the line start `pos` on, 64 bytes a step: the first wanted byte before `limit`, or
  // `limit` itself when a step reaches it, with the line breaks before it added to `breaks` and
  // the start of its line in `start`. kMore, with `pos` where the shorter steps are to go on
  // (`breaks` counting the breaks before it), when fewer than 65 bytes are left: the byte after
  // a step tells whether a CR at its end is one of a CR LF pair.
  template <int N>
  __attribute__((target("avx2,popcnt"))) std::size_t JumpAvx2(std::size_t& pos, std::size_t limit, int64_t& breaks,
                                                               std::size_t& start) const {
    __m256i keys[N];
    for (int k = 0; k < N; ++k) keys[k] = _mm256_set1_epi8(values_[k]);
    // (No lambdas here: they would not inherit the target.)
    std::size_t at = pos;
    int64_t count = 0;
    std::size_t lineAt = start;
    while (at < limit && at + 64 < size_) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data_ + at));
      const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data_ + at + 32));
      __m256i a = _mm256_cmpeq_epi8(v, keys[0]), b = _mm256_cmpeq_epi8(w, keys[0]);
      for (int k = 1; k < N; ++k) {
        a = _mm256_or_si256(a, _mm256_cmpeq_epi8(v, keys[k]));
        b = _mm256_or_si256(b, _mm256_cmpeq_epi8(w, keys[k]));
      }
      uint64_t want = Mask64(a, b);
      const uint64_t ends = Ends64(v, w, at);
      if (limit - at < 64) {
        const unsigned l = static_cast<unsigned>(limit - at);
        want = (want & ((uint64_t{1} << l) - 1)) | uint64_t{1} << l;
      }
      if (want == 0) {
        count += __builtin_popcountll(ends);
        if (ends != 0) lineAt = at + 64 - static_cast<unsigned>(__builtin_clzll(ends));
        at += 64;
        continue;
      }
      const unsigned t = static_cast<unsigned>(__builtin_ctzll(want));
      const uint64_t before = ends & ((uint64_t{1} << t) - 1);
      count += __builtin_popcountll(before);
      if (before != 0) lineAt = at + 64 - static_cast<unsigned>(__builtin_clzll(before));
      breaks += count;
      start = lineAt;
      return at + t;
    }
    breaks += count;
    pos = at;
    return kMore;
  }

  // BreaksBetween's block loop with 64 bytes a step; `pos` is left where the byte loop goes on.
  template <class F>
  __attribute__((target("avx2,popcnt"))) int64_t BreaksAndMarksAvx2(std::size_t& pos, std::size_t to, char mark,
                                                                     const F& sound, bool& allSound) const {
    const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n'), key = _mm256_set1_epi8(mark);
    const __m256i zero = _mm256_setzero_si256();
    int64_t count = 0;
    std::size_t at = pos;  // (in a local, as in FindAvx2)
    // The breaks of each step are added up byte by byte (a break is an LF, or a CR whose next
    // byte, read unaligned, is no LF), at most 2 a byte a step, so 127 steps before the sums are
    // folded: a mask and a bit count per step would cost more. The marks, about one a printout,
    // are only tested for in the step. The byte after a step is read too; `to` is below the size
    // of the text, so it can be.
#define QUORVEL_LOAD256(q) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q))
    while (at + 64 < to) {
      __m256i acc = zero;
      for (int round = 0; round < 127 && at + 64 < to; ++round, at += 64) {
        const __m256i v = QUORVEL_LOAD256(data_ + at), w = QUORVEL_LOAD256(data_ + at + 32);
        const __m256i v1 = QUORVEL_LOAD256(data_ + at + 1), w1 = QUORVEL_LOAD256(data_ + at + 33);
        const __m256i bv = _mm256_or_si256(_mm256_cmpeq_epi8(v, lf),
                                           _mm256_andnot_si256(_mm256_cmpeq_epi8(v1, lf), _mm256_cmpeq_epi8(v, cr)));
        const __m256i bw = _mm256_or_si256(_mm256_cmpeq_epi8(w, lf),
                                           _mm256_andnot_si256(_mm256_cmpeq_epi8(w1, lf), _mm256_cmpeq_epi8(w, cr)));
        acc = _mm256_sub_epi8(acc, _mm256_add_epi8(bv, bw));
        const __m256i mv = _mm256_cmpeq_epi8(v, key), mw = _mm256_cmpeq_epi8(w, key);
        const __m256i any = _mm256_or_si256(mv, mw);
        if (_mm256_testz_si256(any, any)) continue;
        uint64_t marks = Mask64(mv, mw);
        for (; marks != 0; marks &= marks - 1)
          if (!sound(at + static_cast<unsigned>(__builtin_ctzll(marks)))) allSound = false;
      }
      const __m256i sums = _mm256_sad_epu8(acc, zero);
      count += _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) + _mm256_extract_epi64(sums, 2) +
               _mm256_extract_epi64(sums, 3);
    }
#undef QUORVEL_LOAD256
    // The last part step as one more step, what lies at or past `to` masked off: the stretches
    // between the rows of a common text are short, and a byte loop there would cost more than
    // the steps before it.
    if (at < to && at + 64 < size_) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data_ + at));
      const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data_ + at + 32));
      const uint64_t inside = to - at >= 64 ? ~uint64_t{0} : (uint64_t{1} << (to - at)) - 1;
      uint64_t marks = Mask64(_mm256_cmpeq_epi8(v, key), _mm256_cmpeq_epi8(w, key)) & inside;
      count += __builtin_popcountll(Ends64(v, w, at) & inside);
      for (; marks != 0; marks &= marks - 1)
        if (!sound(at + static_cast<unsigned>(__builtin_ctzll(marks)))) allSound = false;
      at = to;
    }
    pos = at;
    return count;
  }

  // The line breaks among the 64 bytes `v`, `w` from `at` on, one bit each: an LF, or a CR that
  // no LF follows (the byte after them is read, so it must lie inside the text).
  __attribute__((target("avx2"), always_inline)) uint64_t Ends64(__m256i v, __m256i w, std::size_t at) const {
    const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
    const uint64_t lfs = Mask64(_mm256_cmpeq_epi8(v, lf), _mm256_cmpeq_epi8(w, lf));
    const uint64_t crs = Mask64(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(w, cr));
    const uint64_t lfAfter = lfs >> 1 | static_cast<uint64_t>(data_[at + 64] == '\n') << 63;
    return lfs | (crs & ~lfAfter);
  }

  // The CR and LF bytes of the 64 bytes from `at` on, one bit each.
  __attribute__((target("avx2"))) uint64_t BreakMask64(std::size_t at) const {
    const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data_ + at));
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data_ + at + 32));
    const __m256i a = _mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, lf));
    const __m256i b = _mm256_or_si256(_mm256_cmpeq_epi8(w, cr), _mm256_cmpeq_epi8(w, lf));
    return Mask64(a, b);
  }

  // One step of the needle's block loops: the first of the 64 starting offsets from `at` on
  // where the needle stands (its bytes at `p1` and `p2` matching `k1` and `k2` first), kNone
  // when none can start there or later, kMore when none stands in the step. Inlined, so that
  // the loops keep their constants in registers.
#define QUORVEL_LOAD256(q) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q))
  __attribute__((target("avx2"), always_inline)) std::size_t NeedleStep(std::size_t at, std::size_t last,
                                                                        const char* p1, const char* p2,
                                                                        const __m256i& k1, const __m256i& k2,
                                                                        std::string_view needle) const {
    const __m256i a = _mm256_and_si256(_mm256_cmpeq_epi8(QUORVEL_LOAD256(p1 + at), k1),
                                       _mm256_cmpeq_epi8(QUORVEL_LOAD256(p2 + at), k2));
    const __m256i b = _mm256_and_si256(_mm256_cmpeq_epi8(QUORVEL_LOAD256(p1 + at + 32), k1),
                                       _mm256_cmpeq_epi8(QUORVEL_LOAD256(p2 + at + 32), k2));
    if (_mm256_testz_si256(_mm256_or_si256(a, b), _mm256_or_si256(a, b))) return kMore;
    uint64_t mask = Mask64(a, b);
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t start = at + static_cast<unsigned>(__builtin_ctzll(mask));
      if (start > last) return kNone;
      if (Matches(start, needle)) return start;
    }
    return kMore;
  }

  // Find's block loop with 64 starting offsets a step; kMore with `pos` where the shorter steps
  // are to go on.
  __attribute__((target("avx2"))) std::size_t FindAvx2(std::size_t& pos, std::size_t last, std::size_t o1,
                                                       std::size_t o2, std::string_view needle) const {
    const __m256i k1 = _mm256_set1_epi8(needle[o1]), k2 = _mm256_set1_epi8(needle[o2]);
    const std::size_t reach = std::max(o1, o2) + 64;
    const char* p1 = data_ + o1;
    const char* p2 = data_ + o2;
    // (No lambdas here: they would not inherit the target.)
    // Stepped in a local: `pos`, a reference, would be stored at every step.
    std::size_t at = pos;
    while (at <= last && reach <= size_ - at) {
      const std::size_t found = NeedleStep(at, last, p1, p2, k1, k2, needle);
      if (found != kMore) return found;
      at += 64;
    }
    pos = at;
    return kMore;
  }

  // FindNeedleVisiting's block loop: FindAvx2's steps, with the keys' places in each step
  // visited; kMore with `pos` where the shorter steps are to go on.
  template <class F>
  __attribute__((target("avx2"))) std::size_t FindVisitingAvx2(int i, std::size_t& pos,
                                                               const std::array<char, 3>& keys, const F& visit) const {
    const std::string_view needle = needles_[i];
    const std::size_t n = needle.size();
    if (n > size_ || pos > size_ - n) return kMore;
    const std::size_t last = size_ - n;
    const std::size_t o1 = rare_[i], o2 = second_[i];
    const __m256i k1 = _mm256_set1_epi8(needle[o1]), k2 = _mm256_set1_epi8(needle[o2]);
    const __m256i v1 = _mm256_set1_epi8(keys[0]), v2 = _mm256_set1_epi8(keys[1]), v3 = _mm256_set1_epi8(keys[2]);
    const std::size_t reach = std::max(o1, o2) + 64;
    const char* p1 = data_ + o1;
    const char* p2 = data_ + o2;
#define QUORVEL_ANY3(x) \
  _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, v1), _mm256_cmpeq_epi8(x, v2)), _mm256_cmpeq_epi8(x, v3))
    std::size_t at = pos;  // (in a local, as in FindAvx2)
    while (at <= last && reach <= size_ - at) {
      const std::size_t found = NeedleStep(at, last, p1, p2, k1, k2, needle);
      if (found != kMore) return found;
      const __m256i c = QUORVEL_ANY3(QUORVEL_LOAD256(data_ + at)), d = QUORVEL_ANY3(QUORVEL_LOAD256(data_ + at + 32));
      if (!_mm256_testz_si256(_mm256_or_si256(c, d), _mm256_or_si256(c, d))) {
        uint64_t mask = Mask64(c, d);
        for (; mask != 0; mask &= mask - 1) visit(at + static_cast<unsigned>(__builtin_ctzll(mask)));
      }
      at += 64;
    }
#undef QUORVEL_ANY3
    pos = at;
    return kMore;
  }

  // FindAny's block loop with 64 bytes a step; `pos` is left where the shorter steps go on.
  template <int N>
  __attribute__((target("avx2"))) std::size_t FindAnyAvx2(std::size_t& pos, std::size_t limit) const {
    __m256i keys[N];
    for (int k = 0; k < N; ++k) keys[k] = _mm256_set1_epi8(values_[k]);
    std::size_t at = pos;  // (in a local, as in FindAvx2)
    while (at + 64 <= limit) {
      const __m256i v = QUORVEL_LOAD256(data_ + at), w = QUORVEL_LOAD256(data_ + at + 32);
      __m256i a = _mm256_cmpeq_epi8(v, keys[0]), b = _mm256_cmpeq_epi8(w, keys[0]);
      for (int k = 1; k < N; ++k) {
        a = _mm256_or_si256(a, _mm256_cmpeq_epi8(v, keys[k]));
        b = _mm256_or_si256(b, _mm256_cmpeq_epi8(w, keys[k]));
      }
      const __m256i any = _mm256_or_si256(a, b);
      if (!_mm256_testz_si256(any, any)) {
        const uint64_t mask = Mask64(a, b);
        return at + static_cast<unsigned>(__builtin_ctzll(mask));
      }
      at += 64;
    }
    pos = at;
    return kNone;
  }

  // CountBreaks's block loop with 32 bytes a step, up to the last full step before `to`.
  __attribute__((target("avx2"))) int64_t CountBreaksAvx2(std::size_t& pos, std::size_t to) const {
    const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n'), zero = _mm256_setzero_si256();
    int64_t count = 0;
    std::size_t at = pos;  // (in a local, as in FindAvx2)
    while (at + 32 <= to) {
      __m256i acc = zero;
      for (int round = 0; round < 255 && at + 32 <= to; ++round, at += 32) {
        const __m256i v = QUORVEL_LOAD256(data_ + at), w = QUORVEL_LOAD256(data_ + at + 1);
        const __m256i breaks = _mm256_or_si256(_mm256_cmpeq_epi8(v, lf),
                                               _mm256_andnot_si256(_mm256_cmpeq_epi8(w, lf), _mm256_cmpeq_epi8(v, cr)));
        acc = _mm256_sub_epi8(acc, breaks);
      }
      const __m256i sums = _mm256_sad_epu8(acc, zero);
      count += _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) + _mm256_extract_epi64(sums, 2) +
               _mm256_extract_epi64(sums, 3);
    }
    pos = at;
    return count;
  }
#undef QUORVEL_LOAD256
#endif

  bool Matches(std::size_t start, std::string_view needle) const {
    for (std::size_t k = 0; k < needle.size(); ++k)
      if (data_[start + k] != needle[k]) return false;
    return true;
  }

  // Only the wanted marker bytes are looked for.
  void Arm() {
    const TArmedBytes& armed = kArmedBytes[WantBytes & 127u];
    values_ = armed.Values;
    count_ = armed.Count;
    armed_ = WantBytes;
    armedOnce_ = true;
  }

  // The first offset in [from, limit) holding a wanted marker byte; `limit` when there is none.
  std::size_t FindWanted(std::size_t from, std::size_t limit) const {
    switch (count_) {
      case 0: return limit;
      case 1: return FindAny<1>(from, limit);
      case 2: return FindAny<2>(from, limit);
      case 3: return FindAny<3>(from, limit);
      case 4: return FindAny<4>(from, limit);
      case 5: return FindAny<5>(from, limit);
      case 6: return FindAny<6>(from, limit);
      default: return FindAny<7>(from, limit);
    }
  }

  template <int N>
  std::size_t FindAny(std::size_t pos, std::size_t limit) const {
#if defined(QUORVEL_LINECURSOR_AVX2)
    if (avx2_) {
      const std::size_t found = FindAnyAvx2<N>(pos, limit);
      if (found != kNone) return found;
    }
#endif
#if defined(__SSE2__)
    __m128i keys[N];
    for (int k = 0; k < N; ++k) keys[k] = _mm_set1_epi8(values_[k]);
    auto match = [&keys](const char* p) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i m = _mm_cmpeq_epi8(v, keys[0]);
      for (int k = 1; k < N; ++k) m = _mm_or_si128(m, _mm_cmpeq_epi8(v, keys[k]));
      return m;
    };
    while (pos + 32 <= limit) {
      const __m128i a = match(data_ + pos), b = match(data_ + pos + 16);
      if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0) {
        const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(a)) |
                              static_cast<uint32_t>(_mm_movemask_epi8(b)) << 16;
        return pos + static_cast<unsigned>(__builtin_ctz(mask));
      }
      pos += 32;
    }
#endif
    for (; pos < limit; ++pos)
      for (int k = 0; k < N; ++k)
        if (data_[pos] == values_[k]) return pos;
    return limit;
  }

  // The start of the line holding `target`: just after the last CR or LF before it, and not
  // before the first line not given yet.
  std::size_t LineStartBefore(std::size_t target) const {
    std::size_t p = target;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    while (p >= lineStart_ + 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + p - 16));
      const auto mask =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
      if (mask != 0) return p - 16 + static_cast<std::size_t>(32 - __builtin_clz(mask));
      p -= 16;
    }
#endif
    while (p > lineStart_ && data_[p - 1] != '\n' && data_[p - 1] != '\r') --p;
    return p;
  }

  // The end of the line from `pos` on (as FindLineEnd), with the kBit* of the wanted marker
  // bytes on the way added to `bytes`.
  std::size_t LineEnd(std::size_t pos, uint32_t& bytes) const {
    switch (count_) {
      case 0: return FindLineEnd(pos);
      case 1: return LineEndN<1>(pos, bytes);
      case 2: return LineEndN<2>(pos, bytes);
      case 3: return LineEndN<3>(pos, bytes);
      case 4: return LineEndN<4>(pos, bytes);
      case 5: return LineEndN<5>(pos, bytes);
      case 6: return LineEndN<6>(pos, bytes);
      default: return LineEndN<7>(pos, bytes);
    }
  }

  template <int N>
  std::size_t LineEndN(std::size_t pos, uint32_t& bytes) const {
#if defined(__SSE2__)
    __m128i keys[N];
    for (int k = 0; k < N; ++k) keys[k] = _mm_set1_epi8(values_[k]);
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    while (pos + 16 <= size_) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + pos));
      __m128i m = _mm_cmpeq_epi8(v, keys[0]);
      for (int k = 1; k < N; ++k) m = _mm_or_si128(m, _mm_cmpeq_epi8(v, keys[k]));
      auto marks = static_cast<unsigned>(_mm_movemask_epi8(m));
      const auto ends =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
      if (ends != 0) marks &= (ends & (0u - ends)) - 1;  // only the marks before the line's end
      for (; marks != 0; marks &= marks - 1)
        bytes |= kByteBits[static_cast<unsigned char>(data_[pos + static_cast<unsigned>(__builtin_ctz(marks))])];
      if (ends != 0) return pos + static_cast<unsigned>(__builtin_ctz(ends));
      pos += 16;
    }
#endif
    for (; pos < size_ && data_[pos] != '\r' && data_[pos] != '\n'; ++pos)
      bytes |= kByteBits[static_cast<unsigned char>(data_[pos])];
    return pos;
  }

  // The first CR or LF at or after `pos`; the size of the text when there is none.
  std::size_t FindLineEnd(std::size_t pos) const {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    while (pos + 16 <= size_) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + pos));
      const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
      if (mask != 0) return pos + static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask)));
      pos += 16;
    }
#endif
    while (pos < size_ && data_[pos] != '\r' && data_[pos] != '\n') ++pos;
    return pos;
  }

  // The line breaks in [from, to), a CR LF pair being one; `to` is below the size of the text
  // and does not split a pair.
  int32_t CountBreaks(std::size_t from, std::size_t to) const {
    std::size_t pos = from;
    int64_t count = 0;
#if defined(QUORVEL_LINECURSOR_AVX2)
    if (avx2_) count += CountBreaksAvx2(pos, to);
#endif
#if defined(__SSE2__)
    // Every LF counts, and every CR that no LF follows; the byte after `to` exists, so the
    // block one byte on can always be loaded.
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    while (pos + 16 <= to) {
      __m128i acc = zero;  // per-byte counts, at most one per round, added up before they overflow
      for (int round = 0; round < 255 && pos + 16 <= to; ++round, pos += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + pos));
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + pos + 1));
        const __m128i breaks =
            _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_andnot_si128(_mm_cmpeq_epi8(w, lf), _mm_cmpeq_epi8(v, cr)));
        acc = _mm_sub_epi8(acc, breaks);
      }
      const __m128i sums = _mm_sad_epu8(acc, zero);
      count += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    }
    // The last few bytes in one block too, those past `to` masked off: most stops lie a line or
    // two apart, and a byte loop there would cost more than the blocks before it.
    if (pos < to && pos + 17 <= size_) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + pos));
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + pos + 1));
      const __m128i breaks =
          _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_andnot_si128(_mm_cmpeq_epi8(w, lf), _mm_cmpeq_epi8(v, cr)));
      const __m128i inside = _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                            _mm_set1_epi8(static_cast<char>(to - pos)));
      const __m128i ones = _mm_and_si128(_mm_and_si128(breaks, inside), _mm_set1_epi8(1));
      const __m128i sums = _mm_sad_epu8(ones, zero);
      count += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
      pos = to;
    }
#endif
    for (; pos < to; ++pos) {
      const char c = data_[pos];
      if (c == '\n' || (c == '\r' && data_[pos + 1] != '\n')) ++count;
    }
    return static_cast<int32_t>(count);
  }

  const char* data_;
  std::size_t size_;
  std::size_t lineStart_ = 0;  // the start of the first line not given yet
  int32_t lineNo_ = 0;         // its index
  std::array<std::string_view, kNeedles> needles_{};
  std::array<std::size_t, kNeedles> cursors_{};
  std::array<bool, kNeedles> known_{};
  std::array<std::size_t, kNeedles> rare_{};
  std::array<std::size_t, kNeedles> second_{};
  std::array<uint32_t, 256> histogram_{};
  bool sampled_ = false;
  std::array<char, 7> values_{};
  int count_ = 0;
  uint32_t armed_ = 0;
  bool armedOnce_ = false;
  bool avx2_ = CpuHasAvx2();
};

}  // namespace quorvel::linecursor
