// The hub's side of its wire form: taking the clients' requests off a byte stream and building
// the hub's messages. Written apart from the client (src/links/HubChannel.*) on purpose, so that
// the tests of each side run against the other.
//
// Every message: one type byte, a 32-bit little-endian payload length, the payload.
//   client -> hub  'C' connect: int32 channel number, uint8 as-master, channel name, NUL, client
//                      name, and optionally NUL and an int32: how long (ms) to wait for a channel
//                      another client holds (without it the hub refuses such a channel at once)
//                  'W' write: the bytes     'R' reset: nothing     'S' setting: int32 value
//                  'L' list the channels: nothing (allowed without a connected channel)
//   hub -> client  'K' answer: int32 result (0 success), then after a connect the int32 channel
//                      number, after a list the channels, after a failure the reason (Windows-1250)
//                  'D' data from the device     'E' the device failed: the reason
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::commhub {

// The largest payload either side accepts; a longer one marks a broken or hostile peer.
inline constexpr uint32_t kMaxPayload = 1u << 20;

enum class TRequestKind : uint8_t { Connect, Write, Reset, Setting, List };

struct THubRequest {
  TRequestKind Kind = TRequestKind::List;
  int32_t ChannelNumber = 0;  // Connect
  bool AsMaster = false;      // Connect
  std::string ChannelName;    // Connect
  std::string ClientName;     // Connect
  int32_t BusyWaitMs = 0;     // Connect: 0 refuses a held channel at once
  std::string Data;           // Write
  int32_t Value = 0;          // Setting
};

enum class TDecode : uint8_t {
  NeedMore,  // the buffer ends inside a message
  Done,      // one request decoded; `used` bytes of the buffer belong to it
  Bad,       // not a request of this form: the connection cannot go on
};

// Decodes the first request of `buffer`. Pure: no state, no allocation beyond the request.
TDecode DecodeHubRequest(std::string_view buffer, THubRequest& request, size_t& used);

// One channel as a list answer shows it.
enum class TChannelState : uint8_t { Free = 0, Held = 1, DeviceFailed = 2 };
struct TChannelListEntry {
  int32_t Number = 0;
  TChannelState State = TChannelState::Free;
  std::string Name, Device, HolderName;
};

std::string EncodeMessage(char type, std::string_view payload);
std::string EncodeAnswer(int32_t result, std::string_view rest = {});
std::string EncodeConnected(int32_t channelNumber);
std::string EncodeChannelList(const std::vector<TChannelListEntry>& channels);
void PutInt32(std::string& out, int32_t value);

}  // namespace quorvel::commhub
