// The taxi meter's fiscal-memory import against a scripted meter: the input is what the meter
// sends, byte by byte, and its clock is virtual (a read that finds the script empty has waited
// its whole time-out without anyone waiting). The unique number and NIP replies go through
// their parsers too.
#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "fuzz/FuzzSupport.h"
#include "import/TPrintoutsBrowser.h"
#include "import/TaxiImport.h"
#include "links/LumoTaxiCommunication.h"

namespace {

using quorvel::AnsiString;

class TScriptedMeter final : public quorvel::TTaxiPort {
 public:
  explicit TScriptedMeter(std::string_view script) : script_(script) {}
  void Send(std::string_view bytes) override { sent_ += bytes.size(); }
  AnsiString Receive(int32_t maxLen, char terminator, int32_t timeoutMs) override {
    AnsiString out;
    while (!script_.empty() && static_cast<int32_t>(out.size()) < maxLen) {
      out += script_.front();
      script_.remove_prefix(1);
      if (terminator != 0 && out.back() == terminator) return out;
    }
    if (static_cast<int32_t>(out.size()) < maxLen) virtualMs_ += timeoutMs > 0 ? timeoutMs : 0;
    return out;
  }
  void Reset() override {}

 private:
  std::string_view script_;
  std::size_t sent_ = 0;
  unsigned long long virtualMs_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace quorvel;
  if (size < 1) return 0;
  const std::string_view script = fuzz::AsText(data + 1, size - 1);
  if (data[0] & 1) {
    TScriptedMeter meter(script);
    try {
      const AnsiString reply = TLumoTaxiComm::Transact(meter, TLumoTaxiComm::FrameRequest(TLumoTaxiComm::NipRequest()));
      (void)TLumoTaxiComm::ParseNip(reply);
      (void)TLumoTaxiComm::ParseUniqueNumber(reply);
      RFMRecord record;
      TLumoTaxiComm::ParseRecord(reply, record);
    } catch (const EQuorvelError&) {
    }
    return 0;
  }
  TSilentPrompts prompts;
  TPrintoutsBrowser browser(prompts);
  browser.ArchiveRootDir = fuzz::ScratchDir().string() + "/";
  browser.UniqueNo = "ABC12345678";
  browser.ByNumber = (data[0] & 2) != 0;
  browser.FromNo = 1;
  browser.ToNo = 100;
  TScriptedMeter meter(script);
  try {
    ImportTaxiFiscalMemory(browser, meter);
  } catch (const EQuorvelError&) {
  }
  return 0;
}
