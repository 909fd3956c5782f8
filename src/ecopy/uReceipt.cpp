#include "ecopy/uReceipt.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "archive/PrintoutMarkers.h"
#include "base/Errors.h"
#include "base/TextUtils.h"

namespace quorvel {

using namespace markers;

void TReceipt::Clear() {
  Items.clear();
  VatTotal = {};
  Total = {};
  IssuedAt = 0;
  SaleDate = 0;
  ControlNo.clear();
  UniqueNo.clear();
}

const TReceiptItem* TReceipt::Item(int index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  return Items[static_cast<std::size_t>(index)].get();
}

void TReceipt::AddItem(std::string_view name, std::string_view vatSymbol, TAmount quantity) {
  auto item = std::make_unique<TReceiptItem>();
  item->Name.assign(name);
  item->VatSymbol.assign(vatSymbol);
  item->Quantity = quantity;
  Items.push_back(std::move(item));
}

namespace {

bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == ','; }

// The first number of a text: from the first digit or separator on, digits and at most one
// separator. Empty when there is none.
std::string_view FirstNumberText(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && !IsNumberChar(s[i])) ++i;
  std::size_t j = i;
  bool separator = false;
  while (j < s.size() && IsNumberChar(s[j])) {
    if (s[j] == '.' || s[j] == ',') {
      if (separator) break;
      separator = true;
    }
    ++j;
  }
  return s.substr(i, j - i);
}

TAmount AmountOfText(std::string_view text) { return AmountOf(text); }

// The quantity of an item line: the first number after the first no-break space; zero when
// there is none.
TAmount QuantityOf(std::string_view line) {
  // (Of the trimmed line, which is the same: the blanks trimmed hold neither a no-break space
  // nor a number.)
  std::string_view t = line;
  const std::size_t nbsp = t.find(kNoBreakSpace);
  if (nbsp != std::string_view::npos) t = t.substr(nbsp + 1);
  // A quantity is read for every item: one that takes the form it mostly has (up to nine whole
  // digits, up to four decimals) is read as it is found, the amount being exact.
  const char* p = t.data();
  const char* const end = p + t.size();
  while (p < end && !IsNumberChar(*p)) ++p;
  int64_t units = 0, fraction = 0;
  int wholeDigits = 0, decimals = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p, ++wholeDigits) {
    if (wholeDigits == 9) return AmountOfText(FirstNumberText(t));
    units = units * 10 + (*p - '0');
  }
  if (p < end && (*p == '.' || *p == ',')) {
    for (++p; p < end && *p >= '0' && *p <= '9'; ++p, ++decimals) {
      if (decimals == 4) return AmountOfText(FirstNumberText(t));
      fraction = fraction * 10 + (*p - '0');
    }
  }
  if (wholeDigits == 0 && decimals == 0) return {};
  for (int k = decimals; k < 4; ++k) fraction *= 10;
  return {units * TAmount::kScale + fraction};
}

[[noreturn]] void NoQuantity() { throw EConvertError(std::string("Brak ilości"_cp)); }

[[noreturn]] void CurrencyFormatError() { throw EConvertError("Currency format exception"); }

// Where the numeric tail that ends `t` starts (blanks in it passed over when `overBlanks`), with
// the number of separators in it.
std::size_t NumericTailStart(std::string_view t, bool overBlanks, int& separators) {
  std::size_t i = t.size();
  separators = 0;
  for (; i > 0 && ((overBlanks && t[i - 1] == ' ') || IsNumberChar(t[i - 1])); --i)
    if (t[i - 1] == '.' || t[i - 1] == ',') ++separators;
  return i;
}

// Whether NumericTailAmount raises for the line without its blanks (more than one separator in
// its numeric tail), told without forming that copy.
bool BlankFreeTailFails(std::string_view line) {
  int separators;
  NumericTailStart(TrimRightView(line), true, separators);
  return separators > 1;
}

AnsiString ExemptAware(std::string_view symbol) {
  if (symbol == "ZW") return AnsiString("ZW. ");
  return AnsiString(symbol);
}


}  // namespace

TAmount NumericTailAmount(std::string_view line) {
  const std::string_view t = TrimView(line);
  int separators;
  const std::size_t i = NumericTailStart(t, false, separators);
  if (separators > 1) CurrencyFormatError();
  return AmountOfText(t.substr(i));
}

