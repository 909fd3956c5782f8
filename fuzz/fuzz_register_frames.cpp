// The cash register's reply frames: the checksum, the request title, and every field of every
// frame through the layout of a packet type. The first byte picks the type; the frames are
// separated by RS (0x1E).
#include "base/Errors.h"
#include "fuzz/FuzzSupport.h"
#include "links/R5Frame.h"
#include "links/R5Packets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace quorvel;
  if (size < 1) return 0;
  const auto& types = R5PacketTypes();
  const uint8_t type = types[data[0] % types.size()].Code;
  std::vector<AnsiString> replies;
  fuzz::ForEachPart(fuzz::AsText(data + 1, size - 1), '\x1e', [&](std::string_view frame) {
    (void)R5FrameChecksumOk(frame);
    try {
      (void)R5PacketTitle(frame);
    } catch (const EQuorvelError&) {
    }
    replies.emplace_back(frame);
  });
  if (replies.size() > 8) replies.resize(8);
  for (int index = 0; index < static_cast<int>(replies.size()); ++index)
    for (int code = 1; code <= 300; ++code) {
      try {
        (void)R5GetField(replies, type, index, code);
      } catch (const EQuorvelError&) {
      }
    }
  return 0;
}
