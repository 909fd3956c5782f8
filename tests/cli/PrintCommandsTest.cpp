// --pdf of the commands that show a view, read back with poppler-utils.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "archive/uDailyRecord.h"
#include "base/Cp1250.h"
#include "base/TextUtils.h"
#include "cli/PrintOutput.h"
#include "cli/CliTestFixtures.h"
#include "support/TestSupport.h"

using namespace quorvel;
using quorvel::test::Cli;
using quorvel::test::FiscalMemory;
using quorvel::test::ReadFile;
using quorvel::test::RunProgram;
using quorvel::test::TRunResult;
using quorvel::test::TTempDir;

namespace {

namespace fs = std::filesystem;

// Without Qt the program has no painter and refuses --pdf and --print.
#ifdef QUORVEL_HAVE_PAINTER
#define QUORVEL_NEEDS_PAINTER() (void)0
#else
// GTEST_SKIP returns from the test body, so each test that starts with this macro runs only where
// the program was built with a painter.
#define QUORVEL_NEEDS_PAINTER() GTEST_SKIP() << "built without Qt"
#endif

// Runs the poppler-utils tool named by the first element from /usr/bin, with the rest as its
// arguments. A failing tool fails the test, and its standard output is returned.
std::string Tool(const std::vector<std::string>& args) {
  const TRunResult r = RunProgram("/usr/bin/" + args[0], std::vector<std::string>(args.begin() + 1, args.end()));
  EXPECT_EQ(r.ExitCode, 0) << args[0] << ": " << r.Err;
  return r.Out;
}

std::vector<std::string> SplitText(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A line with its blanks trimmed and every run of blanks made one, as layouts compare.
std::string Squeezed(std::string_view line) {
  std::string out;
  for (const char c : TrimView(line)) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    // pdftotext puts a form feed at each page break; it becomes a blank so that text split over
    // pages compares as one line.
    out.push_back(c == '\f' ? ' ' : c);
  }
  return std::string(TrimView(out));
}

// Reads the Pages: line of pdfinfo, where stoi skips the blanks after the label; 0 means the line
// was missing.
int PageCount(const fs::path& pdf) {
  for (const auto& line : SplitText(Tool({"pdfinfo", pdf.string()})))
    if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
  return 0;
}

// Returns the value after FIELD: with its blanks trimmed, or an empty string when pdfinfo gives no
// such field.
std::string PdfInfo(const fs::path& pdf, const std::string& field) {
  for (const auto& line : SplitText(Tool({"pdfinfo", pdf.string()})))
    if (line.rfind(field + ":", 0) == 0) return std::string(TrimView(line.substr(field.size() + 1)));
  return {};
}

// The data rows of every page, column by column, each row's words joined by one blank: the
// words of the data font (9.4 pt high boxes; the title and the date are taller) above the page
// footer (283 mm), the left column starting at 20 mm, the right one at 120 mm.
std::vector<std::string> DataRowsByColumn(const fs::path& pdf) {
  // Points per millimetre, about 2.835. The footer limit of 283 mm is about 802 pt, and the column
  // split at 110 mm is about 312 pt, between the column starts at 20 and 120 mm.
  constexpr double kPt = 72 / 25.4;
  const std::string html = Tool({"pdftotext", "-bbox", pdf.string(), "-"});
  std::vector<std::string> rows;
  // Keys are y and x in tenths of a point, so each map orders words by line and then left to
  // right. Words with the same y join into one row.
  std::map<std::pair<int, long>, std::string> page[2];  // column -> (y, x-order) -> row text
  // Called at each new page and at the end. It gives the left column's rows top to bottom, then
  // the right column's, and empties both for the next page.
  const auto flush = [&] {
    for (auto& column : page) {
      std::map<long, std::string> byY;
      for (const auto& [key, word] : column) {
        std::string& row = byY[key.first];
        row += (row.empty() ? "" : " ") + word;
      }
      for (const auto& [y, row] : byY) rows.push_back(row);
      column.clear();
    }
  };
  // Reads a numeric attribute such as xMin="12.5" out of a word tag; stod stops at the closing
  // quote.
  const auto attr = [](const std::string& tag, const std::string& name) {
    const auto at = tag.find(name + "=\"");
    return std::stod(tag.substr(at + name.size() + 2));
  };
  std::size_t at = 0;
  while (true) {
    const auto pageAt = html.find("<page ", at), wordAt = html.find("<word ", at);
    if (pageAt == std::string::npos && wordAt == std::string::npos) break;
    // When no page tag is left, find gives npos, which is above any word position, so the
    // remaining words are still read.
    if (pageAt < wordAt) {
      flush();
      at = pageAt + 1;
      continue;
    }
    const auto close = html.find('>', wordAt), end = html.find("</word>", wordAt);
    const std::string tag = html.substr(wordAt, close - wordAt);
    std::string word = html.substr(close + 1, end - close - 1);
    // &amp; is replaced last, so an escaped ampersand followed by lt; is not turned into <.
    for (const auto& [entity, ch] : std::vector<std::pair<std::string, std::string>>{
             {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&apos;", "'"}, {"&amp;", "&"}})
      for (auto e = word.find(entity); e != std::string::npos; e = word.find(entity, e + 1)) word.replace(e, entity.size(), ch);
    const double x = attr(tag, "xMin"), y = attr(tag, "yMin"), h = attr(tag, "yMax") - y;
    // Only boxes under 10 pt high count, which leaves out the taller title and date. Words
    // starting at 283 mm or lower belong to the footer and are dropped.
    if (h < 10 && y < 283 * kPt) page[x < 110 * kPt ? 0 : 1][{static_cast<long>(y * 10), static_cast<long>(x * 10)}] = word;
    at = end;
  }
  flush();
  return rows;
}

// Returns the lines of TEXT that are not blank, each squeezed, so program output and PDF text
// compare without regard to spacing.
std::vector<std::string> NonBlank(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& l : SplitText(text))
    if (!Squeezed(l).empty()) out.push_back(Squeezed(l));
  return out;
}

// Advances one byte after each match, so overlapping occurrences count too.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Generates one file with picture rows (--picture) into ROOT/ec; EXTRA adds more generator
// options.
fs::path Generated(const TTempDir& root, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"generate", "--out", (root / "ec").string(), "--files", "1", "--picture"};
  args.insert(args.end(), extra.begin(), extra.end());
  const TRunResult r = RunProgram(QUORVEL_SIM_PATH, args);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  return root / "ec";
}

TEST(CliPrint, PeriodicReportPdfHasTheTitleOnceEveryPageNumberAndTheLinesInTwoColumns) {
  QUORVEL_NEEDS_PAINTER();
  TTempDir root;
  // A rate change and twelve daily reports are enough for at least two pages.
  const fs::path dir = FiscalMemory(root, "ABC12345678", 12);
  const fs::path pdf = root / "out" / "raport.pdf";
  const TRunResult r = Cli(root, {"report", "fm", dir.string(), "--pdf", pdf.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  ASSERT_TRUE(fs::exists(pdf));

  EXPECT_EQ(PdfInfo(pdf, "Subject"), "Eksport do pdf");
  EXPECT_EQ(PdfInfo(pdf, "Page size"), "595 x 842 pts (A4)");
  const int pages = PageCount(pdf);
  ASSERT_GE(pages, 2);

  const std::string all = Tool({"pdftotext", "-layout", pdf.string(), "-"});
  // The title appears on the first page only. Each page carries its own Strona N at the end of a
  // line, and no page number goes past the page count.
  EXPECT_EQ(Count(all, "Raport okresowy (ABC12345678)"), 1u);
  for (int p = 1; p <= pages; ++p) EXPECT_EQ(Count(all, "Strona " + std::to_string(p) + "\n"), 1u) << p;
  EXPECT_EQ(Count(all, "Strona " + std::to_string(pages + 1)), 0u);

  // Read column by column, page by page, the PDF gives the report's lines in their order.
  const std::vector<std::string> shown = DataRowsByColumn(pdf);
  const std::vector<std::string> printed = NonBlank(r.Out);
  // Lines are compared before the counts, so a mismatch names the first line that differs.
  for (std::size_t i = 0; i < std::min(shown.size(), printed.size()); ++i) ASSERT_EQ(shown[i], printed[i]) << i;
  ASSERT_EQ(shown.size(), printed.size());
  // Both columns of the first page are used.
  const std::string right = Tool({"pdftotext", "-layout", "-f", "1", "-l", "1", "-x", "340", "-y", "0", "-W", "250",
                                  "-H", "800", pdf.string(), "-"});
  EXPECT_NE(right.find("Nr raportu"), std::string::npos);
}

TEST(CliPrint, SearchPrintsEveryFoundPrintoutOnceWithItsPicture) {
  QUORVEL_NEEDS_PAINTER();
  TTempDir root;
  const fs::path ec = Generated(root);
  const fs::path pdf = root / "wyniki.pdf";
  const TRunResult r = Cli(root, {"search", ec.string(), "--type", "paragon", "--printout-to", "40", "--pdf",
                                  pdf.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  std::vector<int> found;
  // Each output row begins with a printout number. Rows of one printout come together, so unique
  // leaves each number once.
  for (const auto& row : SplitText(r.Out))
    if (!row.empty()) found.push_back(std::stoi(row));
  found.erase(std::unique(found.begin(), found.end()), found.end());
  ASSERT_GE(found.size(), 5u);

  const std::string all = Tool({"pdftotext", "-layout", pdf.string(), "-"});
  EXPECT_EQ(Count(all, "Wyniki wyszukiwania (ABC12345678)"), 1u);
  EXPECT_EQ(Count(all, "Typ dokumentu: Paragon"), 1u);
  for (int n = 1; n <= 40; ++n) {
    const bool wanted = std::find(found.begin(), found.end(), n) != found.end();
    // The printout number is zero-padded to six digits, so 7 shows as nr wydr.000007. A wanted
    // printout must appear once and any other not at all.
    EXPECT_EQ(Count(all, Format("nr wydr.%6.6d", n)), wanted ? 1u : 0u) << n;
  }
  // The generator's logo, 128 x 16 pixels, once per receipt, as a 1-bit picture.
  std::size_t pictures = 0;
  for (const auto& line : SplitText(Tool({"pdfimages", "-list", pdf.string()}))) {
    std::istringstream in(line);
    int page = 0, num = 0, w = 0, h = 0, comp = 0, bpc = 0;
    std::string type, color;
    // The header and separator lines of pdfimages -list do not parse as numbers, so only picture
    // rows are counted.
    if (in >> page >> num >> type >> w >> h >> color >> comp >> bpc) {
      EXPECT_EQ(w, 128);
      EXPECT_EQ(h, 16);
      EXPECT_EQ(bpc, 1);
      ++pictures;
    }
  }
  EXPECT_EQ(pictures, found.size());
  EXPECT_EQ(Count(all, "\xE2\x80\x9D"), 0u);  // no picture row printed as text
}

TEST(CliPrint, PictureRowsBecomeOneSixteenByThreePicture) {
  QUORVEL_NEEDS_PAINTER();
  TTempDir root;
  quorvel::test::WriteFile(root / "obraz.txt", " \x94" "FF00\r\n \x94 00FF \r\n \x94" "F0F0\r\nTEXT\r\n");
  const fs::path pdf = root / "obraz.pdf";
  const TRunResult r = Cli(root, {"show", (root / "obraz.txt").string(), "0", "3", "--pdf", pdf.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::string text = Tool({"pdftotext", "-layout", pdf.string(), "-"});
  EXPECT_NE(text.find("TEXT"), std::string::npos);
  EXPECT_EQ(text.find("FF00"), std::string::npos);
  Tool({"pdfimages", pdf.string(), (root / "img").string()});
  // pdfimages writes a 1-bit picture as a binary PBM, 1 for black.
  EXPECT_EQ(ReadFile(root / "img-000.pbm"), std::string("P4\n16 3\n\xFF\x00\x00\xFF\xF0\xF0", 14));
}

TEST(CliPrint, ReceiptAndInventoryPdfs) {
  QUORVEL_NEEDS_PAINTER();
  TTempDir root;
  const fs::path ec = Generated(root);
  const fs::path receipt = root / "paragon.pdf", goods = root / "towary.pdf";
  // The first generated file sits one level down, in its own numbered folder.
  const fs::path file = ec / "0001" / "0001.txt";
  TRunResult r = Cli(root, {"receipt", file.string(), "1", "--pdf", receipt.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::string text = Tool({"pdftotext", "-layout", receipt.string(), "-"});
  EXPECT_NE(text.find("Wydruk nr 1 (ABC 12345678)"), std::string::npos);
  EXPECT_NE(text.find("F I S K A L N Y"), std::string::npos);
  // The logo appears in the list as 128 wide by 16 high.
  EXPECT_NE(Tool({"pdfimages", "-list", receipt.string()}).find(" 128    16 "), std::string::npos);

  r = Cli(root, {"inventory", ec.string(), "--printout-to", "20", "--pdf", goods.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::string list = Tool({"pdftotext", "-layout", goods.string(), "-"});
  EXPECT_NE(list.find("Lista Towarów"), std::string::npos);
  // Each non-blank line the command prints must appear in the PDF's text. Both sides are squeezed
  // because the layout spaces words differently.
  for (const auto& line : NonBlank(r.Out)) EXPECT_NE(Squeezed(list).find(line), std::string::npos) << line;
}

TEST(CliPrint, FailuresAreReportedAndLeaveNoFile) {
  QUORVEL_NEEDS_PAINTER();
  TTempDir root;
  quorvel::test::WriteFile(root / "a.txt", "A\r\nB\r\n");
  struct TCase {
    std::vector<std::string> Args;
    int Exit;
    std::string Message;
  };
  fs::create_directories(root / "blocked");
  // An existing directory as the PDF file and an unknown printer both fail with 1; the first
  // accepts any message, since an empty needle is always found. --pdf with no file is a usage
  // error, 2.
  const TCase cases[] = {
      {{"show", (root / "a.txt").string(), "0", "1", "--pdf", (root / "blocked").string()}, 1, ""},
      {{"show", (root / "a.txt").string(), "0", "1", "--print", "Nie-ma-takiej-drukarki"}, 1, "drukark"},
      {{"show", (root / "a.txt").string(), "0", "1", "--pdf"}, 2, "--pdf"},
  };
  for (const auto& c : cases) {
    const TRunResult r = Cli(root, c.Args);
    EXPECT_EQ(r.ExitCode, c.Exit) << c.Args.back() << ": " << r.Err;
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
  }
  // The failed write must leave the directory in place.
  EXPECT_TRUE(fs::is_directory(root / "blocked"));
}

TEST(CliPrint, PrintOptionsAreTakenOutOfTheArguments) {
  QUORVEL_NEEDS_PAINTER();
  struct TCase {
    std::vector<std::string> Args, Rest;
    std::optional<std::string> Pdf, Printer;
  };
  // --pdf takes the next argument or its = value. --print takes a following printer name, but not
  // a following option or a lone -, and its printer is then empty. Options may come anywhere, and
  // the other arguments keep their order.
  const TCase cases[] = {
      {{"DIR", "--pdf", "a.pdf", "--json"}, {"DIR", "--json"}, "a.pdf", std::nullopt},
      {{"DIR", "--pdf=b.pdf"}, {"DIR"}, "b.pdf", std::nullopt},
      {{"DIR", "--print"}, {"DIR"}, std::nullopt, ""},
      {{"DIR", "--print", "--text", "T"}, {"DIR", "--text", "T"}, std::nullopt, ""},
      {{"F", "0", "1", "--print", "HP_LaserJet"}, {"F", "0", "1"}, std::nullopt, "HP_LaserJet"},
      {{"--print=Biuro", "F"}, {"F"}, std::nullopt, "Biuro"},
      {{"--pdf", "x.pdf", "--print", "-"}, {"-"}, "x.pdf", ""},
  };
  // TakePrintOptions removes what it takes from ARGS, which is why each case works on a copy.
  for (const auto& c : cases) {
    std::vector<std::string> args = c.Args;
    const cli::TPrintTarget t = cli::TakePrintOptions(args);
    EXPECT_EQ(args, c.Rest) << c.Args.back();
    EXPECT_EQ(t.PdfFile, c.Pdf) << c.Args.back();
    EXPECT_EQ(t.Printer, c.Printer) << c.Args.back();
  }
  // --pdf at the end, or with an empty = value, is a usage error; bad is a copy because the call
  // changes it.
  for (std::vector<std::string> bad : {std::vector<std::string>{"DIR", "--pdf"}, {"DIR", "--pdf="}})
    EXPECT_THROW(cli::TakePrintOptions(bad), cli::TUsageError);
}

}  // namespace
