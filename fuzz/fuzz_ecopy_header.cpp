// The header of an electronic-copy file, as the archive listing and the `header` command read it.
#include "archive/QVDDeviceInfo.h"
#include "base/Errors.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace quorvel;
  TReportFileHeader header;
  std::size_t consumed = 0;
  try {
    if (ParseReportFileHeader(fuzz::AsText(data, size), header, &consumed) && consumed > size) std::abort();
  } catch (const EQuorvelError&) {
  }
  return 0;
}
