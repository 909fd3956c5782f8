/*
 * Lays out the printing template as pages of placed items. Prepare walks the rows of ArrayDS and
 * asks OnGetValue, through Value, for "report", "data" and "footer". From the answers it builds
 * the title band on page one, data bands down two columns, and a footer on each page.
 * ReportVariable is the handler over a line list, and it fills Picture1 as a side effect of
 * answering "data"; Prepare clears Picture1 before that call and reads it straight after.
 * PrepareLines connects the two, and WrapText breaks text to a width by measuring it.
 */
#include "print/MyReport.h"

#include <algorithm>

#include "archive/PrintoutIndex.h"
#include "base/TextUtils.h"

namespace quorvel {

namespace {

// Measured widths and positions may exceed a limit by this much, so text or a band that fits
// exactly is not pushed over by rounding.
constexpr double kEps = 1e-6;
// Title band, relative to the band's top left.
constexpr double kTitleX = 29, kTitleY = 7, kTitleMinWidth = 72, kTitleMinHeight = 6;
constexpr double kDateX = 156, kDateY = 1, kDateWidth = 28, kDateHeight = 5;
constexpr double kRuleY = 17;
// Page footer, relative to the band's top left.
constexpr double kPageNoWidth = 186, kFooterTextX = 38, kFooterTextWidth = 122;

TPrintItem TextItem(double x, double y, double w, double h, const TFontSpec& font, THAlign align, AnsiString text) {
  TPrintItem item;
  item.Kind = TPrintItem::TKind::Text;
  item.X = x;
  item.Y = y;
  item.W = w;
  item.H = h;
  item.Font = font;
  item.Align = align;
  item.Text = std::move(text);
  return item;
}

TPrintItem LineItem(double x, double y, double w, TLineStyle style) {
  TPrintItem item;
  item.Kind = TPrintItem::TKind::Line;
  item.X = x;
  item.Y = y;
  item.W = w;
  item.Style = style;
  return item;
}

bool Blank(std::string_view s) { return TrimView(s).empty(); }

}  // namespace

std::vector<AnsiString> WrapText(const TFontMetrics& metrics, const TFontSpec& font, std::string_view text,
                                 double width) {
  std::vector<AnsiString> out;
  for (std::string_view line : SplitLines(text)) {
    // Only a piece that is still too wide is split; an empty piece or one that fits is emitted
    // whole after the loop.
    while (!line.empty() && metrics.TextWidth(font, line) > width + kEps) {
      // The longest prefix that fits, ended at a blank where there is one.
      std::size_t lo = 1, hi = line.size();
      // Binary search for the longest fitting prefix; mid rounds up so lo=hi-1 still advances, and
      // lo starts at 1 so each pass consumes at least one byte even when one character alone is
      // too wide.
      while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (metrics.TextWidth(font, line.substr(0, mid)) <= width + kEps) lo = mid;
        else hi = mid - 1;
      }
      std::size_t cut = lo;
      // Looking one byte past the prefix lets a blank just after it count: for "ab cd" with "ab"
      // fitting, lo=2 and the blank at 2 becomes the cut; a blank at 0 would give an empty piece,
      // so the cut stays at lo.
      const auto blank = line.substr(0, lo + 1).find_last_of(' ');
      if (blank != std::string_view::npos && blank > 0) cut = blank;
      out.emplace_back(TrimRightView(line.substr(0, cut)));
      line = line.substr(cut);
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    }
    out.emplace_back(line);
  }
  // Callers always get at least one line, even for empty text.
  if (out.empty()) out.emplace_back();
  return out;
}

AnsiString TMyReport::Value(std::string_view name) {
  // With no handler, or a handler answering nullopt, the variable shows as empty text.
  if (!OnGetValue) return {};
  return OnGetValue(*this, name).value_or(AnsiString{});
}

