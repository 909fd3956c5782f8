// What the device simulators' command lines share: wrong usage as an exception that the command
// turns into its message, its usage lines and exit status 2, an option's value, and a count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/TextUtils.h"

namespace quorvel::sim {

struct TSimUsage : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The value after the option args[i]; `i` moves on to it. Wrong usage when there is none.
inline const std::string& OptionValue(const std::vector<std::string>& args, std::size_t& i) {
  if (i + 1 >= args.size()) throw TSimUsage("brak wartości opcji " + args[i]);
  return args[++i];
}

// A count given to `option`: a whole number, not negative; wrong usage otherwise.
inline int OptionCount(const std::string& option, const std::string& value) {
  int32_t n = 0;
  if (!TryStrToInt(value, n) || n < 0) throw TSimUsage("opcja " + option + " wymaga liczby: " + value);
  return n;
}

}  // namespace quorvel::sim
