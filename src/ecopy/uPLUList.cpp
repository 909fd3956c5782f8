#include "ecopy/uPLUList.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/OrderedWork.h"
#include "base/TextUtils.h"
#include "ecopy/uDailyReportExtractor.h"
#include "ecopy/uReceipt.h"

namespace quorvel {

void TPLUList::Add(const AnsiString& name, TAmount quantity) { Items[name] += quantity; }

std::string QuantityText(TAmount quantity) {
  std::string text = AmountToStr2(quantity);
  for (char& c : text)
    if (c == '.') c = ',';
  return text;
}

AnsiString TPLUList::InventoryLine(const AnsiString& name, TAmount quantity) {
  const std::string q = QuantityText(quantity);
  if (name.size() + q.size() >= kLineWidth) return name + ": " + q;
  return PadRight(name, kLineWidth - q.size()) + q;
}

void TPLUList::ToLines(std::vector<AnsiString>& lines) const {
  lines.clear();
  lines.reserve(Items.size());
  for (const auto& [name, quantity] : Items) lines.push_back(InventoryLine(name, quantity));
}

namespace {

// The receipt that a goods filler reads a printout's other values into: a base of its own, so
// that it is built before the filler that refers to it.
struct TScratchReceipt {
  TReceipt Receipt;
};

// Reads the items of every printout the scan enters, by the receipt's line rules, into one list
// (names in one shared text, no allocation per item), and gives for a printout number the
// items of the last printout of that number entered (as a scan for that number alone leaves its
// receipt).
class TGoodsByNumber : private TScratchReceipt, public TReceiptFiller {
 public:
  TGoodsByNumber() : TReceiptFiller(Receipt) {}

  void PrintoutNumber(int32_t number) override { printouts_.push_back({number, items_.size()}); }

  // Adds the goods of the last printout entered with each of `numbers` to `sums` (names point
  // into this object).
  void AddGoods(const std::vector<int32_t>& numbers, std::unordered_map<std::string_view, TAmount>& sums) const {
    std::unordered_map<int32_t, std::size_t> last;
    last.reserve(printouts_.size());
    for (std::size_t p = 0; p < printouts_.size(); ++p) last[printouts_[p].Number] = p;
    for (const int32_t number : numbers) {
      const auto it = last.find(number);
      if (it == last.end()) continue;
      const std::size_t p = it->second;
      const std::size_t end = p + 1 < printouts_.size() ? printouts_[p + 1].FirstItem : items_.size();
      for (std::size_t i = printouts_[p].FirstItem; i < end; ++i)
        sums[std::string_view(names_).substr(items_[i].NameAt, items_[i].NameSize)] += items_[i].Quantity;
    }
  }

 protected:
  void AddItem(std::string_view name, std::string_view, TAmount quantity) override {
    items_.push_back({names_.size(), name.size(), quantity});
    names_.append(name);
  }

