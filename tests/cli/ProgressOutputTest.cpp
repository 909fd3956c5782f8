// The import's progress on standard error: a bar only against a known total, the files, bytes
// and speed where the total is not known, one line per stored file in a log, and the texts in
// UTF-8 exactly once converted.
#include <gtest/gtest.h>

#include <sstream>

#include "base/Cp1250.h"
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

TEST(ImportProgress, ByteSizes) {
  const std::pair<double, const char*> cases[] = {
      {0, "0 B"}, {1023, "1023 B"}, {1536, "1,5 KB"}, {3.25 * 1024 * 1024, "3,2 MB"}, {2.0 * 1024 * 1024 * 1024, "2,0 GB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(cli::ByteSizeText(bytes), text) << bytes;
}

}  // namespace
