// quorvel-sim: the device simulators and the synthetic-archive generator, one sub-command each.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/Generate.h"
#include "sim/SimTaxi.h"
#include "sim/SimPrinter.h"
#include "sim/SimRegister.h"

#ifndef QUORVEL_VERSION
#error "QUORVEL_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace {

using TSubCommand = int (*)(const std::vector<std::string>& args);

// One row of the dispatch table. Name is matched exactly against the first argument, or against
// the word after help. Run receives only the arguments that follow the sub-command name, and its
// return value becomes the process exit code. Usage is printed both in the overall listing and
// after "quorvel-sim " in that command's help.
struct TSubCommandEntry {
  const char* Name;
  TSubCommand Run;
  const char* Usage;
  // Help is printed straight after Usage and a blank line, and nothing is appended, so each Help
  // text has to end with its own newline.
  const char* Help;  // what it does, its options, what it prints, an example
};

// One entry per sub-command; each lives in its own files under tools/sim.
const TSubCommandEntry kSubCommands[] = {
    {"generate", quorvel::sim::CmdGenerate,
     "generate --out DIR [--files N] [--size BAJTY] [--seed S] [--unique ABC12345678] [--line-len 40|44|48]\n"
     "         [--start-date dd-mm-yyyy] [--no-cumulative] [--voids] [--picture] [--flat] [--cards K]\n"
     "         [--rate-change N,..] [--ram-reset N,..] [--currency-change N,..]",
     "Zapisuje w DIR syntetyczną kopię elektroniczną jednej drukarki fiskalnej: pliki NNNN.txt\n"
     "w folderach setek (0001/, 0100/, ...) i podpisany idhist.txt. Te same opcje i ziarno dają\n"
     "te same bajty. Nic nie wypisuje; błąd opcji: kod 2, błąd zapisu: kod 1.\n"
     "  --out DIR            katalog wyjściowy\n"
     "  --files N            liczba raportów dobowych (1..2143, domyślnie 5)\n"
     "  --size BAJTY         łączny rozmiar (np. 64K, 10M, 1G)\n"
     "  --seed S             ziarno (domyślnie 1)\n"
     "  --unique NUMER       numer unikatowy (domyślnie ABC12345678)\n"
     "  --line-len 40|44|48  szerokość wiersza\n"
     "  --start-date D       data pierwszego raportu (domyślnie 02-01-2009)\n"
     "  --no-cumulative      raporty bez sekcji NARASTAJĄCO\n"
     "  --voids              część paragonów anulowana\n"
     "  --picture            logo 128 x 16 punktów w stopce każdego paragonu\n"
     "  --flat               pliki bez folderów i bez idhist.txt, jak na karcie pamięci\n"
     "  --cards K            liczba zamkniętych kart w historii\n"
     "  --rate-change, --ram-reset, --currency-change N,..   numery raportów ze zdarzeniem\n"
     "Przykład:\n  quorvel-sim generate --out /tmp/archiwum --files 30 --seed 7\n"},
    {"taxi", quorvel::sim::CmdTaxi,
     "taxi --data DIR [--link PATH] [--nak uid|nip|fm] [--silent uid|nip|fm] [--eot uid|nip|fm]\n"
     "     [--corrupt N] [--truncate N] [--stop-after N] [--resend-ms MS] [--resends N]",
     "Taksometr na pseudoterminalu, odpowiadający danymi z katalogu DIR. Wypisuje ścieżkę\n"
     "pseudoterminala (albo łączy ją z PATH) i działa do SIGTERM lub SIGINT.\n"
     "  --link PATH                  dowiązanie do pseudoterminala\n"
     "  --nak, --silent, --eot KIND  NAK, cisza albo EOT zamiast odpowiedzi na żądanie KIND\n"
     "  --corrupt N, --truncate N    uszkodzony albo skrócony rekord nr N\n"
     "  --stop-after N               milczenie po N rekordach\n"
     "  --resend-ms MS, --resends N  powtórzenia odpowiedzi\n"
     "Przykład:\n  quorvel-sim taxi --data /tmp/taksometr --link /tmp/taksometr.tty\n"},
    {"printer", quorvel::sim::CmdPrinter,
     "printer --data DIR [--link PATH] [--corrupt PCT] [--drop PCT] [--seed N] [--corrupt-frames I,J,..]\n"
     "        [--repeat-packet N] [--lose-request N] [--silent-after N] [--packet SIZE] [--reply-ms MS]\n"
     "        [--deny-verify] [--verify-log FILE]",
     "Drukarka fiskalna na pseudoterminalu, odpowiadająca danymi z katalogu DIR (unique.txt,\n"
     "version.txt, status.txt, fm.txt, ecopy/). Wypisuje ścieżkę pseudoterminala (albo łączy ją\n"
     "z PATH) i działa do SIGTERM lub SIGINT.\n"
     "  --link PATH            dowiązanie do pseudoterminala\n"
     "  --corrupt PCT, --drop PCT   uszkodzony albo zgubiony bajt w PCT procentach ramek\n"
     "  --seed N               ziarno losowych błędów\n"
     "  --corrupt-frames I,J   uszkodzone ramki o tych numerach (od 1)\n"
     "  --repeat-packet N      pakiet N wysłany ponownie zamiast N+1\n"
     "  --lose-request N       N-te żądanie następnego pakietu zostaje bez odpowiedzi\n"
     "  --silent-after N       milczenie po N ramkach\n"
     "  --packet SIZE          rozmiar pakietu kopii elektronicznej\n"
     "  --reply-ms MS          każda odpowiedź czeka MS milisekund (wolna linia)\n"
     "  --deny-verify          każda weryfikacja wydruku kończy się odpowiedzią negatywną\n"
     "  --verify-log FILE      zapisuje do FILE każdą otrzymaną weryfikację\n"
     "Przykład:\n  quorvel-sim printer --data /tmp/drukarka --link /tmp/drukarka.tty\n"},
    {"register", quorvel::sim::CmdRegister,
     "register --data DIR --model NAZWA [--link PATH] [--tab N] [--nak N] [--bad-checksum N] [--silent N]\n"
     "         [--error KOD [--errors N]] [--eot-after-frame N] [--answer-ms MS] [--faults-from N]",
     "Kasa rejestrująca na pseudoterminalu, odpowiadająca danymi z katalogu DIR (register.txt,\n"
     "fm.txt, ecopy/, cards/). Wypisuje ścieżkę pseudoterminala (albo łączy ją z PATH) i działa\n"
     "do SIGTERM lub SIGINT.\n"
     "  --model NAZWA          model kasy (np. Varno, Tesmo, KIRA)\n"
     "  --link PATH            dowiązanie do pseudoterminala\n"
     "  --tab N, --nak N, --bad-checksum N, --silent N   N razy TAB, NAK, zła suma albo cisza\n"
     "  --error KOD [--errors N]   pakiet błędu KOD (N razy)\n"
     "  --eot-after-frame N    EOT po ramce N\n"
     "  --answer-ms MS         opóźnienie odpowiedzi\n"
     "  --faults-from N        błędy dopiero od ramki N\n"
     "Przykład:\n  quorvel-sim register --data /tmp/kasa --model Varno --link /tmp/kasa.tty\n"},
};

