// Writing the fiscal-memory archive to an image through the "stdio:" recorder and reading the
// image back as a Joliet reader would.
#include <clocale>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "import/ArchiveBurn.h"
#include "platform/BurnFixture.h"
#include "platform/uDiscBurner.h"

namespace quorvel::test {
namespace {

// Each test gets a fresh archive in its own temporary folder, with the image path inside an "out"
// folder that is meant to hold nothing but the image.
class DiscBurnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The C locale, where an image library that takes its character set from the environment
    // would lose every Polish letter of a name.
    ::setenv("LC_ALL", "C", 1);
    // The empty locale name makes the process adopt the environment's LC_ALL, which was just set
    // to "C".
    std::setlocale(LC_ALL, "");
    fm = MakeFiscalMemoryArchive(tmp.Path());
    image = tmp / "out" / "archiwum.iso";
    fs::create_directories(image.parent_path());
  }
  TDiscRecorder ImageRecorder() const { return TDiscRecorder::FromAddress("stdio:" + image.string()); }
  // Lists every entry beside the image in its folder. After a burn, whether it succeeded or
  // failed, any such entry is a leftover, and each test expects none.
  std::vector<std::string> LeftOvers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(image.parent_path()))
      if (e.path() != image) names.push_back(e.path().filename().string());
    return names;
  }

  TTempDir tmp;
  fs::path fm, image;
};

TEST_F(DiscBurnerTest, OneDeviceOrAllGoToTheirFoldersWithCutNamesAndExactBytes) {
  struct TCase {
    std::string Device;
    std::vector<std::string> Folders;
  };
  // "Wszystkie" stands for every device folder, so both folders are expected on that disc.
  for (const TCase& c : {TCase{"XYZ87654321", {"XYZ87654321"}}, TCase{"Wszystkie", {"ABC12345678", "XYZ87654321"}}}) {
    SCOPED_TRACE(c.Device);
    // A new master for each case keeps staged files from carrying over. The second case overwrites
    // the image the first one wrote.
    TDiscMaster master;
    master.SelectRecorder(ImageRecorder());
    std::vector<std::string> statuses;
    ASSERT_TRUE(BurnArchive(master, fm.string(), c.Device, [&](std::string_view s) { statuses.emplace_back(s); }));
    // Exactly these three statuses, in this order. BurnArchive reports nothing else on success.
    EXPECT_EQ(statuses, (std::vector<std::string>{"Weryfikacja dysku...", "Weryfikacja danych...", "Nagrywanie..."}));

    std::map<std::string, std::string> expected;
    for (const auto& folder : c.Folders) ExpectedTree(fm / folder, "/" + folder, expected);
    const auto onDisc = ReadJolietTree(image);
    // Comparing the sizes catches extra files on the disc, which the lookup loop below would not
    // notice.
    EXPECT_EQ(onDisc.size(), expected.size());
    for (const auto& [path, bytes] : expected) {
      auto it = onDisc.find(path);
      ASSERT_NE(it, onDisc.end()) << path;
      // EXPECT_TRUE on == prints only the path on a mismatch, not the whole contents.
      EXPECT_TRUE(it->second == bytes) << path;
    }
    for (const auto& folder : c.Folders) {
      EXPECT_EQ(onDisc.count("/" + folder + "/" + kLongNameCut), 1u) << "a 43-character name under its first 31";
      EXPECT_EQ(onDisc.count("/" + folder + "/" + kPolishName), 1u) << "Polish letters intact";
      EXPECT_EQ(onDisc.count("/" + folder + "/0004.fmr"), 1u);
    }
    EXPECT_TRUE(LeftOvers().empty());
  }
}

