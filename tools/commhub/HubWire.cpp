/*
 * Decodes client requests off a byte stream and builds the hub's messages. DecodeHubRequest first
 * checks the type byte and the 5-byte header, then the length bound, then the payload for that
 * type. The encoders wrap every answer as a 'K' message, writing integers with PutInt32 in
 * little-endian order.
 */
#include "commhub/HubWire.h"

namespace quorvel::commhub {

namespace {

// The caller must ensure that four bytes exist from `at`; the first byte is the least significant.
int32_t Int32At(std::string_view s, size_t at) {
  uint32_t u = 0;
  for (size_t i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

bool DecodeConnect(std::string_view p, THubRequest& r) {
  if (p.size() < 5) return false;
  r.ChannelNumber = Int32At(p, 0);
  const auto master = static_cast<unsigned char>(p[4]);
  // Any as-master byte other than 0 or 1 makes the whole request Bad.
  if (master > 1) return false;
  r.AsMaster = master == 1;
  const std::string_view names = p.substr(5);
  const size_t nul = names.find('\0');
  if (nul == std::string_view::npos) return false;
  r.ChannelName.assign(names.substr(0, nul));
  const std::string_view rest = names.substr(nul + 1);
  const size_t nul2 = rest.find('\0');
  // Without a second NUL, the client name runs to the end of the payload and no wait is given.
  r.ClientName.assign(rest.substr(0, nul2));
  r.BusyWaitMs = 0;
  if (nul2 != std::string_view::npos) {
    // The optional wait must be exactly four bytes after the NUL; anything else, or a negative
    // value, is Bad.
    if (rest.size() - nul2 - 1 != 4) return false;
    r.BusyWaitMs = Int32At(rest, nul2 + 1);
    if (r.BusyWaitMs < 0) return false;
  }
  // A connect needs a channel name or a positive channel number.
  return !r.ChannelName.empty() || r.ChannelNumber > 0;
}

}  // namespace

TDecode DecodeHubRequest(std::string_view buffer, THubRequest& request, size_t& used) {
  used = 0;
  if (buffer.empty()) return TDecode::NeedMore;
  const char type = buffer[0];
  // The type is checked before the header is complete, so a wrong first byte fails at once.
  if (type != 'C' && type != 'W' && type != 'R' && type != 'S' && type != 'L') return TDecode::Bad;
  if (buffer.size() < 5) return TDecode::NeedMore;
  const auto length = static_cast<uint32_t>(Int32At(buffer, 1));
  if (length > kMaxPayload) return TDecode::Bad;
  // Subtracting on the buffer side cannot overflow: for a 9-byte buffer with length 6, 4 < 6 gives
  // NeedMore.
  if (buffer.size() - 5 < length) return TDecode::NeedMore;
  const std::string_view payload = buffer.substr(5, length);
  request = THubRequest{};
  switch (type) {
    case 'C':
      request.Kind = TRequestKind::Connect;
      if (!DecodeConnect(payload, request)) return TDecode::Bad;
      break;
    case 'W':
      request.Kind = TRequestKind::Write;
      request.Data.assign(payload);
      break;
    case 'R':
    case 'L':
      request.Kind = type == 'R' ? TRequestKind::Reset : TRequestKind::List;
      if (!payload.empty()) return TDecode::Bad;
      break;
    case 'S':
      request.Kind = TRequestKind::Setting;
      if (payload.size() != 4) return TDecode::Bad;
      request.Value = Int32At(payload, 0);
      break;
  }
  used = 5 + length;
  return TDecode::Done;
}

void PutInt32(std::string& out, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

std::string EncodeMessage(char type, std::string_view payload) {
  std::string m(1, type);
  PutInt32(m, static_cast<int32_t>(payload.size()));
  m.append(payload);
  return m;
}

std::string EncodeAnswer(int32_t result, std::string_view rest) {
  std::string p;
  PutInt32(p, result);
  p.append(rest);
  return EncodeMessage('K', p);
}

std::string EncodeConnected(int32_t channelNumber) {
  std::string rest;
  PutInt32(rest, channelNumber);
  return EncodeAnswer(0, rest);
}

// Each entry is an int32 number, one state byte, then name, device and holder name, each ended by
// NUL.
std::string EncodeChannelList(const std::vector<TChannelListEntry>& channels) {
  std::string rest;
  for (const auto& c : channels) {
    PutInt32(rest, c.Number);
    rest += static_cast<char>(c.State);
    for (const std::string* s : {&c.Name, &c.Device, &c.HolderName}) {
      rest.append(*s);
      rest += '\0';
    }
  }
  return EncodeAnswer(0, rest);
}

}  // namespace quorvel::commhub