// Linear scan with exact, case-sensitive comparison, so "Taxi" finds nothing. It returns a pointer
// into the static table, which stays valid for the whole program, or nullptr when no name matches.
const TSubCommandEntry* Find(const char* name) {
  for (const auto& entry : kSubCommands)
    if (std::strcmp(name, entry.Name) == 0) return &entry;
  return nullptr;
}

// Takes the stream so the same text serves both a requested listing (stdout, exit 0) and an error
// hint after a bad or missing command (stderr, exit 2).
void PrintUsage(std::FILE* out) {
  std::fprintf(out, "quorvel-sim: symulatory urządzeń fiskalnych i generator archiwów\n\n"
                    "Użycie: quorvel-sim POLECENIE [OPCJE]\n\nPolecenia:\n");
  // Lists each entry's Usage in table order, one per line. A multi-line Usage keeps its own
  // indentation on its continuation lines.
  for (const auto& entry : kSubCommands) std::fprintf(out, "  %s\n", entry.Usage);
  std::fprintf(out, "\nquorvel-sim help POLECENIE (albo POLECENIE --help) opisuje jedno polecenie;\n"
                    "quorvel-sim --version podaje wersję.\n");
}

// Writes to stdout, because it is only reached when help was asked for, and the program then exits
// with 0.
void PrintHelp(const TSubCommandEntry& entry) {
  std::printf("Użycie: quorvel-sim %s\n\n%s", entry.Usage, entry.Help);
}

}  // namespace

// Exit codes are 0 for version and help, and 2 for a missing or unknown command. Otherwise the
// code is whatever the chosen sub-command's Run returns.
int main(int argc, char** argv) {
  // With no command at all, the listing goes to stderr and the exit code is 2, unlike an explicit
  // help request, which prints to stdout and returns 0.
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const std::string first = argv[1];
  // Only recognised as the first argument; "--version" after a command name is passed through to
  // that sub-command like any other option.
  if (first == "--version") {
    std::printf("quorvel-sim %s\n", QUORVEL_VERSION);
    return 0;
  }
  // Only argv[2] is looked up; any further words are ignored, so "help taxi extra" prints taxi's
  // help.
  if (first == "help" || first == "--help" || first == "-h") {
    if (argc < 3) {
      PrintUsage(stdout);
      return 0;
    }
    if (const auto* entry = Find(argv[2])) {
      PrintHelp(*entry);
      return 0;
    }
    std::fprintf(stderr, "quorvel-sim help: nieznane polecenie %s\n", argv[2]);
    PrintUsage(stderr);
    return 2;
  }
  // The command name is matched before its options are inspected, which is what lets "taxi --help"
  // print taxi's help instead of the overall listing.
  if (const auto* entry = Find(argv[1])) {
    // Copies everything after the command name, so the sub-command sees its first option at
    // args[0]; for example, "quorvel-sim taxi --data D" gives {"--data", "D"}.
    const std::vector<std::string> args(argv + 2, argv + argc);
    // A "--help" or "-h" anywhere among the options takes precedence over running, even when it
    // follows other options or stands where an option's value would go. For example, "taxi --link
    // -h" prints help and exits 0.
    for (const auto& a : args) {
      if (a == "--help" || a == "-h") {
        PrintHelp(*entry);
        return 0;
      }
    }
    return entry->Run(args);
  }
  // Also reached when argv[1] is an option other than --version, --help or -h; for example, "-v"
  // is reported as an unknown command.
  std::fprintf(stderr, "quorvel-sim: nieznane polecenie %s\n", argv[1]);
  PrintUsage(stderr);
  return 2;
}
