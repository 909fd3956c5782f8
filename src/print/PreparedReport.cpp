/*
 * Turns a prepared report into the line-based ".fp3" text and back, and lists a page's texts in
 * reading order. PreparedReportText writes the magic line, then a PAGE record for each page
 * followed by one TEXT, LINE or PICTURE record per item, then END. ParsePreparedReport walks the
 * same lines with one TFieldReader per line and appends each item to the most recent page, so a
 * page must come before its items. Save and Load wrap these two with the file helpers; the parser
 * stops at END and rejects text that ends without one.
 */
#include "print/PreparedReport.h"

#include <algorithm>
#include <charconv>

#include "base/Errors.h"
#include "base/FileUtils.h"
#include "archive/PrintoutScanner.h"
#include "base/TextUtils.h"

namespace quorvel {

namespace {

// The first line must equal this exactly; the parser compares the whole line.
constexpr std::string_view kMagic = "QUORVEL-FP3 1";

// Appends one blank and then the number, so a record is built as its kind word followed by
// blank-separated fields. std::to_chars uses the C locale, so 0.5 becomes " 0.5" and 210 becomes "
// 210".
void PutNumber(std::string& out, double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);  // shortest form that reads back exactly
  out.push_back(' ');
  out.append(buf, r.ptr);
}

// Writes the box in the order X, Y, W, H, which is the order the parser reads it back.
void PutBox(std::string& out, const TPrintItem& item) {
  PutNumber(out, item.X);
  PutNumber(out, item.Y);
  PutNumber(out, item.W);
  PutNumber(out, item.H);
}

// Upper-case digits only, because the parser's nibble reader accepts no lower case.
const char kHex[] = "0123456789ABCDEF";

// Reads the fields of one record line.
class TFieldReader {
 public:
  // lineNo is one-based and is used only in the error message.
  TFieldReader(std::string_view line, std::size_t lineNo) : rest_(line), lineNo_(lineNo) {}

  // Takes the text up to the next blank. Two blanks in a row give an empty word, which Number and
  // Int then reject. A field that is missing fails here because the rest is empty.
  std::string_view Word() {
    if (rest_.empty()) Fail();
    const auto end = rest_.find(' ');
    const std::string_view w = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end + 1);
    return w;
  }
  // Accepts a word only when from_chars consumes all of it, so "12mm" or an empty word fails.
  double Number() {
    const std::string_view w = Word();
    double v = 0;
    const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    if (r.ec != std::errc() || r.ptr != w.data() + w.size()) Fail();
    return v;
  }
  // lo and hi are inclusive. The parser passes the valid range of each enum, for example 0..2 for
  // the alignment.
  int Int(int lo, int hi) {
    const std::string_view w = Word();
    int v = 0;
    const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    if (r.ec != std::errc() || r.ptr != w.data() + w.size() || v < lo || v > hi) Fail();
    return v;
  }
  // "<bytes>:<text>" to the end of the line.
  std::string_view CountedText() {
    // Example: in "5:hello" the count is 5 and five bytes follow, so it passes; "5:hell" or
    // "5:hello!" fails, which catches a text that was cut short or lengthened. The text may hold
    // blanks and colons, because everything after the first colon is taken.
    const auto colon = rest_.find(':');
    if (colon == std::string_view::npos) Fail();
    std::size_t n = 0;
    const auto r = std::from_chars(rest_.data(), rest_.data() + colon, n);
    if (r.ec != std::errc() || r.ptr != rest_.data() + colon || rest_.size() - colon - 1 != n) Fail();
    const std::string_view t = rest_.substr(colon + 1);
    rest_ = {};
    return t;
  }
  // Called after the last field of records that end in a fixed field, so any extra trailing field
  // is an error.
  void End() {
    if (!rest_.empty()) Fail();
  }
  [[noreturn]] void Fail() const {
    throw EReadError(Format("Niepoprawny plik przygotowanego raportu (wiersz %zu)", lineNo_));
  }

 private:
  std::string_view rest_;
  std::size_t lineNo_;
};

}  // namespace

// Pages.at throws std::out_of_range when the page index is past the end. The sort is stable, so
// items with equal Y and X keep their page order. Sorting pointers avoids copying the items.
std::vector<AnsiString> TPreparedReport::PageTexts(std::size_t page) const {
  std::vector<const TPrintItem*> texts;
  for (const auto& item : Pages.at(page).Items)
    if (item.Kind == TPrintItem::TKind::Text) texts.push_back(&item);
  std::stable_sort(texts.begin(), texts.end(), [](const TPrintItem* a, const TPrintItem* b) {
    return a->Y != b->Y ? a->Y < b->Y : a->X < b->X;
  });
  std::vector<AnsiString> out;
  out.reserve(texts.size());
  for (const auto* t : texts) out.push_back(t->Text);
  return out;
}

