// What several tests of quorvel-cli share: the program run over a temporary data root, and a
// fiscal-memory directory of daily reports to report on.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "archive/uDailyRecord.h"
#include "support/TestSupport.h"

namespace quorvel::test {

// quorvel-cli with its configuration and archive under ROOT/data.
inline TRunResult Cli(const TTempDir& root, const std::vector<std::string>& args) {
  return RunProgram(QUORVEL_CLI_PATH, args, {"QUORVEL_DATA_ROOT=" + (root / "data").string()});
}

// ROOT/NAME holding a change of rates on 1 March 2024 and then `reports` daily reports, one a day
// from 1 March, each of 12.30 gross at 23%.
inline std::filesystem::path FiscalMemory(const TTempDir& root, const std::string& name, int reports) {
  const std::filesystem::path dir = root / name;
  std::filesystem::create_directories(dir);
  RFMRecord rates;
  rates.Kind = kKindRateChange;
  rates.Date = EncodeDateTime(2024, 3, 1, 6, 0);
  for (int s = 0; s < kRateSlots; ++s) rates.Rates[s] = rates.Stats.RatesInForce[s] = "99,99";
  rates.Rates[0] = "23";
  WriteRecordFile(dir / RecordFileName(1), rates);
  for (int n = 1; n <= reports; ++n) {
    RFMRecord r;
    r.Kind = kKindDaily;
    r.Number = std::to_string(n);
    r.Date = EncodeDateTime(2024, 3, n, 21, 0);
    for (auto& rate : r.Rates) rate = "99,99";
    r.Rates[0] = "23";
    r.Gross[0] = "12.30";
    r.VatTotal = "2.30";
    r.GrossTotal = "12.30";
    r.ReceiptCount = "2";
    WriteRecordFile(dir / RecordFileName(n + 1), r);
  }
  return dir;
}

}  // namespace quorvel::test
