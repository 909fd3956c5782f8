/*
 * Builds the periodic fiscal report over daily reports chosen by number or by date.
 * BuildRangeReport reads the limits, then passes over Records twice: first to find the span
 * covered for the header, then to render each in-range daily report and fold its amounts into a
 * TSummary for the current currency period. Rate changes, RAM resets, currency changes and medium
 * closings either update that period or wait for the next report. A currency change moves the
 * period into Summaries; RenderSummary prints each one with RenderPeriod and totals resets and
 * goods changes over all of them. Running sums are kept as text and reparsed on each addition.
 */
#include "reports/uSummary.h"

#include "base/Errors.h"
#include "base/TextUtils.h"
#include "reports/uDailyReportFormatter.h"

namespace quorvel {

// Each call parses the text sum with AmountOf, adds value and writes it back through CurrToStr;
// AddTwoDecimal below does the same but formats with AmountToStr2.
void TSummary::AddLocale(AnsiString& sum, TAmount value) { sum = CurrToStr(AmountOf(sum) + value); }

void TSummary::AddTwoDecimal(AnsiString& sum, TAmount value) { sum = AmountToStr2(AmountOf(sum) + value); }

// A sum that is not a whole number after trimming counts as 0: " 4 " plus 2 gives "6", and "x"
// plus 3 gives "3".
void TSummary::AddCount(AnsiString& sum, int64_t value) {
  int64_t current = 0;
  if (!TryStrToInt64(Trim(sum), current)) current = 0;
  sum = std::to_string(current + value);
}

namespace {

// Slot 0 gives 'A' and slot 2 gives 'C'; these letters name the rate slots on every label.
char Letter(int slot) { return static_cast<char>('A' + slot); }
// Text that is not a whole number after trimming gives 0, so a malformed count adds nothing and a
// malformed report number tests as 0 against the limits.
int32_t CountOf(std::string_view text) { return StrToIntDef(Trim(text), 0); }

// Skip means before the lower limit, In means inside, and Stop means past the upper limit, which
// ends both passes over Records.
enum class TRangeTest { Skip, In, Stop };

// The limits of a build, read once before anything is changed.
struct TRangeLimits {
  bool Active = false;
  bool ByNumber = true;
  int64_t From = 0, To = 0;
  TDateTime FromDate = 0, ToDate = 0;

  // Active only when at least one limit text is non-empty; with both empty, every record tests In.
  // Dates go through DateOf, so the limits are whole days.
  TRangeLimits(bool byNumber, std::string_view fromText, std::string_view toText) : ByNumber(byNumber) {
    Active = !fromText.empty() || !toText.empty();
    if (!Active) return;
    if (byNumber) {
      From = StrToInt(Trim(fromText));
      To = StrToInt(Trim(toText));
    } else {
      FromDate = DateOf(ReadDate(fromText));
      ToDate = DateOf(ReadDate(toText));
    }
  }

  static TDateTime ReadDate(std::string_view text) {
    TDateTime d = 0;
    if (!TryParseShortDate(text, d))
      throw EConvertError(AnsiString("'") + AnsiString(text) + AnsiString("' nie jest poprawną datą"_cp));
    return d;
  }

