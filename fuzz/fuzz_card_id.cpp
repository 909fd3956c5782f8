// The card identification files ("idhist.txt", "id.txt"): a history file alone, and a history
// file followed by a current-medium file, as a card import reads them. The input holds both,
// split at the first NUL.
#include "base/Errors.h"
#include "ecopy/uIDFile.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace quorvel;
  const std::string_view text = fuzz::AsText(data, size);
  const std::size_t nul = text.find('\0');
  TIDFileReader reader;
  const bool history = reader.LoadFromText(text.substr(0, nul), false);
  if (!history && reader.Count() != 0) std::abort();
  if (nul != std::string_view::npos) (void)reader.LoadFromText(text.substr(nul + 1), true);
  return 0;
}
