// An electronic-copy file through the daily-report extractor, its records through the formatter:
// each daily report rendered, then the range report over them all.
#include "base/Errors.h"
#include "ecopy/uDailyReportExtractor.h"
#include "fuzz/FuzzSupport.h"
#include "reports/uDailyReportFormatter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace quorvel;
  TDailyReportFormatter formatter;
  // Rate-change records are copied and passed through ApplyRateChange before the formatter gets
  // them. Other records are added unchanged.
  TDailyReportExtractor extractor([&](const RFMRecord& r) {
    if (r.Kind == kKindRateChange) {
      RFMRecord copy = r;
      TDailyReportFormatter::ApplyRateChange(copy);
      formatter.AddRecord(copy);
    } else {
      formatter.AddRecord(r);
    }
  });
  // An EQuorvelError from the extractor ends this input. Other exceptions are not caught and reach
  // the fuzzer.
  try {
    extractor.ExtractDailyReportText(fuzz::AsText(data, size), true);
  } catch (const EQuorvelError&) {
    return 0;
  }
  try {
    // Each kept record is rendered by its kind. Records of kinds not tested here are skipped.
    for (const auto& r : formatter.Records) {
      if (IsDailyReportKind(r->Record.Kind)) formatter.RenderDailyReport(r->Record, true, 0, "PLN");
      else if (r->Record.Kind == kKindRateChange) formatter.RenderRateChange(r->Record);
      else if (r->Record.Kind == kKindRamReset) formatter.RenderRamReset(r->Record);
      else if (r->Record.Kind == kKindMediumClosing) formatter.RenderMediumClosing(r->Record);
      else if (r->Record.Kind == kKindCurrencyChange) formatter.RenderCurrencyChange(r->Record);
    }
    // The range report is written into the process's scratch folder, so the fuzzer never writes
    // beside its inputs.
    formatter.RangeFileName = (fuzz::ScratchDir() / "range.txt").string();
    formatter.BuildRangeReport(true, "0", "9999", true);
  } catch (const EQuorvelError&) {
  }
  return 0;
}