std::optional<TPreparedReport> TMyReport::Prepare(const TFontMetrics& metrics,
                                                  const std::function<bool(int32_t, int32_t)>& progress) {
  TPreparedReport report;
  const double contentTop = kTopMargin;
  // With the A4 constants the footer starts at 297-10-4 = 283 mm, and a picture may be at most
  // 283-10 = 273 mm tall.
  const double footerTop = kPaperHeight - kBottomMargin - kFooterHeight;
  const double columnBottom = footerTop;
  const double maxPictureHeight = columnBottom - contentTop;

  const auto newPage = [&report] { report.Pages.emplace_back(); };
  // The page number is the count of pages so far, so this must run before newPage adds the next
  // page.
  const auto finishPage = [&] {
    TPreparedPage& page = report.Pages.back();
    const auto number = static_cast<int>(report.Pages.size());
    page.Items.push_back(LineItem(kLeftMargin, footerTop, kPageNoWidth, TLineStyle::Solid));
    page.Items.push_back(TextItem(kLeftMargin, footerTop, kPageNoWidth, kFooterHeight, kFooterFont, THAlign::Right,
                                  "Strona " + std::to_string(number)));
    const AnsiString footer = Value("footer");
    if (!Blank(footer))
      page.Items.push_back(TextItem(kLeftMargin + kFooterTextX, footerTop, kFooterTextWidth, kFooterHeight,
                                    kFooterFont, THAlign::Center, footer));
  };

  newPage();
  // The title band, first page only; a title of several lines grows it and moves the rule down.
  double columnTop = contentTop;
  {
    auto& items = report.Pages.back().Items;
    const double lh = metrics.LineHeight(kTitleFont);
    // The title may use 185-29 = 156 mm; its box is at least 72 mm wide, or as wide as its widest
    // line. With lh 7 and two lines, memoHeight is 14, growth is 8, the rule sits at 35 mm and
    // columns start at 37 mm.
    const double maxWidth = kBandWidth - kTitleX;
    const std::vector<AnsiString> title = WrapText(metrics, kTitleFont, Value("report"), maxWidth);
    double width = kTitleMinWidth;
    for (const auto& l : title) width = std::max(width, std::min(maxWidth, metrics.TextWidth(kTitleFont, l)));
    const double textHeight = lh * static_cast<double>(title.size());
    const double memoHeight = std::max(kTitleMinHeight, textHeight);
    const double growth = memoHeight - kTitleMinHeight;
    double y = contentTop + kTitleY + (memoHeight - textHeight) / 2;
    for (const auto& l : title) {
      if (!Blank(l)) items.push_back(TextItem(kLeftMargin + kTitleX, y, width, lh, kTitleFont, THAlign::Left, l));
      y += lh;
    }
    items.push_back(TextItem(kLeftMargin + kDateX, contentTop + kDateY, kDateWidth, kDateHeight, kDateFont,
                             THAlign::Right, Date == 0 ? AnsiString{} : ShortDateStr(Date)));
    items.push_back(LineItem(kLeftMargin, contentTop + kRuleY + growth, kBandWidth, TLineStyle::Dotted));
    columnTop = contentTop + kTitleBandHeight + growth;
  }

  const double lh = metrics.LineHeight(kDataFont);
  int column = 0;
  double y = columnTop;
  for (int32_t row = 0; row < ArrayDS.RangeEndCount; ++row) {
    // Checked every 1024 rows; a false answer abandons the whole layout.
    if (progress && row % 1024 == 0 && !progress(row, static_cast<int32_t>(report.Pages.size()))) return std::nullopt;
    ArrayDS.RecNo = row;
    // Reset so a row whose handler leaves Picture1 alone cannot show the previous row's picture.
    Picture1 = TPictureElement{};
    const AnsiString value = Value("data");
    std::vector<AnsiString> text;
    if (!value.empty()) text = WrapText(metrics, kDataFont, value, kColumnWidth);
    double pictureWidth = 0, pictureHeight = 0;
    const bool picture = Picture1.Visible && !Picture1.Picture.Empty() && Picture1.Width > 0 && Picture1.Height > 0;
    if (picture) {
      // The element sizes itself to its picture; a picture wider than the element or taller than a
      // column is scaled down whole rather than cut or spilt into the next column.
      const double scale =
          std::min({1.0, kPictureMaxWidth / Picture1.Width, maxPictureHeight / Picture1.Height});
      // Example: 500×300 px is 132.3×79.4 mm, so scale is 99/132.3 ≈ 0.748 and the picture becomes
      // 99×59.4 mm.
      pictureWidth = Picture1.Width * scale;
      pictureHeight = Picture1.Height * scale;
    }
    const double height =
        std::max({kDataBandHeight, lh * static_cast<double>(text.size()), picture ? pictureHeight : 0.0});
    // A band at the top of its column is placed even when it overflows, so an oversized band
    // cannot move on forever. After the second column a new page starts at the top margin, since
    // only page one has the title band.
    if (y + height > columnBottom + kEps && y > columnTop + kEps) {
      if (++column == kColumns) {
        finishPage();
        newPage();
        column = 0;
        columnTop = contentTop;
      }
      y = columnTop;
    }
    const double x = kLeftMargin + kColumnWidth * column;
    auto& items = report.Pages.back().Items;
    if (picture) {
      TPrintItem item;
      item.Kind = TPrintItem::TKind::Picture;
      item.X = x;
      item.Y = y;
      item.W = pictureWidth;
      item.H = pictureHeight;
      // The picture is moved out; the reset on the next row empties Picture1 anyway.
      item.Picture = std::move(Picture1.Picture);
      items.push_back(std::move(item));
    }
    // Blank lines are not drawn but still keep their line's height.
    for (std::size_t i = 0; i < text.size(); ++i)
      if (!Blank(text[i]))
        items.push_back(TextItem(x, y + lh * static_cast<double>(i), kColumnWidth, lh, kDataFont, THAlign::Left,
                                 TrimRight(text[i])));
    y += height;
  }
  // The last page gets its footer here, and progress is reported with every row done.
  finishPage();
  if (progress && !progress(ArrayDS.RangeEndCount, static_cast<int32_t>(report.Pages.size()))) return std::nullopt;
  return report;
}