std::string PreparedReportText(const TPreparedReport& report) {
  std::string out(kMagic);
  out += '\n';
  for (const auto& page : report.Pages) {
    out += "PAGE";
    PutNumber(out, page.Width);
    PutNumber(out, page.Height);
    out += '\n';
    for (const auto& item : page.Items) {
      switch (item.Kind) {
        case TPrintItem::TKind::Text:
          out += "TEXT";
          PutBox(out, item);
          out += ' ';
          out += std::to_string(static_cast<int>(item.Font.Face));
          PutNumber(out, item.Font.SizePx);
          out += ' ';
          out += std::to_string(static_cast<int>(item.Align));
          out += ' ';
          // The byte count is the text's original length. Replacing line ends below keeps that
          // length, so the count still matches.
          out += std::to_string(item.Text.size());
          out += ':';
          // A line end inside a text would split the record; a text item holds one line.
          for (const char c : item.Text) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
          break;
        case TPrintItem::TKind::Line:
          out += "LINE";
          PutBox(out, item);
          out += ' ';
          out += std::to_string(static_cast<int>(item.Style));
          break;
        case TPrintItem::TKind::Picture: {
          const TMonoPicture& p = item.Picture;
          out += "PICTURE";
          PutBox(out, item);
          out += ' ' + std::to_string(p.Width) + ' ' + std::to_string(p.Height) + ' ';
          // Rows are padded to whole bytes. A 10-pixel row takes 2 bytes, which is four hex
          // digits, and its last six bits are zero.
          const int32_t rowBytes = (p.Width + 7) / 8;
          for (int32_t y = 0; y < p.Height; ++y)
            for (int32_t b = 0; b < rowBytes; ++b) {
              int byte = 0;
              for (int bit = 0; bit < 8; ++bit) {
                const int32_t x = b * 8 + bit;
                // Bit 7 is the leftmost pixel of each byte. Any x beyond Width is padding and
                // stays 0.
                if (x < p.Width && p.Black(x, y)) byte |= 0x80 >> bit;
              }
              out.push_back(kHex[byte >> 4]);
              out.push_back(kHex[byte & 15]);
            }
          break;
        }
      }
      out += '\n';
    }
  }
  out += "END\n";
  return out;
}

void SavePreparedReport(const TPreparedReport& report, const std::filesystem::path& file) {
  WriteFileAtomic(file, PreparedReportText(report));
}

TPreparedReport ParsePreparedReport(std::string_view text) {
  const auto lines = SplitLines(text);
  // Text whose first line is not exactly the magic line is refused before any record is read.
  if (lines.empty() || lines[0] != kMagic) throw EReadError("To nie jest plik przygotowanego raportu"_cp.data());
  TPreparedReport report;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    TFieldReader f(lines[i], i + 1);
    const std::string_view kind = f.Word();
    // Anything after END is ignored and never checked.
    if (kind == "END") return report;
    if (kind == "PAGE") {
      TPreparedPage page;
      page.Width = f.Number();
      page.Height = f.Number();
      f.End();
      report.Pages.push_back(std::move(page));
      continue;
    }
    // An item record that comes before any PAGE has no page to go into.
    if (report.Pages.empty()) f.Fail();
    TPrintItem item;
    if (kind == "TEXT") {
      item.Kind = TPrintItem::TKind::Text;
      item.X = f.Number(); item.Y = f.Number(); item.W = f.Number(); item.H = f.Number();
      // The range 0..1 covers exactly the two TFontFace values, so the cast always yields a
      // declared enumerator.
      item.Font.Face = static_cast<TFontFace>(f.Int(0, 1));
      item.Font.SizePx = f.Number();
      item.Align = static_cast<THAlign>(f.Int(0, 2));
      // CountedText consumes the rest of the line, so no End check follows.
      item.Text = AnsiString(f.CountedText());
    } else if (kind == "LINE") {
      item.Kind = TPrintItem::TKind::Line;
      item.X = f.Number(); item.Y = f.Number(); item.W = f.Number(); item.H = f.Number();
      item.Style = static_cast<TLineStyle>(f.Int(0, 1));
      f.End();
    } else if (kind == "PICTURE") {
      item.Kind = TPrintItem::TKind::Picture;
      item.X = f.Number(); item.Y = f.Number(); item.W = f.Number(); item.H = f.Number();
      TMonoPicture& p = item.Picture;
      // Each side of the picture is limited to 1..65536 pixels.
      p.Width = f.Int(1, 1 << 16);
      p.Height = f.Int(1, 1 << 16);
      const std::string_view hex = f.Word();
      f.End();
      const std::size_t rowBytes = static_cast<std::size_t>(p.Width + 7) / 8;
      // The hex field must hold exactly rowBytes * 2 digits per row. For example, 10 x 3 pixels
      // need 2 bytes per row, so 12 digits. Checking this first keeps the decoding loop inside the
      // string.
      if (hex.size() != rowBytes * 2 * static_cast<std::size_t>(p.Height)) f.Fail();
      p.Pixels.assign(static_cast<std::size_t>(p.Width) * p.Height, false);
      // Accepts only 0-9 and A-F, matching the writer's kHex. Fail throws, so the lambda returns
      // only for a valid digit.
      const auto nibble = [&f](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        f.Fail();
      };
      for (int32_t y = 0; y < p.Height; ++y)
        for (std::size_t b = 0; b < rowBytes; ++b) {
          const std::size_t at = (static_cast<std::size_t>(y) * rowBytes + b) * 2;
          const int byte = nibble(hex[at]) * 16 + nibble(hex[at + 1]);
          for (int bit = 0; bit < 8; ++bit) {
            const auto x = static_cast<int32_t>(b * 8) + bit;
            if (x < p.Width && (byte & (0x80 >> bit))) p.Pixels[static_cast<std::size_t>(y) * p.Width + x] = true;
          }
        }
    } else {
      f.Fail();
    }
    // Every item goes to the page opened by the latest PAGE record.
    report.Pages.back().Items.push_back(std::move(item));
  }
  // Reached when the lines run out without an END record, for example in a file that was cut
  // short.
  throw EReadError("Plik przygotowanego raportu jest niekompletny"_cp.data());
}

// The whole file is read into memory and then parsed as one string.
TPreparedReport LoadPreparedReport(const std::filesystem::path& file) {
  std::string bytes;
  ReadWholeFile(file, bytes);
  return ParsePreparedReport(bytes);
}

}  // namespace quorvel
