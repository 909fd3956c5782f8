/*
 * Checks the file helpers in a temporary directory. It covers finding device files by name
 * pattern, writing whole files through a temporary file that replaces the target only on commit,
 * clearing temporaries left by cut-off writes, and reading with Polish error texts. Scripted
 * prompts and the errno message builder are checked too.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "base/Cp1250.h"
#include "base/Errors.h"
#include "base/FileUtils.h"
#include "base/UserPrompts.h"
#include "support/TestSupport.h"

using namespace quorvel;
using quorvel::test::ReadFile;
using quorvel::test::TTempDir;
using quorvel::test::WriteFile;

TEST(FileUtils, FindsFourCharacterNamesInTheFolderAndOneLevelBelow) {
  TTempDir tmp;
  for (const char* f : {"0100/0150.txt", "0001/0007.txt", "0002.TXT", "12ab.txt", "range.txt", "0003.fmr",
                        "0100/deep/0160.txt", "id.txt"})
    WriteFile(tmp / f, "x");
  std::vector<std::string> names;
  for (const auto& p : FindDeviceFiles(tmp.Path(), ".txt")) names.push_back(p.lexically_relative(tmp.Path()).string());
  // Only four-character stems count, at the top level or one folder down, and the extension
  // matches in any letter case. range.txt, id.txt and the file two levels down are left out.
  const std::vector<std::string> expected = {"0001/0007.txt", "0002.TXT", "0100/0150.txt", "12ab.txt"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(FindDeviceFiles(tmp.Path(), ".fmr").size(), 1u);
  EXPECT_TRUE(FindDeviceFiles(tmp / "missing", ".txt").empty());
}

TEST(FileUtils, AtomicWriteReplacesWholeFilesOnly) {
  TTempDir tmp;
  // Folder a does not exist yet and is created by the write.
  WriteFileAtomic(tmp / "a" / "b.txt", "first");
  EXPECT_EQ(ReadFile(tmp / "a" / "b.txt"), "first");
  WriteFileAtomic(tmp / "a" / "b.txt", "second, longer", true);
  EXPECT_EQ(ReadFile(tmp / "a" / "b.txt"), "second, longer");
  {
    TAtomicFile f(tmp / "a" / "b.txt");
    f.Append("abandoned");
  }  // not committed: the old content stays, no temporary file is left
  EXPECT_EQ(ReadFile(tmp / "a" / "b.txt"), "second, longer");
  int files = 0;
  // Only b.txt remains in the folder, so the abandoned temporary was removed.
  for (const auto& e : std::filesystem::directory_iterator(tmp / "a")) (void)e, ++files;
  EXPECT_EQ(files, 1);
  WriteFile(tmp / "plain", "x");
  // A regular file in the parent path makes the write throw EFileError.
  EXPECT_THROW(WriteFileAtomic(tmp / "plain" / "c.txt", "y"), EFileError);
}

// What an import cut off by a power cut or a kill leaves: its temporary files. Only ours go, in
// the device directory and its group folders; one that a running write holds stays.
TEST(FileUtils, StaleTemporaryFilesOfADeviceDirectoryAreRemoved) {
  TTempDir tmp;
  // A stale name is a dot, a four-digit name or range.txt or device.xml, its extension, then
  // exactly six letters or digits. Each kept name breaks one of these parts or lies outside the
  // group folders.
  const std::vector<std::string> stale = {".0001.txt.aB3xY9", "0001/.0099.txt.Qw12Er", "0100/.0150.fmr.000000",
                                          ".0007.fmr.zzzzzz", ".range.txt.a1b2c3", ".device.xml.XyZ123"};
  const std::vector<std::string> kept = {"0001.txt",           "0001/0099.txt",       ".0001.txt",
                                         ".0001.txt.part",     ".0001.txt.aB3xY",     ".0001.txt.aB3xY9z",
                                         ".abcd.txt.aB3xY9",   ".0001.doc.aB3xY9",    "0001.txt.aB3xY9",
                                         ".0001.txt.aB-xY9",   "notes/.0001.txt.aB3xY9", "0100/deep/.0150.txt.aB3xY9",
                                         ".my.txt.aB3xY9"};
  for (const auto& f : stale) WriteFile(tmp / f, "x");
  for (const auto& f : kept) WriteFile(tmp / f, "x");
  {
    TAtomicFile running(tmp / "0001" / "0042.txt");  // another import, still writing
    running.Append("part");
    // The returned count covers only the stale files, while the temporary of the open write
    // survives.
    EXPECT_EQ(RemoveStaleTemporaryFiles(tmp.Path()), static_cast<int>(stale.size()));
    int temporaries = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp / "0001"))
      temporaries += e.path().filename().string().rfind(".0042.txt.", 0) == 0;
    EXPECT_EQ(temporaries, 1);
    // Committing after the sweep still produces the file, so the sweep left the running write
    // intact.
    running.Commit();
  }
  EXPECT_EQ(ReadFile(tmp / "0001" / "0042.txt"), "part");
  for (const auto& f : stale) EXPECT_FALSE(std::filesystem::exists(tmp / f)) << f;
  for (const auto& f : kept) EXPECT_TRUE(std::filesystem::exists(tmp / f)) << f;
  EXPECT_EQ(RemoveStaleTemporaryFiles(tmp / "missing"), 0);
}

TEST(FileUtils, ReadingMissingFilesRaisesAPolishError) {
  TTempDir tmp;
  try {
    ReadFileBytes(tmp / "none.txt");
    FAIL();
  } catch (const EFileError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Nie mo\xBFna otworzy\xE6 pliku", 0), 0u) << e.what();
  }
  WriteFile(tmp / "big", std::string(200000, 'q'));
  EXPECT_EQ(ReadFileBytes(tmp / "big").size(), 200000u);
  // The 200000-byte file is read in full, and ReadFilePrefix returns just the first 10 bytes.
  EXPECT_EQ(ReadFilePrefix(tmp / "big", 10), "qqqqqqqqqq");
}

TEST(UserPrompts, ScriptedAnswersAndRecords) {
  TScriptedPrompts p;
  p.Answers = {false};
  EXPECT_FALSE(p.AskYesNo("Czy?", "Pytanie", true));
  // Answers are used in order, and once the script is empty the given default is returned.
  EXPECT_TRUE(p.AskYesNo("Czy?", "Pytanie", true));  // script empty: the default button
  p.ShowMessage("B\xB3\xB9\x64", "Błąd", TMessageKind::Error);
  ASSERT_EQ(p.Questions.size(), 2u);
  ASSERT_EQ(p.Messages.size(), 1u);
  // After the second pump a break is reported once, then the flag reads false again.
  p.BreakAfterPumps = 2;
  p.BreakCount = 1;
  p.PumpMessages();
  EXPECT_FALSE(p.UserBreakPressed());
  p.PumpMessages();
  EXPECT_TRUE(p.UserBreakPressed());
  EXPECT_FALSE(p.UserBreakPressed());
}

// The system's causes come in Polish (its own texts are in the host's language, mostly English).
TEST(FileErrorMessage, SaysTheCauseInPolishWithThePath) {
  const struct {
    int Err;
    const char* Cause;
  } cases[] = {{ENOENT, "nie ma takiego pliku ani katalogu"}, {EACCES, "brak uprawnień"}, {EPERM, "brak uprawnień"},
               {EISDIR, "to jest katalog, a nie plik"},     {ENOSPC, "brak miejsca na dysku"},
               {EROFS, "system plików jest tylko do odczytu"}, {54321, "błąd systemu nr 54321"}};
  // The expected text is prefix, path, colon and cause, and an unknown number gets a generic
  // cause. The result is CP1250, so it is converted before comparing.
  for (const auto& c : cases)
    EXPECT_EQ(Cp1250ToUtf8(FileErrorMessage("Nie można otworzyć pliku"_cp, "/archiwum/Żółw/0001.txt", c.Err)),
              std::string("Nie można otworzyć pliku /archiwum/Żółw/0001.txt: ") + c.Cause);
}
