/*
 * Parses and prints fixed-point amounts held in TAmount::Value as a count of 1/kScale units, with
 * four decimals kept when parsing. Digits that are dropped are rounded half to even, and digits
 * that do not fit are refused. Doubles are converted to and from text with a comma as the decimal
 * separator, independent of the locale.
 */
#include "base/Amount.h"

#include <cmath>
#include <cstdio>
#include <charconv>
#include <limits>

#include "base/TextUtils.h"

namespace quorvel {

bool TryParseAmount(std::string_view text, TAmount& out) {
  text = TrimView(text);
  if (text.empty()) return false;
  std::size_t i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    ++i;
  }
  int64_t units = 0;
  std::size_t intDigits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++intDigits) {
    // This check runs before multiplying, so units * 10 + 9 stays at or below max / kScale, and
    // units * kScale + frac cannot overflow.
    if (units > (std::numeric_limits<int64_t>::max() / TAmount::kScale - 9) / 10) return false;
    units = units * 10 + (text[i] - '0');
  }
  int64_t frac = 0;
  std::size_t fracDigits = 0;
  int64_t restFirst = -1;  // first digit past the fourth decimal
  bool restNonZero = false;
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++fracDigits) {
      const int d = text[i] - '0';
      if (fracDigits < 4) frac = frac * 10 + d;
      else if (fracDigits == 4) restFirst = d;
      else if (d != 0) restNonZero = true;
    }
  }
  // The text must end after its digits and contain at least one digit. "-", "." and "1x" fail,
  // while "5." and ",5" pass.
  if (i != text.size() || (intDigits == 0 && fracDigits == 0)) return false;
  for (std::size_t k = fracDigits; k < 4; ++k) frac *= 10;
  int64_t value = units * TAmount::kScale + frac;
  // The fifth decimal decides the rounding, with ties going to even. "1.23455" gives 12345, which
  // is odd, so it rounds to 12346. "1.23465" stays at 12346. "1.234551" rounds up because of the
  // nonzero digit after the 5.
  if (restFirst > 5 || (restFirst == 5 && (restNonZero || (value & 1)))) ++value;
  out.Value = negative ? -value : value;
  return true;
}

TAmount AmountOf(std::string_view text, TAmount def) {
  TAmount a;
  return TryParseAmount(text, a) ? a : def;
}

TAmount RoundToCents(TAmount a, TRounding mode) {
  const int64_t v = a.Value < 0 ? -a.Value : a.Value;
  // Rounding works on the magnitude so that negative amounts mirror positive ones. For example,
  // 12350 gives 123 cents with rest 50; the result is 124 under either rule.
  int64_t cents = v / 100;
  const int64_t rest = v % 100;
  if (rest > 50 || (rest == 50 && (mode == TRounding::HalfAwayFromZero || (cents & 1)))) ++cents;
  return {a.Value < 0 ? -cents * 100 : cents * 100};
}

std::string AmountToStr2(TAmount a) {
  // RoundToCents uses its default mode here. For example, -12350 becomes -12400, which prints as
  // "-1.24".
  const int64_t r = RoundToCents(a).Value;
  const int64_t v = r < 0 ? -r : r;
  return Format("%s%lld.%02lld", r < 0 ? "-" : "", static_cast<long long>(v / TAmount::kScale),
                static_cast<long long>((v % TAmount::kScale) / 100));
}

std::string CurrToStr(TAmount a) {
  // The magnitude as unsigned: the lowest amount has no positive counterpart.
  const uint64_t v = a.Value < 0 ? 0 - static_cast<uint64_t>(a.Value) : static_cast<uint64_t>(a.Value);
  std::string out = Format("%s%llu", a.Value < 0 ? "-" : "", static_cast<unsigned long long>(v / TAmount::kScale));
  const uint64_t frac = v % TAmount::kScale;
  if (frac != 0) {
    // The four decimals are printed zero-padded and trailing zeros are then trimmed. So 12500
    // prints as "1,25", and 10000 prints as "1" with no comma.
    std::string digits = Format("%04llu", static_cast<unsigned long long>(frac));
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    out += ',' + digits;
  }
  return out;
}

// to_chars and from_chars ignore the process locale, which the windows set from the host.
std::string FloatToStr(double v) {
  char buf[64];
  // Fifteen significant digits in general format; the point is then turned into a comma.
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  std::string s(buf, res.ptr);
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

bool TryStrToFloat(std::string_view text, double& out) {
  std::string s(TrimView(text));
  if (s.empty()) return false;
  // Only digits, signs, a point or comma, and exponent letters pass. A leading '+' is skipped
  // because from_chars rejects it, and non-finite results are refused.
  for (char& c : s) {
    if (c == ',') c = '.';
    else if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  }
  const char* first = s.c_str();
  if (*first == '+') ++first;
  double v = 0;
  const auto res = std::from_chars(first, s.c_str() + s.size(), v);
  if (res.ec != std::errc() || res.ptr != s.c_str() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace quorvel
