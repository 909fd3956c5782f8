// Inside the core every text is Windows-1250: a Polish string literal there without the _cp
// suffix stays UTF-8 and turns into mojibake once the edge converts it. This reads the core's
// sources and lists every such literal (adjacent literals join, and one suffix covers them all).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// "file:line: literal" for each literal with bytes above 127 not followed by _cp.
std::vector<std::string> LiteralsWithoutCp(const fs::path& file) {
  const std::string s = quorvel::test::ReadFile(file);
  std::vector<std::string> found;
  std::size_t i = 0, line = 1;
  const auto skipQuoted = [&s](std::size_t from, char quote) {
    std::size_t j = from + 1;
    while (j < s.size() && s[j] != quote) j += s[j] == '\\' ? 2 : 1;
    return j + 1;
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (s.compare(i, 2, "//") == 0) {
      i = s.find('\n', i);
      if (i == std::string::npos) i = s.size();
    } else if (s.compare(i, 2, "/*") == 0) {
      const std::size_t end = std::min(s.find("*/", i + 2), s.size());
      for (std::size_t k = i; k < end; ++k) line += s[k] == '\n';
      i = end + 2;
    } else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(s[i - 1])))) {
      i = skipQuoted(i, '\'');  // a character literal (not a digit separator)
    } else if (c == '"') {
      const std::size_t startLine = line;
      bool polish = false;
      std::string first;
      for (;;) {
        const std::size_t end = skipQuoted(i, '"');
        for (std::size_t k = i; k < end; ++k) polish = polish || static_cast<unsigned char>(s[k]) > 127;
        if (first.empty()) first = s.substr(i, std::min<std::size_t>(end - i, 60));
        i = end;
        std::size_t k = i;
        while (k < s.size() && (s[k] == ' ' || s[k] == '\n' || s[k] == '\t')) ++k;
        if (k >= s.size() || s[k] != '"') break;
        for (std::size_t m = i; m < k; ++m) line += s[m] == '\n';
        i = k;
      }
      if (polish && s.compare(i, 3, "_cp") != 0)
        found.push_back(file.string() + ":" + std::to_string(startLine) + ": " + first);
    } else {
      ++i;
    }
  }
  return found;
}

TEST(PolishLiterals, EveryPolishLiteralOfTheCoreIsWindows1250) {
  const fs::path src = fs::path(QUORVEL_SOURCE_DIR) / "src";
  std::vector<std::string> found;
  std::size_t files = 0;
  // The command-line program and the windows are edges: their own texts are UTF-8.
  for (const char* folder : {"base", "archive", "ecopy", "links", "reports", "import", "platform", "print"}) {
    if (!fs::exists(src / folder)) continue;
    for (const auto& e : fs::recursive_directory_iterator(src / folder)) {
      const auto ext = e.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      ++files;
      for (auto& f : LiteralsWithoutCp(e.path())) found.push_back(std::move(f));
    }
  }
  EXPECT_GT(files, 50u);
  std::string list;
  for (const auto& f : found) list += f + "\n";
  EXPECT_TRUE(found.empty()) << list;
}

}  // namespace
