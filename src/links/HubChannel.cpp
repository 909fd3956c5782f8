#include "links/HubChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>

#include "base/TextUtils.h"

namespace quorvel {

namespace {

// How long an answer ('K') of the hub may take, beyond the time a write needs on a slow line
// (2 ms a byte covers 9600 bit/s) and the wait for a held channel that a connect asks for.
constexpr int kAnswerTimeoutMs = 5000;
constexpr uint32_t kMaxPayload = 1u << 20;

// A socket that answers but belongs to another user is not our hub: nothing is sent to it.
bool PeerIsUs(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

int ConnectSocket(const std::string& path) {
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !PeerIsUs(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void PutInt(std::string& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

int32_t GetInt(std::string_view s, size_t at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

class THubLink : public IOrvoCommLink {
 public:
  explicit THubLink(int fd) : fd_(fd) {}
  ~THubLink() override { Close(); }

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // Sends one message and waits for its answer; data that comes meanwhile is kept. A refusal's
  // reason is kept in Reason().
  bool Call(char type, std::string_view payload, std::string* answer = nullptr, int extraWaitMs = 0) {
    reason_.clear();
    if (fd_ < 0) return false;
    std::string msg(1, type);
    PutInt(msg, static_cast<int32_t>(payload.size()));
    msg.append(payload);
    size_t done = 0;
    while (done < msg.size()) {
      const ssize_t n = ::send(fd_, msg.data() + done, msg.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Broken();
      done += static_cast<size_t>(n);
    }
    const auto wait = std::chrono::milliseconds(kAnswerTimeoutMs + extraWaitMs) +
                      std::chrono::milliseconds(2) * static_cast<int64_t>(type == 'W' ? payload.size() : 0);
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
      std::string body;
      char t;
      if (TakeMessage(t, body)) {
        if (t != 'K' || body.size() < 4) return Broken();
        if (answer) *answer = body;
        if (GetInt(body, 0) == 0) return true;
        reason_ = body.substr(4);
        return false;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0 || !Fill(static_cast<int>(left))) return Broken();
    }
  }

  bool WriteString(std::string_view bytes) override { return Call('W', bytes); }
  bool Reset() override {
    input_.clear();
    const bool ok = Call('R', {});
    // What the hub sent before its answer came off the line before the reset.
    input_.clear();
    return ok;
  }
  bool Setting(int32_t value) override {
    std::string p;
    PutInt(p, value);
    return Call('S', p);
  }
  bool ReadByte(uint8_t& byte) override {
    if (input_.empty() && fd_ >= 0) {
      Fill(0);
      std::string body;
      char t;
      while (TakeMessage(t, body)) {
      }
    }
    if (input_.empty()) return false;
    byte = input_.front();
    input_.pop_front();
    return true;
  }
  bool Failed() const override { return input_.empty() && (fd_ < 0 || deviceFailed_); }
  bool WaitForInput(int32_t ms) override {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (input_.empty() && fd_ >= 0 && !deviceFailed_) {
      // Rounded up: a wait of 1 ms must sleep, not turn into a spinning look.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0 || !Fill(static_cast<int>(left))) break;
      std::string body;
      char t;
      while (TakeMessage(t, body)) {
      }
    }
    return !input_.empty();
  }
  const std::string& Reason() const { return reason_; }

 private:
  bool Broken() {
    Close();
    return false;
  }
  // Reads what the socket holds (waiting up to `ms`); false when the connection is gone.
  bool Fill(int ms) {
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, ms);
    if (r <= 0) return r == 0;
    char buf[4096];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n <= 0) return Broken();  // the hub went away
    raw_.append(buf, static_cast<size_t>(n));
    return true;
  }
  // Takes one whole message off the raw stream; data messages go to the input and are not
  // returned.
  bool TakeMessage(char& type, std::string& body) {
    for (;;) {
      if (raw_.size() < 5) return false;
      const auto len = static_cast<uint32_t>(GetInt(raw_, 1));
      if (len > kMaxPayload) {
        Broken();
        return false;
      }
      if (raw_.size() < 5 + static_cast<size_t>(len)) return false;
      type = raw_[0];
      body = raw_.substr(5, len);
      raw_.erase(0, 5 + len);
      if (type == 'D') {
        input_.insert(input_.end(), body.begin(), body.end());
        continue;
      }
      if (type == 'E') {
        deviceFailed_ = true;
        reason_ = body;
        continue;
      }
      return true;
    }
  }

  int fd_;
  std::string raw_;
  std::deque<uint8_t> input_;
  bool deviceFailed_ = false;
  std::string reason_;
};

class THubServer : public IOrvoCommHub {
 public:
  explicit THubServer(std::string path) : path_(std::move(path)) {}
  std::shared_ptr<IOrvoCommLink> Connect(int32_t& channelNumber, std::string_view channelName, bool asMaster,
                                         std::string_view clientName) override {
    const int fd = ConnectSocket(path_);
    if (fd < 0) throw EQuorvelError(std::string("CommHub: brak połączenia z serwerem."_cp));
    auto link = std::make_shared<THubLink>(fd);
    std::string p;
    PutInt(p, channelNumber);
    p += static_cast<char>(asMaster ? 1 : 0);
    p.append(channelName);
    p += '\0';
    p.append(clientName);
    const int32_t wait = BusyWaitMs > 0 ? BusyWaitMs : 0;
    if (wait > 0) {
      p += '\0';
      PutInt(p, wait);
    }
    std::string answer;
    if (!link->Call('C', p, &answer, wait)) {
      if (!link->Reason().empty()) throw EHubRefused(link->Reason());
      throw EQuorvelError(std::string("CommHub: kanał nie został połączony."_cp));
    }
    if (answer.size() >= 8) channelNumber = GetInt(answer, 4);
    return link;
  }
  void Disconnect(const std::shared_ptr<IOrvoCommLink>& link) override {
    if (auto* l = dynamic_cast<THubLink*>(link.get())) l->Close();
  }

 private:
  std::string path_;
};

// Reads a NUL-ended text at `at`; false when the answer ends first.
bool TakeText(std::string_view s, size_t& at, AnsiString& out) {
  const size_t nul = s.find('\0', at);
  if (nul == std::string_view::npos) return false;
  out.assign(s.substr(at, nul - at));
  at = nul + 1;
  return true;
}

}  // namespace

bool IOrvoCommLink::WaitForInput(int32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return false;
}

std::string HubSocketPath() {
  if (const char* p = std::getenv("QUORVEL_COMMHUB_SOCKET"); p && *p) return p;
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) return std::string(r) + "/quorvel-commhub.sock";
  // In /tmp, open to everybody: its sticky bit keeps others from removing or replacing the
  // socket, the socket is born closed to them, and a program connects only to a hub of its own
  // user.
  return Format("/tmp/quorvel-commhub-%u.sock", static_cast<unsigned>(::getuid()));
}

bool HubRegistered() {
  const int fd = ConnectSocket(HubSocketPath());
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::shared_ptr<IOrvoCommHub> GetActiveHubServer(std::string_view) {
  const std::string path = HubSocketPath();
  const int fd = ConnectSocket(path);
  if (fd < 0) throw EHubNotRunning(std::string("CommHub: serwer nie działa."_cp));
  ::close(fd);
  return std::make_shared<THubServer>(path);
}

std::shared_ptr<IOrvoCommHub> CreateHubServer(std::string_view) {
  return std::make_shared<THubServer>(HubSocketPath());
}

std::vector<THubChannelInfo> ListHubChannels() {
  const int fd = ConnectSocket(HubSocketPath());
  if (fd < 0) throw EHubNotRunning(std::string("CommHub: serwer nie działa."_cp));
  THubLink link(fd);
  std::string answer;
  if (!link.Call('L', {}, &answer)) throw EQuorvelError(std::string("CommHub: brak listy kanałów."_cp));
  std::vector<THubChannelInfo> list;
  size_t at = 4;
  while (at < answer.size()) {
    THubChannelInfo c;
    if (answer.size() - at < 5) throw EQuorvelError(std::string("CommHub: błędna lista kanałów."_cp));
    c.Number = GetInt(answer, at);
    const auto state = static_cast<uint8_t>(answer[at + 4]);
    c.Held = state == 1;
    c.DeviceFailed = state == 2;
    at += 5;
    if (!TakeText(answer, at, c.Name) || !TakeText(answer, at, c.Device) || !TakeText(answer, at, c.HolderName))
      throw EQuorvelError(std::string("CommHub: błędna lista kanałów."_cp));
    list.push_back(std::move(c));
  }
  return list;
}

}  // namespace quorvel
