/*
 * Entry point of quorvel-cli: Main strips the shared --yes, --no and --quiet switches, answers
 * --version and the help forms itself, then looks up the first remaining word in the kCommands
 * table and calls that entry's function with the words after it. The terminal prompts and the
 * TCliContext built around them are the state every command shares. The break the user confirmed
 * through those prompts decides the exit status of a command that throws. Help text is put
 * together from each entry's fields plus shared option blocks chosen by command name, so the table
 * and PrintCommandHelp must be kept in step.
 */
#include "cli/Cli.h"

#include <csignal>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/Cp1250.h"
#include "base/Errors.h"
#include "cli/Commands.h"
#include "cli/TerminalPrompts.h"

#ifndef QUORVEL_VERSION
#error "QUORVEL_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace quorvel::cli {

namespace {

// One row of the command table: the name matched against the first argument, the function that
// runs the command, and the texts that the two help printers put together.
struct TCommandEntry {
  const char* Name;
  TCommandFn Fn;
  // Usage is printed after "quorvel-cli " in the command's help, in the general list, and again
  // after a usage error of that command.
  const char* Usage;
  // Summary has no closing full stop: PrintCommandHelp adds one, while the general list prints it
  // bare.
  const char* Summary;
  // Some Details end with "Kryteria:" or "Zakres:" because PrintCommandHelp writes a shared option
  // block straight after them.
  const char* Details;  // the options and what the command prints
  // Each Example is written in full, program name included, since it is printed unchanged after
  // "Przykład:".
  const char* Example;
};

// Search criteria shared by search and inventory; they are appended right after the entry's
// Details, so each line keeps the same two-space indent and trailing newline as the Details text.
constexpr const char* kSearchCriteria =
    "  --printout-from N, --printout-to N   zakres numerów wydruku\n"
    "  --doc-from N, --doc-to N             zakres numerów paragonu lub faktury\n"
    "  --type paragon|faktura|apteczny|paragony|wszystkie   rodzaj dokumentu (domyślnie wszystkie)\n"
    "  --text TEKST                         tekst w wydruku\n"
    "  --tax-letter L                       litera stawki PTU\n"
    "  --date-from dd-mm-yyyy, --date-to dd-mm-yyyy   zakres dat\n"
    "  --item NAZWA[:LITERA]                towar (można powtarzać)\n";

// Range choices shown for report and import; report adds its --summary and --card lines right
// after this block.
constexpr const char* kRange =
    "  --numbers A B        raporty o numerach od A do B\n"
    "  --dates D1 D2        raporty z dni od D1 do D2 (dd-mm-yyyy)\n"
    "  --new                tylko nowe dane (po ostatnim pliku w archiwum)\n"
    "  --all                wszystko (domyślnie)\n";

// Output options of the commands whose views can also go to PDF or a printer: report, show,
// search, receipt and inventory.
constexpr const char* kPrintOptions =
    "  --pdf PLIK           widok (wiersze i tytuł) jako PDF, tak jak \"Podgląd wydruku\" i eksport do PDF\n"
    "  --print [DRUKARKA]   te same strony na drukarkę systemu (bez nazwy: domyślną; --print=NAZWA)\n";

// One entry per command.
const TCommandEntry kCommands[] = {
    {"config", CmdConfig, "config", "ścieżka config.xml i jego wartości",
     "Wypisuje ścieżkę pliku config.xml, a potem jeden wiersz Klucz=wartość na każdy klucz\n"
     "konfiguracji, w kolejności pliku. Katalog config.xml wskazuje zmienna QUORVEL_DATA_ROOT.\n",
     "quorvel-cli config"},
    {"header", CmdHeader, "header FILE [--json]", "nagłówek pliku kopii elektronicznej",
     "Wypisuje 34 pola nagłówka pliku kopii elektronicznej, jedno \"Pole: wartość\" w wierszu.\n"
     "  --json   jeden obiekt JSON z polami nagłówka\n"
     "Kod wyjścia 1, gdy pliku nie można otworzyć albo nagłówek jest błędny.\n",
     "quorvel-cli header CDData/ABC12345678/0001/0001.txt --json"},
    {"record", CmdRecord, "record FILE [--json]", "pola pliku rekordu .fmr",
     "Wypisuje każde pole pliku rekordu pamięci fiskalnej, jedno \"Pole: wartość\" w wierszu.\n"
     "  --json   jeden obiekt JSON ze wszystkimi polami rekordu\n",
     "quorvel-cli record FMData/ABC12345678/0001.fmr"},
    {"extract", CmdExtract, "extract FILE [--json] [--not-first]", "rekordy odczytane z raportu dobowego kopii elektronicznej",
     "Wypisuje rekordy (zmiany stawek, zerowania RAM, zmiany waluty), które daje odczyt raportu\n"
     "dobowego z pliku kopii elektronicznej, a na końcu rekord raportu dobowego.\n"
     "  --json        jeden obiekt JSON w wierszu\n"
     "  --not-first   plik nie jest pierwszym w zakresie (jak przy dalszych plikach raportu okresowego)\n",
     "quorvel-cli extract CDData/ABC12345678/0001/0007.txt --json"},
    {"cards", CmdCards, "cards FILE [--append FILE2] [--json]", "nośniki z pliku historii kart (idhist.txt, id.txt)",
     "Wypisuje nośniki (karty) z pliku historii kart, jeden w wierszu.\n"
     "  --append FILE2   dołącza plik bieżącej karty (id.txt)\n"
     "  --json           jeden obiekt JSON w wierszu\n",
     "quorvel-cli cards CDData/ABC12345678/idhist.txt --append CDData/ABC12345678/id.txt"},
    {"inventory", CmdInventory, "inventory DIR [kryteria] [--pdf PLIK] [--print [DRUKARKA]]",
     "lista towarów (\"Lista Towarów\") z wydruków znalezionych według kryteriów",
     "Przeszukuje pliki kopii elektronicznej w katalogu DIR i wypisuje listę towarów\n"
     "znalezionych wydruków. Kryteria:\n",
     "quorvel-cli inventory CDData/ABC12345678 --date-from 01-03-2024 --date-to 31-03-2024"},
    {"report", CmdReport, "report fm|ecopy DIR [--numbers A B|--dates D1 D2|--new|--all] [--summary] [--card K] [--pdf PLIK] [--print [DRUKARKA]]",
     "raport okresowy katalogu pamięci fiskalnej lub kopii elektronicznej",
     "Otwiera katalog pamięci fiskalnej (fm) albo kopii elektronicznej (ecopy) urządzenia tak jak\n"
     "przeglądarka i wypisuje raport okresowy (zapisany też w range.txt). Katalog nazywa się\n"
     "numerem unikatowym urządzenia (np. ABC12345678). Zakres:\n",
     "quorvel-cli report ecopy CDData/ABC12345678 --numbers 1 30 --summary"},
    {"ls", CmdLs, "ls DIR [--numbers A B] [--json]", "lista plików katalogu kopii elektronicznej",
     "Wypisuje pliki katalogu kopii elektronicznej: NrWydruku<TAB>Data<TAB>Plik w wierszu.\n"
     "  --numbers A B   tylko raporty o numerach od A do B\n"
     "  --json          jeden obiekt JSON w wierszu\n",
     "quorvel-cli ls CDData/ABC12345678 --numbers 1 10"},
    {"search", CmdSearch, "search DIR [kryteria] [--json] [--pdf PLIK] [--print [DRUKARKA]]", "wyszukiwanie wydruków w plikach kopii elektronicznej",
     "Przeszukuje pliki kopii elektronicznej w katalogu DIR i wypisuje jeden wiersz na każdy\n"
     "znaleziony wydruk (PrintoutNo, RCPNo, Type, Date, File, StartLine, EndLine, Line);\n"
     "--json daje jeden obiekt JSON w wierszu. Kryteria:\n",
     "quorvel-cli search CDData/ABC12345678 --type faktura --text \"Chleb\""},
    {"show", CmdShow, "show FILE START END [--pdf PLIK] [--print [DRUKARKA]]", "wiersze START..END pliku (od 0) w postaci do wyświetlenia",
     "Wypisuje wiersze START..END (liczone od 0, włącznie) pliku kopii elektronicznej tak, jak\n"
     "pokazuje je przeglądarka.\n",
     "quorvel-cli show CDData/ABC12345678/0001/0001.txt 40 60"},
    {"receipt", CmdReceipt, "receipt FILE PRINTOUTNO [--json] [--pdf PLIK] [--print [DRUKARKA]]", "paragon lub faktura z wydruku i tekst do weryfikacji",
     "Wypełnia paragon (lub fakturę) z wydruku o numerze PRINTOUTNO i wypisuje jego pozycje,\n"
     "sumy oraz tekst do weryfikacji w drukarce.\n"
     "  --json   jeden obiekt JSON\n",
     "quorvel-cli receipt CDData/ABC12345678/0001/0001.txt 12"},
    {"printer", CmdPrinter,
     "printer info --port P [--channel NAZWA] [--json] [--baud N] [--timeout MS] | printer download --port P [--channel NAZWA] NAME OUT [--baud N] [--timeout MS]",
     "numer unikatowy, wersja i bajt statusu drukarki; pobranie pliku kopii elektronicznej",
     "info wypisuje UniqueNo, Version i Status drukarki fiskalnej na porcie P.\n"
     "download pobiera z drukarki plik kopii elektronicznej NAME do pliku OUT i wypisuje jego\n"
     "rozmiar; gdy drukarka nie ma takiego pliku, kod wyjścia 1 i plik OUT nie powstaje.\n"
     "  --port P       port szeregowy (COM1, /dev/ttyUSB0) albo OrvoCommHub\n"
      "  --channel NAZWA   kanał koncentratora, gdy --port OrvoCommHub (domyślnie ChannelName z konfiguracji)\n"
     "  --baud N       prędkość portu\n"
     "  --timeout MS   czas oczekiwania na odpowiedź drukarki\n"
     "  --json         (info) jeden obiekt JSON\n",
     "quorvel-cli printer download --port /dev/ttyUSB0 idhist.txt idhist.txt"},
    {"import", CmdImport,
     "import --device printer|register|taxi|card --data ecopy|fm --port P [--channel NAZWA] [--numbers A B|--dates D1 D2|--new|--all]\n"
     "          [--other-device UNIQUE] [--source DIR] [--summary] [--baud N] [--timeout MS] [--packet-wait MS]",
     "import z urządzenia do archiwum i raport okresowy",
     "Odczytuje dane urządzenia do archiwum tak jak kreator importu i wypisuje raport okresowy.\n"
     "Postęp idzie na standardowe wyjście błędów. Esc albo Ctrl-C pyta \"Czy przerwac odczyt?\";\n"
     "przerwany import kończy się komunikatem i kodem 130 (143 po SIGTERM), a w archiwum\n"
     "zostają tylko pliki odebrane w całości.\n"
     "  --device printer|register|taxi|card   urządzenie (card: katalog urządzenia na karcie, --source)\n"
     "  --data ecopy|fm      kopia elektroniczna albo pamięć fiskalna\n"
     "  --port P             port szeregowy albo OrvoCommHub\n"
      "  --channel NAZWA   kanał koncentratora, gdy --port OrvoCommHub (domyślnie ChannelName z konfiguracji)\n"
     "  --other-device UNIQUE   kopia elektroniczna innego urządzenia zapisana w drukarce\n"
     "  --source DIR         katalog karty (dla --device card)\n"
     "  --summary            raport okresowy w postaci podsumowania\n"
     "  --baud N, --timeout MS, --packet-wait MS   prędkość portu i czasy oczekiwania\n"
     "Zakres:\n",
     "quorvel-cli import --device printer --data ecopy --port /dev/ttyUSB0 --new"},
    {"watch", CmdWatch, "watch [--port P] [--channel NAZWA] [--interval S] [--ticks N|--once] [--baud N] [--timeout MS]",
     "automatyczne pobieranie nowych danych według konfiguracji, do przerwania (Ctrl-C)",
     "Pobiera nowe dane tak, jak ustawia to konfiguracja (AutoDownload), aż do przerwania\n"
     "(Ctrl-C, SIGTERM). Każde pobieranie wypisuje jeden wiersz z datą i godziną.\n"
     "  --port P        port zamiast PortName z konfiguracji\n"
      "  --channel NAZWA   kanał koncentratora, gdy --port OrvoCommHub (domyślnie ChannelName z konfiguracji)\n"
     "  --interval S    odstęp w sekundach zamiast AutoDownloadInteval\n"
     "  --ticks N       kończy po N pobieraniach (--once: po jednym, od razu)\n"
     "  --baud N, --timeout MS   prędkość portu i czas oczekiwania na odpowiedź\n",
     "quorvel-cli watch --port /dev/ttyUSB0 --interval 600"},
    {"register", CmdRegister,
     "register info --port P [--channel NAZWA] [--json] [--baud N] [--timeout MS] [--read-timeout MS] [--silence-wait MS] [--reply-timeout MS]",
     "numer unikatowy, model i NIP kasy",
     "Wypisuje UniqueNo, Model i NIP kasy rejestrującej na porcie P.\n"
     "  --channel NAZWA   kanał koncentratora, gdy --port OrvoCommHub (domyślnie ChannelName z konfiguracji)\n"
     "  --json   jeden obiekt JSON\n"
     "  --baud N, --timeout MS, --read-timeout MS, --silence-wait MS, --reply-timeout MS   prędkość i czasy\n",
     "quorvel-cli register info --port COM2"},
    {"verify", CmdVerify,
     "verify receipt FILE PRINTOUTNO --port P | verify receipt --document DOC.rcp --port P [--type paragon|faktura]\n"
     "       | verify report FILE --port P | verify report --document DOC.drp --port P\n"
     "       | verify file FILE --port P [--unique NR]   [--channel NAZWA] [--json] [--baud N] [--timeout MS]",
     "weryfikacja paragonu lub faktury, raportu dobowego albo pliku kopii elektronicznej przez drukarkę fiskalną "
     "(kod wyjścia 0 pozytywna, 3 negatywna, 1 nie można sprawdzić)",
     "Buduje tekst do weryfikacji i pyta drukarkę fiskalną na porcie P, czy wydruk jest autentyczny.\n"
     "Wypisuje wysłany tekst oraz \"Weryfikacja pozytywna!\" albo \"Weryfikacja negatywna!\".\n"
     "  receipt FILE PRINTOUTNO   paragon lub faktura o tym numerze wydruku z pliku kopii elektronicznej\n"
     "  receipt --document DOC.rcp [--type paragon|faktura]   dokument zapisany w oknie paragonu\n"
     "  report FILE               raport dobowy z pliku kopii elektronicznej\n"
     "  report --document DOC.drp dokument zapisany w oknie raportu dobowego\n"
     "  file FILE [--unique NR]   cały plik kopii elektronicznej wobec podpisu zapisanego za danymi\n"
     "  --unique NR               (file) numer unikatowy (11 znaków) zamiast numeru z nagłówka pliku\n"
     "  --port P                  port szeregowy (COM1, /dev/ttyUSB0) albo OrvoCommHub\n"
     "  --channel NAZWA           kanał koncentratora, gdy --port OrvoCommHub (domyślnie ChannelName z konfiguracji)\n"
     "  --json                    {\"Text\": ..., \"Positive\": true|false}\n"
     "  --baud N, --timeout MS    prędkość portu i czas oczekiwania na odpowiedź drukarki\n"
     "Kod wyjścia: 0 pozytywna, 3 negatywna, 1 nie można sprawdzić, 2 błędne wywołanie.\n",
     "quorvel-cli verify receipt CDData/ABC12345678/0001/0001.txt 12 --port /dev/ttyUSB0"},
    {"burn", CmdBurn, "burn --list | burn [--device UNIQUE|all] --drive NAPĘD",
     "zapis archiwum pamięci fiskalnej na płytę albo do obrazu ISO (--drive stdio:PLIK.iso); --list: nagrywarki",
     "Zapisuje katalogi urządzeń z FMData na płytę (albo do obrazu ISO 9660 z nazwami Joliet), każdą\n"
     "nazwę skróconą do 31 znaków, a potem odczytuje każdy plik z powrotem i porównuje z archiwum.\n"
     "  --list                 nagrywarki, jedna w wierszu (nazwa<TAB>adres)\n"
     "  --device UNIQUE|all    jedno urządzenie albo wszystkie (domyślnie)\n"
     "  --drive NAPĘD          adres nagrywarki (/dev/sr0), jej nazwa z --list albo stdio:PLIK.iso\n"
     "Ctrl-C przerywa zapis (kod 130, po SIGTERM 143).\n",
     "quorvel-cli burn --device all --drive stdio:archiwum.iso"},
};

// Exact, case-sensitive lookup in table order; nullptr for an unknown name, which both callers in
// Main turn into a message and exit status 2.
const TCommandEntry* FindCommand(const std::string& name) {
  for (const auto& c : kCommands)
    if (name == c.Name) return &c;
  return nullptr;
}

void PrintHelp(std::ostream& out) {
  out << "quorvel-cli: przeglądarka archiwum urządzeń fiskalnych\n\n"
         "Użycie: quorvel-cli POLECENIE [ARGUMENTY] [--yes|--no] [--quiet]\n\nPolecenia:\n";
  // Commands are listed in table order, each as its usage line with its summary indented under it,
  // so moving an entry in kCommands moves it in this list.
  for (const auto& c : kCommands) out << "  " << c.Usage << "\n      " << c.Summary << "\n";
  // The switches described here are the ones Main removes before dispatch, which is why they are
  // accepted before or after any command.
  out << "\nOpcje wspólne:\n"
         "  --yes, --no   odpowiedź na każde pytanie programu\n"
         "  --quiet       bez postępu\n"
         "  --help        opis polecenia; --version wersja programu\n"
         "\nquorvel-cli help POLECENIE opisuje jedno polecenie.\n";
}

// Builds one command's help: the usage, the summary with a full stop, its own Details, then the
// shared blocks picked by name below, and the example last.
void PrintCommandHelp(std::ostream& out, const TCommandEntry& c) {
  out << "Użycie: quorvel-cli " << c.Usage << "\n\n" << c.Summary << ".\n\n" << c.Details;
  const std::string name = c.Name;
  // The blocks are picked by comparing names, so renaming a command in kCommands also needs the
  // new name here, or its help loses those options.
  if (name == "search" || name == "inventory") out << kSearchCriteria;
  if (name == "report" || name == "import") out << kRange;
  // Only report takes --summary and --card besides its range; import's --summary is already in its
  // own Details.
  if (name == "report")
    out << "  --summary            raport w postaci podsumowania\n"
           "  --card K             tylko raporty z karty K historii kart\n";
  if (name == "report" || name == "show" || name == "search" || name == "receipt" || name == "inventory")
    out << kPrintOptions;
  // A note only search needs: its print options print each found printout once.
  if (name == "search") out << "  (--pdf i --print drukują każdy znaleziony wydruk raz, jak \"Wszystkie dokumenty\")\n";
  out << "\nPrzykład:\n  " << c.Example << "\n";
}

}  // namespace