void TReceiptFiller::AddItem(std::string_view name, std::string_view vatSymbol, TAmount quantity) {
  receipt_.AddItem(name, vatSymbol, quantity);
}

void TReceiptFiller::BeginPrintout(int32_t kind, TDateTime date) {
  receipt_.Clear();
  receipt_.DocType = kind;
  if (receipt_.IsReceiptLike()) receipt_.IssuedAt = date;
  waiting_ = false;
  waitingName_.clear();
  waitingLine_.clear();
  previous_.clear();
}

namespace {

// Bits of the marker bytes (and the first bytes of the marker texts) a line holds from its
// second character on: one pass over the line spares a search for each marker that is not there.
enum : uint32_t {
  kHasVat = 1u << 0,
  kHasUnique = 1u << 1,   // "»" of " »"
  kHasD = 1u << 2,        // "D" of "Data wystawienia:" and "Data sprzedaży  :"
  kHasNbsp = 1u << 3,
  kHasVatTotal = 1u << 4,
  kHasS = 1u << 5,        // a letter that reads as "S" in upper case, for "SUMA PTU"
  kHasTotals1 = 1u << 6,
  kHasTotals2 = 1u << 7,
  kHasTotal = 1u << 8,
  kHasControlNo = 1u << 9,
  kHasTime = 1u << 10,
  // Letters that read as "P", "T", "U" and "M" in upper case: with kHasS, a line that could
  // hold "SUMA PTU"; nearly every line has an "s", few have all five.
  kHasP = 1u << 11,
  kHasT = 1u << 12,
  kHasU = 1u << 13,
  kHasM = 1u << 14,
  kHasVatTotalLetters = kHasS | kHasP | kHasT | kHasU | kHasM,
};

std::array<uint32_t, 256> MakeLineMarks() {
  std::array<uint32_t, 256> t{};
  t[static_cast<unsigned char>(kVatSymbol)] |= kHasVat;
  t[static_cast<unsigned char>(kUniqueNo[1])] |= kHasUnique;
  t[static_cast<unsigned char>(kIssueDate[0])] |= kHasD;
  t[static_cast<unsigned char>(kSaleDate[0])] |= kHasD;
  t[static_cast<unsigned char>(kNoBreakSpace)] |= kHasNbsp;
  t[static_cast<unsigned char>(kVatTotal)] |= kHasVatTotal;
  for (int c = 0; c < 256; ++c) {
    const unsigned char u = AnsiUpperChar(static_cast<unsigned char>(c));
    for (const auto& [letter, bit] : {std::pair{'S', kHasS}, {'P', kHasP}, {'T', kHasT}, {'U', kHasU}, {'M', kHasM}})
      if (u == static_cast<unsigned char>(letter)) t[static_cast<std::size_t>(c)] |= bit;
  }
  static_assert(kVatTotalText == "SUMA PTU", "the letters above are those of the text");
  t[static_cast<unsigned char>(kTotals1)] |= kHasTotals1;
  t[static_cast<unsigned char>(kTotals2)] |= kHasTotals2;
  t[static_cast<unsigned char>(kTotal)] |= kHasTotal;
  t[static_cast<unsigned char>(kControlNo)] |= kHasControlNo;
  t[static_cast<unsigned char>(kTime)] |= kHasTime;
  return t;
}

uint32_t LineMarks(std::string_view line) {
  static const std::array<uint32_t, 256> table = MakeLineMarks();
  // Four bytes a step into four sums: the loads no longer wait on one another's "or".
  uint32_t m0 = 0, m1 = 0, m2 = 0, m3 = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  std::size_t i = 1;
  for (; i + 4 <= line.size(); i += 4) {
    m0 |= table[p[i]];
    m1 |= table[p[i + 1]];
    m2 |= table[p[i + 2]];
    m3 |= table[p[i + 3]];
  }
  for (; i < line.size(); ++i) m0 |= table[p[i]];
  return m0 | m1 | m2 | m3;
}

// Whether `text` (upper case) stands in the line, read in upper case, from its second character
// on; the same as looking in AnsiUpperCase(line), without forming that copy.
bool HasFrom2UpperCase(std::string_view line, std::string_view text) {
  return line.size() >= 2 && ContainsUpperCase(line.substr(1), text);
}

}  // namespace

