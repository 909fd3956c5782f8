// Font metrics of a fixed pitch for layout tests: every character 0.6 em wide, lines 1.15 em apart.
#pragma once

#include "print/MyReport.h"

namespace quorvel::test {

class TFixedMetrics : public TFontMetrics {
 public:
  static double Em(const TFontSpec& f) { return f.SizePx * kMmPerPixel; }
  double TextWidth(const TFontSpec& f, std::string_view text) const override {
    return 0.6 * Em(f) * static_cast<double>(text.size());
  }
  double LineHeight(const TFontSpec& f) const override { return 1.15 * Em(f); }
};

}  // namespace quorvel::test
