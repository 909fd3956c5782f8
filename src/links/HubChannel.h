// The client side of the communication hub: the hub shares serial devices between programs by
// named channels. Here the hub is the quorvel-commhub daemon on a Unix-domain socket.
//
// Wire form (both ways): one type byte, a 32-bit little-endian payload length, the payload (at
// most 1 MiB).
//   client -> hub   'C' connect: int32 channel number, uint8 as-master, channel name, NUL, client
//                       name, and optionally NUL and an int32: how long (ms) to wait for a channel
//                       another client holds (without it a held channel is refused at once)
//                   'W' write: the bytes       'R' reset: nothing       'S' setting: int32 value
//                   'L' list the channels: nothing (needs no connected channel)
//   hub -> client   'K' answer to C, W, R, S, L: int32 result (0 = success); after a 'C' the int32
//                       channel number the hub assigned, after an 'L' the channels (each: int32
//                       number, uint8 state 0 free / 1 held / 2 device failed, then name, device
//                       and holder's client name, each ending in NUL), after a failure the reason
//                   'D' data: bytes that arrived on the channel, whenever they come
//                   'E' the channel's device failed: the reason; no data comes after it
// Texts are Windows-1250. Closing the connection disconnects the channel. The hub picks a
// channel by its number, else by its name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Cp1250.h"
#include "base/Errors.h"

namespace quorvel {

// The automation error of a hub that is not running (the caller then creates the server).
class EHubNotRunning : public EQuorvelError {
 public:
  using EQuorvelError::EQuorvelError;
};

// A running hub said no (a held or unknown channel, a device that does not open); the message is
// the hub's reason.
class EHubRefused : public EQuorvelError {
 public:
  using EQuorvelError::EQuorvelError;
};

// One connected channel.
class IOrvoCommLink {
 public:
  virtual ~IOrvoCommLink() = default;
  // Sends the bytes whole; false when the hub refused them or the connection is gone.
  virtual bool WriteString(std::string_view bytes) = 0;
  // True with the byte when one was waiting, false otherwise (callers poll).
  virtual bool ReadByte(uint8_t& byte) = 0;
  // Drops pending input and output.
  virtual bool Reset() = 0;
  // The channel setting operation (the register link passes 100 once after connecting).
  virtual bool Setting(int32_t value) = 0;
  // True once no byte can come any more (the device failed, the hub went away): a waiting reader
  // may give up at once instead of at its time-out.
  virtual bool Failed() const { return false; }
  // Waits up to `ms` for a byte and tells whether one is waiting; a caller's pause between two
  // empty looks, ended early by the byte it waits for. The plain form just sleeps.
  virtual bool WaitForInput(int32_t ms);
};

class IOrvoCommHub {
 public:
  virtual ~IOrvoCommHub() = default;
  // Raises EQuorvelError when the channel cannot be connected. `channelNumber` may be changed
  // by the hub.
  virtual std::shared_ptr<IOrvoCommLink> Connect(int32_t& channelNumber, std::string_view channelName,
                                                 bool asMaster, std::string_view clientName) = 0;
  virtual void Disconnect(const std::shared_ptr<IOrvoCommLink>& link) = 0;

  // How long Connect waits for a channel another program holds before it gives up; 0 refuses at
  // once. A register link connects for every exchange, so two programs taking turns on one
  // device wait for each other rather than fail.
  int32_t BusyWaitMs = 10000;
};

inline constexpr std::string_view kHubProgId = "OrvoCommHubSrv.OrvoCommHub";

// Where the hub listens: $QUORVEL_COMMHUB_SOCKET, else $XDG_RUNTIME_DIR/quorvel-commhub.sock,
// else /tmp/quorvel-commhub-<uid>.sock.
std::string HubSocketPath();
// The hub counts as registered while its socket answers.
bool HubRegistered();
// The running hub; raises EHubNotRunning when nothing listens on the socket.
std::shared_ptr<IOrvoCommHub> GetActiveHubServer(std::string_view progId = kHubProgId);
// A hub object bound to the socket; connecting through it fails while no hub runs.
std::shared_ptr<IOrvoCommHub> CreateHubServer(std::string_view progId = kHubProgId);

// One channel of the running hub, as the channel dialog offers them.
struct THubChannelInfo {
  int32_t Number = 0;
  AnsiString Name;
  AnsiString Device;
  bool Held = false;          // another program holds it now
  bool DeviceFailed = false;  // its device does not open or has failed
  AnsiString HolderName;      // the client name of the program holding it
};
// The channels of the running hub in its order; raises EHubNotRunning when no hub runs.
std::vector<THubChannelInfo> ListHubChannels();

}  // namespace quorvel
