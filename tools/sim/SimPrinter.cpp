#include "sim/SimPrinter.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <csignal>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include "base/Cp1250.h"
#include "base/TextUtils.h"
#include "sim/SimArgs.h"
#include "sim/GenerateMd5.h"

namespace fs = std::filesystem;

namespace quorvel::sim {

namespace {

constexpr char kEsc = 27;
// Set by the signal handler and polled by Run and Reply; the 200 ms poll limits mean a stop takes
// effect within about that time.
volatile sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

// Returns `def` only when the file cannot be opened; an existing empty file yields an empty
// string, and trailing CR and LF are stripped.
std::string ReadText(const fs::path& p, const std::string& def) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return def;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Masks to one byte, so 0x1FC still prints as "FC".
std::string Hex2(unsigned v) { return Format("%02X", v & 0xFF); }

// Check code: 255 xored with every byte, as two upper-case hex digits. For "AB", 0xFF ^ 0x41 ^
// 0x42 = 0xFC, giving "FC".
std::string Check(std::string_view s) {
  unsigned c = 255;
  for (char ch : s) c ^= static_cast<unsigned char>(ch);
  return Hex2(c);
}

std::string Frame(std::string_view body) {
  std::string f = "\x1bP";
  f.append(body);
  f += kEsc;
  f += '\\';
  return f;
}

struct TEntry {
  std::string Date;  // yyyy-mm-dd
  int Number = 0;
  std::string Body;
};

struct TFile {
  std::string Name;  // path below ecopy/, with "/"
  std::string Bytes;
};

class TPrinterSim {
 public:
  // Stays -1 until openpty fills it in CmdPrinter; Run and Reply read and write through it.
  int Master = -1;
  fs::path Data;
  // The fault settings that default to -1 are off until an option sets them to a count of 0 or
  // more; percentages of 0 are off.
  int CorruptPct = 0, DropPct = 0, RepeatPacket = -1, SilentAfter = -1, PacketSize = 0, LoseRequest = -1, ReplyMs = 0;
  std::set<int> CorruptFrames;
  // Fixed seed 1, so the faults fall on the same frames from run to run unless --seed changes it.
  std::mt19937 Rng{1};