TEST_F(DiscBurnerTest, EventsReportEveryFolderFileAndBlock) {
  TDiscMaster master;
  std::vector<std::string> objects;
  std::vector<std::pair<int64_t, int64_t>> fileCopies, adds, blocks;
  int preparing = 0;
  std::vector<bool> complete;
  master.OnAddObjectToCache = [&](const std::string& p) { objects.push_back(p); };
  master.OnAddFileToCache = [&](int64_t d, int64_t t) { fileCopies.emplace_back(d, t); };
  master.OnAddProgress = [&](int64_t d, int64_t t) { adds.emplace_back(d, t); };
  master.OnBlockProgress = [&](int64_t d, int64_t t) { blocks.emplace_back(d, t); };
  master.OnPreparingBurn = [&](int) { ++preparing; };
  master.OnBurnComplete = [&](bool ok) { complete.push_back(ok); };
  std::vector<std::pair<int64_t, int64_t>> verified;
  master.OnVerifyProgress = [&](int64_t d, int64_t t) { verified.emplace_back(d, t); };
  master.SelectRecorder(ImageRecorder());
  // Stages the folder with overwrite and recursion both on and the mask "*". The event callbacks
  // fire during this call, before any burn.
  master.AddFolder((fm / "XYZ87654321").string(), "/XYZ87654321", true, true, "*");

  // The folder, its sub-folder, then each of the 8 files.
  ASSERT_EQ(objects.size(), 2u + 8u);
  // Folder events come before file events: the folder itself, then 2009. The 8 files are 4
  // records, range.txt, the Polish name, the long name and 2009/0001.txt.
  EXPECT_EQ(objects[0], (fm / "XYZ87654321").string());
  EXPECT_EQ(objects[1], (fm / "XYZ87654321" / "2009").string());
  ASSERT_EQ(fileCopies.size(), 8u);
  EXPECT_EQ(adds.back(), (std::pair<int64_t, int64_t>{8, 8}));
  // Each staged size is the file's size at staging time. A later test relies on this when it
  // changes a file afterwards.
  for (const auto& f : master.Staged()) EXPECT_EQ(f.Size, static_cast<int64_t>(fs::file_size(f.Source)));

  master.Burn(false, true);
  EXPECT_EQ(preparing, 1);
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks.back().first, blocks.back().second);
  // Block progress counts 2048-byte sectors, so a final count of N blocks means an image of N ×
  // 2048 bytes.
  EXPECT_EQ(blocks.back().second * 2048, static_cast<int64_t>(fs::file_size(image)));
  EXPECT_EQ(complete, std::vector<bool>{true});
  int64_t stagedBytes = 0;
  for (const auto& f : master.Staged()) stagedBytes += f.Size;
  ASSERT_EQ(verified.size(), 8u);
  // The read-back reports once per file, and its counters are bytes: it ends at the sum of the
  // staged sizes.
  EXPECT_EQ(verified.back(), (std::pair<int64_t, int64_t>{stagedBytes, stagedBytes}));
}

TEST_F(DiscBurnerTest, FilesAroundTheReadPiecesComeOutExact) {
  // Sizes on both sides of a sector and of the megabyte in which files and the image are
  // passed on, with bytes that differ at every offset, and a hard link to the largest.
  const fs::path dir = tmp / "pieces";
  fs::create_directories(dir);
  constexpr int kMiB = 1 << 20;
  std::map<std::string, std::string> expected;
  uint32_t state = 12345;
  // The sizes are 0, then 2047/2048/2049 around one sector, then 1 MiB ± 1 around a piece, and 3
  // MiB + 777, which spans several pieces and ends mid-sector.
  for (const int size : {0, 1, 2047, 2048, 2049, kMiB - 1, kMiB, kMiB + 1, 3 * kMiB + 777}) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A linear congruential step with a fixed seed, keeping the top byte of each state.
    // Neighbouring bytes differ, so a piece written at a wrong offset shows up.
    for (char& c : bytes) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    const std::string name = "plik_" + std::to_string(size) + ".bin";
    WriteFile(dir / name, bytes);
    expected["/P/" + name] = bytes;
  }
  const std::string largest = "plik_" + std::to_string(3 * kMiB + 777) + ".bin";
  // The hard link shares the largest file's data. The disc must still hold both names, each with
  // the full bytes.
  fs::create_hard_link(dir / largest, dir / "dowiazanie.bin");
  expected["/P/dowiazanie.bin"] = expected["/P/" + largest];

  // With the read-back the writer lends it its pieces; without it (the writing alone measured)
  // it reads the same.
  for (const bool verify : {true, false}) {
    SCOPED_TRACE(verify ? "with the read-back" : "without the read-back");
    // Removing the image makes each pass write from nothing, so the second pass cannot pass on the
    // first pass's image.
    fs::remove(image);
    TDiscMaster master;
    master.VerifyAfterBurn = verify;
    master.SelectRecorder(ImageRecorder());
    master.AddFolder(dir.string(), "/P", true, true, "*");
    master.Burn(false, false);
    EXPECT_TRUE(ReadJolietTree(image) == expected);
    EXPECT_TRUE(LeftOvers().empty());
  }
}

