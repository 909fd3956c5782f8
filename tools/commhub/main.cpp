// quorvel-commhub: the communication hub daemon. It shares serial devices between programs by
// named channels on a Unix-domain socket and runs until SIGTERM or SIGINT.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "base/Cp1250.h"
#include "base/SystemErrors.h"
#include "commhub/CommHub.h"
#include "links/HubChannel.h"

namespace {

using namespace quorvel;

const char kHelp[] =
    "użycie: quorvel-commhub --channel \"NAZWA=URZĄDZENIE[:PRĘDKOŚĆ]\"... [--config PLIK] [--socket ŚCIEŻKA] [--quiet]\n"
    "\n"
    "Koncentrator komunikacyjny: udostępnia urządzenia szeregowe kilku programom przez nazwane\n"
    "kanały. Kanał trzyma jeden program naraz; inny, który o niego poprosi, czeka (tyle, ile sam\n"
    "zechce) albo dostaje od razu odmowę z nazwą programu, który kanał trzyma. Program, który\n"
    "zniknie, zwalnia swój kanał.\n"
    "\n"
    "opcje:\n"
    "  --channel \"NAZWA=URZĄDZENIE[:PRĘDKOŚĆ]\"  kanał (powtarzalna); URZĄDZENIE to COMn albo ścieżka\n"
    "                          (/dev/ttyUSB0, pseudoterminal), PRĘDKOŚĆ domyślnie 9600\n"
    "  --config PLIK           kanały z pliku: jeden NAZWA=URZĄDZENIE[:PRĘDKOŚĆ] w wierszu; wiersze\n"
    "                          puste i zaczynające się od # są pomijane (usługa systemd użytkownika\n"
    "                          czyta ~/.config/quorvel/commhub.conf)\n"
    "  --socket ŚCIEŻKA        gniazdo; domyślnie $QUORVEL_COMMHUB_SOCKET, potem\n"
    "                          $XDG_RUNTIME_DIR/quorvel-commhub.sock, potem\n"
    "                          /tmp/quorvel-commhub-UID.sock\n"
    "  --quiet                 bez komunikatów o połączeniach na standardowym wyjściu błędów\n"
    "  --help, --version\n"
    "\n"
    "Kanały \"ORVOCOMMHUB Brenna\" (drukarka, numer 1) i \"ORVOCOMMHUB Corvi\" (kasa, numer 2) to te,\n"
    "które proponuje okno kanału przeglądarki; kanały o innych nazwach dostają kolejne wolne numery.\n"
    "Gniazdo ma prawa 0600, a jego katalog należy do użytkownika i jest zamknięty dla innych albo,\n"
    "jak /tmp, ma bit sticky; gniazdo po koncentratorze, który przestał działać, jest zastępowane.\n"
    "\n"
    "przykład:\n"
    "  quorvel-commhub --channel \"ORVOCOMMHUB Brenna=/dev/ttyUSB0:115200\" \\\n"
    "                  --channel \"ORVOCOMMHUB Corvi=COM2\"\n"
    "  quorvel-cli printer info --port OrvoCommHub --channel \"ORVOCOMMHUB Brenna\"\n";

// Reads the channels of a --config file, one "NAME=DEVICE[:SPEED]" per line; blank lines and
// lines starting with '#' are skipped. False with the file, the line and the cause in `error`.
bool ReadChannelFile(const std::string& path, std::vector<commhub::TChannelSpec>& channels, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": nie można odczytać pliku: " + Cp1250ToUtf8(SystemErrorText(errno));
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    line = line.substr(first, line.find_last_not_of(" \t") + 1 - first);
    commhub::TChannelSpec spec;
    std::string why;
    if (!commhub::ParseChannelSpec(line, spec, why)) {
      error = path + ":" + std::to_string(number) + ": \"" + line + "\": " + Cp1250ToUtf8(why);
      return false;
    }
    spec.Name = Utf8ToCp1250(spec.Name);
    channels.push_back(std::move(spec));
  }
  return true;
}

int Usage(const std::string& why) {
  std::cerr << "quorvel-commhub: " << why << "\n(quorvel-commhub --help opisuje opcje)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<commhub::TChannelSpec> channels;
  std::string socketPath;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--help" || a == "-h") {
      std::cout << kHelp;
      return 0;
    } else if (a == "help") {
      // The hub has no commands to describe: "help" alone is its help, any name after it is wrong.
      if (i + 1 < argc) return Usage("help: nieznane polecenie " + std::string(argv[i + 1]));
      std::cout << kHelp;
      return 0;
    } else if (a == "--version") {
      std::cout << "quorvel-commhub " QUORVEL_VERSION "\n";
      return 0;
    } else if (a == "--channel") {
      const char* v = value();
      if (!v) return Usage("--channel wymaga wartości NAZWA=URZĄDZENIE[:PRĘDKOŚĆ]");
      commhub::TChannelSpec spec;
      std::string error;
      // The device path stays as the system spells it; only the name is a text of the core.
      if (!commhub::ParseChannelSpec(v, spec, error))
        return Usage("--channel \"" + std::string(v) + "\": " + Cp1250ToUtf8(error));
      spec.Name = Utf8ToCp1250(spec.Name);
      channels.push_back(std::move(spec));
    } else if (a == "--config") {
      const char* v = value();
      if (!v || !*v) return Usage("--config wymaga ścieżki pliku");
      std::string error;
      if (!ReadChannelFile(v, channels, error)) return Usage(error);
    } else if (a == "--socket") {
      const char* v = value();
      if (!v || !*v) return Usage("--socket wymaga ścieżki");
      socketPath = v;
    } else if (a == "--quiet") {
      quiet = true;
    } else {
      return Usage("nieznana opcja " + a);
    }
  }
  if (channels.empty()) return Usage("podaj co najmniej jeden --channel");
  std::string error;
  if (!commhub::NumberChannels(channels, error)) return Usage(Cp1250ToUtf8(error));
  if (socketPath.empty()) socketPath = HubSocketPath();

  // The stop signals are taken through a descriptor the loop watches, so the hub always ends
  // between two steps of its work and removes its socket. They are blocked before any thread
  // (the serial component's) starts, so no thread takes them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);
  const int stopFd = signalfd(-1, &stop, SFD_CLOEXEC);
  if (stopFd < 0) {
    std::cerr << "quorvel-commhub: signalfd: " << std::strerror(errno) << "\n";
    return 1;
  }

  try {
    commhub::TCommHub hub(channels, socketPath);
    if (!quiet) hub.Log = [](const std::string& line) { std::cerr << "quorvel-commhub: " << Cp1250ToUtf8(line) << std::endl; };
    hub.Listen();
    std::cout << socketPath << std::endl;
    for (const auto& c : channels)
      if (!quiet)
        std::cerr << "quorvel-commhub: kanał " << c.Number << " \"" << Cp1250ToUtf8(c.Name) << "\" = " << c.Device << " "
                  << c.Speed << std::endl;
    hub.Run(stopFd);
  } catch (const std::exception& e) {
    std::cerr << "quorvel-commhub: " << Cp1250ToUtf8(e.what()) << "\n";
    return 1;
  }
  return 0;
}
