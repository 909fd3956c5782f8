#include "import/Verification.h"

namespace quorvel {

AnsiString UniqueNoForPrinter(std::string_view typed) {
  AnsiString out;
  out.reserve(typed.size());
  for (const char c : typed)
    if (c != ' ') out += c;
  return out;
}

}  // namespace quorvel
