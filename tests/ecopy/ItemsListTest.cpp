/*
 * Tests the goods-list code of the electronic copy: the growable int list, the item list, the
 * per-name quantity sums with their 48-wide lines, and BuildInventory, InventoryLines and
 * SearchInventoryLines, which read item quantities from printout files. Each test file is written
 * as CP1250 text: 34 header lines followed by printouts built from lines of the Receipt form. Most
 * inventory tests compare against OneScanPerNumber, a reference that scans each listed number's
 * file on its own with the receipt filler, so the readers must give the same sums, messages and
 * errors. SearchThenInventory turns a run into one string, including the Escape questions and how
 * often Escape was looked at, so the combined search-and-goods reader can be compared with a
 * search followed by the goods list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive/PrintoutIndex.h"
#include "base/Cp1250.h"
#include "base/Errors.h"
#include "base/TextUtils.h"
#include "base/UserPrompts.h"
#include "base/FileUtils.h"
#include "ecopy/ItemsList.h"
#include "ecopy/uDailyReportExtractor.h"
#include "ecopy/uReceipt.h"
#include "ecopy/uIntList.h"
#include "ecopy/uPLUList.h"
#include "archive/PrintoutFixtures.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

TEST(IntList, GrowsByHundredsKeepingValues) {
  TIntList l;
  EXPECT_EQ(l.Capacity(), 100);
  for (int k = 0; k < 250; ++k) l.Add(k * 3);
  EXPECT_EQ(l.Count, 250);
  // 250 values need three blocks of 100, so the capacity grows from 100 to 300.
  EXPECT_EQ(l.Capacity(), 300);
  EXPECT_EQ(l.Get(0), 0);
  EXPECT_EQ(l.Get(99), 297);
  EXPECT_EQ(l.Get(100), 300);
  EXPECT_EQ(l.Get(249), 747);
  // Both -1 and 250 (equal to Count) are outside the bound and must throw with this exact message.
  for (int bad : {-1, 250}) {
    try {
      l.Get(bad);
      ADD_FAILURE() << bad;
    } catch (const EQuorvelError& e) {
      EXPECT_STREQ(e.what(), "TIntList: Index out of range");
    }
  }
  l.Clear();
  EXPECT_EQ(l.Count, 0);
  // Clear resets Count but keeps the grown capacity, and Get(0) then throws because the bound is
  // Count, not capacity.
  EXPECT_EQ(l.Capacity(), 300);
  EXPECT_THROW(l.Get(0), EQuorvelError);
}

TEST(ItemsList, HoldsItemsInOrder) {
  TItemsList l;
  l.AddItem("Chleb", "");
  l.AddItem("Mleko", "B");
  ASSERT_EQ(l.Count(), 2u);
  EXPECT_EQ(l.Item(1)->Name, "Mleko");
  EXPECT_EQ(l.Item(1)->TaxLetter, "B");
  EXPECT_EQ(l.Item(0)->TaxLetter, "");
  // An index past the end gives nullptr instead of throwing, unlike TIntList.
  EXPECT_EQ(l.Item(2), nullptr);
}

TEST(PLUList, SumsPerExactNameAndWritesLinesOfWidth48) {
  TPLUList p;
  p.Add("Chleb", AmountOf("1"));
  p.Add("Chleb", AmountOf("2,5"));
  p.Add("chleb", AmountOf("0,125"));
  EXPECT_EQ(p.Count(), 2u) << "names differing in letter case stay apart";

  // The "stale" entry checks that ToLines replaces the vector's contents rather than appending to
  // them.
  std::vector<AnsiString> lines = {"stale"};
  p.ToLines(lines);
  ASSERT_EQ(lines.size(), 2u);
  // "Chleb" sums 1 and 2,5 to 3,50; the 5-byte name, 39 spaces and the 4-character "3,50" make 48
  // bytes. The 0,125 of "chleb" is shown with two decimals as 0,13.
  EXPECT_EQ(lines[0], "Chleb" + std::string(39, ' ') + "3,50");
  EXPECT_EQ(lines[1], "chleb" + std::string(39, ' ') + "0,13");

  struct TCase {
    std::size_t NameLength;
    const char* Quantity;
    std::string Expected;
  };
  const std::string q = "12,00";
  // Name length plus the 5 characters of "12,00": 42+5=47 leaves room, so one space pads it to 48.
  // 43+5=48 leaves none, so ": " joins them, giving 50. With 60 the line is 67 long. For "-1,5":
  // 1+42+5=48.
  const std::vector<TCase> cases = {
      {42, "12", std::string(42, 'n') + " " + q},     // 47 together: padded to 48
      {43, "12", std::string(43, 'n') + ": " + q},    // 48 together: the ": " form
      {60, "12", std::string(60, 'n') + ": " + q},    // nothing is cut
      {1, "-1,5", "n" + std::string(42, ' ') + "-1,50"},
  };
  for (const auto& c : cases) {
    const std::string line = TPLUList::InventoryLine(std::string(c.NameLength, 'n'), AmountOf(c.Quantity));
    EXPECT_EQ(line, c.Expected) << c.NameLength;
  }
  // Width is counted in bytes of CP1250 text, where each Polish letter is one byte, so "Masło"
  // takes 5.
  EXPECT_EQ(TPLUList::InventoryLine("Masło"_cp.data(), AmountOf("1")).size(), 48u);
}

// A receipt of the electronic copy with one item line per (name, quantity) pair.
std::vector<std::string> Receipt(int printoutNo, const std::vector<std::pair<std::string, std::string>>& items) {
  // The printout number is written into the date line here and, padded to five digits, into the
  // "F" line below.
  std::vector<std::string> l = {"      ¤    PARAGON FISKALNY", Format("05-03-2009          nr wydr.%04d", printoutNo)};
  // Each item line holds the name, a no-break space, the quantity, then a fixed price and line
  // total.
  for (const auto& [name, qty] : items) l.push_back(name + "\u00A0  " + qty + " x2,00      2,00 ¨ A");
  for (const std::string& s : std::vector<std::string>{"´SUMA PTU              0,47", "·SUMA PLN              5,00",
                              Format("F%05d¦ #Kasa 1   ˇ14:07", printoutNo), "   3F2A1B7C¬", "    » ABC 12345678",
                              "  ‡‡‡‡‡‡‡‡‡‡‡‡"})
    l.push_back(s);
  return l;
}

std::string FileText(const std::vector<std::vector<std::string>>& printouts) {
  std::string utf8;
  // 34 header lines come before the printouts, so a printout never opens the file.
  for (int k = 0; k < 34; ++k) utf8 += Format("Naglowek %02d: 0\r\n", k);
  for (const auto& p : printouts)
    for (const auto& l : p) utf8 += l + "\r\n";
  return Utf8ToCp1250(utf8);
}

TRCPSetRow Row(int printoutNo, const std::filesystem::path& file) {
  TRCPSetRow r;
  r.PrintoutNo = printoutNo;
  r.File = file.string();
  return r;
}

TEST(Inventory, AddsEachListedPrintoutOnceWithItsQuantities) {
  test::TTempDir dir;
  const auto f1 = dir / "0001.txt", f2 = dir / "0002.txt";
  // Printout 11 shares file f1 with 10 but is never listed, so its Cukier must not be counted.
  test::WriteFile(f1, FileText({Receipt(10, {{"Chleb", "1"}, {"Mleko", "2"}}), Receipt(11, {{"Cukier", "5"}})}));
  test::WriteFile(f2, FileText({Receipt(20, {{"Chleb", "2,5"}, {"chleb", "1"}})}));

  TRCPSet list;
  // Printout 20 is listed on three rows (a text found on three of its lines); 11 is not listed.
  list.Append(Row(20, f2));
  list.Append(Row(10, f1));
  list.Append(Row(20, f2));
  list.Append(Row(20, f2));
  TPLUList inventory;
  // BuildInventory sorts the list in place, and printout 20, though listed three times, is read
  // once.
  BuildInventory(list, inventory);
  EXPECT_EQ(list[0].PrintoutNo, 10) << "the list is sorted by printout number";
  ASSERT_EQ(inventory.Count(), 3u);
  // 1 from printout 10 plus 2,5 from printout 20; "chleb" is summed apart because names match
  // exactly.
  EXPECT_EQ(inventory.Items.at("Chleb"), AmountOf("3.5"));
  EXPECT_EQ(inventory.Items.at("chleb"), AmountOf("1"));
  EXPECT_EQ(inventory.Items.at("Mleko"), AmountOf("2"));
  EXPECT_EQ(inventory.Items.count("Cukier"), 0u);

  TScriptedPrompts prompts;
  std::vector<AnsiString> lines;
  ASSERT_TRUE(InventoryLines(list, prompts, lines));
  EXPECT_TRUE(prompts.Messages.empty());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Chleb" + std::string(39, ' ') + "3,50");
  EXPECT_EQ(kInventoryTitle, Utf8ToCp1250("Lista Towarów"));
}

TEST(Inventory, NoReceiptsShowsNoData) {
  TRCPSet empty;
  TScriptedPrompts prompts;
  std::vector<AnsiString> lines = {"stale"};
  // An empty list gives false, one information message with the same text and caption, and clears
  // the stale lines.
  EXPECT_FALSE(InventoryLines(empty, prompts, lines));
  ASSERT_EQ(prompts.Messages.size(), 1u);
  EXPECT_EQ(prompts.Messages[0].Text, "Brak danych");
  EXPECT_EQ(prompts.Messages[0].Caption, "Brak danych");
  EXPECT_EQ(prompts.Messages[0].Kind, TMessageKind::Information);
  EXPECT_TRUE(lines.empty());
}

TEST(Inventory, ItemWithoutQuantityStopsIt) {
  test::TTempDir dir;
  const auto f = dir / "0001.txt";
  // Woda's quantity is 0, which the reading treats as a missing quantity.
  test::WriteFile(f, FileText({Receipt(10, {{"Chleb", "1"}}), Receipt(11, {{"Woda", "0"}})}));
  TRCPSet list;
  list.Append(Row(10, f));
  list.Append(Row(11, f));
  TPLUList inventory;
  try {
    BuildInventory(list, inventory);
    FAIL() << "no error";
  } catch (const EQuorvelError& e) {
    // The message text is CP1250 bytes, so the expected text is converted before comparing.
    EXPECT_EQ(std::string(e.what()), Utf8ToCp1250("Brak ilości"));
  }
}

// The goods list as one scan per printout number gives it: each number of the sorted list once,
// the file of its first row scanned for that number alone, the items of the printout found.
std::map<AnsiString, TAmount> OneScanPerNumber(TRCPSet list) {
  // The list is taken by value, so this sort leaves the caller's list untouched.
  list.SortBy("PrintoutNo");
  std::map<AnsiString, TAmount> out;
  TDailyReportExtractor extractor;
  for (std::size_t i = 0; i < list.RecordCount(); ++i) {
    // After sorting, equal numbers sit side by side, so skipping a repeat reads each number once,
    // from the file of its first row.
    if (i > 0 && list[i].PrintoutNo == list[i - 1].PrintoutNo) continue;
    TSearchRec criteria;
    criteria.PrintoutNoFrom = criteria.PrintoutNoTo = list[i].PrintoutNo;
    TReceipt receipt;
    bool found = false;
    // The callback only records that the number was found; the items come from the receipt the
    // scan fills through the pointer.
    extractor.ScanPrintouts(criteria, list[i].File.str(), [&found](const TRcpData&, int32_t) { found = true; },
                            &receipt);
    if (found)
      for (const auto& item : receipt.Items) out[item->Name] += item->Quantity;
  }
  return out;
}

TEST(Inventory, OneScanPerFileGivesWhatOneScanPerNumberGives) {
  test::TTempDir dir;
  // A generated archive, listed partly: every third printout, some on two rows.
  const auto r = test::RunProgram(QUORVEL_SIM_PATH, {"generate", "--out", (dir / "ecopy").string(), "--files", "6",
                                                     "--size", "600000", "--seed", "7"});
  // The simulator must exit with 0; its error output is shown otherwise.
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  TRCPSet all;
  TSilentPrompts silent;
  TPrintoutsSet files;
  ASSERT_TRUE(LoadECopyDirectory(files, dir / "ecopy", silent));
  // A default TSearchRec has no limits here, so `all` receives every printout of the archive.
  ASSERT_TRUE(SearchPrintouts(files, TSearchRec{}, all, silent));
  ASSERT_GT(all.RecordCount(), 100u);
  TRCPSet list;
  // Walking backwards hands the rows over in reverse, so BuildInventory must sort them. Indices
  // divisible by 3 are kept, and multiples of 6 are appended twice: i=6 twice, i=3 once.
  for (std::size_t i = all.RecordCount(); i-- > 0;)
    if (i % 3 == 0) {
      list.Append(all[i]);
      if (i % 2 == 0) list.Append(all[i]);
    }
  TPLUList inventory;
  ASSERT_TRUE(BuildInventory(list, inventory));
  ASSERT_GT(inventory.Count(), 5u);
  EXPECT_EQ(inventory.Items, OneScanPerNumber(list));
}

TEST(Inventory, PrintoutOpenedInsideAnotherIsFoundAsItsOwnScanFindsIt) {
  test::TTempDir dir;
  const auto f = dir / "0001.txt";
  // Inside receipt 10 stands an opening line of receipt 12, which a scan for 12 alone enters
  // (and reads to receipt 10's end), while a scan for 10 reads through it.
  std::vector<std::string> ten = Receipt(10, {{"Chleb", "1"}});
  // An opening line, a date line carrying number 0012, and a Mleko item of quantity 2.
  const std::vector<std::string> inner = {"      ¤    PARAGON FISKALNY", "05-03-2009          nr wydr.0012",
                                          "Mleko\u00A0  2 x2,00      4,00 ¨ A"};
  // Index 3 is just after the Chleb item line, so the inner lines fall inside receipt 10, before
  // its totals.
  ten.insert(ten.begin() + 3, inner.begin(), inner.end());
  test::WriteFile(f, FileText({ten, Receipt(11, {{"Woda", "3"}})}));
  TRCPSet list;
  for (const int n : {10, 12, 11}) list.Append(Row(n, f));
  TPLUList inventory;
  ASSERT_TRUE(BuildInventory(list, inventory));
  EXPECT_EQ(inventory.Items, OneScanPerNumber(list));
  // Mleko's 2 is counted once while reading 10 and once while reading 12: 2+2=4.
  EXPECT_EQ(inventory.Items.at("Mleko"), AmountOf("4")) << "counted for receipt 10 and for receipt 12";
}

TEST(Inventory, EscapeBeforeAFileStopsIt) {
  test::TTempDir dir;
  const auto f1 = dir / "0001.txt", f2 = dir / "0002.txt";
  test::WriteFile(f1, FileText({Receipt(10, {{"Chleb", "1"}})}));
  test::WriteFile(f2, FileText({Receipt(20, {{"Mleko", "1"}})}));
  TRCPSet list;
  list.Append(Row(10, f1));
  list.Append(Row(20, f2));
  TScriptedPrompts prompts;
  prompts.BreakAfterPumps = 2;  // Escape is seen before the second file
  prompts.BreakCount = 1;
  // The single answer, yes to the stop question, ends the reading: false is returned with
  // `stopped` set.
  prompts.Answers = {true};
  std::vector<AnsiString> lines = {"stale"};
  bool stopped = false;
  EXPECT_FALSE(InventoryLines(list, prompts, lines, &stopped));
  EXPECT_TRUE(stopped);
  ASSERT_EQ(prompts.Questions.size(), 1u);
  EXPECT_EQ(prompts.Questions[0].Text, "Czy przerwac odczyt?");
  EXPECT_TRUE(prompts.Messages.empty()) << "no \"Brak danych\" after a stop";
  EXPECT_TRUE(lines.empty());
}

// The goods reader finds its lines on bit maps, 64 bytes a step: item lines of many lengths (so
// at every place against those steps, some longer than a step), with the VAT symbol on the line
// or on the next one, read as the whole receipt filler reads them.
TEST(Inventory, ItemLinesOfManyLengthsReadAsOneScanPerNumberReadsThem) {
  test::TTempDir dir;
  const auto f = dir / "0001.txt";
  std::vector<std::vector<std::string>> printouts;
  TRCPSet list;
  for (int n = 1; n <= 70; ++n) {
    // Names are 6+2n bytes long, from 8 to 146, and the repeated letter cycles with n.
    const std::string name = "Towar " + std::string(static_cast<std::size_t>(n * 2), static_cast<char>('a' + n % 26));
    auto receipt = Receipt(100 + n, {{name, std::to_string(n % 7 + 1)}});
    // A name line ending in "2" and a no-break space, then a line with n%5 extra leading spaces
    // carrying quantity 3 and the VAT symbol after the letter, then a line of one space.
    const std::vector<std::string> twoLines = {
        name + "2\u00A0", std::string(static_cast<std::size_t>(n % 5), ' ') + "   3 x2,00      6,00 A  ¨", " "};
    // For even n the two-line item goes right after the date line, before the one-line item. For
    // odd n it goes after it.
    receipt.insert(receipt.begin() + 2 + n % 2, twoLines.begin(), twoLines.end());
    printouts.push_back(receipt);
    list.Append(Row(100 + n, f));
  }
  test::WriteFile(f, FileText(printouts));
  TPLUList inventory;
  ASSERT_TRUE(BuildInventory(list, inventory));
  // 70 printouts with two distinct names each would give 140.
  EXPECT_EQ(inventory.Count(), 139u) << "all but the first two-line item, whose name line is too short to be read";
  EXPECT_EQ(inventory.Items, OneScanPerNumber(list));
}

// The goods list of a search read by the search's own workers (SearchInventoryLines) against
// the search followed by the goods list of its rows: the lines, the message or the error, and
// the Escape questions, with Escape pressed before the n-th look at it (-1: never).
std::string SearchThenInventory(const std::filesystem::path& dir, const TSearchRec& criteria, bool together,
                                int escapeAt) {
  TScriptedPrompts prompts;
  // -1 means Escape is never pressed.
  prompts.BreakAfterPumps = escapeAt;
  prompts.BreakCount = 1;
  prompts.Answers = {true};
  TPrintoutsSet files;
  // Escape may already stop the directory listing, before either reader runs.
  if (!LoadECopyDirectory(files, dir, prompts)) return "stopped while listing";
  std::vector<AnsiString> lines;
  std::string out;
  try {
    bool stopped = false;
    bool shown;
    if (together) {
      shown = SearchInventoryLines(files, criteria, prompts, {}, lines, &stopped);
    } else {
      TRCPSet rows;
      stopped = !SearchPrintouts(files, criteria, rows, prompts);
      // The goods list is read only if the search finished; InventoryLines may still set `stopped`
      // itself.
      shown = !stopped && InventoryLines(rows, prompts, lines, &stopped);
    }
    // "shown" wins, then "stopped", then "not shown"; an exception replaces all three with "error"
    // and its text.
    out = shown ? "shown" : stopped ? "stopped" : "not shown";
  } catch (const std::exception& e) {
    out = std::string("error ") + e.what();
  }
  for (const auto& line : lines) out += "\n" + line;
  for (const auto& m : prompts.Messages) out += "\nmessage " + m.Text;
  // The question count and the number of Escape looks are appended, so both paths must also check
  // Escape equally often.
  out += Format("\n%d questions, %d looks at Escape", static_cast<int>(prompts.Questions.size()), prompts.Pumps);
  return out;
}

// The goods list of the search's rows as one scan per number with the whole receipt filler
// gives it, in the form of SearchThenInventory (without the questions).
std::string OneScanPerNumberOutcome(const std::filesystem::path& dir, const TSearchRec& criteria) {
  TSilentPrompts silent;
  TPrintoutsSet files;
  TRCPSet rows;
  TPLUList goods;
  try {
    if (!LoadECopyDirectory(files, dir, silent) || !SearchPrintouts(files, criteria, rows, silent)) return "stopped";
    // Errors thrown while scanning, such as a missing quantity, become "error ..." as in
    // SearchThenInventory.
    goods.Items = OneScanPerNumber(rows);
  } catch (const std::exception& e) {
    return std::string("error ") + e.what();
  }
  // Same text as SearchThenInventory's no-data outcome, minus its closing line of counts.
  if (goods.Count() == 0) return "not shown\nmessage Brak danych";
  std::vector<AnsiString> lines;
  goods.ToLines(lines);
  std::string out = "shown";
  for (const auto& line : lines) out += "\n" + line;
  return out;
}

TEST(Inventory, SearchReadingGoodsGivesWhatSearchThenInventoryGives) {
  // Unlike Receipt, the time line is always F00001, and body lines are taken as given, so
  // malformed lines can be placed.
  const auto receipt = [](int number, const std::vector<std::string>& body) {
    std::vector<std::string> l = {"      ¤    PARAGON FISKALNY", Format("05-03-2009          nr wydr.%04d", number)};
    l.insert(l.end(), body.begin(), body.end());
    for (const char* s : {"´SUMA PTU              0,47", "·SUMA PLN              5,00", "F00001¦ #Kasa 1   ˇ14:07",
                          "   3F2A1B7C¬", "    » ABC 12345678", "  ‡‡‡‡‡‡‡‡‡‡‡‡"})
      l.emplace_back(s);
    return l;
  };
  const auto item = [](const std::string& name, const std::string& qty) {
    return name + "\u00A0  " + qty + " x2,00      2,00 ¨ A";
  };
  std::vector<std::string> nested = receipt(10, {item("Chleb", "1"), "      ¤    PARAGON FISKALNY",
                                                 "05-03-2009          nr wydr.0012", item("Mleko", "2")});
  // A closing line that holds an opening marker too: a scan by number enters printout 12 there
  // (after the 12 before it), where the search is outside.
  std::vector<std::string> closingOpens = receipt(10, {item("Chleb", "1")});
  // The closing line of receipt 10 gets an opening marker appended.
  closingOpens.back() += " ¤ PARAGON";
  const auto twelve = receipt(12, {item("Mleko", "2")});
  // Starting at index 1 skips 12's own opening line, so 12 opens only at the marker on 10's
  // closing line.
  closingOpens.insert(closingOpens.end(), twelve.begin() + 1, twelve.end());
  // A printout never closed: it runs to the end of the file.
  std::vector<std::string> unclosed = receipt(21, {item("Mleko", "4")});
  // Dropping the closing line leaves printout 21 running to the end of the file.
  unclosed.pop_back();
  struct TCase {
    const char* What;
    std::vector<std::vector<std::vector<std::string>>> Files;  // the printouts of each file
    const char* Error;                                          // the error raised, or none
  };
  // In the error case, 12 (bad PTU amount) sits in the first file and 11 (zero quantity) in the
  // second; "Brak ilości" from 11, the lower number, is expected. In the next case the failing
  // copy of 20 is never read, because the first file holds 20.
  const std::vector<TCase> cases = {
      {"a number in two files is read from the first",
       {{receipt(10, {item("Chleb", "1")}), receipt(20, {item("Mleko", "2")})},
        {receipt(20, {item("Woda", "5")}), receipt(21, {item("Cukier", "1")})}},
       nullptr},
      {"a printout opened inside another", {{nested, receipt(11, {item("Woda", "3")})}, {receipt(30, {item("Sok", "1")})}},
       nullptr},
      {"the error of the lowest failing number",
       {{receipt(10, {item("Chleb", "1")}), receipt(12, {" suma ptu           1,00,5"})},
        {receipt(11, {item("Woda", "0")})}},
       "Brak ilości"},
      {"a failing printout whose number another file holds first",
       {{receipt(20, {item("Chleb", "1")})}, {receipt(20, {item("Woda", "0")}), receipt(21, {item("Mleko", "1")})}},
       nullptr},
      {"a quantity on the line before the VAT symbol, past a short line",
       {{receipt(10, {"Kawa ziarnista\u00A0", "   3 x2,00 kg", "  ", "          6,00 ¨ A", item("Herbata", "2")})},
        {receipt(11, {"Kakao naturalne\u00A0", "          6,00 ¨ A"})}},
       nullptr},
      {"\"SUMA PTU\" in small letters without its marker",
       {{receipt(10, {item("Chleb", "1"), " suma ptu           1,00,5"})}, {receipt(11, {item("Woda", "1")})}},
       "Currency format exception"},
      {"a total with two separators",
       {{receipt(10, {item("Chleb", "1")})}, {receipt(11, {item("Woda", "1"), " ·SUMA PLN         1,00 ,5"})}},
       "Currency format exception"},
      {"a total with one separator once its blanks are gone",
       {{receipt(10, {item("Chleb", "1"), " ·SUMA PLN         1 00,5  "})}, {receipt(11, {item("Woda", "1")})}},
       nullptr},
      {"a time line that does not read (the goods reader leaves time lines to the scan)",
       {{receipt(10, {item("Chleb", "1")})}, {receipt(11, {item("Woda", "1"), "F00002¦ #Kasa 1   ˇ25:99"})}},
       "Zły format czasu"},
      {"a closing line that opens a printout too",
       {{receipt(12, {item("Woda", "1")}), closingOpens}, {receipt(30, {item("Sok", "1")})}},
       nullptr},
      {"a printout sharing a hit's number, and one the file ends in",
       {{receipt(20, {item("Chleb", "1")}), receipt(21, {item("Woda", "1")}), receipt(20, {item("Cukier", "3")}),
         unclosed},
        {receipt(21, {item("Sok", "1")})}},
       nullptr},
  };
  for (const auto& c : cases) {
    test::TTempDir dir;
    for (std::size_t f = 0; f < c.Files.size(); ++f) {
      test::THeaderRanges ranges;
      // Each file's header gets its own report number, f+1.
      ranges.ReportNo = static_cast<int>(f) + 1;
      std::string utf8;
      for (const auto& l : test::HeaderLines(ranges)) utf8 += l + "\r\n";
      for (const auto& printout : c.Files[f])
        for (const auto& l : printout) utf8 += l + "\r\n";
      test::WriteFile(dir / Format("%04d.txt", static_cast<int>(f) + 1), Utf8ToCp1250(utf8));
    }
    // A text in every receipt, and one in some (whose hits share numbers with printouts that
    // are none).
    TSearchRec any, text, some;
    text.Text = "SUMA";
    some.Text = "Chleb";
    // Each of the three criteria is run with Escape never pressed (-1) and before each of the
    // first ten looks (0 to 9).
    for (const TSearchRec* criteria : {&any, &text, &some})
      for (int escapeAt = -1; escapeAt < 10; ++escapeAt) {
        const std::string expected = SearchThenInventory(dir.Path(), *criteria, false, escapeAt);
        EXPECT_EQ(SearchThenInventory(dir.Path(), *criteria, true, escapeAt), expected)
            << c.What << ", text '" << criteria->Text << "', Escape at " << escapeAt;
        if (escapeAt == -1) {
          // c.Error is written in UTF-8 but the thrown text is CP1250, hence the conversion.
          const std::string start = c.Error ? "error " + Utf8ToCp1250(c.Error) : std::string("shown");
          if (criteria != &some) {
            // rfind(start, 0) == 0 tests that `expected` begins with `start`. The "Chleb" search
            // is left out: its hits may not include the failing printout.
            EXPECT_EQ(expected.rfind(start, 0), 0u) << c.What << ": " << expected;
          }
          // Cutting at the last line break drops the question-and-look count line, which the
          // reference outcome lacks.
          EXPECT_EQ(expected.substr(0, expected.rfind('\n')), OneScanPerNumberOutcome(dir.Path(), *criteria)) << c.What;
        }
      }
  }
}

}  // namespace
}  // namespace quorvel