// Returns the process exit status: 0 for help and version, 2 for wrong usage or an unknown
// command, otherwise the command's own status, or 1 or 128 plus a signal when it throws.
int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<bool> forced;
  bool quiet = false;
  std::vector<std::string> rest;
  // The shared switches are taken out wherever they stand; with both --yes and --no the last one
  // wins, and forced stays empty when neither is given.
  for (const auto& a : args) {
    if (a == "--yes") forced = true;
    else if (a == "--no") forced = false;
    else if (a == "--quiet") quiet = true;
    else rest.push_back(a);
  }
  // --version counts only as the first remaining word, so "quorvel-cli report --version" is passed
  // to the report command.
  if (!rest.empty() && rest[0] == "--version") {
    std::cout << "quorvel-cli " << QUORVEL_VERSION << "\n";
    return 0;
  }
  // A bare call is wrong usage, so the list goes to standard error with status 2, while an
  // explicit help request prints it to standard output with 0.
  if (rest.empty() || rest[0] == "help" || rest[0] == "--help" || rest[0] == "-h") {
    // Only the word after the help request is looked at: "help report ls" describes report and
    // ignores ls, and "--help report" works like "help report".
    if (rest.size() >= 2) {
      if (const auto* c = FindCommand(rest[1])) {
        PrintCommandHelp(std::cout, *c);
        return 0;
      }
      std::cerr << "quorvel-cli help: nieznane polecenie " << rest[1] << "\n";
      PrintHelp(std::cerr);
      return 2;
    }
    PrintHelp(rest.empty() ? std::cerr : std::cout);
    return rest.empty() ? 2 : 0;
  }
  const TCommandEntry* cmd = FindCommand(rest[0]);
  if (!cmd) {
    std::cerr << "quorvel-cli: nieznane polecenie " << rest[0] << "\n";
    PrintHelp(std::cerr);
    return 2;
  }
  // The command's arguments are everything after its name, with the shared switches already
  // removed.
  std::vector<std::string> cmdArgs(rest.begin() + 1, rest.end());
  // A --help or -h anywhere among them prints the command's help before any parsing, so it works
  // even when the other arguments are wrong.
  for (const auto& a : cmdArgs) {
    if (a == "--help" || a == "-h") {
      PrintCommandHelp(std::cout, *cmd);
      return 0;
    }
  }
  // The answers forced by --yes or --no and the quiet switch go into the terminal prompts, which
  // commands reach through the context both as Prompts and as Terminal.
  TTerminalPrompts prompts(forced, quiet);
  // KeysFromTerminal comes from the prompts' keyboard check; DeviceWaitBound uses it to bound
  // device waits at 15 s when there is no keyboard to press Esc on.
  TCliContext ctx{std::cout, std::cerr, prompts, quiet, ::isatty(STDERR_FILENO) != 0, prompts.HasKeyboard(), &prompts};
  // Work the user broke off ends with its message and the status a shell gives to the signal.
  const auto failed = [&ctx] {
    // For example a confirmed Ctrl-C reports SIGINT 2 and gives status 130, SIGTERM 15 gives 143,
    // and a failure with no confirmed break gives 1.
    const int signal = ctx.ConfirmedBreak();
    return signal != 0 ? BreakExitStatus(signal) : 1;
  };
  try {
    // Standard output is flushed so all of the command's output is written before Main returns its
    // status.
    const int rc = cmd->Fn(cmdArgs, ctx);
    std::cout.flush();
    return rc;
  } catch (const TUsageError& e) {
    std::cerr << "quorvel-cli " << cmd->Name << ": " << e.what() << "\nUżycie: quorvel-cli " << cmd->Usage << "\n";
    return 2;
  } catch (const std::exception& e) {
    // Standard output is flushed first so the error line comes after what the command already
    // printed; core messages are Windows-1250, hence the conversion.
    std::cout.flush();
    std::cerr << Cp1250ToUtf8(e.what()) << "\n";
    return failed();
  }
}

}  // namespace quorvel::cli
