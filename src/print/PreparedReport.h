// Prepared pages: what the printing template produces and every painter draws, in millimetres
// from the paper's top left corner. Saved and read back as a ".fp3" file.
//
// The ".fp3" file is a text file in Windows-1250, one record per line, fields separated by one
// blank, numbers in the C locale written so that they read back to the same value:
//
//   QUORVEL-FP3 1                       first line: format name and version
//   PAGE <width> <height>               starts a page (mm)
//   TEXT <x> <y> <w> <h> <face> <px> <align> <bytes>:<text>
//                                       face 0 proportional, 1 fixed pitch; px the character
//                                       height in pixels of 1/96 inch; align 0 left, 1 right,
//                                       2 centred; <bytes> the length of the text that follows
//                                       (it may hold any byte but a line end)
//   LINE <x> <y> <w> <h> <style>        a rule from (x, y) to (x + w, y + h); style 0 solid, 1 dotted
//   PICTURE <x> <y> <w> <h> <pw> <ph> <hex>
//                                       a picture of pw x ph pixels drawn into the box, its pixels
//                                       row by row, 8 per hexadecimal pair, most significant bit first,
//                                       rows padded to whole bytes, a set bit black
//   END                                 ends the file; anything after it is ignored
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/Cp1250.h"
#include "print/PrintPicture.h"

namespace quorvel {

enum class TFontFace { Sans = 0, Mono = 1 };

// A font of the template: the face and the character height in pixels (1/96 inch).
struct TFontSpec {
  TFontFace Face = TFontFace::Sans;
  double SizePx = 11;
  double PointSize() const { return SizePx * 72.0 / 96.0; }
  bool operator==(const TFontSpec&) const = default;
};

enum class THAlign { Left = 0, Right = 1, Center = 2 };
enum class TLineStyle { Solid = 0, Dotted = 1 };

struct TPrintItem {
  enum class TKind { Text, Line, Picture };
  TKind Kind = TKind::Text;
  double X = 0, Y = 0, W = 0, H = 0;
  // Text: one line of text in the box, vertically centred.
  TFontSpec Font;
  THAlign Align = THAlign::Left;
  AnsiString Text;
  // Line.
  TLineStyle Style = TLineStyle::Solid;
  // Picture.
  TMonoPicture Picture;

  bool operator==(const TPrintItem&) const = default;
};

struct TPreparedPage {
  double Width = 210, Height = 297;
  std::vector<TPrintItem> Items;
  bool operator==(const TPreparedPage&) const = default;
};

struct TPreparedReport {
  std::vector<TPreparedPage> Pages;
  bool operator==(const TPreparedReport&) const = default;

  // Texts of a page top to bottom, left to right (for finding and for tests).
  std::vector<AnsiString> PageTexts(std::size_t page) const;
};

// The file's content, and the file written atomically; EFileError when it cannot be written.
std::string PreparedReportText(const TPreparedReport& report);
void SavePreparedReport(const TPreparedReport& report, const std::filesystem::path& file);
// Reads what SavePreparedReport wrote; EReadError (with the line number) for anything else.
TPreparedReport ParsePreparedReport(std::string_view text);
TPreparedReport LoadPreparedReport(const std::filesystem::path& file);

}  // namespace quorvel
