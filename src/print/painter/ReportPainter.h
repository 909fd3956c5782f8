// The painter of prepared pages: QPainter on a PDF writer, a printer of the system or any paint
// device (the preview). Needs a QGuiApplication; TPaintSession makes one where there is none.
#pragma once

#include <QFont>
#include <QString>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "print/MyReport.h"

class QGuiApplication;
class QPainter;
class QPrinter;

namespace quorvel {

// A QGuiApplication for a program without windows (the command line): created when none exists,
// on the offscreen platform unless QT_QPA_PLATFORM chooses another.
class TPaintSession {
 public:
  TPaintSession();
  ~TPaintSession();
  TPaintSession(const TPaintSession&) = delete;
  TPaintSession& operator=(const TPaintSession&) = delete;

 private:
  std::unique_ptr<QGuiApplication> app_;
};

// The family that draws a face: "Arial" and "Courier New" where the machine has them, else
// Liberation Sans and Liberation Mono, which share their metrics.
QString FontFamily(TFontFace face);
// The template's font at its point size.
QFont ReportFont(const TFontSpec& spec);

// Metrics of the fonts the painter draws with, independent of any device's resolution.
class TQtFontMetrics : public TFontMetrics {
 public:
  double TextWidth(const TFontSpec& font, std::string_view text) const override;
  double LineHeight(const TFontSpec& font) const override;
};

// Draws one page; the painter's device is A4 with no margins, `dotsPerMm` its resolution.
void PaintPage(QPainter& painter, const TPreparedPage& page, double dotsPerMm);

// Writes the pages as a PDF file (written whole, then renamed over `file`), with the title and
// the subject "Eksport do pdf". EFileError when it cannot be written.
void ExportPdf(const TPreparedReport& report, const std::filesystem::path& file, const AnsiString& title);
// The PDF's bytes.
QByteArray PdfBytes(const TPreparedReport& report, const AnsiString& title);

// Paints every page on a printer the caller set up (the print dialog's choice).
void PrintOn(QPrinter& printer, const TPreparedReport& report);

// The printers of the system (CUPS); the default printer's name first when there is one.
std::vector<std::string> SystemPrinters();
// Prints the pages on the named printer, the default one when the name is empty. EQuorvelError
// when there is no such printer or the printer refuses the job.
void PrintPrepared(const TPreparedReport& report, const std::string& printerName, const AnsiString& title);

}  // namespace quorvel
