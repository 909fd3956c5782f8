// An electronic-copy file through the printout scanner with the receipt filler, then every line
// the scanner kept through the display form, as the receipt view shows them. The first byte
// picks the criteria: everything, or a search for a short text taken from the input.
#include "archive/PrintoutIndex.h"
#include "archive/PrintoutScanner.h"
#include "base/Errors.h"
#include "ecopy/uReceipt.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace quorvel;
  if (size < 1) return 0;
  std::string_view text = fuzz::AsText(data + 1, size - 1);
  TSearchRec criteria;
  const uint8_t mode = data[0];
  if (mode & 1) {
    criteria.Text = AnsiString(text.substr(0, 3));
    text.remove_prefix(text.size() < 3 ? text.size() : 3);
  }
  if (mode & 2) criteria.DocKind = mode >> 4;
  criteria.StopAtFirst = (mode & 4) != 0;
  TReceipt receipt;
  TReceiptFiller filler(receipt);
  std::vector<AnsiString> lines;
  int rows = 0;
  try {
    ScanPrintoutText(criteria, text, "0001.txt", [&](const TRcpData&, int32_t) { ++rows; }, &filler, &lines);
  } catch (const EQuorvelError&) {
  }
  for (const auto& l : lines) (void)DisplayLine(l);
  for (int i = 0; i < receipt.ItemCount(); ++i)
    if (!receipt.Item(i)) std::abort();
  return 0;
}