 private:
  struct TPrintout {
    int32_t Number;
    std::size_t FirstItem;
  };
  struct TItem {
    std::size_t NameAt, NameSize;
    TAmount Quantity;
  };
  std::vector<TPrintout> printouts_;  // in scan order; a printout's items run to the next one's
  std::vector<TItem> items_;
  AnsiString names_;
};

// The printout numbers asked of one file, ascending.
struct TFileNumbers {
  AnsiString File;
  std::vector<int32_t> Numbers;
};

// A failure of the inventory: the printout number whose scan failed, and its error.
struct TFailure {
  int32_t Number = 0;
  std::exception_ptr Error;
};

// The way of one scan per number: each number's own scan of the file, in ascending order, up to
// the first that fails.
void AddOneByOne(const TFileNumbers& file, std::string& buffer, TPLUList& inventory, std::optional<TFailure>& failure) {
  TSearchRec criteria;
  criteria.DocKind = kDocKindAll;
  TReceipt receipt;
  TDailyReportExtractor extractor;
  for (const int32_t number : file.Numbers) {
    receipt.Clear();
    criteria.PrintoutNoFrom = number;
    criteria.PrintoutNoTo = number;
    bool found = false;
    try {
      extractor.ScanPrintouts(criteria, std::filesystem::path(file.File),
                              [&found](const TRcpData&, int32_t) { found = true; }, &receipt, nullptr, &buffer);
    } catch (...) {
      if (!failure || number < failure->Number) failure = TFailure{number, std::current_exception()};
      return;
    }
    if (!found) continue;
    for (const auto& item : receipt.Items) inventory.Add(item->Name, item->Quantity);
  }
}

// One scan of the file for all its numbers. Where that scan cannot stand for the scans one by
// one (it failed, so the first failing number is to be found, or a printout opened inside
// another), the file is done one number at a time instead.
void AddFile(const TFileNumbers& file, std::string& buffer, TPLUList& inventory, std::optional<TFailure>& failure) {
  TSearchRec criteria;
  criteria.DocKind = kDocKindAll;
  std::vector<int32_t> found;
  TGoodsByNumber goods;
  bool exact = true;
  try {
    ReadWholeFile(std::filesystem::path(file.File), buffer);
    ScanPrintoutNumbers(criteria, file.Numbers, buffer, file.File,
                        [&found](const TRcpData& rec, int32_t) { found.push_back(rec.PrintoutNo); }, &goods, exact);
  } catch (...) {
    exact = false;
  }
  if (!exact) {
    AddOneByOne(file, buffer, inventory, failure);
    return;
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  // Summed by name first: the inventory's sorted list then sees each name of the file once.
  std::unordered_map<std::string_view, TAmount> sums;
  goods.AddGoods(found, sums);
  for (const auto& [name, quantity] : sums) inventory.Add(AnsiString(name), quantity);
}

// The files on worker threads, each file's goods in a list of its own that this thread adds to
// the inventory in file order, asking about Escape before each file as one thread would.
bool AddFilesInParallel(const std::vector<TFileNumbers>& files, unsigned threads, TPLUList& inventory,
                        std::optional<TFailure>& failure, TUserPrompts* prompts) {
  struct TFileGoods {
    TPLUList Goods;
    std::optional<TFailure> Failure;
  };
  std::vector<std::string> buffers(threads);
  return RunInOrder<TFileGoods>(
      files.size(), threads, 4 * static_cast<std::size_t>(threads),
      [&](unsigned thread, std::size_t i) {
        TFileGoods out;
        try {
          AddFile(files[i], buffers[thread], out.Goods, out.Failure);
        } catch (...) {
          out.Failure = TFailure{files[i].Numbers.front(), std::current_exception()};
        }
        return out;
      },
      [&](std::size_t) { return !(prompts && AskStopReading(*prompts)); },
      [&](std::size_t, TFileGoods& result) {
        for (const auto& [name, quantity] : result.Goods.Items) inventory.Add(name, quantity);
        if (result.Failure && (!failure || result.Failure->Number < failure->Number)) failure = result.Failure;
        return true;
      });
}

}  // namespace

bool BuildInventory(TRCPSet& printouts, TPLUList& inventory, TUserPrompts* prompts) {
  printouts.SortBy("PrintoutNo", true);
  // Each number once, from its first row; the numbers gathered by file, the files in the order
  // their first number comes.
  std::vector<TFileNumbers> files;
  std::unordered_map<std::string_view, std::size_t> fileIndex;
  bool first = true;
  int32_t previous = 0;
  for (const TRCPSetRow& row : printouts) {
    if (!first && row.PrintoutNo == previous) continue;
    first = false;
    previous = row.PrintoutNo;
    const auto [it, added] = fileIndex.try_emplace(row.File.str(), files.size());
    if (added) files.push_back({row.File.str(), {}});
    files[it->second].Numbers.push_back(row.PrintoutNo);
  }
  std::optional<TFailure> failure;
  const unsigned threads =
      static_cast<unsigned>(std::min<std::size_t>(SearchThreadCount(), files.size()));
  if (threads < 2) {
    std::string buffer;
    for (const TFileNumbers& file : files) {
      if (prompts && AskStopReading(*prompts)) return false;
      // A file whose numbers all lie above a failure found already cannot change the outcome.
      if (failure && file.Numbers.front() > failure->Number) continue;
      AddFile(file, buffer, inventory, failure);
    }
  } else if (!AddFilesInParallel(files, threads, inventory, failure, prompts)) {
    return false;
  }
  if (failure) std::rethrow_exception(failure->Error);
  return true;
}

bool InventoryLines(TRCPSet& printouts, TUserPrompts& prompts, std::vector<AnsiString>& lines, bool* stopped) {
  if (stopped) *stopped = false;
  TPLUList inventory;
  if (!BuildInventory(printouts, inventory, &prompts)) {
    if (stopped) *stopped = true;
    lines.clear();
    return false;
  }
  if (inventory.Count() == 0) {
    prompts.ShowMessage("Brak danych", "Brak danych", TMessageKind::Information);
    lines.clear();
    return false;
  }
  inventory.ToLines(lines);
  return true;
}

}  // namespace quorvel
