#include "links/R5Frame.h"

#include <charconv>
#include <system_error>

#include "base/TextUtils.h"

namespace quorvel {

uint16_t R5ChecksumValue(std::string_view bytes) {
  // A byte shifted by at most 8 bits stays within 16 bits, so the value needs no masking on
  // the way; the shift runs 0..8 and starts again (no division per byte).
  unsigned value = 0;
  unsigned shift = 0;
  for (const char c : bytes) {
    value ^= static_cast<unsigned>(static_cast<unsigned char>(c)) << shift;
    if (++shift == 9) shift = 0;
  }
  return static_cast<uint16_t>(value & 0xFFFFu);
}

AnsiString R5Checksum(std::string_view bytes) { return Format("%04X", R5ChecksumValue(bytes)); }

AnsiString R5MakeFrame(std::string_view body) {
  AnsiString inner(body);
  inner += r5::ETX;
  AnsiString frame(1, r5::STX);
  frame += inner;
  frame += R5Checksum(inner);
  return frame;
}

bool R5FrameChecksumOk(std::string_view frame) {
  if (frame.size() < 5) return false;
  // The four characters read as hexadecimal digits of either case: the same test as comparing
  // them upper-cased with the checksum's text, without building either text.
  const std::string_view digits = frame.substr(frame.size() - 4);
  unsigned given = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), given, 16);
  return error == std::errc{} && end == digits.data() + digits.size() &&
         given == R5ChecksumValue(frame.substr(1, frame.size() - 5));
}

AnsiString R5Hex2(char byte) { return Format("%02X", static_cast<unsigned char>(byte)); }

}  // namespace quorvel