TEST_F(DiscBurnerTest, AFolderLinkedBackToItsParentIsStagedOnce) {
  // petla points back to XYZ87654321, so following it would loop without end.
  fs::create_directory_symlink(fm / "XYZ87654321", fm / "XYZ87654321" / "2009" / "petla");
  TDiscMaster master;
  master.SelectRecorder(ImageRecorder());
  master.AddFolder((fm / "XYZ87654321").string(), "/XYZ87654321", true, true, "*");
  // Only the folder's own 8 files are staged, with nothing repeated under petla.
  EXPECT_EQ(master.Staged().size(), 8u);
  master.Burn(false, false);
  EXPECT_EQ(ReadJolietTree(image).size(), 8u);
}

TEST_F(DiscBurnerTest, MaskSelectsFilesAndRecursionIsOptional) {
  TDiscMaster master;
  master.SelectRecorder(ImageRecorder());
  // With recursion off and the mask "*.fmr", only the four top-level record files qualify.
  // range.txt, the other names and 2009/0001.txt are all left out.
  master.AddFolder((fm / "XYZ87654321").string(), "/D", true, false, "*.fmr");
  master.Burn(false, false);
  const auto onDisc = ReadJolietTree(image);
  std::vector<std::string> paths;
  for (const auto& [p, b] : onDisc) paths.push_back(p);
  // The read-back map is ordered, so the paths come out sorted.
  EXPECT_EQ(paths, (std::vector<std::string>{"/D/0001.fmr", "/D/0002.fmr", "/D/0003.fmr", "/D/0004.fmr"}));
}

TEST_F(DiscBurnerTest, NamesEqualOnceCutAreRefusedBeforeAnythingIsWritten) {
  const fs::path dev = fm / "ABC12345678";
  // Both names begin with "zestawienie_sprzedazy_miesieczne" (12 + 10 + 10 = 32 characters). Cut
  // to 31, each becomes "zestawienie_sprzedazy_miesieczn", and the two are equal.
  const std::string a = "zestawienie_sprzedazy_miesieczne_styczen.txt", b = "zestawienie_sprzedazy_miesieczne_luty.txt";
  WriteFile(dev / a, "1");
  WriteFile(dev / b, "2");
  TDiscMaster master;
  master.SelectRecorder(ImageRecorder());
  try {
    master.AddFolder(dev.string(), "/ABC12345678", true, true, "*");
    FAIL() << "staged two names that the cut makes equal";
  } catch (const EDiscBurnerException& e) {
    // The message is in CP1250, so it is converted before the UTF-8 names and text are searched
    // for.
    const std::string text = Cp1250ToUtf8(e.what());
    EXPECT_NE(text.find(a), std::string::npos) << text;
    EXPECT_NE(text.find(b), std::string::npos) << text;
    EXPECT_NE(text.find("31 znaków"), std::string::npos) << text;
  }
  // The refusal discards the whole folder, not only the clashing pair. Burning afterwards then
  // fails because nothing is staged.
  EXPECT_TRUE(master.Staged().empty());
  EXPECT_THROW(master.Burn(false, false), EDiscBurnerException);
  EXPECT_FALSE(fs::exists(image));
}

TEST_F(DiscBurnerTest, AnExistingLongerImageIsReplacedWhole) {
  // The old image is 6 MiB of 'Q', larger than the new one. Any trace of it past the new end would
  // show as "QQQQ".
  WriteFile(image, std::string(6 << 20, 'Q'));
  TDiscMaster master;
  master.SelectRecorder(ImageRecorder());
  master.AddFolder((fm / "ABC12345678").string(), "/ABC12345678", true, true, "*");
  master.Burn(false, true);
  const auto size = fs::file_size(image);
  EXPECT_LT(size, 6u << 20);
  EXPECT_EQ(ReadFile(image).find("QQQQ"), std::string::npos);
  // The 7 files are ABC12345678's 4 records, range.txt, the Polish name and the long name.
  EXPECT_EQ(ReadJolietTree(image).size(), 7u);
  EXPECT_TRUE(LeftOvers().empty());
}

TEST_F(DiscBurnerTest, AFileThatDiffersOnTheDiscFailsTheReadBackAndKeepsTheOldImage) {
  // The file changes size after staging: the image holds the size staged, cut or padded, so
  // the disc's copy is not the file.
  struct TCase {
    const char* What;
    std::function<void(const fs::path&)> Change;
  };
  const std::vector<TCase> cases = {
      {"grown", [](const fs::path& f) { std::ofstream(f, std::ios::app) << "dopisane po przygotowaniu"; }},
      {"shrunk", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) - 100); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    WriteFile(image, "old image");
    const fs::path changed = fm / "ABC12345678" / "range.txt";
    TDiscMaster master;
    master.SelectRecorder(ImageRecorder());
    master.AddFolder((fm / "ABC12345678").string(), "/ABC12345678", true, true, "*");
    // The change happens after AddFolder recorded the size, so the disc holds a copy cut or padded
    // to the old size.
    c.Change(changed);
    try {
      master.Burn(false, true);
      ADD_FAILURE() << "a burn whose read-back differs reported success";
    } catch (const EDiscBurnerException& e) {
      const std::string text = Cp1250ToUtf8(e.what());
      EXPECT_NE(text.find("Błąd weryfikacji zapisu"), std::string::npos) << text;
      EXPECT_NE(text.find("/ABC12345678/range.txt"), std::string::npos) << text;
    }
    // The failed burn leaves the old image's contents as they were, and no other file beside it.
    EXPECT_EQ(ReadFile(image), "old image");
    EXPECT_TRUE(LeftOvers().empty());
  }
}

