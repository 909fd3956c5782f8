// The fiscal printer's replies: the frame check, the electronic-copy packet and its escaped
// payload, and the fiscal-memory record reply. The first byte picks the decoder.
#include "base/Errors.h"
#include "fuzz/FuzzSupport.h"
#include "import/PrinterImport.h"
#include "links/FiscalPrinter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace quorvel;
  if (size < 1) return 0;
  const std::string_view reply = fuzz::AsText(data + 1, size - 1);
  try {
    switch (data[0] % 3) {
      case 0: {
        TECopyPacket packet;
        if (TFPrinter::CheckReplyFrame(reply)) (void)DecodeECopyPacket(reply, packet);
        (void)DecodeECopyPacket(reply, packet);
        break;
      }
      case 1: (void)UnescapePacketPayload(reply); break;
      default: {
        RFMRecord record;
        (void)DecodePrinterRecord(reply, record);
        if (record.Kind != 0) (void)RecordHeaderDate(record);
        break;
      }
    }
  } catch (const EQuorvelError&) {
  }
  return 0;
}