  // Missing files fall back to defaults or leave the lists empty; a non-numeric status.txt gives
  // status 0 through atoi.
  void Load() {
    Unique = ReadText(Data / "unique.txt", "ABC12345678");
    Version = ReadText(Data / "version.txt", "QS-1 1.00");
    Status = std::atoi(ReadText(Data / "status.txt", "0").c_str());
    std::ifstream fm(Data / "fm.txt", std::ios::binary);
    for (std::string line; std::getline(fm, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      TEntry e;
      std::istringstream ls(line);
      // The date and number are read as whitespace-separated words; the rest of the line, after
      // leading spaces, is the body, with each literal backslash-r pair turned into one CR.
      ls >> e.Date >> e.Number;
      std::getline(ls >> std::ws, e.Body);
      std::string body;
      for (size_t i = 0; i < e.Body.size(); ++i) {
        if (e.Body[i] == '\\' && i + 1 < e.Body.size() && e.Body[i + 1] == 'r') {
          body += '\r';
          ++i;
        } else {
          body += e.Body[i];
        }
      }
      e.Body = std::move(body);
      Entries.push_back(e);
    }
    std::ifstream dates(Data / "ecopy-dates.txt");
    // Later lines for the same path overwrite earlier ones.
    for (std::string name, date; dates >> name >> date;) Dates[name] = date;
  }

  void Run() {
    std::string in;
    while (!gStop) {
      pollfd p{Master, POLLIN, 0};
      // The 200 ms limit lets the loop see gStop while the line is idle.
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(Master, buf, sizeof buf);
      if (n <= 0) {
        ::usleep(20000);
        continue;
      }
      in.append(buf, static_cast<size_t>(n));
      // Take whole frames and lone ENQ bytes off the input; noise between frames is dropped.
      for (;;) {
        const auto start = in.find(kEsc);
        const auto enq = in.find('\x05');
        if (enq != std::string::npos && (start == std::string::npos || enq < start)) {
          in.erase(0, enq + 1);
          Reply(std::string(1, static_cast<char>(Status)), false);
          continue;
        }
        if (start == std::string::npos) {
          in.clear();
          break;
        }
        // A trailing ESC with nothing after it is kept, so a frame split across reads is not lost.
        if (start + 1 < in.size() && in[start + 1] != 'P') {
          in.erase(0, start + 1);
          continue;
        }
        const auto end = in.find("\x1b\\", start + 1);
        if (end == std::string::npos) {
          // Keeps the unfinished frame from its ESC onward and waits for more bytes.
          in.erase(0, start);
          break;
        }
        const std::string body = in.substr(start + 2, end - start - 2);
        in.erase(0, end + 2);
        Command(body);
      }
    }
  }

 private:
  // Filled by Load before Run; Unique is also compared against the number sent in "@EV".
  std::string Unique, Version;
  int Status = 0;
  std::vector<TEntry> Entries;
  std::map<std::string, std::string> Dates;
  // Index of the entry the next "27#s" answers; selection by date or number only moves it.
  size_t NextEntry = 0;
  // Counts every reply, including those swallowed by --silent-after, so --corrupt-frames and
  // --silent-after refer to the same 1-based numbering.
  int Frames = 0;
  // The transfer in progress.
  std::vector<TFile> Transfer;
  size_t FileIdx = 0, Offset = 0;
  int PacketNo = 0;
  // The last sealed packet body, unframed; step 2 and --repeat-packet send it again without
  // advancing the transfer.
  std::string LastPacket;
  bool Big = false, Repeated = false;
  int NextRequests = 0;  // "next" requests of the transfer, for --lose-request

  // Cuts the two check digits off a body; false when they do not match.
  static bool TakeChecked(std::string& body) {
    // Example: "ABFC" splits into body "AB" and code "FC"; since Check("AB") is "FC", it returns
    // true with body left as "AB".
    if (body.size() < 2) return false;
    const std::string cc = body.substr(body.size() - 2);
    body.resize(body.size() - 2);
    return Check(body) == cc;
  }

  void Reply(std::string bytes, bool frame) {
    ++Frames;
    // Frames is incremented first, so with --silent-after 3 the fourth and later replies are
    // dropped.
    if (SilentAfter >= 0 && Frames > SilentAfter) return;
    if (ReplyMs > 0) ::usleep(static_cast<useconds_t>(ReplyMs) * 1000);
    if (frame) bytes = Frame(bytes);
    std::uniform_int_distribution<int> pct(0, 99);
    // The size guard keeps the range 2..size-3 non-empty and away from ESC P and ESC \; for a
    // 10-byte frame, one byte at positions 2 through 7 is hit.
    if (bytes.size() > 4 && (CorruptFrames.count(Frames) || (CorruptPct > 0 && pct(Rng) < CorruptPct))) {
      // A flipped bit inside the body, away from the framing bytes.
      std::uniform_int_distribution<size_t> at(2, bytes.size() - 3);
      bytes[at(Rng)] ^= 0x01;
    }
    // Dropping is drawn independently of corruption, so one reply can be both flipped and
    // shortened.
    if (bytes.size() > 4 && DropPct > 0 && pct(Rng) < DropPct) {
      std::uniform_int_distribution<size_t> at(2, bytes.size() - 3);
      bytes.erase(at(Rng), 1);
    }
    size_t done = 0;
    while (done < bytes.size() && !gStop) {
      const ssize_t n = ::write(Master, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      // Any other write error abandons the rest of the reply silently.
      if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      // The line is full: wait until the reader makes room, not a fixed pause. The time limit
      // only lets a stop request through while nobody reads.
      pollfd p{Master, POLLOUT, 0};
      ::poll(&p, 1, 200);
    }
  }

  void Command(std::string body) {
    // These three commands carry no check code and are answered before TakeChecked, which would
    // otherwise strip their last two characters.
    if (body == "#u") return Reply("1#u/" + Unique, true);
    if (body == "#v") return Reply("1#R" + Version, true);
    if (body == "27#s") {
      if (Entries.empty()) return Reply(Sealed("25#X0;0;0;0;0;0;"), true);
      // Past the end, the last entry is answered again, so the list should end with a closing
      // entry.
      const TEntry& e = Entries[std::min(NextEntry, Entries.size() - 1)];
      if (NextEntry < Entries.size()) ++NextEntry;
      return Reply(Sealed(e.Body), true);
    }
    if (!TakeChecked(body)) return;  // a garbled command: the printer ignores it
    // Bodies ending in "#e" are accepted and get no reply.
    if (body.size() >= 3 && body.compare(body.size() - 3, 3, "#e") == 0) return;
    if (body.rfind("53;", 0) == 0) return SelectByDate(body);
    if (body.rfind("63#s", 0) == 0) {
      // "63#s5/" reads 5 and moves to the first entry numbered at least 5; entries are assumed to
      // be in file order.
      const int n = std::atoi(body.c_str() + 4);
      NextEntry = 0;
      while (NextEntry < Entries.size() && Entries[NextEntry].Number < n) ++NextEntry;
      return;
    }
    if (const auto ep = body.find("@EP"); ep != std::string::npos && ep <= 1) return FileRequest(body);
    if (body.find("@EV") != std::string::npos) return VerifyPiece(body);
  }

  static std::string Sealed(const std::string& body) { return body + Check(body); }

  void SelectByDate(const std::string& body) {
    int yy = 0, mm = 0, dd = 0;
    std::sscanf(body.c_str(), "53;%d;%d;%d;", &yy, &mm, &dd);
    // Two-digit years are taken as 2000-based. Example: "53;24;3;5;" gives "2024-03-05", and plain
    // string comparison orders these zero-padded dates correctly.
    const std::string from = Format("%04d-%02d-%02d", 2000 + yy, mm, dd);
    NextEntry = 0;
    while (NextEntry < Entries.size() && Entries[NextEntry].Date < from) ++NextEntry;
  }

  // big "@EP" step "/" mode "/" card CR from CR to CR "1/"
  void FileRequest(const std::string& body) {
    // A leading '1' before "@EP" asks for big packets; it is read on every step but only stored on
    // step 0.
    const bool big = body[0] == '1';
    int step = 0, mode = 0;
    const auto ep = body.find("@EP");
    std::sscanf(body.c_str() + ep + 3, "%d/%d/", &step, &mode);
    std::vector<std::string> parts;
    {
      // The text after the second '/' following "@EP" is split at each CR; a tail without a final
      // CR is discarded, so parts hold card, from and to.
      std::string rest = body.substr(body.find('/', body.find('/', ep) + 1) + 1);
      std::string cur;
      for (char c : rest) {
        if (c == '\r') {
          parts.push_back(cur);
          cur.clear();
        } else {
          cur += c;
        }
      }
    }
    // Only step 1 requests are counted, and the increment happens before the comparison, so
    // --lose-request 1 loses the first "next".
    if (step == 1 && ++NextRequests == LoseRequest) return;  // never arrived: no answer, nothing moves
    if (step == 2) {
      if (!LastPacket.empty()) Reply(LastPacket, true);
      return;
    }
    if (step == 0) {
      Big = big;
      Transfer.clear();
      FileIdx = Offset = 0;
      PacketNo = 0;
      Repeated = false;
      NextRequests = 0;
      const std::string from = parts.size() > 1 ? parts[1] : "", to = parts.size() > 2 ? parts[2] : "";
      SelectFiles(mode, from, to);
      // An empty selection answers at once with the closing packet, status 2, with no name or
      // data.
      if (Transfer.empty()) return Reply(Sealed("@EP0/2/\r0/0/\r"), true);
    }
    if (FileIdx >= Transfer.size()) return Reply(Sealed("@EP0/2/\r0/0/\r"), true);
    // PacketNo already equals N after packet N went out, so the stored packet N is sent again once
    // in place of packet N+1, and Offset does not move.
    if (RepeatPacket >= 0 && PacketNo == RepeatPacket && !Repeated && !LastPacket.empty()) {
      Repeated = true;
      return Reply(LastPacket, true);
    }
    const TFile& f = Transfer[FileIdx];
    // Example: a 1000-byte file in small packets goes as 512 bytes with status 0, then 488 bytes
    // with status 1 if another file follows, or 2 if it is the last.
    const size_t size = PacketSize > 0 ? static_cast<size_t>(PacketSize) : (Big ? 4096 : 512);
    const std::string chunk = f.Bytes.substr(Offset, size);
    Offset += chunk.size();
    int status = 0;
    // An empty file satisfies this at once and goes as a single packet with no payload.
    if (Offset >= f.Bytes.size()) {
      status = FileIdx + 1 < Transfer.size() ? 1 : 2;
      ++FileIdx;
      Offset = 0;
    }
    ++PacketNo;
    // `f` still refers to the file just read even after FileIdx moves on, so the packet names that
    // file.
    std::string p = Format("@EP%d/%d/", PacketNo, status) + f.Name + "\r0/0/";
    for (char c : chunk) {
      const auto b = static_cast<unsigned char>(c);
      // Example: CR (0x0D) becomes 0x86 0x2D and a backslash (0x5C) becomes 0x86 0x7C, so no
      // payload byte can form a frame end or a stray escape.
      if (b < 0x20 || b == 0x5C || b == 0x86) {
        p += static_cast<char>(0x86);
        p += static_cast<char>(b ^ 0x20);
      } else {
        p += c;
      }
    }
    p += '\r';
    LastPacket = Sealed(p);
    Reply(LastPacket, true);
  }

  void SelectFiles(int mode, const std::string& from, const std::string& to) {
    const fs::path root = Data / "ecopy";
    std::vector<std::string> names;
    std::error_code ec;
    // With no ecopy directory or an iteration error, names stays empty and nothing is selected.
    if (fs::is_directory(root, ec))
      for (const auto& e : fs::recursive_directory_iterator(root, ec))
        if (e.is_regular_file()) names.push_back(fs::relative(e.path(), root).generic_string());
    // Sorting makes the transfer order independent of directory order.
    std::sort(names.begin(), names.end());
    auto dmyKey = [](const std::string& dmy) {  // ddmmyyyy or dd-mm-yyyy -> yyyymmdd
      std::string d;
      for (char c : dmy)
        if (c >= '0' && c <= '9') d += c;
      // Example: "05-03-2024" becomes "20240305"; anything without exactly eight digits becomes an
      // empty key.
      return d.size() == 8 ? d.substr(4, 4) + d.substr(2, 2) + d.substr(0, 2) : std::string();
    };
    // Only daily-report files carry a number: their names begin with four digits. Any other file
    // (the card history idhist.txt) is served when asked for by name and never by number or date;
    // atoi would read "idhist" as report 0.
    auto numbered = [](const std::string& path) {
      const std::string file = fs::path(path).filename().string();
      return file.size() >= 4 && std::all_of(file.begin(), file.begin() + 4, [](char c) { return c >= '0' && c <= '9'; });
    };
    for (const auto& n : names) {
      bool take = false;
      // Mode 5 compares the whole relative path with "from"; any mode other than 1, 2 or 5 selects
      // nothing.
      if (mode == 5) take = n == from;
      else if (!numbered(n)) take = false;
      else if (mode == 2) {
        // The stem's leading digits give the number: "2024/0007.txt" gives 7.
        const int num = std::atoi(fs::path(n).stem().string().c_str());
        take = num >= std::atoi(from.c_str()) && num <= std::atoi(to.c_str());
      } else if (mode == 1) {
        // Files without a line in ecopy-dates.txt are never taken by date.
        const auto it = Dates.find(n);
        if (it != Dates.end()) {
          const std::string k = dmyKey(it->second);
          take = k >= dmyKey(from) && k <= dmyKey(to);
        }
      }
      if (take) Transfer.push_back({n, ReadText(root / n, "")});
    }
    // ReadText drops trailing line ends; the transfer must carry the file byte for byte.
    for (auto& f : Transfer) {
      std::ifstream in(root / f.Name, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      f.Bytes = ss.str();
    }
  }

  // marker ";" kind "@EV" unique CR code CR type len "/" piece CR, or the closing frame.
  void VerifyPiece(const std::string& body) {
    const auto ev = body.find("@EV");
    // The marker is the text before the first ';', or before "@EV" when no ';' precedes it.
    const std::string marker = body.substr(0, std::min(body.find(';'), ev));
    const auto cr1 = body.find('\r', ev + 3);
    const auto cr2 = cr1 == std::string::npos ? cr1 : body.find('\r', cr1 + 1);
    if (cr2 == std::string::npos) return;
    const auto slash1 = body.find('/', cr2 + 1);
    const auto slash2 = slash1 == std::string::npos ? slash1 : body.find('/', slash1 + 1);
    if (slash2 == std::string::npos) return;
    const std::string code = body.substr(cr1 + 1, cr2 - cr1 - 1);
    // The type runs up to the first '/' after the code line, the length follows it, and the piece
    // is everything after the second '/' minus one trailing CR.
    const std::string type = body.substr(cr2 + 1, slash1 - cr2 - 1);
    const size_t len = static_cast<size_t>(std::atoi(body.c_str() + slash1 + 1));
    std::string piece = body.substr(slash2 + 1);
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    // Marker "1" starts a new check: earlier pieces are discarded and the kind and unique number
    // are taken from this frame.
    if (marker == "1") {
      Received.clear();
      Pieces.clear();
      VerifyKind = body.substr(body.find(';') + 1, ev - body.find(';') - 1);
      VerifyUnique = body.substr(ev + 3, cr1 - ev - 3);
    }
    if (body.find(';') < ev) {  // the closing frame carries no content
      Received += piece;
      // Lengths are only recorded for the log and are not checked against the pieces; two pieces
      // of 256 and 1 give "256,1".
      Pieces += (Pieces.empty() ? "" : ",") + std::to_string(len);
    }
    // Only marker "99" ends a check and gets a reply; other pieces are accumulated without an
    // answer.
    if (marker != "99") return;
    // The content as the printer reads it: hexadecimal pieces are bytes, text pieces come in the
    // Mazovia code page and are read back into Windows-1250 (the generator's code page).
    std::string content;
    if (type == "2") {
      // Pairs of hex digits become bytes; an odd last digit is ignored.
      for (size_t i = 0; i + 1 < Received.size(); i += 2)
        content += static_cast<char>(std::stoi(Received.substr(i, 2), nullptr, 16));
    } else {
      content = FromMazovia(Received);
    }
    // All three conditions must hold; a unique number that differs from the loaded one always
    // gives "0".
    const bool yes = !DenyVerify && VerifyUnique == Unique && Md5Hex(content) == code;
    // The log file is opened in append mode per check, so lines from earlier runs are kept.
    if (!VerifyLog.empty()) {
      std::ofstream log(VerifyLog, std::ios::binary | std::ios::app);
      log << VerifyKind << '\t' << VerifyUnique << '\t' << code << '\t' << type << '\t' << Pieces << '\t'
          << Received << '\t' << (yes ? 1 : 0) << '\n';
    }
    Reply(std::string("1@EV") + (yes ? "1" : "0") + "/", true);
  }

  // Mazovia letters back to Windows-1250; the table names each letter by its code point.
  static std::string FromMazovia(const std::string& text) {
    // Bytes not listed here, ASCII included, pass through unchanged.
    static const std::pair<unsigned char, char32_t> kLetters[] = {
        {0x8F, U'Ą'}, {0x95, U'Ć'}, {0x90, U'Ę'}, {0x9C, U'Ł'}, {0xA5, U'Ń'}, {0xA3, U'Ó'},
        {0x98, U'Ś'}, {0xA0, U'Ź'}, {0xA1, U'Ż'}, {0x86, U'ą'}, {0x8D, U'ć'}, {0x91, U'ę'},
        {0x92, U'ł'}, {0xA4, U'ń'}, {0xA2, U'ó'}, {0x9E, U'ś'}, {0xA6, U'ź'}, {0xA7, U'ż'},
    };
    std::string out = text;
    for (char& c : out)
      for (const auto& [mazovia, letter] : kLetters)
        if (static_cast<unsigned char>(c) == mazovia) {
          // Each byte is converted at most once, because the loop stops at the first match.
          c = static_cast<char>(UnicodeToCp1250(letter));
          break;
        }
    return out;
  }

 public:
  bool DenyVerify = false;
  std::string VerifyLog;

 private:
  std::string Received, Pieces, VerifyKind, VerifyUnique;
};

}  // namespace

// Returns 2 on wrong usage, 1 when the pseudo-terminal or the link cannot be made, and 0 after a
// stop signal.
int CmdPrinter(const std::vector<std::string>& args) {
  TPrinterSim sim;
  std::string link;
  // A missing value or a number that does not read is wrong usage, as in the other simulators,
  // rather than an empty path or a fault count of 0.
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      // Each call consumes the next argument by advancing the loop index `i`.
      auto val = [&]() -> const std::string& { return OptionValue(args, i); };
      if (a == "--data") sim.Data = val();
      else if (a == "--link") link = val();
      else if (a == "--corrupt") sim.CorruptPct = OptionCount(a, val());
      else if (a == "--drop") sim.DropPct = OptionCount(a, val());
      else if (a == "--seed") sim.Rng.seed(static_cast<unsigned>(OptionCount(a, val())));
      else if (a == "--repeat-packet") sim.RepeatPacket = OptionCount(a, val());
      else if (a == "--lose-request") sim.LoseRequest = OptionCount(a, val());
      else if (a == "--silent-after") sim.SilentAfter = OptionCount(a, val());
      else if (a == "--packet") sim.PacketSize = OptionCount(a, val());
      else if (a == "--deny-verify") sim.DenyVerify = true;
      else if (a == "--verify-log") sim.VerifyLog = val();
      else if (a == "--reply-ms") sim.ReplyMs = OptionCount(a, val());
      else if (a == "--corrupt-frames") {
        std::stringstream ss(val());
        // Each comma-separated part must be a non-negative count; "3,x" is wrong usage.
        for (std::string t; std::getline(ss, t, ',');) sim.CorruptFrames.insert(OptionCount(a, t));
      } else {
        throw TSimUsage("nieznana opcja " + a);
      }
    }
    // --data is the only required option; Load would otherwise read from the current directory.
    if (sim.Data.empty()) throw TSimUsage("brak --data");
  } catch (const TSimUsage& e) {
    std::fprintf(stderr, "quorvel-sim printer: %s\nużycie: quorvel-sim printer --data DIR [--link PATH] [błędy]\n",
                 e.what());
    return 2;
  }
  sim.Load();
  int slave = -1;
  char name[256] = {};
  // The name buffer receives the slave device path, which is printed and linked to below.
  if (::openpty(&sim.Master, &slave, name, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  // The simulator keeps the slave open so that the line stays up between the link's sessions.
  termios t{};
  ::tcgetattr(slave, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(slave, TCSANOW, &t);
  ::fcntl(sim.Master, F_SETFL, ::fcntl(sim.Master, F_GETFL) | O_NONBLOCK);
  if (!link.empty()) {
    std::error_code ec;
    // An existing file or link at PATH is removed first, so create_symlink does not fail on a
    // leftover from an earlier run.
    fs::remove(link, ec);
    fs::create_symlink(name, link, ec);
    if (ec) {
      std::fprintf(stderr, "quorvel-sim printer: %s\n", ec.message().c_str());
      return 1;
    }
  }
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  // The slave path goes to stdout and is flushed at once, so a process starting the simulator can
  // read it before talking to the line.
  std::printf("%s\n", name);
  std::fflush(stdout);
  sim.Run();
  // The link is removed on a normal stop; a killed process leaves it behind, which the removal at
  // startup handles.
  if (!link.empty()) ::unlink(link.c_str());
  return 0;
}

}  // namespace quorvel::sim
