// The hub's channels as the command line names them: "NAME=DEVICE[:SPEED]".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::commhub {

struct TChannelSpec {
  std::string Name;    // as clients name it (Windows-1250 once read from the command line)
  std::string Device;  // a port name ("COM1") or a device path
  uint32_t Speed = 9600;
  int32_t Number = 0;  // given by NumberChannels
};

// Reads one "NAME=DEVICE[:SPEED]", the bytes kept as given (the caller converts the name); false
// with the reason (Windows-1250) in `error`.
bool ParseChannelSpec(std::string_view text, TChannelSpec& spec, std::string& error);

// Gives every channel its number. The channel names the browser's port table knows keep that
// table's numbers ("ORVOCOMMHUB Brenna" 1, "ORVOCOMMHUB Corvi" 2 ...), so a channel is reached
// the same way whatever the order on the command line; the others take the lowest free numbers
// in their order. False (with the reason) when two channels share a name.
bool NumberChannels(std::vector<TChannelSpec>& channels, std::string& error);

}  // namespace quorvel::commhub
