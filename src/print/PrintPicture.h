// Black-and-white pictures carried by printout lines.
//
// On a receipt a picture arrives as consecutive lines, each holding one pixel row after the
// character 0x94 as hexadecimal digits. For printing, a run of such lines becomes one picture
// line: the marker "#!#%$", the row width in digits as three decimal digits, a blank, then the
// digits of every row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Cp1250.h"

namespace quorvel {

inline constexpr char kPictureRowMark = '\x94';   // right double quotation mark in Windows-1250
inline constexpr std::string_view kPictureMarker = "#!#%$";

// A decoded picture: Width x Height pixels, row by row, true for black.
struct TMonoPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<bool> Pixels;

  bool Empty() const { return Width <= 0 || Height <= 0; }
  bool Black(int32_t x, int32_t y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
  bool operator==(const TMonoPicture&) const = default;
};

// The text holds a picture line.
bool IsPictureLine(std::string_view text);

// Joins every run of picture-row lines into one picture line at the place of the run; the other
// lines keep their order. A run that ends the list keeps its picture too.
void MergePictureRows(std::vector<AnsiString>& lines);

// The picture of a picture line; nullopt when the text has no marker, when the width field is not
// a positive number or when there is not one whole row. A digit pair that is not hexadecimal
// raises EConvertError.
std::optional<TMonoPicture> DecodePictureBitmap(std::string_view text);

// The same picture as a Windows bitmap file (1 bit per pixel) in `stream`; the stream stays
// empty when there is no picture.
void DecodePicture(std::string_view text, std::string& stream);

// Reads back a 1-bit Windows bitmap as DecodePicture writes it; nullopt for anything else.
std::optional<TMonoPicture> ReadMonoBitmap(std::string_view stream);

// Writes a picture as a 1-bit Windows bitmap file.
std::string MonoBitmapFile(const TMonoPicture& picture);

}  // namespace quorvel
