// The taxi meter's side of its protocol over a pseudo-terminal.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "base/TextUtils.h"
#include "sim/SimArgs.h"
#include "sim/SimPty.h"
#include "sim/SimTaxi.h"

namespace quorvel::sim {

namespace {

// This protocol has no ENQ; each exchange begins directly with an STX frame.
constexpr char STX = 2, ETX = 3, EOT = 4, ACK = 6, NAK = 21;

// Reads STX...ETX requests and checks their two-digit code. It answers the unique-number and NIP
// requests with one frame each, and streams fiscal-memory entries frame by frame. The sets in
// faults_ name which request kinds or which entry ordinals misbehave.
class TTaxiMeter {
 public:
  TTaxiMeter(TSimPty& line, TTaxiMeterData data, TTaxiFaults faults)
      : line_(line), data_(std::move(data)), faults_(std::move(faults)) {}

  void Run() {
    while (!SimStopRequested()) {
      char c;
      if (!NextByte(200, c) || c != STX) continue;  // stray bytes between frames are ignored
      std::string content;
      bool complete = false;
      // Each byte must follow within 2 s. A longer gap drops the frame with no NAK, and the outer
      // loop waits for the next STX.
      while (!SimStopRequested() && NextByte(2000, c)) {
        if (c == ETX) {
          complete = true;
          break;
        }
        if (c == STX) content.clear();  // a new frame began: the unfinished one is dropped
        else content += c;
      }
      if (!complete) continue;
      // The last two characters are the check code, compared against upper-case hex, so a
      // lower-case code gets NAK.
      if (content.size() < 2 || CheckCode(content.substr(0, content.size() - 2)) != content.substr(content.size() - 2)) {
        Write(std::string(1, NAK));
        continue;
      }
      Handle(content.substr(0, content.size() - 2));
    }
  }

 private:
  // The XOR of STX and every body byte, excluding ETX. For a body of "1\r": 0x02 ^ 0x31 ^ 0x0D =
  // 0x3E, giving "3E".
  static std::string CheckCode(const std::string& body) {
    unsigned code = static_cast<unsigned char>(STX);
    for (unsigned char ch : body) code ^= ch;
    return Format("%02X", code & 0xFFu);
  }

  bool NextByte(int ms, char& c) { return line_.NextByte(ms, c); }
  void Write(const std::string& bytes) { line_.Write(bytes); }

  // Sends `frame` and waits for the host's ACK; without one the entry goes again as `again`.
  // Anything but ACK is the host's next request: it is kept for the main loop.
  bool SendAwaitingAck(const std::string& frame, const std::string& again) {
    Write(frame);
    // Sends happen 1 + Resends times in all. With Resends = 2, the first send and two resends each
    // time out, then attempt 2 reaches the limit and the method returns false.
    for (int attempt = 0;; ++attempt) {
      char c;
      if (NextByte(faults_.ResendMs, c)) {
        if (c == ACK) return true;
        line_.PutBack(c);
        return false;
      }
      if (SimStopRequested() || attempt >= faults_.Resends) return false;
      Write(again);
    }
  }

  // ACK, then the one reply frame, unless a fault says otherwise.
  void Answer(const std::string& kind, const std::vector<std::string>& fields) {
    // The checks run in order Silent, Nak, Eot, so a kind listed in several sets acts by the first
    // that holds it.
    if (faults_.Silent.count(kind)) return;
    if (faults_.Nak.count(kind)) return Write(std::string(1, NAK));
    Write(std::string(1, ACK));
    if (faults_.Eot.count(kind)) return Write(std::string(1, EOT));
    const std::string frame = TaxiReplyFrame(fields);
    SendAwaitingAck(frame, frame);
  }

