// A record file (".fmr"): decoded, and a decoded record written and read back unchanged.
#include "archive/uDailyRecord.h"
#include "base/Errors.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace quorvel;
  RFMRecord record;
  try {
    ReadRecordBytes(fuzz::AsText(data, size), record, "0001.fmr");
  } catch (const EQuorvelError&) {
    return 0;
  }
  const std::string encoded = EncodeRecord(record);
  RFMRecord again;
  ReadRecordBytes(encoded, again, "0001.fmr");  // what we wrote must read
  if (EncodeRecord(again) != encoded) std::abort();
  return 0;
}
