// The import's progress on standard error: a bar only against a known total, the files, bytes
// and speed where the total is not known, one line per stored file in a log, and the texts in
// UTF-8 exactly once converted.
#include <gtest/gtest.h>

#include <sstream>

#include "base/Cp1250.h"
#include "base/UserPrompts.h"
#include "cli/ProgressOutput.h"

using namespace quorvel;
using quorvel::cli::TImportProgress;

namespace {

TEST(ImportProgress, BarOnlyAgainstAKnownTotal) {
  struct TCase {
    const char* Name;
    int From, To;  // To < From: no total
    bool Bar;
  } cases[] = {{"numbers 1..10", 1, 10, true}, {"whole memory or new data", 0, -1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::ostringstream err;
    {
      TImportProgress view(err, true, false, c.From, c.To);
      view.Message("", "Pobieranie pliku z historią"_cp, -1);
      view.Position(6);
      view.Transfer("", 0, 2048);
      view.Transfer("0006.txt"_cp, 1, 5 * 1024 + 512);
    }
    const std::string out = err.str();
    EXPECT_EQ(out.find("[###############               ]") != std::string::npos, c.Bar) << out;
    // Without a total: what is done, not an empty bar against the highest report number.
    EXPECT_EQ(out.find("[Pliki: 1   Odebrano: 5,5 KB") != std::string::npos, !c.Bar) << out;
    EXPECT_NE(out.find("Pobieranie pliku z historią"), std::string::npos) << out;
    EXPECT_EQ(out.back(), '\n');
  }
}

TEST(ImportProgress, LogHasALinePerStepAndPerStoredFile) {
  std::ostringstream err;
  TImportProgress view(err, false, false);
  view.Message("/archiwum/Żółw/0001.txt", "", -1);  // a path, as the system names it
  view.Message("", "Plik: 0001.txt   Pakiet nr: 3   12,00 B/sec"_cp, 2);
  view.Transfer("", 0, 100);
  view.Transfer("0001.txt", 1, 1536);
  view.Message("", "Koniec", -1);
  EXPECT_EQ(err.str(),
            "/archiwum/Żółw/0001.txt\n"
            "Plik: 0001.txt   Pakiet nr: 3   12,00 B/sec   powtórzenia: 2\n"
            "Zapisano plik 0001.txt   Pliki: 1   Odebrano: 1,5 KB\n"
            "Koniec\n");
}

TEST(ImportProgress, QuietShowsNothing) {
  std::ostringstream err;
  {
    TImportProgress view(err, true, true, 1, 5);
    view.Message("", "Koniec", -1);
    view.Position(3);
    view.Transfer("0003.txt", 1, 10);
  }
  EXPECT_TRUE(err.str().empty());
}

// A search over files on a terminal: a bar of the files done before each path, full at the end;
// in a log one message a line; with --quiet nothing.
TEST(FileProgress, BarOfFilesDoneOnATerminal) {
  struct TCase {
    const char* Name;
    bool Terminal, Quiet;
    std::size_t Files;
    std::vector<std::string> Expected;  // in this order; a log is exactly these lines
  } cases[] = {
      {"terminal", true, false, 2,
       {"[                              ] /a/0001.txt", "[###############               ] /a/0002.txt",
        "[##############################] Koniec\n"}},
      {"terminal, files not counted", true, false, 0, {"\x1b[K/a/0001.txt", "\x1b[K/a/0002.txt", "\x1b[KKoniec\n"}},
      {"log", false, false, 2, {"/a/0001.txt\n/a/0002.txt\nKoniec\n"}},
      {"quiet", true, true, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::ostringstream out, err;
    TSilentPrompts prompts;
    cli::TCliContext ctx{out, err, prompts, c.Quiet, c.Terminal};
    const TProgressFn progress = cli::MakeProgress(ctx, c.Files);
    EXPECT_EQ(static_cast<bool>(progress), !c.Quiet);
    if (!progress) continue;
    for (const char* message : {"/a/0001.txt", "/a/0002.txt", "Koniec"}) progress(message);
    std::size_t at = 0;
    for (const auto& piece : c.Expected) {
      const std::size_t found = err.str().find(piece, at);
      ASSERT_NE(found, std::string::npos) << piece << "\n" << err.str();
      at = found + piece.size();
    }
    if (!c.Terminal) {
      EXPECT_EQ(err.str(), c.Expected[0]);
    }
  }
}

TEST(ImportProgress, ByteSizes) {
  const std::pair<double, const char*> cases[] = {
      {0, "0 B"}, {1023, "1023 B"}, {1536, "1,5 KB"}, {3.25 * 1024 * 1024, "3,2 MB"}, {2.0 * 1024 * 1024 * 1024, "2,0 GB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(cli::ByteSizeText(bytes), text) << bytes;
}

}  // namespace