  void SendFiscalMemory(const std::vector<std::string>& request) {
    const std::string kind = "fm";
    if (faults_.Silent.count(kind)) return;
    // Field 2 picks the mode ("0" by report number, "1" by date) and field 3 gives the start. A
    // short or unknown request gets NAK before any ACK.
    if (faults_.Nak.count(kind) || request.size() < 4) return Write(std::string(1, NAK));
    std::size_t first = 0;
    if (request[2] == "0") first = FirstEntryFromNumber(data_, StrToIntDef(request[3], 0));
    else if (request[2] == "1") first = FirstEntryFromDate(data_, request[3]);
    else return Write(std::string(1, NAK));
    Write(std::string(1, ACK));
    if (faults_.Eot.count(kind)) return Write(std::string(1, EOT));
    int sent = 0;
    for (std::size_t i = first; i < data_.Entries.size(); ++i) {
      // The check comes before sending, so StopAfter = 2 sends two entries and then neither more
      // entries nor EOT.
      if (sent == faults_.StopAfter) return;  // falls silent: no EOT
      ++sent;
      auto fields = data_.Entries[i];
      // Corrupt and Truncate are keyed by the 1-based ordinal of the entry within this reading,
      // not by its index in data_.
      if (faults_.Corrupt.count(sent) && !fields.empty()) fields[0] = "1?9";
      const std::string frame = TaxiReplyFrame(fields);
      std::string firstSending = frame;
      // Only the first sending loses its last four characters; the resend after a missing ACK
      // carries the whole frame.
      if (faults_.Truncate.count(sent)) firstSending = frame.substr(0, frame.size() > 4 ? frame.size() - 4 : 1);
      if (!SendAwaitingAck(firstSending, frame)) return;  // the host gave up on the reading
    }
    Write(std::string(1, EOT));
  }

  void Handle(const std::string& body) {
    std::vector<std::string> request;
    std::size_t start = 0;
    // Fields are CR-terminated, and text after the last CR is ignored: "100\r131\r" gives {"100",
    // "131"}.
    for (auto cr = body.find('\r'); cr != std::string::npos; cr = body.find('\r', start)) {
      request.push_back(body.substr(start, cr - start));
      start = cr + 1;
    }
    // The first field must be "100". The second selects 131 for the unique number, 113 for NIP or
    // 129 for fiscal memory; anything else gets NAK.
    if (request.size() < 2 || request[0] != "100") return Write(std::string(1, NAK));
    if (request[1] == "131") return Answer("uid", {"131", data_.UniqueNo});
    if (request[1] == "113") return Answer("nip", {"113", data_.Nip});
    if (request[1] == "129") return SendFiscalMemory(request);
    Write(std::string(1, NAK));
  }

  TSimPty& line_;
  TTaxiMeterData data_;
  TTaxiFaults faults_;
};

// Limits the fault sets to the kind names that Answer and SendFiscalMemory look up.
std::string RequestKind(const std::string& option, const std::string& value) {
  if (value != "uid" && value != "nip" && value != "fm") throw TSimUsage(option + " przyjmuje uid, nip lub fm");
  return value;
}

}  // namespace

// Exits 2 on a usage error and 1 when the data cannot be loaded or the terminal cannot be opened.
// Otherwise it returns 0 once a stop request ends Run. Set options accumulate when repeated; count
// options keep their last value.
int CmdTaxi(const std::vector<std::string>& args) {
  std::string dataDir, link;
  TTaxiFaults faults;
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      auto value = [&]() -> const std::string& { return OptionValue(args, i); };
      if (a == "--data") dataDir = value();
      else if (a == "--link") link = value();
      else if (a == "--nak") faults.Nak.insert(RequestKind(a, value()));
      else if (a == "--silent") faults.Silent.insert(RequestKind(a, value()));
      else if (a == "--eot") faults.Eot.insert(RequestKind(a, value()));
      else if (a == "--corrupt") faults.Corrupt.insert(OptionCount(a, value()));
      else if (a == "--truncate") faults.Truncate.insert(OptionCount(a, value()));
      else if (a == "--stop-after") faults.StopAfter = OptionCount(a, value());
      else if (a == "--resend-ms") faults.ResendMs = OptionCount(a, value());
      else if (a == "--resends") faults.Resends = OptionCount(a, value());
      else throw TSimUsage("nieznana opcja " + a);
    }
    if (dataDir.empty()) throw TSimUsage("brak --data");
  } catch (const TSimUsage& e) {
    std::fprintf(stderr,
                 "quorvel-sim taxi: %s\n"
                 "użycie: quorvel-sim taxi --data DIR [--link PATH] [--nak uid|nip|fm] [--silent uid|nip|fm]\n"
                 "        [--eot uid|nip|fm] [--corrupt N] [--truncate N] [--stop-after N]\n"
                 "        [--resend-ms MS] [--resends N]\n",
                 e.what());
    return 2;
  }
  TTaxiMeterData data;
  try {
    data = LoadTaxiMeterData(dataDir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvel-sim taxi: %s\n", e.what());
    return 1;
  }
  TSimPty line;
  if (!line.Open("taxi", link)) return 1;
  TTaxiMeter(line, std::move(data), std::move(faults)).Run();
  return 0;
}

}  // namespace quorvel::sim
