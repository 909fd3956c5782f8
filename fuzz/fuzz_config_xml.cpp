// "config.xml" and "device.xml" as the program loads them; the first byte picks the file, and a
// loaded configuration must save and load again.
#include "archive/QVDDeviceInfo.h"
#include "archive/uConfig.h"
#include "base/Errors.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace quorvel;
  if (size < 1) return 0;
  const fuzz::TMemFile file(fuzz::AsText(data + 1, size - 1));
  if (data[0] & 1) {
    TDeviceInfo info;
    (void)info.LoadDeviceInfo(file.Path());
    return 0;
  }
  TConfig config;
  if (!config.Load(file.Path())) return 0;
  const auto saved = fuzz::ScratchDir() / "config.xml";
  if (!config.Save(saved)) std::abort();
  TConfig again;
  if (!again.Load(saved)) std::abort();
  return 0;
}