// Each failure must carry exactly its disc_errors text, compared with STREQ.
TEST_F(DiscBurnerTest, FailuresCarryTheServiceMessages) {
  struct TCase {
    const char* What;
    std::function<void(TDiscMaster&)> Prepare;
    const char* Message;
  };
  const std::string dev = (fm / "ABC12345678").string();
  const std::vector<TCase> cases = {
      {"no recorder", [&](TDiscMaster& m) { m.AddFolder(dev, "/A", true, true, "*"); }, disc_errors::kNoRecorder},
      {"nothing staged", [&](TDiscMaster& m) { m.SelectRecorder(ImageRecorder()); }, disc_errors::kNoContent},
      {"image folder gone",
       [&](TDiscMaster& m) {
         // The folder "brak" does not exist, so the recorder's target is missing.
         m.SelectRecorder(TDiscRecorder::FromAddress("stdio:" + (tmp / "brak" / "x.iso").string()));
         m.AddFolder(dev, "/A", true, true, "*");
       },
       disc_errors::kDeviceGone},
      {"cancelled",
       [&](TDiscMaster& m) {
         m.SelectRecorder(ImageRecorder());
         m.AddFolder(dev, "/A", true, true, "*");
         // Asking to cancel from the callback must end the burn with kCancelled.
         m.OnCancelAction = [](bool& cancel) { cancel = true; };
       },
       disc_errors::kCancelled},
      {"image path is a folder",
       [&](TDiscMaster& m) {
         // The address names an existing folder, so there is no file to write an image to.
         m.SelectRecorder(TDiscRecorder::FromAddress("stdio:" + fm.string()));
         m.AddFolder(dev, "/A", true, true, "*");
       },
       disc_errors::kBadMedia},
      {"staged twice without overwrite",
       [&](TDiscMaster& m) {
         m.SelectRecorder(ImageRecorder());
         // With overwrite false, staging the same target twice is refused.
         m.AddFolder(dev, "/A", false, true, "*");
         m.AddFolder(dev, "/A", false, true, "*");
       },
       disc_errors::kAlreadyStaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TDiscMaster master;
    try {
      c.Prepare(master);
      master.Burn(false, true);
      ADD_FAILURE() << "no error";
    } catch (const EDiscBurnerException& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
    // None of the failures may create the image or leave any file beside it.
    EXPECT_FALSE(fs::exists(image));
    EXPECT_TRUE(LeftOvers().empty());
  }
}

TEST_F(DiscBurnerTest, DevicesAreTheElevenCharacterFoldersAndNoMediumStopsSilently) {
  fs::create_directories(fm / "notatki");
  // A file with an 11-character name is not a device. Neither is "notatki", a folder whose name is
  // not 11 characters.
  WriteFile(fm / "ABCDEFGHIJK", "a file, not a folder");
  EXPECT_EQ(BurnDevices(fm.string()), (std::vector<std::string>{"ABC12345678", "XYZ87654321"}));
  // A root that does not exist yields an empty list rather than an error.
  EXPECT_TRUE(BurnDevices((tmp / "empty").string()).empty());

  TDiscMaster master;
  master.SelectRecorder(TDiscRecorder::FromAddress("stdio:" + (tmp / "brak" / "x.iso").string()));
  std::vector<std::string> statuses;
  // A missing medium makes BurnArchive return false without throwing. It stops after the first
  // status.
  EXPECT_FALSE(BurnArchive(master, fm.string(), "Wszystkie", [&](std::string_view s) { statuses.emplace_back(s); }));
  EXPECT_EQ(statuses, std::vector<std::string>{"Weryfikacja dysku..."});
  // The disc check comes before staging, so nothing was staged.
  EXPECT_TRUE(master.Staged().empty());
}

}  // namespace
}  // namespace quorvel::test