std::optional<AnsiString> ReportVariable(TMyReport& report, const std::vector<AnsiString>& lines,
                                         const AnsiString& title, std::string_view name) {
  if (name == "report") return title;
  if (name != "data") return std::nullopt;
  const int32_t row = report.ArrayDS.RecNo;
  // A RecNo outside the list gives empty text.
  AnsiString value = row >= 0 && static_cast<std::size_t>(row) < lines.size()
                         ? DisplayLine(lines[static_cast<std::size_t>(row)])
                         : AnsiString{};
  TPictureElement& picture = report.Picture1;
  if (IsPictureLine(value)) {
    picture.Visible = true;
    // A picture that cannot be decoded becomes an empty picture, which Prepare then leaves out;
    // sizes convert pixels at 96 per inch into mm.
    picture.Picture = DecodePictureBitmap(value).value_or(TMonoPicture{});
    picture.Width = picture.Picture.Width * kMmPerPixel;
    picture.Height = picture.Picture.Height * kMmPerPixel;
    return AnsiString{};
  }
  picture.Visible = false;
  // Zero size makes Prepare treat the row as text only.
  picture.Width = picture.Height = 0;
  picture.Picture = TMonoPicture{};
  return value;
}

std::optional<TPreparedReport> PrepareLines(const std::vector<AnsiString>& lines, const AnsiString& title,
                                            TDateTime date, const TFontMetrics& metrics,
                                            const std::function<bool(int32_t, int32_t)>& progress) {
  TMyReport report;
  report.Date = date;
  report.ArrayDS.RangeEndCount = static_cast<int32_t>(lines.size());
  // The lambda holds lines and title by reference, which is valid because the report lives only
  // within this call.
  report.OnGetValue = [&lines, &title](TMyReport& r, std::string_view name) {
    return ReportVariable(r, lines, title, name);
  };
  return report.Prepare(metrics, progress);
}

}  // namespace quorvel
