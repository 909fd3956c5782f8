#include "ecopy/DailyReportParts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Cp1250.h"
#include "base/Errors.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

constexpr const char* kTitle = "  Z M I A N A   S T A W E K   P T U";

// Lines joined by `eol`, each line given in UTF-8.
std::string Join(const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
  std::string out;
  for (const auto& l : lines) out += Utf8ToCp1250(l) + eol;
  return out;
}

// `count` receipt lines numbered from `from`.
std::vector<std::string> Body(int count, int from = 0) {
  std::vector<std::string> l;
  for (int i = 0; i < count; ++i) l.push_back(" Paragon " + std::to_string(from + i) + "   SPRZEDAŻ  12,00 A");
  return l;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(DailyReportPartTest, StartsAtTheReportOrAtARateChangeAboveIt) {
  const auto report = std::vector<std::string>{" §  12-03-2009", " Nr raportu:  0012"} + Body(10, 100);
  struct TCase {
    const char* Name;
    std::vector<std::string> Lines;
    int PartLine;  // the line the part starts at; -1: the whole text
    std::string Eol = "\r\n";
  };
  const std::vector<TCase> cases = {
      {"no marker", Body(30), -1},
      {"markers only opening their lines", Body(5) + std::vector<std::string>{"§ naglowek"} + Body(20), -1},
      {"the report", Body(20) + report, 20},
      {"line feeds alone", Body(20) + report, 20, "\n"},
      // Lines are told apart by either break, but the part's ten lines are counted by line
      // feeds: without any, the extraction reads the whole text, as it reads a short one.
      {"carriage returns alone", Body(20) + report, -1, "\r"},
      {"the last of two reports", Body(3) + report + Body(4) + report, 19},
      {"a marker opening its line below the report", Body(3) + report + std::vector<std::string>{"§"} + Body(2), 3},
      {"a marker inside the line", Body(3) + std::vector<std::string>{" Nr 12 § x"} + Body(12), 3},
      {"a rate change above", Body(4) + std::vector<std::string>{kTitle} + Body(6) + report, 4},
      {"two rate changes above", Body(4) + std::vector<std::string>{kTitle} + Body(6) + std::vector<std::string>{kTitle} + report, 4},
      {"a title opening its line", Body(4) + std::vector<std::string>{"Z M I A N A   S T A W E K   P T U"} + report, 5},
      {"a rate change below the report", Body(4) + report + std::vector<std::string>{kTitle}, 4},
      {"a title on the report's own line", Body(4) + std::vector<std::string>{" § Z M I A N A   S T A W E K   P T U"} + Body(12), 4},
      {"a part under ten lines", Body(20) + std::vector<std::string>{" § x"} + Body(8), -1},
      {"a part of just ten lines", Body(20) + std::vector<std::string>{" § x"} + Body(9), 20},
  };
  for (const auto& c : cases) {
    const std::string text = Join(c.Lines, c.Eol);
    std::string expected = text;
    if (c.PartLine >= 0) {
      std::vector<std::string> tail(c.Lines.begin() + c.PartLine, c.Lines.end());
      expected = Join(tail, c.Eol);
    }
    EXPECT_EQ(DailyReportPart(text), expected) << c.Name;
  }
  EXPECT_EQ(DailyReportPart(""), "");
}

// The reader finds each file's part as the whole text gives it, however the file's slices fall
// about the title, hands the parts over in file order, and raises a file's error at its turn.
TEST(DailyReportPartsTest, PartsOfManyFilesInOrderAndErrorsAtTheirTurn) {
  test::TTempDir dir;
  const auto report = std::vector<std::string>{" §  12-03-2009", " Nr raportu:  0012"} + Body(10, 100);
  std::vector<std::string> files, texts;
  // Titles whose "W" lies about the end of the first 64 KiB slice, then a few files without.
  for (int shift = -40; shift <= 40; shift += 3) {
    std::string head = Join(Body(1500));
    head.resize(65536 - 24 + static_cast<std::size_t>(shift), 'x');
    head += "\r\n";
    const std::string text = head + Join(std::vector<std::string>{kTitle} + Body(3) + report);
    texts.push_back(text);
  }
  texts.push_back(Join(Body(9000) + report));  // several slices, no title
  texts.push_back(Join(Body(30)));             // no report
  texts.push_back("");                         // empty
  for (std::size_t i = 0; i < texts.size(); ++i) {
    files.push_back((dir.Path() / ("f" + std::to_string(i) + ".txt")).string());
    test::WriteFile(files.back(), texts[i]);
  }
  files.insert(files.begin() + 5, (dir.Path() / "missing.txt").string());
  texts.insert(texts.begin() + 5, "");
  for (unsigned threads : {1u, 2u, 4u}) {
    TDailyReportParts parts(files, threads);
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (i == 5) {
        EXPECT_THROW(parts.Take(i), EFileError);
        continue;
      }
      const std::string part = parts.Take(i);
      EXPECT_EQ(part, DailyReportPart(texts[i])) << "file " << i << ", " << threads << " threads";
      if (i < 5) {
        EXPECT_TRUE(part.starts_with(Utf8ToCp1250(kTitle))) << i;
      }
    }
  }
  // A walk that stops early leaves the workers to end with the reader.
  TDailyReportParts stopped(files, 2);
  EXPECT_EQ(stopped.Take(0), DailyReportPart(texts[0]));
}

}  // namespace
}  // namespace quorvel