  // With number limits 5 and 8, report 3 gives Skip, 6 gives In and 9 gives Stop. Date tests also
  // drop the time, so a report made on the afternoon of ToDate is still In.
  TRangeTest Test(const RFMRecord& r) const {
    if (!Active) return TRangeTest::In;
    if (ByNumber) {
      const int64_t n = CountOf(r.Number);
      if (n < From) return TRangeTest::Skip;
      if (n > To) return TRangeTest::Stop;
      return TRangeTest::In;
    }
    const TDateTime d = DateOf(r.Date);
    if (d < FromDate) return TRangeTest::Skip;
    if (d > ToDate) return TRangeTest::Stop;
    return TRangeTest::In;
  }
};

// First and last date and number of the daily reports actually rendered. Zero means not yet set:
// the first record sets the first values and later ones can only raise the last ones, so numbers
// 12, 13 and 14 give 12 to 14. A record numbered 0 leaves FirstNo for the next record to set.
struct TCovered {
  TDateTime FirstDate = 0, LastDate = 0;
  int32_t FirstNo = 0, LastNo = 0;
  void Add(const RFMRecord& r) {
    const int32_t n = CountOf(r.Number);
    if (FirstDate == 0) FirstDate = r.Date;
    if (r.Date > LastDate) LastDate = r.Date;
    if (FirstNo == 0) FirstNo = n;
    if (n > LastNo) LastNo = n;
  }
};

// Same rule as TCovered::Add, applied to a period's own Stats so each currency period shows its
// own span.
void AddToStats(RFMStats& st, const RFMRecord& r) {
  const int32_t n = CountOf(r.Number);
  if (st.FirstDate == 0) st.FirstDate = r.Date;
  if (r.Date > st.LastDate) st.LastDate = r.Date;
  if (st.FirstNo == 0) st.FirstNo = n;
  if (n > st.LastNo) st.LastNo = n;
}

// A fresh period named after the currency, with its span zeroed so that AddToStats treats it as
// empty.
std::unique_ptr<TSummary> NewPeriod(std::string_view currency) {
  auto p = std::make_unique<TSummary>();
  p->Totals.Stats.FirstDate = p->Totals.Stats.LastDate = 0;
  p->Totals.Stats.FirstNo = p->Totals.Stats.LastNo = 0;
  p->Totals.Currency.Name = AnsiString(currency);
  return p;
}

// Each number is right-aligned in ten columns: 12 and 14 give eight blanks, "12", nine blanks,
// "14".
std::string Numbers(int32_t a, int32_t b) { return Format("%10d %10d", a, b); }
std::string Dates(TDateTime a, TDateTime b) { return FormatDmy(a) + " " + FormatDmy(b); }

}  // namespace

// Stores the texts that the range header prints and resets the covered span; the limits
// BuildRangeReport tests come from its own arguments, not from these fields.
void TDailyReportFormatter::SetRange(std::string_view fromText, std::string_view toText, bool byNumber) {
  RangeFrom = AnsiString(fromText);
  RangeTo = AnsiString(toText);
  RangeByNumber = byNumber;
  CoveredFirstDate = CoveredLastDate = 0;
  CoveredFirstNo = CoveredLastNo = 0;
}

void TDailyReportFormatter::BuildRangeReport(bool byNumber, std::string_view fromText, std::string_view toText,
                                             bool detailed) {
  // Built before anything is cleared, so an EConvertError from a bad date leaves the previous
  // Lines, Summaries and saved file untouched.
  const TRangeLimits limits(byNumber, fromText, toText);

  // 1.
  Lines.clear();
  PendingLines.clear();
  Summaries.clear();
  LineCount = 0;
  // Reports before the first currency change count in PLN.
  std::unique_ptr<TSummary> period = NewPeriod("PLN");
  CoveredFirstDate = CoveredLastDate = 0;
  CoveredFirstNo = CoveredLastNo = 0;
  // firstRateChange lets the first rate change copy the slot classes outright; currencyPending
  // stays true from a currency change until the next rendered daily report.
  bool firstRateChange = true;
  bool currencyPending = false;

  // 2. What the range actually covers.
  for (const auto& holder : Records) {
    // This first pass only fills the Covered fields, because the header is written before any
    // report; it uses the same tests and the same break as the rendering pass.
    const RFMRecord& r = holder->Record;
    if (!IsDailyReportKind(r.Kind)) continue;
    const TRangeTest t = limits.Test(r);
    if (t == TRangeTest::Stop) break;
    if (t == TRangeTest::Skip) continue;
    const int32_t n = CountOf(r.Number);
    if (CoveredFirstDate == 0) CoveredFirstDate = r.Date;
    if (r.Date > CoveredLastDate) CoveredLastDate = r.Date;
    if (CoveredFirstNo == 0) CoveredFirstNo = n;
    if (n > CoveredLastNo) CoveredLastNo = n;
  }

  // 3. The range header.
  AddLabelValue("NIP: " + NIP, "");
  // The header is dated with today's date, not with the span's.
  AddPlain(FormatDmy(TClock::Today()));
  AddSeparator();
  AddCentred("RAPORT FISKALNY");
  AddCentred("OKRESOWY");
  // Prints the texts stored by SetRange rather than the limits passed to this call.
  if (RangeByNumber) AddLabelValue("Podany Zakres nr:", RangeFrom + RangeTo);
  else AddLabelValue("Podany Zakres dat:", RangeFrom + " " + RangeTo);
  AddLabelValue("Obejmuje daty:", Dates(CoveredFirstDate, CoveredLastDate));
  AddLabelValue("Obejmuje numery:", Numbers(CoveredFirstNo, CoveredLastNo));
  FirstRateBlock = true;
  ReportOpen = false;

  // 4. The records in order.
  bool rendered = false;
  // own spans only the rendered reports and feeds the summary header; each period's Stats spans
  // only its own reports.
  TCovered own;
  // A RAM reset belongs to the day that the next daily report closes: its block waits for that
  // report and it is counted with it, so a reset before the range neither shows in the first
  // report of the range nor adds to the range's count. Rate and currency changes carry the state
  // that the range starts with and are processed wherever they lie.
  int32_t pendingResets = 0;
  // Rendering pass: only daily reports are range-tested, and the other kinds are handled wherever
  // they lie until the first Stop.
  for (const auto& holder : Records) {
    const RFMRecord& r = holder->Record;
    if (IsDailyReportKind(r.Kind)) {
      const TRangeTest t = limits.Test(r);
      if (t == TRangeTest::Stop) break;
      // Lines and resets held since the previous daily report belong to this skipped day, so they
      // are dropped.
      if (t == TRangeTest::Skip) {
        PendingLines.clear();
        pendingResets = 0;
        continue;
      }
      // A rendered report gives the current period content, so a preceding currency change no
      // longer leaves the period empty.
      currencyPending = false;
      rendered = true;
      own.Add(r);
      RFMRecord& tot = period->Totals;
      AddToStats(tot.Stats, r);
      // Resets held since the last daily report join this one: two resets before it add 2, and the
      // report's own ResetCount is added further down.
      if (pendingResets > 0) TSummary::AddCount(tot.ResetCount, pendingResets);
      pendingResets = 0;

      for (int s = 0; s < kRateSlots; ++s) {
        // A slot in use adds to its sums even on a day without sales there, so that the
        // summary lists every rate of the period.
        const AnsiString& rate = r.Rates[s];
        const TAmount gross = AmountOf(r.Gross[s]);
        if (IsExemptRate(rate)) {
          TSummary::AddLocale(tot.SpareTexts[0], gross);
          // An exempt slot's letter is added once per period, in the order the slots are first
          // met: exempt slots A and C give "A,C,".
          const AnsiString letter = AnsiString(1, Letter(s)) + ",";
          if (tot.SpareTexts[3].find(letter) == AnsiString::npos) tot.SpareTexts[3] += letter;
        } else if (IsInactiveRate(rate)) {
          // a slot not in use adds nothing
        } else {
          TAmount net, vat;
          // SplitGross divides the gross into net and VAT by the slot's tax scheme and rate.
          SplitGross(r.TaxSchemes[s], rate, gross, net, vat);
          // In the taxi build, schemes above 2 keep their sums as amounts in the Flat arrays;
          // scheme 3 marks the slot FlatWithVat and any higher scheme marks it FlatOnly.
          if (TaxiVersion && r.TaxSchemes[s] > 2) {
            period->FlatNet[s] += net;
            period->FlatVat[s] += vat;
            if (r.TaxSchemes[s] == 3) period->FlatWithVat[s] = true;
            else period->FlatOnly[s] = true;
          } else {
            // The net part goes into Gross[s] and the VAT part into Net[s]; RenderPeriod prints
            // them as the SP.OP. and Kwota PTU lines.
            TSummary::AddLocale(tot.Gross[s], net);
            TSummary::AddLocale(tot.Net[s], vat);
          }
        }
      }

      TSummary::AddLocale(tot.VatTotal, AmountOf(r.VatTotal));
      TSummary::AddLocale(tot.GrossTotal, AmountOf(r.GrossTotal));
      TSummary::AddCount(tot.ReceiptCount, CountOf(r.ReceiptCount));
      TSummary::AddCount(tot.ResetCount, CountOf(r.ResetCount));
      TSummary::AddCount(tot.InvoiceCount, CountOf(r.InvoiceCount));
      TSummary::AddCount(tot.VoidCount, CountOf(r.VoidCount));
      TSummary::AddLocale(tot.VoidValue, AmountOf(r.VoidValue));
      TSummary::AddLocale(tot.InvoiceVatTotal, AmountOf(r.InvoiceVatTotal));
      TSummary::AddLocale(tot.InvoiceGrossTotal, AmountOf(r.InvoiceGrossTotal));
      if (PharmacyVersion) {
        TSummary::AddTwoDecimal(tot.FeesTotal, AmountOf(r.FeesTotal));
        tot.PricingCount += r.PricingCount;
        tot.VoidPricingCount += r.VoidPricingCount;
      }
      // Counts days whose report has a goods change, one per day whatever the field holds.
      if (!r.GoodsChanged.empty()) TSummary::AddCount(tot.GoodsChanged, 1);

      // Invoice sales are split the same way; exempt invoice gross goes to SpareTexts[1], and
      // inactive slots add nothing.
      for (int s = 0; s < kRateSlots; ++s) {
        const AnsiString& rate = r.Rates[s];
        const TAmount gross = AmountOf(r.InvoiceGross[s]);
        if (IsExemptRate(rate)) {
          TSummary::AddTwoDecimal(tot.SpareTexts[1], gross);
        } else if (!IsInactiveRate(rate)) {
          TAmount net, vat;
          SplitGross(r.TaxSchemes[s], rate, gross, net, vat);
          TSummary::AddLocale(tot.InvoiceGross[s], net);
          TSummary::AddLocale(tot.InvoiceNet[s], vat);
        }
      }

      // The report is rendered first, then the held lines such as RAM reset blocks follow it, then
      // the footer.
      RenderDailyReport(r, false, kNoChangeDate, tot.Currency.Name);
      // Lets a currency change drop a period that rendered no report.
      ++period->DailyReports;
      Lines.insert(Lines.end(), PendingLines.begin(), PendingLines.end());
      PendingLines.clear();
      RenderFooter();
    } else if (r.Kind == kKindRateChange) {
      // Rate changes are rendered and applied even before the span, so the first rendered report
      // starts with the rates then in force.
      RenderRateChange(r);
      RFMRecord& tot = period->Totals;
      if (firstRateChange) {
        tot.Stats.RateClasses = r.Stats.RateClasses;
      } else {
        // Each later change derives a slot's class from its class so far and from its old and new
        // rate; tot.Rates is overwritten only afterwards, so the old rate is still at hand.
        for (int s = 0; s < kRateSlots; ++s)
          tot.Stats.RateClasses[s] = NextRateClass(tot.Stats.RateClasses[s], r.Rates[s], tot.Rates[s]);
      }
      firstRateChange = false;
      tot.Rates = r.Rates;
      tot.Stats.RatesInForce = r.Stats.RatesInForce;
    } else if (r.Kind == kKindRamReset) {
      RenderRamReset(r);
      // Held until the next rendered daily report, which counts it.
      ++pendingResets;
    } else if (r.Kind == kKindCurrencyChange) {
      // The new period inherits the rates in force; each slot's class restarts from kRateUnused,
      // with the same rate given as both old and new.
      auto next = NewPeriod(r.Currency.Name);
      next->Totals.Rates = period->Totals.Rates;
      next->Totals.Stats.RatesInForce = period->Totals.Stats.RatesInForce;
      for (int s = 0; s < kRateSlots; ++s)
        next->Totals.Stats.RateClasses[s] = NextRateClass(kRateUnused, next->Totals.Rates[s], next->Totals.Rates[s]);
      // The old period is kept only if it rendered at least one report.
      if (period->DailyReports >= 1) Summaries.push_back(std::move(period));
      period = std::move(next);
      RenderCurrencyChange(r);
      currencyPending = true;
    } else if (r.Kind == kKindCurrencyNoDate) {
      // Renames the current period's currency without starting a new period.
      period->Totals.Currency.Name = r.Currency.Name;
    } else if (r.Kind == kKindMediumClosing) {
      RenderMediumClosing(r);
    }
  }

  // 5.
  if (rendered) {
    // Reached only when a report was rendered; otherwise Lines becomes a single no-data line.
    // Either way, Lines is then saved to RangeFileName. Without detailed, Lines is emptied here,
    // so only what is added from this point on is saved.
    if (!detailed) Lines.clear();
    // The last period is kept even without reports, then dropped on the next line if a currency
    // change left it empty and another period exists.
    Summaries.push_back(std::move(period));
    if (currencyPending && Summaries.size() > 1) Summaries.pop_back();
    // The summary header spans the reports rendered across all periods.
    RenderSummary(own.FirstNo, own.LastNo, own.FirstDate, own.LastDate);
    // A warning when ResetRecordCount exceeds 10.
    if (ResetRecordCount > 10) {
      AddCentred("PRZEKROCZONO LIMIT ZEROWAŃ"_cp);
      AddSeparator();
    }
    AddPlain("");
    const std::string_view u = UniqueNo;
    // UniqueNo is split after its third character, so "ABC1234" prints as "ABC 1234"; three
    // characters or fewer leave the second part empty.
    AddCentred(AnsiString(u.substr(0, 3)) + " " + AnsiString(u.size() > 3 ? u.substr(3) : std::string_view()));
  } else {
    // 6.
    Lines.assign(1, "Brak danych w zakresie");
  }

  // 7.
  SaveLines(Lines, RangeFileName);
}

void TDailyReportFormatter::RenderSummary(int32_t firstNo, int32_t lastNo, TDateTime firstDate,
                                          TDateTime lastDate) {
  // The one-line title is 22 characters long, so narrower printouts split it over two lines.
  if (LineLen < 22) {
    AddCentred("ŁĄCZNY RAPORT"_cp);
    AddCentred("OKRESOWY");
  } else {
    AddCentred("ŁĄCZNY RAPORT OKRESOWY"_cp);
  }
  AddSeparator();
  AddLabelValue("Zakres dat: ", Dates(firstDate, lastDate));
  AddLabelValue("Zakres nr: ", Numbers(firstNo, lastNo));
  AddSeparator();

  int64_t resets = 0, goods = 0;
  // Each period adds its resets and goods changes to these two totals, which print once after all
  // periods.
  for (const auto& p : Summaries) RenderPeriod(*p, resets, goods);

  bool written = false;
  // Each total prints only when non-zero, and the separator only if at least one of them did.
  if (resets >= 1) {
    AddLabelValue("Ilość zerowań RAM:"_cp, std::to_string(resets));
    written = true;
  }
  if (goods > 0) {
    AddLabelValue("Wykonano zmiany w bazie tow.:", std::to_string(goods));
    written = true;
  }
  if (written) AddSeparator();
}

void TDailyReportFormatter::RenderPeriod(const TSummary& p, int64_t& resets, int64_t& goods) {
  // t holds the period's sums as text, with the net part in Gross[s] and the VAT part in Net[s];
  // classes tells what each slot's rate was over the period.
  const RFMRecord& t = p.Totals;
  const auto& classes = t.Stats.RateClasses;

  AddLabelValue("Waluta:", t.Currency.Name);
  AddLabelValue("Zakres dat:", Dates(t.Stats.FirstDate, t.Stats.LastDate));
  AddLabelValue("Zakres nr:", Numbers(t.Stats.FirstNo, t.Stats.LastNo));
  AddSeparator();

  // Sales.
  for (int s = 0; s < kRateSlots; ++s)
    if (!t.Gross[s].empty()) AddLabelAmount(AnsiString("SP.OP.") + Letter(s), StrictAmount(t.Gross[s]));
  // In the taxi build, flat-scheme slots print their net only: with VAT as SP.OP. plus the letter
  // and R, and without VAT as a bare SP.OP.R for each such slot.
  if (TaxiVersion)
    for (int s = 0; s < kRateSlots; ++s) {
      if (p.FlatWithVat[s]) AddLabelAmount(AnsiString("SP.OP.") + Letter(s) + "R", p.FlatNet[s]);
      if (p.FlatOnly[s]) AddLabelAmount("SP.OP.R", p.FlatNet[s]);
    }
  AnsiString exempt = t.SpareTexts[3];
  // Drops the trailing comma: "A,C," becomes "A,C", which gives the label SP.ZW.A,C.
  if (!exempt.empty()) exempt.pop_back();
  if (!exempt.empty()) AddLabelAmount("SP.ZW." + exempt, StrictAmount(t.SpareTexts[0]));
  // Invoice lines print only when HasInvoices; exempt invoices share the exempt letters, with an
  // FV suffix.
  if (HasInvoices) {
    for (int s = 0; s < kRateSlots; ++s)
      if (!t.InvoiceGross[s].empty())
        AddLabelAmount(AnsiString("SP.OP.") + Letter(s) + "FV", StrictAmount(t.InvoiceGross[s]));
    if (!exempt.empty()) AddLabelAmount("SP.ZW." + exempt + "FV", AmountOf(t.SpareTexts[1]));
  }

  // VAT, labelled by the slot's class over the period.
  const auto vatLabel = [&classes](int s) -> AnsiString {
    // A taxable slot gets its letter and a mixed slot its letter and "+"; any other class gets an
    // empty label and therefore no VAT line.
    if (classes[s] == kRateTaxable) return AnsiString("Kwota PTU ") + Letter(s);
    if (classes[s] == kRateMixed) return AnsiString("Kwota PTU ") + Letter(s) + "+";
    return {};
  };
  // VAT lines print only for labelled slots that had sales in the period.
  for (int s = 0; s < kRateSlots; ++s)
    if (!vatLabel(s).empty() && !t.Gross[s].empty()) AddLabelAmount(vatLabel(s), StrictAmount(t.Net[s]));
  if (TaxiVersion)
    for (int s = 0; s < kRateSlots; ++s)
      if (!vatLabel(s).empty() && p.FlatWithVat[s])
        AddLabelAmount(AnsiString("Kwota PTU ") + Letter(s) + "R", p.FlatVat[s]);
  if (HasInvoices)
    for (int s = 0; s < kRateSlots; ++s) {
      // Invoice VAT lines follow the same rule, with FV placed before the "+" of a mixed slot.
      if (vatLabel(s).empty() || t.InvoiceGross[s].empty()) continue;
      AnsiString label = AnsiString("Kwota PTU ") + Letter(s) + "FV";
      if (classes[s] == kRateMixed) label += "+";
      AddLabelAmount(label, StrictAmount(t.InvoiceNet[s]));
    }

  const AnsiString& currency = t.Currency.Name;
  if (!TaxiVersion) {
    // Outside the taxi build, the VAT total and the amount due are the stored totals of sales and
    // invoices added together.
    AddLabelAmount("Suma PTU:", AmountOf(t.VatTotal) + AmountOf(t.InvoiceVatTotal));
    AddSeparator();
    AddLabelValue("Należność:"_cp, currency + " " + AmountToStr2(AmountOf(t.GrossTotal) + AmountOf(t.InvoiceGrossTotal)));
  } else {
    // listA gathers slots with sales, listB and listD the flat slots with VAT, and listC the slots
    // with a VAT line or a zero rate. totalA sums net sales and totalC their VAT; totalB and
    // totalD sum flat net and VAT, and totalE sums flat net without VAT.
    AnsiString listA, listB, listC, listD;
    TAmount totalA, totalB, totalC, totalD, totalE;
    for (int s = 0; s < kRateSlots; ++s) {
      const bool flat = p.FlatWithVat[s] || p.FlatOnly[s];
      // Unused slots are skipped unless a flat scheme put something there.
      if (classes[s] == kRateUnused && !flat) continue;
      if (!t.Gross[s].empty()) {
        listA += Letter(s);
        listA += ',';
        totalA += AmountOf(t.Gross[s]);
      }
      if (p.FlatWithVat[s]) {
        listB += Letter(s);
        listB += "R,";
        totalB += p.FlatNet[s];
        totalD += p.FlatVat[s];
        listD += Letter(s);
        listD += "R,";
      }
      if (p.FlatOnly[s]) totalE += p.FlatNet[s];
      const bool labelled = !vatLabel(s).empty();
      if ((labelled && !t.Gross[s].empty()) || (labelled && p.FlatWithVat[s]) || classes[s] == kRateZero) {
        listC += Letter(s);
        listC += ',';
        totalC += AmountOf(t.Net[s]);
      }
    }
    // Exempt letters join listA, which is then rebuilt in slot order: "C," plus exempt A gives
    // "C,A," and then "A,C,". The exempt gross also joins totalA.
    if (!exempt.empty()) {
      for (int s = 0; s < kRateSlots; ++s) {
        const char l = Letter(s);
        if (t.SpareTexts[3].find(AnsiString(1, l) + ",") == AnsiString::npos) continue;
        if (listA.find(l) != AnsiString::npos) continue;
        listA += l;
        listA += ',';
      }
      // Keep the letters in slot order once the exempt ones have joined.
      AnsiString ordered;
      for (int s = 0; s < kRateSlots; ++s)
        if (listA.find(Letter(s)) != AnsiString::npos) {
          ordered += Letter(s);
          ordered += ',';
        }
      listA = ordered;
      totalA += AmountOf(t.SpareTexts[0]);
    }
    for (AnsiString* list : {&listA, &listB, &listC, &listD})
      if (!list->empty()) list->pop_back();
    AddLabelAmount("Suma PTU " + listC, totalC);
    if (totalD > TAmount{}) AddLabelAmount("Suma PTU " + listD, totalD);
    AddSeparator();
    // With flat sums, the amount due is printed per group: standard slots as net plus VAT, flat
    // slots with VAT as their net plus VAT, and flat-only net alone. Without flat sums, a single
    // line comes from GrossTotal.
    if (totalB > TAmount{} || totalE > TAmount{}) {
      AddLabelValue("Należność:  "_cp + listA, " " + AmountToStr2(totalA + totalC));
      if (totalB > TAmount{}) AddLabelValue("Należność:  "_cp + listB, " " + AmountToStr2(totalD + totalB));
      if (totalE > TAmount{}) AddLabelValue("Należność:  R"_cp, " " + AmountToStr2(totalE));
    } else {
      AddLabelValue("Należność:  "_cp + listA, " " + AmountToStr2(AmountOf(t.GrossTotal)));
    }
  }

  AddLabelValue("Ilość paragonów:"_cp, t.ReceiptCount);
  if (HasInvoices) AddLabelValue("Ilość faktur:"_cp, t.InvoiceCount);
  if (PharmacyVersion) {
    AddSeparator();
    AddLabelAmount("Opłaty razem:"_cp, AmountOf(t.FeesTotal));
    if (t.PricingCount > 0) AddLabelValue("Ilość wycen:"_cp, std::to_string(t.PricingCount));
    if (t.VoidPricingCount > 0) AddLabelValue("Ilość anul. wycen:"_cp, std::to_string(t.VoidPricingCount));
  }
  // The void block prints only when at least one receipt was voided.
  if (CountOf(t.VoidCount) > 0) {
    AddSeparator();
    AddLabelAmount("Wart. anul. paragonów:"_cp, AmountOf(t.VoidValue));
    AddLabelValue("Ilość anul. paragonów:"_cp, t.VoidCount);
  }
  AddSeparator();
  resets += CountOf(t.ResetCount);
  // A goods field reading TAK counts as one change; any other text is read as a count, so a sum
  // built by AddCount counts in full.
  goods += t.GoodsChanged == "TAK" ? 1 : CountOf(t.GoodsChanged);
}

}  // namespace quorvel