std::string_view TReceiptFiller::WithoutBlanks(std::string_view line) {
  compact_.resize(line.size());
  std::size_t n = 0;
  for (const char c : line)
    if (c != ' ') compact_[n++] = c;
  compact_.resize(n);
  return compact_;
}

// 1. (receipts) and 5. (invoices): the VAT symbol of an item that waits for it. A receipt
// item's quantity is read from the line before, an invoice item's from its item line, or else
// from this one: an item taken with none would count as nothing in the goods list.
void TReceiptFiller::CompleteWaitingItem(std::string_view line, std::size_t vat) {
  TAmount quantity = QuantityOf(receipt_.IsReceiptLike() ? std::string_view(previous_) : std::string_view(waitingLine_));
  if (quantity.IsZero()) quantity = QuantityOf(line);
  if (quantity.IsZero()) NoQuantity();
  AddItem(waitingName_, goodsOnly_ ? AnsiString() : ExemptAware(VatSymbolBefore(line, vat)), quantity);
  waiting_ = false;
}

// 6. An item line: the item, when a receipt's line holds its VAT symbol too, else the item
// waits for it. (Only an invoice item reads its item line again.)
void TReceiptFiller::ItemLine(std::string_view line, std::size_t vat, std::size_t nbsp) {
  const std::string_view name = TrimView(line.substr(0, nbsp));
  if (receipt_.IsReceiptLike() && vat != std::string_view::npos) {
    const TAmount quantity = QuantityOf(line);
    if (quantity.IsZero()) NoQuantity();
    AddItem(name, line.substr(line.size() - 1), quantity);
  } else {
    waiting_ = true;
    waitingName_.assign(name);
    if (!receipt_.IsReceiptLike()) waitingLine_.assign(line);
  }
}

void TReceiptFiller::GoodsItemLine(std::string_view line, std::size_t vat, std::size_t nbsp) {
  if (waiting_ && vat != std::string_view::npos) CompleteWaitingItem(line, vat);
  if (nbsp != std::string_view::npos) ItemLine(line, vat, nbsp);
  if (waiting_ && receipt_.IsReceiptLike()) previous_.assign(line);
}

