/*
 * Draws prepared pages with QPainter onto a PDF writer or a system printer, turning millimetres
 * into device dots with the device's dots per millimetre. It also gives the layout the font
 * metrics that the painter draws with. TPaintSession creates a QGuiApplication when none exists,
 * because font and painting calls need one. PaintAll calls PaintPage for each page and starts a
 * new page between them. PdfBytes paints into memory and then appends an information object that
 * carries a subject, and ExportPdf writes those bytes to a file. PrintOn and PrintPrepared paint
 * on a printer and throw when it refuses the job.
 */
#include "print/painter/ReportPainter.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QPrinter>
#include <QPrinterInfo>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/Errors.h"
#include "base/FileUtils.h"

namespace quorvel {

namespace {

// Report texts are Windows-1250; they pass through UTF-8 to reach QString.
QString Q(std::string_view cp1250) { return QString::fromStdString(Cp1250ToUtf8(cp1250)); }

// A title of several lines as one line of the document's information.
QString DocumentTitle(const AnsiString& title) {
  // The CR LF pair is replaced before the single LF, so it becomes one blank and not two.
  return Q(title).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Metrics are taken at a large pixel size and scaled, so that no device resolution or hinting
// enters the layout.
constexpr int kMetricPixels = 1000;

QFont MetricFont(TFontFace face) {
  QFont f(FontFamily(face));
  f.setPixelSize(kMetricPixels);
  // Hinting and kerning are off here as they are in ReportFont, so measured widths match what is
  // drawn.
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(false);
  return f;
}

// Gives the character height in millimetres. Widths measured at kMetricPixels are scaled by EmMm /
// kMetricPixels.
double EmMm(const TFontSpec& spec) { return spec.SizePx * kMmPerPixel; }

QImage PictureImage(const TMonoPicture& p) {
  // Black as colour 0 and white as 1: the PDF writer then keeps the picture as a 1-bit image
  // instead of a compressed colour one.
  QImage img(p.Width, p.Height, QImage::Format_Mono);
  img.setColor(0, qRgb(0, 0, 0));
  img.setColor(1, qRgb(255, 255, 255));
  // Fills the image with index 1 (white) first, then sets index 0 on the black pixels.
  img.fill(1);
  for (int32_t y = 0; y < p.Height; ++y)
    for (int32_t x = 0; x < p.Width; ++x)
      if (p.Black(x, y)) img.setPixel(x, y, 0);
  return img;
}

void SetUpPages(QPagedPaintDevice& device) {
  // Every page is A4 portrait with zero margins, so item coordinates count from the paper's
  // corner.
  device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                   QPageLayout::Millimeter));
}

void PaintAll(QPainter& painter, QPagedPaintDevice& device, const TPreparedReport& report, double dotsPerMm) {
  for (std::size_t i = 0; i < report.Pages.size(); ++i) {
    // The first page is already open when painting begins, so newPage is called only between
    // pages.
    if (i > 0) device.newPage();
    PaintPage(painter, report.Pages[i], dotsPerMm);
  }
}

// Qt's PDF writer has no subject field, so the document information is replaced by an
// incremental update appended to the file: a new information object with the subject, its
// cross-reference section and a trailer pointing back at the original one.
QByteArray WithSubject(const QByteArray& pdf, const QString& title, const QString& subject) {
  // The number after the last startxref is the offset of the existing cross-reference section,
  // which becomes /Prev in the new trailer.
  const qsizetype startxref = pdf.lastIndexOf("startxref");
  const qsizetype trailer = pdf.lastIndexOf("trailer");
  // When any part cannot be found, the PDF is returned as Qt wrote it.
  if (startxref < 0 || trailer < 0) return pdf;
  bool ok = false;
  // Skips the nine characters of "startxref" and takes the first line of what follows.
  const qlonglong prev = pdf.mid(startxref + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
  if (!ok) return pdf;
  const QByteArray trailerDict = pdf.mid(trailer, startxref - trailer);
  // Reads a trailer entry from after its key to the next '/' or '>>', whichever comes first. For
  // "/Root 1 0 R" it yields "1 0 R".
  const auto value = [&trailerDict](const char* key) -> QByteArray {
    const qsizetype at = trailerDict.indexOf(key);
    if (at < 0) return {};
    qsizetype end = trailerDict.indexOf('/', at + 1);
    const qsizetype close = trailerDict.indexOf(">>", at + 1);
    if (end < 0 || (close >= 0 && close < end)) end = close;
    return trailerDict.mid(at + qstrlen(key), end - at - qsizetype(qstrlen(key))).trimmed();
  };
  const QByteArray size = value("/Size"), root = value("/Root");
  if (size.isEmpty() || root.isEmpty()) return pdf;
  // /Size is one past the highest object number, so it becomes the number of the new information
  // object; the new trailer raises the size by one.
  const int object = size.toInt(&ok);
  if (!ok) return pdf;
  // Builds a PDF text string in UTF-16 big-endian with a byte order mark, written as hex: "Ab"
  // becomes <FEFF00410062>.
  const auto utf16 = [](const QString& s) {
    QByteArray hex = "<FEFF";
    for (const QChar c : s) hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + ">";
  };
  QByteArray out = pdf;
  // The appended objects must start on a line of their own.
  if (!out.endsWith('\n')) out += '\n';
  const qsizetype infoAt = out.size();
  out += QByteArray::number(object) + " 0 obj\n<<\n/Title " + utf16(title) + "\n/Subject " + utf16(subject) +
         "\n/Producer " + utf16(QStringLiteral("Quorvel")) + "\n>>\nendobj\n";
  const qsizetype xrefAt = out.size();
  // Adds one cross-reference entry for the new object: a ten-digit offset, generation 00000 and n.
  // The blank before the line end makes the entry twenty bytes long.
  out += "xref\n" + QByteArray::number(object) + " 1\n" + QByteArray::number(infoAt).rightJustified(10, '0') +
         " 00000 n \ntrailer\n<<\n/Size " + QByteArray::number(object + 1) + "\n/Root " + root + "\n/Info " +
         QByteArray::number(object) + " 0 R\n/Prev " + QByteArray::number(prev) + "\n>>\nstartxref\n" +
         QByteArray::number(xrefAt) + "\n%%EOF\n";
  return out;
}

}  // namespace

namespace {

// Qt's own notes about the environment (a missing runtime folder, a font substituted) are not the
// program's messages; a program without windows passes on only Qt's errors.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // Warnings and informational messages are dropped; critical and fatal ones go to standard error.
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

TPaintSession::TPaintSession() {
  // An existing application is used as it is. app_ then stays empty, and the destructor has
  // nothing to delete.
  if (QGuiApplication::instance()) return;
  // The quiet handler is installed only when neither logging variable is set, so a user who
  // configures Qt's logging still sees its messages.
  if (std::getenv("QT_LOGGING_RULES") == nullptr && std::getenv("QT_MESSAGE_PATTERN") == nullptr)
    qInstallMessageHandler(QuietMessages);
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt keeps references to argc and argv for the application's lifetime, so they are static.
  static int argc = 1;
  static char name[] = "quorvel";
  static char* argv[] = {name, nullptr};
  app_ = std::make_unique<QGuiApplication>(argc, argv);
}

TPaintSession::~TPaintSession() = default;

QString FontFamily(TFontFace face) {
  static std::once_flag once;
  static QString sans, mono;
  // The family lookup runs once, after an application exists, and the choice is kept for the rest
  // of the program.
  std::call_once(once, [] {
    const QStringList families = QFontDatabase::families();
    sans = families.contains(QStringLiteral("Arial")) ? QStringLiteral("Arial") : QStringLiteral("Liberation Sans");
    mono = families.contains(QStringLiteral("Courier New")) ? QStringLiteral("Courier New")
                                                            : QStringLiteral("Liberation Mono");
  });
  return face == TFontFace::Mono ? mono : sans;
}

QFont ReportFont(const TFontSpec& spec) {
  QFont f(FontFamily(spec.Face));
  // PointSize converts pixels of 1/96 inch to points: 11 px gives 8.25 pt.
  f.setPointSizeF(spec.PointSize());
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(false);
  if (spec.Face == TFontFace::Mono) f.setStyleHint(QFont::Monospace);
  return f;
}

namespace {

// The advance of every Windows-1250 character of a face, measured once. With kerning off a text's
// width is the sum of its characters' advances, which spares a conversion and a shaping per line
// (a long view has a hundred thousand of them).
struct TAdvances {
  std::array<double, 256> Of{};
  explicit TAdvances(TFontFace face) {
    const QFontMetricsF m(MetricFont(face));
    for (int c = 0; c < 256; ++c) {
      const char ch = static_cast<char>(c);
      // Control characters below 0x20 get no advance; every other byte is measured as one
      // Windows-1250 character.
      Of[static_cast<std::size_t>(c)] = c < 0x20 ? 0 : m.horizontalAdvance(Q(std::string_view(&ch, 1)));
    }
  }
};

}  // namespace

double TQtFontMetrics::TextWidth(const TFontSpec& font, std::string_view text) const {
  // Each face's table is built on first use. Function statics are initialised only once, even when
  // several threads call this.
  static const TAdvances sans(TFontFace::Sans), mono(TFontFace::Mono);
  const TAdvances& a = font.Face == TFontFace::Mono ? mono : sans;
  double sum = 0;
  for (const char c : text) sum += a.Of[static_cast<unsigned char>(c)];
  // Example: advances that sum to 5000 at 1000 pixels give five em heights, which is 5 *
  // EmMm(font) millimetres.
  return sum * EmMm(font) / kMetricPixels;
}

double TQtFontMetrics::LineHeight(const TFontSpec& font) const {
  static const QFontMetricsF sans(MetricFont(TFontFace::Sans)), mono(MetricFont(TFontFace::Mono));
  const QFontMetricsF& m = font.Face == TFontFace::Mono ? mono : sans;
  // The line height is scaled in the same way as the widths.
  return m.height() * EmMm(font) / kMetricPixels;
}

void PaintPage(QPainter& painter, const TPreparedPage& page, double dotsPerMm) {
  const auto r = [dotsPerMm](const TPrintItem& i) {
    return QRectF(i.X * dotsPerMm, i.Y * dotsPerMm, i.W * dotsPerMm, i.H * dotsPerMm);
  };
  // A size of -1 matches no item's font, so the first text item always sets the painter's font.
  // Later items set it again only when the font changes.
  TFontSpec current{TFontFace::Sans, -1};
  for (const TPrintItem& item : page.Items) {
    switch (item.Kind) {
      case TPrintItem::TKind::Text: {
        if (!(item.Font == current)) {
          current = item.Font;
          painter.setFont(ReportFont(current));
        }
        // Text is centred vertically in its box on one line and may extend past the box.
        int flags = Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine;
        flags |= item.Align == THAlign::Right ? Qt::AlignRight : item.Align == THAlign::Center ? Qt::AlignHCenter
                                                                                                : Qt::AlignLeft;
        painter.setPen(Qt::black);
        painter.drawText(r(item), flags, Q(item.Text));
        break;
      }
      case TPrintItem::TKind::Line: {
        QPen pen(Qt::black);
        // Lines are 0.2 mm wide on any device.
        pen.setWidthF(0.2 * dotsPerMm);
        pen.setStyle(item.Style == TLineStyle::Dotted ? Qt::DotLine : Qt::SolidLine);
        painter.setPen(pen);
        painter.drawLine(QPointF(item.X * dotsPerMm, item.Y * dotsPerMm),
                         QPointF((item.X + item.W) * dotsPerMm, (item.Y + item.H) * dotsPerMm));
        break;
      }
      case TPrintItem::TKind::Picture:
        // The image is scaled to fill the item's box.
        if (!item.Picture.Empty()) painter.drawImage(r(item), PictureImage(item.Picture));
        break;
    }
  }
}

QByteArray PdfBytes(const TPreparedReport& report, const AnsiString& title) {
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    constexpr int kDpi = 600;
    writer.setResolution(kDpi);
    writer.setTitle(DocumentTitle(title));
    writer.setCreator(QStringLiteral("Quorvel"));
    SetUpPages(writer);
    QPainter painter;
    if (!painter.begin(&writer)) throw EFileError("Nie można utworzyć dokumentu PDF"_cp.data());
    // At 600 dpi one millimetre is about 23.6 dots.
    PaintAll(painter, writer, report, kDpi / 25.4);
    painter.end();
  }
  return WithSubject(bytes, DocumentTitle(title), QStringLiteral("Eksport do pdf"));
}

void ExportPdf(const TPreparedReport& report, const std::filesystem::path& file, const AnsiString& title) {
  const QByteArray bytes = PdfBytes(report, title);
  WriteFileAtomic(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::vector<std::string> SystemPrinters() {
  std::vector<std::string> out;
  const QString def = QPrinterInfo::defaultPrinterName();
  if (!def.isEmpty()) out.push_back(def.toStdString());
  // The default printer is left out of this loop so that it is listed once.
  for (const QString& name : QPrinterInfo::availablePrinterNames())
    if (name != def) out.push_back(name.toStdString());
  return out;
}

void PrintOn(QPrinter& printer, const TPreparedReport& report) {
  printer.setFullPage(true);
  SetUpPages(printer);
  QPainter painter;
  if (!painter.begin(&printer)) throw EQuorvelError("Drukarka nie przyjęła wydruku"_cp.data());
  PaintAll(painter, printer, report, printer.resolution() / 25.4);
  // A false result from end() means the printer did not accept the job.
  if (!painter.end()) throw EQuorvelError("Drukarka nie przyjęła wydruku"_cp.data());
}

void PrintPrepared(const TPreparedReport& report, const std::string& printerName, const AnsiString& title) {
  // An empty name chooses the system's default printer; an empty default raises EQuorvelError.
  const QString name = printerName.empty() ? QPrinterInfo::defaultPrinterName() : QString::fromStdString(printerName);
  if (name.isEmpty()) throw EQuorvelError("Brak drukarki domyślnej w systemie"_cp.data());
  const QPrinterInfo info = QPrinterInfo::printerInfo(name);
  if (info.isNull()) throw EQuorvelError("Nie ma drukarki "_cp + Utf8ToCp1250(name.toStdString()));
  // HighResolution uses the printer's own resolution, which sets the dots per millimetre passed to
  // PaintAll.
  QPrinter printer(info, QPrinter::HighResolution);
  printer.setFullPage(true);  // the pages place everything from the paper's corner
  printer.setDocName(DocumentTitle(title));
  SetUpPages(printer);
  QPainter painter;
  if (!painter.begin(&printer)) throw EQuorvelError("Drukarka "_cp + Utf8ToCp1250(name.toStdString()) + " nie przyjęła wydruku"_cp);
  PaintAll(painter, printer, report, printer.resolution() / 25.4);
  if (!painter.end()) throw EQuorvelError("Drukarka "_cp + Utf8ToCp1250(name.toStdString()) + " nie przyjęła wydruku"_cp);
}

}  // namespace quorvel
