// The printing template: every printed page of the program comes from it. A list of text lines
// (one data-set row each) and a title become A4 pages of placed items in millimetres:
//
//   - the title band on the first page only: the title (several lines grow the band), the date at
//     the right and a dotted rule across the width;
//   - one data band per row, in two columns of 100 mm: down the first column of a page, then down
//     the second; a band shows the row's text or, on a picture row, its picture;
//   - the page footer on every page: "Strona N" at the right above a solid rule, and the
//     "footer" variable centred.
//
// Text is measured through TFontMetrics, which the painter implements with the fonts it draws.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Cp1250.h"
#include "base/DateTime.h"
#include "print/PreparedReport.h"

namespace quorvel {

class TFontMetrics {
 public:
  virtual ~TFontMetrics() = default;
  // Advance width of a Windows-1250 text in millimetres.
  virtual double TextWidth(const TFontSpec& font, std::string_view text) const = 0;
  // Distance from one line's top to the next line's top, in millimetres.
  virtual double LineHeight(const TFontSpec& font) const = 0;
};

// The user data set: only a row count and the current row; the values come from the variables.
struct TArrayDS {
  int32_t RangeEndCount = 0;
  int32_t RecNo = 0;
};

// The picture element of the data band, set by the variable handler for the current row.
struct TPictureElement {
  bool Visible = true;
  double Width = 99, Height = 3;  // mm
  TMonoPicture Picture;
};

// A millimetre 1/96 inch pixel.
inline constexpr double kMmPerPixel = 25.4 / 96.0;

class TMyReport {
 public:
  // Paper and margins (mm).
  static constexpr double kPaperWidth = 210, kPaperHeight = 297;
  static constexpr double kLeftMargin = 20, kRightMargin = 5, kTopMargin = 10, kBottomMargin = 10;
  static constexpr double kColumnWidth = 100;
  static constexpr int kColumns = 2;
  static constexpr double kTitleBandHeight = 19, kBandWidth = 185;
  static constexpr double kDataBandHeight = 4;
  static constexpr double kFooterHeight = 4;
  static constexpr double kPictureMaxWidth = 99;
  static inline const TFontSpec kTitleFont{TFontFace::Sans, 19};
  static inline const TFontSpec kDateFont{TFontFace::Sans, 13};
  static inline const TFontSpec kDataFont{TFontFace::Mono, 11};
  static inline const TFontSpec kFooterFont{TFontFace::Sans, 11};

  TArrayDS ArrayDS;
  TPictureElement Picture1;
  // The program's variable handler: the value of a variable by name for the current row of
  // ArrayDS, nullopt for a name it leaves to the template (which then shows the empty text).
  std::function<std::optional<AnsiString>(TMyReport& report, std::string_view name)> OnGetValue;
  // The template's current date ("[Date]").
  TDateTime Date = 0;

  // Lays out ArrayDS.RangeEndCount rows. `progress` (rows done, pages so far) is called now and
  // then; returning false cancels, and nullopt is returned.
  std::optional<TPreparedReport> Prepare(const TFontMetrics& metrics,
                                         const std::function<bool(int32_t, int32_t)>& progress = {});

 private:
  AnsiString Value(std::string_view name);
};

// The program's variable handler over a line list: "data" is line RecNo through the display
// filter, or the empty text on a picture row (whose picture goes into Picture1, which otherwise
// gets zero size); "report" is the title. A bad picture raises EConvertError.
std::optional<AnsiString> ReportVariable(TMyReport& report, const std::vector<AnsiString>& lines,
                                         const AnsiString& title, std::string_view name);

// The whole run as the program does it: the template over `lines` with `title`, dated `date`.
// Picture rows are only pictures when the lines were merged beforehand (MergePictureRows).
std::optional<TPreparedReport> PrepareLines(const std::vector<AnsiString>& lines, const AnsiString& title,
                                            TDateTime date, const TFontMetrics& metrics,
                                            const std::function<bool(int32_t, int32_t)>& progress = {});

// Breaks a text into lines that fit `width` mm: at line ends, then at blanks, then anywhere.
std::vector<AnsiString> WrapText(const TFontMetrics& metrics, const TFontSpec& font, std::string_view text,
                                 double width);

}  // namespace quorvel