void TReceiptFiller::PrintoutLine(std::string_view line) {
  const bool receiptLike = receipt_.IsReceiptLike();
  const uint32_t marks = LineMarks(line);
  const std::size_t vat = (marks & kHasVat) ? FindFrom2(line, kVatSymbol) : std::string_view::npos;
  // 1.
  if (waiting_ && receiptLike && vat != std::string_view::npos) CompleteWaitingItem(line, vat);
  // 2.
  if (const std::size_t u = (marks & kHasUnique) && !goodsOnly_ ? FindFrom2(line, kUniqueNo) : std::string_view::npos;
      u != std::string_view::npos)
    receipt_.UniqueNo = Trim(line.substr(u + kUniqueNo.size()));
  // 3., 4. A date that does not read leaves the value as it was.
  if (const std::size_t d = (marks & kHasD) && !goodsOnly_ ? FindFrom2(line, kIssueDate) : std::string_view::npos;
      d != std::string_view::npos) {
    if (const TDateTime v = ParseLeadingDmy(line.substr(d + kIssueDate.size())); v != 0) receipt_.IssuedAt = v;
  }
  if (const std::size_t d = (marks & kHasD) && !goodsOnly_ ? FindFrom2(line, kSaleDate) : std::string_view::npos;
      d != std::string_view::npos) {
    if (const TDateTime v = ParseLeadingDmy(line.substr(d + kSaleDate.size())); v != 0) receipt_.SaleDate = v;
  }
  // 5.
  if (waiting_ && !receiptLike && vat != std::string_view::npos) CompleteWaitingItem(line, vat);
  // 6.
  if (const std::size_t t = (marks & kHasNbsp) ? FindFrom2(line, kNoBreakSpace) : std::string_view::npos;
      t != std::string_view::npos)
    ItemLine(line, vat, t);
  // 7.
  if ((marks & kHasVatTotal) || ((marks & kHasVatTotalLetters) == kHasVatTotalLetters && HasFrom2UpperCase(line, kVatTotalText)))
    receipt_.VatTotal = NumericTailAmount(line);
  // 8., 9.
  for (const char marker : {kTotals1, kTotals2}) {
    if (!(marks & (marker == kTotals1 ? kHasTotals1 : kHasTotals2))) continue;
    const std::size_t m = FindFrom2(line, marker);
    if (m == std::string_view::npos) continue;
    if (goodsOnly_) {
      // Only whether the total reads: the line's last character but a blank is that of the
      // line without blanks.
      const std::size_t last = line.find_last_not_of(' ');
      if ((last == std::string_view::npos || line[last] != marker) && BlankFreeTailFails(line)) CurrencyFormatError();
      continue;
    }
    const std::size_t blank = line.substr(0, m).rfind(' ');
    receipt_.VatTotal = blank == std::string_view::npos ? TAmount{} : AmountOfText(line.substr(blank + 1, m - blank - 1));
    const std::string_view compact = WithoutBlanks(line);
    if (compact.empty() || compact.back() != marker)
      receipt_.Total = NumericTailAmount(compact);
    else
      receipt_.Total = AmountOfText(FirstNumberText(compact));
  }
  // 10.
  if (marks & kHasTotal) {
    if (!goodsOnly_)
      receipt_.Total = NumericTailAmount(WithoutBlanks(line));
    else if (BlankFreeTailFails(line))
      CurrencyFormatError();
  }
  // 11. A control number printed over two lines is joined.
  if (const std::size_t c = (marks & kHasControlNo) && !goodsOnly_ ? FindFrom2(line, kControlNo) : std::string_view::npos;
      c != std::string_view::npos)
    receipt_.ControlNo += Trim(line.substr(0, c));
  // 12. The time replaces any time the issue date had, never adds to it twice.
  if (const std::size_t h = (marks & kHasTime) ? FindFrom2(line, kTime) : std::string_view::npos;
      h != std::string_view::npos)
    receipt_.IssuedAt = DateOf(receipt_.IssuedAt) + ParsePrintoutTime(line.substr(h + 1));
  // Only a receipt item waiting for its VAT symbol reads the line before: the copy is kept only
  // while one waits, not for every line of the printout.
  if (waiting_ && receiptLike) previous_.assign(line);
}

TReceiptText BuildReceiptText(TDateTime date, const TReceiptTextItems& items, std::string_view vatTotal,
                              std::string_view total, TDateTime time, std::string_view uniqueNo, int32_t docType) {
  TReceiptText r;
  auto fail = [&r](std::string_view message) {
    r.Ok = false;
    r.Text.clear();
    r.Message.assign(message);
    r.Title.assign("Błędne dane"_cp);
    return r;
  };
  const bool receiptLike = docType == 1 || docType == 4;
  AnsiString text = FormatDmy(date);
  for (const auto& [name, symbol] : items) {
    if (name.empty() || symbol.empty()) break;
    text += AnsiUpperCase(name);
    text += receiptLike ? AnsiUpperCase(symbol.substr(0, 1)) : symbol;
  }
  TAmount vat, gross;
  if (!TryParseAmount(vatTotal, vat)) return fail("Błędna wartość \"Razem VAT\""_cp);
  text += AmountToStr2(vat);
  if (!TryParseAmount(total, gross)) return fail("Błędna wartość \"Razem brutto\""_cp);
  text += AmountToStr2(gross);
  text += FormatDateTime("hh:nn", time);
  const AnsiString unique = WithoutSpaces(TrimView(uniqueNo));
  if (unique.size() != 11) return fail("Błędna wartość \"Nr unikatowy\""_cp);
  const AnsiString upper = AnsiUpperCase(unique);
  text += upper.substr(0, 3);
  text += ' ';
  text += upper.substr(3);
  r.Ok = true;
  r.Text = std::move(text);
  return r;
}

TReceiptText BuildReceiptText(const TReceipt& receipt) {
  TReceiptTextItems items;
  items.reserve(receipt.Items.size());
  for (const auto& item : receipt.Items) items.emplace_back(item->Name, item->VatSymbol);
  return BuildReceiptText(receipt.IssuedAt, items, AmountToStr2(receipt.VatTotal), AmountToStr2(receipt.Total),
                          receipt.IssuedAt, receipt.UniqueNo, receipt.DocType);
}

}  // namespace quorvel
