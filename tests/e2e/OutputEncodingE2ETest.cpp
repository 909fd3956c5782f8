// Everything quorvel-cli prints, on standard output and standard error, is UTF-8 converted once
// from the files' and the core's Windows-1250: several commands, their progress (retransmissions
// included), their errors, and paths with Polish letters, are scanned for invalid UTF-8 and for
// the tell-tale letters of a text converted twice ("powtĂłrzenia", "Ĺ›", "Ä…").
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/TextUtils.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::RunProgram;

// The first fault of a text: "" when it is clean UTF-8 without mojibake.
std::string EncodingFault(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return "invalid UTF-8 at byte " + std::to_string(i);
    char32_t cp = length == 1 ? b : b & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return "invalid UTF-8 at byte " + std::to_string(i);
      cp = (cp << 6) | (c & 0x3F);
    }
    // A Polish letter's two UTF-8 bytes read as Windows-1250 (or Latin-1) begin with one of these;
    // no Polish text has them. C1 controls come from bytes taken as Latin-1.
    const char32_t suspects[] = {U'\u0102', U'\u0139', U'\u00C4', U'\u00C2', U'\u00C3', U'\u00C5'};
    for (char32_t s : suspects)
      if (cp == s) return "text converted twice near: " + text.substr(i > 20 ? i - 20 : 0, 60);
    if (cp >= 0x80 && cp <= 0x9F) return "control character from a wrong conversion at byte " + std::to_string(i);
    i += static_cast<std::size_t>(length);
  }
  return {};
}

TEST(OutputEncoding, FaultsAreFound) {
  EXPECT_EQ(EncodingFault("Należność: 12,50 zł   powtórzenia: 2 ¤ § ‡"), "");
  EXPECT_NE(EncodingFault("powtĂłrzenia: 2"), "");
  EXPECT_NE(EncodingFault("NaleĹĽnoĹ›Ä‡"), "");
  EXPECT_NE(EncodingFault("Nale\xBFno\x9C\xE6"), "");  // Windows-1250 bytes not converted
}

TEST(OutputEncoding, CommandsPrintCleanUtf8) {
  test::TTempDir tmp;
  const fs::path base = tmp / "Żółte archiwum";
  const fs::path root = base / "dane";
  auto gen = RunProgram(QUORVEL_SIM_PATH, {"generate", "--out", (base / "gen").string(), "--files", "4", "--seed",
                                           "5", "--unique", "ABC12345678", "--voids"});
  ASSERT_EQ(gen.ExitCode, 0) << gen.Err;
  test::WriteFile(base / "sim/unique.txt", "ABC12345678\n");
  test::WriteFile(base / "sim/version.txt", "TIKAPOS 1.02\n");
  fs::create_directories(base / "sim/ecopy");
  for (const auto& e : fs::recursive_directory_iterator(base / "gen"))
    if (e.is_regular_file()) fs::copy_file(e.path(), base / "sim/ecopy" / e.path().filename());
  const std::vector<std::string> env = {"QUORVEL_DATA_ROOT=" + root.string()};

  std::vector<std::pair<std::string, test::TRunResult>> runs;
  {
    // A slow line with damaged frames: the speed messages come, with their retransmissions.
    test::TSimProcess sim("printer", base / "sim", base / "tty", {"--reply-ms", "15", "--corrupt-frames", "40,41"});
    ASSERT_TRUE(sim.Running());
    runs.emplace_back("import", RunProgram(QUORVEL_CLI_PATH,
                                           {"import", "--device", "printer", "--port", (base / "tty").string(),
                                            "--data", "ecopy", "--all", "--timeout", "2000", "--packet-wait", "300"},
                                           env));
  }
  ASSERT_EQ(runs[0].second.ExitCode, 0) << runs[0].second.Err;
  EXPECT_NE(runs[0].second.Err.find("powtórzenia: "), std::string::npos) << runs[0].second.Err;
  EXPECT_NE(runs[0].second.Err.find("Zapisano plik "), std::string::npos) << runs[0].second.Err;

  const fs::path cd = root / "CDData/ABC12345678";
  const std::string file = (cd / "0001/0002.txt").string();
  const std::vector<std::vector<std::string>> commands = {
      {"help"},
      {"help", "import"},
      {"config"},
      {"ls", cd.string()},
      {"search", cd.string(), "--type", "paragon"},
      {"report", "ecopy", cd.string()},
      {"header", file},
      {"extract", file},
      {"show", file, "0", "60"},
      {"header", (base / "brak.txt").string()},
      {"report", "ecopy", base.string()},
      {"printer", "info", "--port", (base / "brak").string()},
      {"import", "--device", "nic"},
  };
  for (const auto& args : commands) runs.emplace_back(args[0] + " " + args.back(), RunProgram(QUORVEL_CLI_PATH, args, env));
  for (const auto& [name, r] : runs) {
    EXPECT_EQ(EncodingFault(r.Out), "") << name << " (standard output)";
    EXPECT_EQ(EncodingFault(r.Err), "") << name << " (standard error)";
    EXPECT_FALSE(r.Out.empty() && r.Err.empty()) << name;
  }
}

}  // namespace
}  // namespace quorvel
