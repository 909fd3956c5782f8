// The hub daemon: named channels, each bound to one serial device, shared by the programs that
// connect to a Unix-domain socket. One client holds a channel at a time and is the only one that
// writes to its device and receives its bytes; a client asking for a held channel waits as long
// as it asked to, or is refused with the holder's name. A client that goes away releases its
// channel. Everything runs in one thread around poll().
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commhub/HubChannels.h"
#include "commhub/HubWire.h"

namespace quorvel {
class TMPXCommDevice;
}

namespace quorvel::commhub {

class TCommHub {
 public:
  TCommHub(std::vector<TChannelSpec> channels, std::string socketPath);
  ~TCommHub();
  TCommHub(const TCommHub&) = delete;
  TCommHub& operator=(const TCommHub&) = delete;

  // Opens the devices (one that does not open is tried again when a client asks for it) and
  // starts listening. A socket left by a hub that died is replaced; a live hub on the same path,
  // a path that is not a socket of this user, or a folder others may enter is an error
  // (EQuorvelError with the reason, Windows-1250).
  void Listen();
  // Serves until `stopFd` becomes readable (the stop signals arrive there).
  void Run(int stopFd);

  // One line (Windows-1250) per event worth a note: connects, releases, device failures.
  std::function<void(const std::string&)> Log;

 private:
  using TClock = std::chrono::steady_clock;
  struct TChannel {
    TChannelSpec Spec;
    std::unique_ptr<TMPXCommDevice> Port;  // present while the device is usable
    std::string FailText;                  // why it is not
    uint64_t Holder = 0;                   // client id, 0 = free
    std::string Out;                       // bytes of the holder's write not yet on the line
    bool WriteOpen = false;                // the holder waits for the answer to that write
    int32_t Setting = 0;
    std::deque<uint64_t> Waiters;
  };
  struct TClient {
    uint64_t Id = 0;
    int Fd = -1;
    std::string In, Out;
    std::string Name;
    bool Master = false;
    TChannel* Channel = nullptr;
    bool Busy = false;  // a write on its way to the device: the next request waits
    bool Waiting = false;
    THubRequest WaitRequest;
    TChannel* WaitChannel = nullptr;
    TClock::time_point Deadline{};
  };

  bool OpenDevice(TChannel& ch);
  void FailDevice(TChannel& ch, const std::string& reason);
  int DeviceFd(const TChannel& ch) const;
  void ReadDevice(TChannel& ch);
  void FlushDevice(TChannel& ch);
  TChannel* FindChannel(int32_t number, const std::string& name);
  void Accept();
  void ReadClient(TClient& c);
  void FlushClient(TClient& c);
  void Process(TClient& c);
  void Handle(TClient& c, const THubRequest& r);
  void Connect(TClient& c, const THubRequest& r);
  void Grant(TClient& c, TChannel& ch);
  void Refuse(TClient& c, const std::string& reason);
  void Release(TChannel& ch);
  void DropClient(uint64_t id);
  void ExpireWaits();
  void Send(TClient& c, const std::string& message);
  TClient* Client(uint64_t id);
  std::string Describe(const TChannel& ch) const;
  void Note(const std::string& line) const;

  std::vector<TChannel> channels_;
  std::map<uint64_t, std::unique_ptr<TClient>> clients_;
  std::vector<uint64_t> dead_;
  uint64_t nextId_ = 1;
  std::string path_;
  int listenFd_ = -1;
  ino_t socketInode_ = 0;
};

}  // namespace quorvel::commhub
