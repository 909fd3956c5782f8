/*
 * Converts receipt pictures between three forms: runs of row lines marked with kPictureRowMark, a
 * single picture line that carries the width and every row as hex digits, and a 1-bit Windows
 * bitmap. MergePictureRows builds picture lines from the runs, and DecodePictureBitmap turns a
 * picture line into a TMonoPicture. MonoBitmapFile and ReadMonoBitmap write and read the bitmap,
 * and DecodePicture chains the decode and the write. Pixels are kept row by row with true for
 * black, and in every hex pair the most significant bit is the leftmost pixel.
 */
#include "print/PrintPicture.h"

#include <cstring>

#include "base/Errors.h"
#include "base/TextUtils.h"

namespace quorvel {

namespace {

// The trimmed digits after the first row mark of a picture-row line, or nullopt.
std::optional<AnsiString> RowDigits(std::string_view line) {
  // Only the first mark counts; the digits are whatever follows it, trimmed.
  const auto mark = line.find(kPictureRowMark);
  if (mark == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(mark + 1));
}

// Accepts both letter cases and returns -1 for a character that is not a hex digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Reads the bytes from the highest address down, so the first byte ends up least significant: the
// bytes 0x36 0x00 give 0x36 (54).
uint32_t GetLe(std::string_view in, std::size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
  return v;
}

// Fourteen bytes of file header, forty of info header and two four-byte palette entries make 62
// bytes before the pixels.
constexpr uint32_t kBmpHeaderSize = 14 + 40 + 8;  // file header, info header, two palette entries

// Bitmap rows are padded to a multiple of four bytes: width 10 needs 4 bytes and width 33 needs 8.
uint32_t BmpRowBytes(int32_t width) { return ((static_cast<uint32_t>(width) + 31) / 32) * 4; }

}  // namespace

bool IsPictureLine(std::string_view text) { return text.find(kPictureMarker) != std::string_view::npos; }

void MergePictureRows(std::vector<AnsiString>& lines) {
  std::vector<AnsiString> out;
  out.reserve(lines.size());
  bool collecting = false;
  AnsiString digits;
  std::size_t width = 0;
  // The width field is the digit count of the run's first row, written as at least three
  // zero-padded digits and a blank. For example, 24 digits give "024 ".
  const auto flush = [&] {
    out.push_back(AnsiString(kPictureMarker) + Format("%3.3d ", static_cast<int>(width)) + digits);
    digits.clear();
    collecting = false;
  };
  for (auto& line : lines) {
    // A line with the row mark joins the current run even when its digits are empty; any other
    // line ends the run.
    if (auto row = RowDigits(line)) {
      if (!collecting) {
        width = row->size();
        collecting = true;
      }
      digits += *row;
      continue;
    }
    if (collecting) flush();
    out.push_back(std::move(line));
  }
  if (collecting) flush();  // a picture that ends the list is kept, not dropped
  lines = std::move(out);
}

std::optional<TMonoPicture> DecodePictureBitmap(std::string_view text) {
  const auto at = text.find(kPictureMarker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(at + kPictureMarker.size());
  int32_t w = 0;
  if (rest.size() >= 3) {
    const std::string_view field = rest.substr(0, 3);
    bool digitsOnly = true;
    for (const char c : field) digitsOnly = digitsOnly && c >= '0' && c <= '9';
    if (!digitsOnly || !TryStrToInt(field, w)) w = 0;
  }
  if (w <= 0) return std::nullopt;
  // Skips the three width digits and the blank after them.
  const std::string_view digits = rest.size() > 4 ? rest.substr(4) : std::string_view{};
  TMonoPicture p;
  // Each hex digit stands for four pixels, so a width field of 4 gives 16 pixels per row.
  p.Width = w * 4;
  // Digits after the last whole row are ignored. For example, 10 digits at width 4 give 2 rows.
  p.Height = static_cast<int32_t>(digits.size() / static_cast<std::size_t>(w));
  if (p.Height == 0) return std::nullopt;
  p.Pixels.assign(static_cast<std::size_t>(p.Width) * p.Height, false);
  for (int32_t r = 0; r < p.Height; ++r) {
    const std::string_view row = digits.substr(static_cast<std::size_t>(r) * w, static_cast<std::size_t>(w));
    // Reads the row two digits at a time, one byte per pair, with the leftmost pixel taken from
    // bit 7.
    for (int32_t k = 0; k < w / 2; ++k) {
      const int hi = HexValue(row[2 * k]), lo = HexValue(row[2 * k + 1]);
      if (hi < 0 || lo < 0)
        throw EConvertError("'"_cp + AnsiString(row.substr(2 * k, 2)) + "' nie jest poprawną liczbą szesnastkową"_cp);
      const int byte = hi * 16 + lo;
      for (int bit = 0; bit < 8; ++bit)
        if (byte & (0x80 >> bit)) p.Pixels[static_cast<std::size_t>(r) * p.Width + 8 * k + bit] = true;
    }
  }
  return p;
}

std::string MonoBitmapFile(const TMonoPicture& p) {
  const uint32_t rowBytes = BmpRowBytes(p.Width);
  const uint32_t dataSize = rowBytes * static_cast<uint32_t>(p.Height);
  std::string out;
  out.reserve(kBmpHeaderSize + dataSize);
  out += "BM";
  PutLe(out, kBmpHeaderSize + dataSize, 4);
  PutLe(out, 0, 4);
  PutLe(out, kBmpHeaderSize, 4);
  PutLe(out, 40, 4);
  PutLe(out, static_cast<uint32_t>(p.Width), 4);
  PutLe(out, static_cast<uint32_t>(p.Height), 4);  // positive: rows stored bottom-up
  PutLe(out, 1, 2);
  PutLe(out, 1, 2);
  PutLe(out, 0, 4);
  PutLe(out, dataSize, 4);
  PutLe(out, 3780, 4);  // 96 dpi in pixels per metre
  PutLe(out, 3780, 4);
  PutLe(out, 2, 4);
  PutLe(out, 2, 4);
  PutLe(out, 0x00FFFFFF, 4);  // index 0 white
  PutLe(out, 0x00000000, 4);  // index 1 black
  // Rows are written from the last to the first, because a positive height in the header means the
  // rows are stored bottom-up.
  for (int32_t y = p.Height - 1; y >= 0; --y) {
    std::string row(rowBytes, '\0');
    for (int32_t x = 0; x < p.Width; ++x)
      if (p.Black(x, y)) row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    out += row;
  }
  return out;
}

void DecodePicture(std::string_view text, std::string& stream) {
  stream.clear();
  if (auto p = DecodePictureBitmap(text)) stream = MonoBitmapFile(*p);
}

std::optional<TMonoPicture> ReadMonoBitmap(std::string_view s) {
  if (s.size() < kBmpHeaderSize || s.substr(0, 2) != "BM" || GetLe(s, 14, 4) != 40 || GetLe(s, 28, 2) != 1)
    return std::nullopt;
  TMonoPicture p;
  p.Width = static_cast<int32_t>(GetLe(s, 18, 4));
  p.Height = static_cast<int32_t>(GetLe(s, 22, 4));
  const uint32_t offset = GetLe(s, 10, 4);
  if (p.Width <= 0 || p.Height <= 0 || p.Width > 65536 || p.Height > 65536) return std::nullopt;
  const uint32_t rowBytes = BmpRowBytes(p.Width);
  // Refuses a stream whose pixel data would run past its end.
  if (offset > s.size() || s.size() - offset < static_cast<std::size_t>(rowBytes) * p.Height) return std::nullopt;
  // Checks the blue, green and red bytes of palette entry 1. Zero means black, so a set bit is
  // black, as MonoBitmapFile writes it; otherwise a clear bit is black.
  const bool oneIsBlack = GetLe(s, kBmpHeaderSize - 4, 3) == 0;
  p.Pixels.assign(static_cast<std::size_t>(p.Width) * p.Height, false);
  for (int32_t y = 0; y < p.Height; ++y) {
    // Row y of the picture is stored Height - 1 - y rows after the pixel offset.
    const std::size_t row = offset + static_cast<std::size_t>(p.Height - 1 - y) * rowBytes;
    for (int32_t x = 0; x < p.Width; ++x) {
      const bool set = (static_cast<unsigned char>(s[row + static_cast<std::size_t>(x / 8)]) & (0x80 >> (x % 8))) != 0;
      p.Pixels[static_cast<std::size_t>(y) * p.Width + x] = set == oneIsBlack;
    }
  }
  return p;
}

}  // namespace quorvel
