/*
 * Shows a prepared report page by page and turns it into other forms. TMyPreviewForm holds the
 * line list and the prepared report built from it, either by ShowLines or by loading an ".fp3"
 * file. It hands one page at a time to TPreviewPageView, which paints that page at the chosen zoom
 * with the found texts marked. The outline list, the thumbnail list, the page spin box and the
 * tool bar all go through ShowPage, and ShowPage ends in UpdateNavigation. Exports to PDF, HTML
 * and RTF read report_ directly. Found hits are pointers into report_'s items, so replacing
 * report_ must clear them first.
 */
#include "MyPreview.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "DocumentFormSupport.h"
#include "base/DateTime.h"
#include "base/Errors.h"
#include "base/FileUtils.h"
#include "print/PrintPicture.h"
#include "print/painter/ReportPainter.h"

namespace quorvel {

namespace {

// Converts through Cp1250ToUtf8 and reads the result as UTF-8; every report text and exception
// message shown on screen passes through here.
QString Q(std::string_view cp1250) { return QString::fromStdString(Cp1250ToUtf8(cp1250)); }
std::string PathOf(const QString& file) { return file.toStdString(); }

// Each side gets this margin in sizeHint and paintEvent, and ApplyZoom subtracts it twice per axis
// before fitting the paper.
constexpr int kPageGap = 12;  // pixels of grey around the page
// Indexes 0 to 5 of the zoom box; the default zoomIndex_ of 3 picks 100 %.
const int kZoomPercents[] = {25, 50, 75, 100, 150, 200};
// These must equal the length of kZoomPercents and one past it, because ApplyZoom reads
// kZoomPercents only below kZoomPageWidth and the zoom box lists the percentages first.
constexpr int kZoomPageWidth = 6, kZoomWholePage = 7;

// Renders a page off screen at `dotsPerMm` pixels per millimetre; a 210 mm wide page at 0.5 gives
// an image 105 pixels wide.
QImage PageImage(const TPreparedPage& page, double dotsPerMm) {
  // The sizes are truncated, not rounded, so 297 mm at 0.5 gives 148 rows.
  QImage img(static_cast<int>(page.Width * dotsPerMm), static_cast<int>(page.Height * dotsPerMm),
             QImage::Format_RGB32);
  // QImage leaves its pixels uninitialised, so the paper colour must be filled in before painting.
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Fonts are given in points: scale a 96 dpi page so that they shrink with it.
  const double base = 96 / 25.4;
  // The page is painted as if at 96 dpi (about 3.78 dots/mm) and the whole painter is scaled to
  // the target. At 0.5 dots/mm the factor is about 0.132, so text shrinks with the page instead of
  // keeping its point size.
  p.scale(dotsPerMm / base, dotsPerMm / base);
  PaintPage(p, page, base);
  return img;
}

// The window's placement, like every window's: one group per component name.
constexpr char kOrganization[] = "VELKORA";
constexpr char kApplication[] = "Quorvel";

// Escapes after converting, so the HTML entities apply to the UTF-8 text and not to code page
// bytes.
QString HtmlEscape(std::string_view cp1250) { return Q(cp1250).toHtmlEscaped(); }

// RTF keeps 7-bit text; everything else as \uN with "?" for readers without Unicode.
QByteArray RtfText(const QString& text) {
  // Builds plain ASCII bytes, so the result can be appended straight into the RTF byte stream.
  QByteArray out;
  for (const QChar c : text) {
    const ushort u = c.unicode();
    // Backslash and braces are RTF control characters and must be escaped.
    if (u == '\\' || u == '{' || u == '}') out += '\\', out += static_cast<char>(u);
    else if (u < 128) out += static_cast<char>(u);
    else out += "\\u" + QByteArray::number(static_cast<short>(u)) + "?";
  }
  return out;
}

}  // namespace

// ---- the page view ----

TPreviewPageView::TPreviewPageView(QWidget* parent) : QWidget(parent) {
  // The object name is also used by stylesheet or lookup code that searches for this child.
  setObjectName("PageView");
  setAutoFillBackground(false);
}

// Clears the hits because they belong to the previous page. A caller must therefore call SetHits
// after SetPage, as ShowPage does.
void TPreviewPageView::SetPage(const TPreparedPage* page) {
  page_ = page;
  hits_.clear();
  // updateGeometry and adjustSize let the scroll area take the new sizeHint of a page with a
  // different size.
  updateGeometry();
  adjustSize();
  update();
}

// Resizes the widget the same way as SetPage, so the scroll bars follow the zoom.
void TPreviewPageView::SetZoom(double zoom) {
  zoom_ = zoom;
  updateGeometry();
  adjustSize();
  update();
}

void TPreviewPageView::SetHits(std::vector<const TPrintItem*> hits) {
  hits_ = std::move(hits);
  update();
}

void TPreviewPageView::SetShowMargins(bool show) {
  showMargins_ = show;
  update();
}

// Uses the horizontal logical DPI for both axes; at 96 dpi this is about 3.78 pixels per mm.
double TPreviewPageView::DotsPerMm() const { return logicalDpiX() / 25.4; }

QSize TPreviewPageView::sizeHint() const {
  // With no page it still reserves room for the template's paper size, so an empty preview keeps
  // its layout.
  const double w = page_ ? page_->Width : TMyReport::kPaperWidth, h = page_ ? page_->Height : TMyReport::kPaperHeight;
  // For a 210 mm page at 96 dpi and zoom 1, the width is 793 pixels plus 24 pixels of gap, 817 in
  // all.
  const double s = DotsPerMm() * zoom_;
  return {static_cast<int>(w * s) + 2 * kPageGap, static_cast<int>(h * s) + 2 * kPageGap};
}

void TPreviewPageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Grey fills the whole widget first, so the area beyond the paper shows as a desk when the
  // widget is larger than the page.
  p.fillRect(rect(), QColor(128, 128, 128));
  if (!page_) return;
  const double dpm = DotsPerMm();
  const QRectF paper(kPageGap, kPageGap, page_->Width * dpm * zoom_, page_->Height * dpm * zoom_);
  // Offset by 3 pixels and drawn before the paper, so only its right and bottom edges show as a
  // shadow.
  p.fillRect(paper.translated(3, 3), QColor(64, 64, 64));
  p.fillRect(paper, Qt::white);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // After this translate and scale, drawing is in zoom-1 pixels, which is why the hit and margin
  // rectangles multiply millimetres by dpm only.
  p.translate(kPageGap, kPageGap);
  p.scale(zoom_, zoom_);
  // The hits are painted before the page, so the text is drawn over the yellow marks and stays
  // readable.
  for (const TPrintItem* hit : hits_)
    p.fillRect(QRectF(hit->X * dpm, hit->Y * dpm, hit->W * dpm, hit->H * dpm), QColor(255, 230, 0));
  if (showMargins_) {
    QPen pen(QColor(0, 120, 215));
    pen.setStyle(Qt::DashLine);
    // A cosmetic pen keeps the dashed margin line one pixel wide at every zoom.
    pen.setCosmetic(true);
    p.setPen(pen);
    p.drawRect(QRectF(TMyReport::kLeftMargin * dpm, TMyReport::kTopMargin * dpm,
                      (page_->Width - TMyReport::kLeftMargin - TMyReport::kRightMargin) * dpm,
                      (page_->Height - TMyReport::kTopMargin - TMyReport::kBottomMargin) * dpm));
  }
  // PaintPage gets the zoom-1 density; the painter's scale above supplies the zoom.
  PaintPage(p, *page_, dpm);
}

// ---- the window ----

TMyPreviewForm::TMyPreviewForm(QWidget* parent) : QWidget(parent) {
  // The object name is also the QSettings group for size and position, so renaming it loses the
  // stored placement.
  setObjectName("MyPreviewForm");
  setWindowTitle(QStringLiteral("Podgląd wydruku"));
  // The window deletes itself on close. A caller keeping a pointer to it must not use that pointer
  // after the window is closed.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  CreateToolBar();
  layout->addWidget(toolBar_);

  // The splitter's child order is outline (0), thumbnails (1), scroll area (2). The stretch factor
  // below relies on this order to give extra width to the page.
  auto* splitter = new QSplitter(this);
  outline_ = new QListWidget(splitter);
  outline_->setObjectName("Outline");
  // Both side lists start hidden; their tool bar buttons show them.
  outline_->hide();
  thumbnails_ = new QListWidget(splitter);
  thumbnails_->setObjectName("Thumbnails");
  thumbnails_->setViewMode(QListView::IconMode);
  thumbnails_->setFlow(QListView::TopToBottom);
  thumbnails_->setIconSize(QSize(105, 149));
  thumbnails_->setMovement(QListView::Static);
  thumbnails_->hide();
  scroll_ = new QScrollArea(splitter);
  scroll_->setObjectName("PreviewScroll");
  scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  scroll_->setBackgroundRole(QPalette::Dark);
  // Created without a parent; setWidget gives the scroll area ownership of the view.
  view_ = new TPreviewPageView;
  scroll_->setWidget(view_);
  splitter->setStretchFactor(2, 1);
  layout->addWidget(splitter, 1);

  progress_ = new QProgressBar(this);
  progress_->setObjectName("PrepareProgress");
  progress_->setFormat(QStringLiteral("Przygotowanie raportu: %v wierszy"));
  progress_->hide();
  layout->addWidget(progress_);

  // Row -1 comes from clearing the list. The current page is skipped so that the selection set by
  // UpdateNavigation does not reload the page.
  connect(outline_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && row != page_) ShowPage(row);
  });
  connect(thumbnails_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && row != page_) ShowPage(row);
  });
  // The default size applies only when no valid stored size exists.
  resize(900, 700);
  QSettings settings(QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication));
  settings.beginGroup(objectName());
  if (const QSize size = settings.value(QStringLiteral("Size")).toSize(); size.isValid()) resize(size);
  // Runs before any report exists, so navigation starts with every page action disabled.
  UpdateNavigation();
}

void TMyPreviewForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The stored position is applied only on the first show; later shows keep wherever the user
  // moved the window.
  if (placed_) return;
  placed_ = true;
  QSettings settings(QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication));
  settings.beginGroup(objectName());
  const QVariant pos = settings.value(QStringLiteral("Pos"));
  // closeEvent stores the position read through the same PlacedWidget, so saving and restoring
  // measure the same point.
  if (pos.isValid()) ui::PlacedWidget(*this).move(pos.toPoint());
}

void TMyPreviewForm::CreateToolBar() {
  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName("ToolBar");
  // Takes any callable, with or without the triggered bool. The object name is what
  // UpdateNavigation's findChild looks up, so names here and there must match.
  const auto add = [this](const char* name, const QString& text, QKeySequence key, auto slot) {
    QAction* a = toolBar_->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  add("PrintB", QStringLiteral("Drukuj"), QKeySequence::Print, [this] { PrintExecute(); });
  add("OpenB", QStringLiteral("Otwórz"), QKeySequence::Open, [this] { OpenExecute(); });
  add("SaveB", QStringLiteral("Zapisz"), QKeySequence::Save, [this] { SaveExecute(); });
  add("ExportPdfB", QStringLiteral("Eksport do PDF"), {}, [this] { ExportExecute("pdf"); });
  add("ExportHtmlB", QStringLiteral("Eksport do HTML"), {}, [this] { ExportExecute("html"); });
  add("ExportRtfB", QStringLiteral("Eksport do RTF"), {}, [this] { ExportExecute("rtf"); });
  toolBar_->addSeparator();
  add("FindB", QStringLiteral("Znajdź"), QKeySequence::Find, [this] { FindExecute(); });
  zoomBox_ = new QComboBox(toolBar_);
  zoomBox_->setObjectName("ZoomCB");
  for (const int z : kZoomPercents) zoomBox_->addItem(QString::number(z) + "%");
  zoomBox_->addItem(QStringLiteral("Szerokość strony"));
  zoomBox_->addItem(QStringLiteral("Cała strona"));
  zoomBox_->setCurrentIndex(zoomIndex_);
  connect(zoomBox_, &QComboBox::currentIndexChanged, this, [this](int i) { SetZoomIndex(i); });
  toolBar_->addWidget(zoomBox_);
  // XOR flips only the full-screen bit of the top-level window and keeps any maximised or
  // minimised state.
  QAction* full = add("FullScreenB", QStringLiteral("Pełny ekran"), QKeySequence::FullScreen, [this] {
    window()->setWindowState(window()->windowState() ^ Qt::WindowFullScreen);
  });
  full->setCheckable(true);
  QAction* outline = add("OutlineB", QStringLiteral("Konspekt"), {}, [this](bool on) { outline_->setVisible(on); });
  outline->setCheckable(true);
  // Thumbnails are rendered only when first switched on, because rendering every page can be slow
  // for long reports.
  QAction* thumbs = add("ThumbB", QStringLiteral("Miniatury"), {}, [this](bool on) {
    if (on) FillThumbnails();
    thumbnails_->setVisible(on);
  });
  thumbs->setCheckable(true);
  QAction* margins = add("PageSettingsB", QStringLiteral("Marginesy strony"), {},
                         [this](bool on) { view_->SetShowMargins(on); });
  margins->setCheckable(true);
  // The template is the program's own; the preview offers no editing of it.
  editAction_ = add("DesignerB", QStringLiteral("Edytuj"), {}, [] {});
  editAction_->setVisible(false);
  toolBar_->addSeparator();
  add("FirstB", QStringLiteral("Pierwsza strona"), QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { ShowPage(0); });
  // ShowPage clamps, so Prior on the first page and Next on the last stay where they are.
  add("PriorB", QStringLiteral("Poprzednia strona"), QKeySequence(Qt::Key_PageUp), [this] { ShowPage(page_ - 1); });
  pageEdit_ = new QSpinBox(toolBar_);
  pageEdit_->setObjectName("PageE");
  // The spin box is 1-based and page_ is 0-based; UpdateNavigation sets it under a signal blocker,
  // so only user edits get here.
  connect(pageEdit_, &QSpinBox::valueChanged, this, [this](int v) {
    if (v - 1 != page_) ShowPage(v - 1);
  });
  toolBar_->addWidget(pageEdit_);
  add("NextB", QStringLiteral("Następna strona"), QKeySequence(Qt::Key_PageDown), [this] { ShowPage(page_ + 1); });
  add("LastB", QStringLiteral("Ostatnia strona"), QKeySequence(Qt::CTRL | Qt::Key_End),
      [this] { ShowPage(PageCount() - 1); });
}

void TMyPreviewForm::SetLines(const std::vector<AnsiString>& lines) {
  lines_ = lines;
  // Works on the copy, so the caller's vector keeps its separate picture rows.
  MergePictureRows(lines_);
}

bool TMyPreviewForm::ShowLines() {
  // A second call while one preparation runs, for instance from a handler run by processEvents, is
  // refused.
  if (preparing_) return false;
  preparing_ = true;
  lastError_.clear();
  cancel_ = false;
  // The bar counts source lines, and the callback reports rows prepared so far.
  progress_->setRange(0, static_cast<int>(lines_.size()));
  progress_->setValue(0);
  progress_->show();
  std::optional<TPreparedReport> prepared;
  try {
    const TQtFontMetrics metrics;
    // The callback's return value tells PrepareLines whether to go on; a close during preparation
    // sets cancel_ and stops it at the next call.
    prepared = PrepareLines(lines_, Title, TClock::Today(), metrics, [this](int32_t rows, int32_t pages) {
      progress_->setValue(rows);
      emit PreparationProgress(rows, pages);
      // Keeps the window painting and the progress moving during a long preparation on the GUI
      // thread; keyboard and mouse input is held back meanwhile.
      QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      return !cancel_;
    });
  } catch (const std::exception& e) {
    // Both exits reset preparing_, because closeEvent refuses to close while it is set.
    preparing_ = false;
    progress_->hide();
    lastError_ = Q(e.what());
    return false;
  }
  preparing_ = false;
  progress_->hide();
  // An empty result, as after a cancel, keeps the previous report on screen and returns false with
  // lastError_ still empty.
  if (!prepared) return false;
  report_ = std::move(*prepared);
  ShowPrepared();
  return true;
}

bool TMyPreviewForm::LoadPreparedReport(const QString& file) {
  try {
    // If loading throws, the assignment never happens and the current report stays shown.
    report_ = quorvel::LoadPreparedReport(PathOf(file));
  } catch (const std::exception& e) {
    lastError_ = Q(e.what());
    return false;
  }
  setWindowTitle(QStringLiteral("Podgląd wydruku - ") + file);
  ShowPrepared();
  return true;
}

bool TMyPreviewForm::SavePreparedReport(const QString& file) {
  try {
    quorvel::SavePreparedReport(report_, PathOf(file));
  } catch (const std::exception& e) {
    lastError_ = Q(e.what());
    return false;
  }
  return true;
}

bool TMyPreviewForm::ExportPdf(const QString& file, bool open) {
  try {
    quorvel::ExportPdf(report_, PathOf(file), Title);
  } catch (const std::exception& e) {
    lastError_ = Q(e.what());
    return false;
  }
  // Opened only after a successful write, with the desktop's default viewer.
  if (open) QDesktopServices::openUrl(QUrl::fromLocalFile(file));
  return true;
}

bool TMyPreviewForm::ExportHtml(const QString& file) {
  // Every page a box of the paper's size with its texts, rules and pictures placed in millimetres.
  QString html = QStringLiteral(
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title><style>\n"
      ".page{position:relative;width:210mm;height:297mm;margin:8mm auto;background:#fff;box-shadow:0 0 4px #888}\n"
      ".t{position:absolute;white-space:pre;line-height:1}\n</style></head><body style=\"background:#ccc\">\n")
                     .arg(HtmlEscape(Title).replace("\r\n", " "));
  for (const auto& page : report_.Pages) {
    html += QStringLiteral("<div class=\"page\">\n");
    for (const auto& item : page.Items) {
      // Every item is placed absolutely in millimetres inside its page box, so the HTML keeps the
      // report's layout. The box is always A4 size, whatever the page's own size.
      const QString box = QStringLiteral("left:%1mm;top:%2mm;width:%3mm;height:%4mm;")
                              .arg(item.X)
                              .arg(item.Y)
                              .arg(item.W)
                              .arg(item.H);
      switch (item.Kind) {
        case TPrintItem::TKind::Text: {
          const QString family = FontFamily(item.Font.Face);
          const char* align = item.Align == THAlign::Right ? "right" : item.Align == THAlign::Center ? "center" : "left";
          html += QStringLiteral("<div class=\"t\" style=\"%1font:%2pt '%3';text-align:%4\">%5</div>\n")
                      .arg(box)
                      .arg(item.Font.PointSize())
                      .arg(family, QString::fromLatin1(align), HtmlEscape(item.Text));
          break;
        }
        case TPrintItem::TKind::Line:
          // A zero-height box whose top border is the rule, 0.2 mm thick.
          html += QStringLiteral("<div style=\"position:absolute;%1height:0;border-top:0.2mm %2 #000\"></div>\n")
                      .arg(box, item.Style == TLineStyle::Dotted ? "dotted" : "solid");
          break;
        case TPrintItem::TKind::Picture: {
          // The monochrome picture is decoded from BMP bytes and re-encoded as PNG, then embedded
          // as a base64 data URL, so the HTML needs no side files.
          const std::string bmp = MonoBitmapFile(item.Picture);
          QImage img = QImage::fromData(reinterpret_cast<const uchar*>(bmp.data()), static_cast<int>(bmp.size()), "BMP");
          QByteArray png;
          QBuffer buffer(&png);
          buffer.open(QIODevice::WriteOnly);
          img.save(&buffer, "PNG");
          // Pixelated rendering keeps the bitmap's edges sharp when the browser scales it to the
          // box.
          html += QStringLiteral("<img style=\"position:absolute;%1image-rendering:pixelated\" src=\"data:image/png;base64,%2\">\n")
                      .arg(box, QString::fromLatin1(png.toBase64()));
          break;
        }
      }
    }
    html += QStringLiteral("</div>\n");
  }
  html += QStringLiteral("</body></html>\n");
  try {
    // The whole document is built in memory first and written in one step, so a failed write
    // leaves no half file behind.
    const QByteArray bytes = html.toUtf8();
    WriteFileAtomic(PathOf(file), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  } catch (const std::exception& e) {
    lastError_ = Q(e.what());
    return false;
  }
  return true;
}

bool TMyPreviewForm::ExportRtf(const QString& file) {
  // The texts of every page in reading order, the data in a fixed-pitch font, a page break
  // between pages.
  QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss " + RtfText(FontFamily(TFontFace::Sans)) +
                   ";}{\\f1\\fmodern " + RtfText(FontFamily(TFontFace::Mono)) +
                   ";}}\n\\paperw11906\\paperh16838\\margl1134\\margr283\\margt567\\margb567\n";
  for (std::size_t p = 0; p < report_.Pages.size(); ++p) {
    if (p > 0) rtf += "\\page\n";
    std::vector<const TPrintItem*> texts;
    // Only texts are exported; rules and pictures have no RTF form here.
    for (const auto& item : report_.Pages[p].Items)
      if (item.Kind == TPrintItem::TKind::Text) texts.push_back(&item);
    // Column by column: the second column's rows follow the first's.
    std::stable_sort(texts.begin(), texts.end(), [](const TPrintItem* a, const TPrintItem* b) {
      // A text counts as second-column (key 1) only when it is fixed-pitch and starts at or past
      // the first column's right edge. A mono text at Y 20 in the second column therefore comes
      // after a first-column text at Y 30.
      const int ca = a->Font.Face == TFontFace::Mono && a->X >= TMyReport::kLeftMargin + TMyReport::kColumnWidth;
      const int cb = b->Font.Face == TFontFace::Mono && b->X >= TMyReport::kLeftMargin + TMyReport::kColumnWidth;
      // stable_sort keeps the page's item order for texts on the same row of the same column.
      return ca != cb ? ca < cb : a->Y < b->Y;
    });
    for (const TPrintItem* t : texts) {
      const bool mono = t->Font.Face == TFontFace::Mono;
      // \fs takes half-points, so 10 pt is written as \fs20. Each text becomes its own paragraph,
      // so its horizontal position is lost and only its alignment is kept.
      rtf += QByteArray(mono ? "\\f1" : "\\f0") + "\\fs" + QByteArray::number(qRound(t->Font.PointSize() * 2)) +
             (t->Align == THAlign::Right ? "\\qr " : t->Align == THAlign::Center ? "\\qc " : "\\ql ") +
             RtfText(Q(t->Text)) + "\\par\n";
    }
  }
  rtf += "}\n";
  try {
    WriteFileAtomic(PathOf(file), std::string_view(rtf.constData(), static_cast<std::size_t>(rtf.size())));
  } catch (const std::exception& e) {
    lastError_ = Q(e.what());
    return false;
  }
  return true;
}

void TMyPreviewForm::ShowPrepared() {
  outline_->clear();
  // The outline lists one entry per page and is rebuilt in full for every new report.
  for (int i = 0; i < PageCount(); ++i) outline_->addItem(QStringLiteral("Strona %1").arg(i + 1));
  thumbnails_->clear();
  // Hidden thumbnails stay empty until switched on; FillThumbnails then sees a count mismatch and
  // renders them.
  if (thumbnails_->isVisible()) FillThumbnails();
  // The old hits point into the replaced report's items and must not survive it.
  hits_.clear();
  // page_ = -1 makes ShowPage treat page 0 as a change and scroll to the top.
  page_ = -1;
  ShowPage(0);
}

void TMyPreviewForm::FillThumbnails() {
  // A matching count counts as filled; this works because ShowPrepared clears the list for each
  // new report.
  if (thumbnails_->count() == PageCount()) return;
  thumbnails_->clear();
  for (int i = 0; i < PageCount(); ++i) {
    // At 0.5 dots/mm an A4 page becomes about 105 × 148 pixels, close to the 105 × 149 icon size
    // set in the constructor.
    const QImage img = PageImage(report_.Pages[static_cast<std::size_t>(i)], 0.5);
    thumbnails_->addItem(new QListWidgetItem(QIcon(QPixmap::fromImage(img)), QString::number(i + 1)));
  }
}

void TMyPreviewForm::ShowPage(int page) {
  // With no pages the view shows only the grey background and navigation disables the page
  // actions.
  if (PageCount() == 0) {
    view_->SetPage(nullptr);
    UpdateNavigation();
    return;
  }
  // Clamping lets callers pass -1 or PageCount(), as the Prior, Next and Last buttons do near the
  // ends.
  page = std::clamp(page, 0, PageCount() - 1);
  const bool changed = page != page_;
  page_ = page;
  view_->SetPage(&report_.Pages[static_cast<std::size_t>(page)]);
  std::vector<const TPrintItem*> onPage;
  // Only hits whose address lies inside this page's item array are marked; the rest stay in hits_
  // for when their page is shown.
  for (const TPrintItem* hit : hits_)
    if (hit >= report_.Pages[static_cast<std::size_t>(page)].Items.data() &&
        hit < report_.Pages[static_cast<std::size_t>(page)].Items.data() + report_.Pages[static_cast<std::size_t>(page)].Items.size())
      onPage.push_back(hit);
  view_->SetHits(onPage);
  ApplyZoom();
  // A newly shown page starts at its top; redisplaying the same page, as after a zoom, keeps the
  // scroll position.
  if (changed) scroll_->verticalScrollBar()->setValue(0);
  UpdateNavigation();
}

void TMyPreviewForm::UpdateNavigation() {
  // The blockers stop setValue and setCurrentRow from firing the handlers that call ShowPage.
  const QSignalBlocker b1(pageEdit_), b2(outline_), b3(thumbnails_);
  // With no pages the range is 0..0, so the spin box reads "0 / 0".
  pageEdit_->setRange(PageCount() > 0 ? 1 : 0, std::max(PageCount(), 0));
  pageEdit_->setSuffix(QStringLiteral(" / %1").arg(PageCount()));
  pageEdit_->setValue(page_ + 1);
  outline_->setCurrentRow(page_);
  // Thumbnails get a selection only once filled, since a row that does not exist cannot be made
  // current.
  if (thumbnails_->count() == PageCount()) thumbnails_->setCurrentRow(page_);
  const auto enable = [this](const char* name, bool on) {
    if (auto* a = toolBar_->findChild<QAction*>(QString::fromLatin1(name))) a->setEnabled(on);
  };
  enable("FirstB", page_ > 0);
  enable("PriorB", page_ > 0);
  enable("NextB", page_ + 1 < PageCount());
  enable("LastB", page_ + 1 < PageCount());
  // Printing, saving, exporting and finding need at least one page.
  for (const char* name : {"PrintB", "SaveB", "ExportPdfB", "ExportHtmlB", "ExportRtfB", "FindB"})
    enable(name, PageCount() > 0);
}

void TMyPreviewForm::SetZoomIndex(int index) {
  // Any index outside 0..7 is clamped to the nearest end.
  zoomIndex_ = std::clamp(index, 0, kZoomWholePage);
  if (zoomBox_->currentIndex() != zoomIndex_) {
    // Blocked so that syncing the combo does not call SetZoomIndex again through its signal.
    const QSignalBlocker block(zoomBox_);
    zoomBox_->setCurrentIndex(zoomIndex_);
  }
  ApplyZoom();
}

void TMyPreviewForm::ApplyZoom() {
  double zoom = 1.0;
  if (zoomIndex_ < kZoomPageWidth) {
    zoom = kZoomPercents[zoomIndex_] / 100.0;
  } else {
    const double dpm = view_->DotsPerMm();
    // The fit modes use the template's paper size, not the current page's, and the viewport minus
    // the gaps. A viewport 817 pixels wide at 3.78 dots/mm fits 793 / (210 × 3.78) ≈ 1.0 by width.
    const QSize area = scroll_->viewport()->size() - QSize(2 * kPageGap, 2 * kPageGap);
    const double byWidth = area.width() / (TMyReport::kPaperWidth * dpm);
    const double byHeight = area.height() / (TMyReport::kPaperHeight * dpm);
    // Whole page takes the smaller of the two fits so both sides show; 0.05 is the floor when the
    // viewport is tiny.
    zoom = std::max(0.05, zoomIndex_ == kZoomPageWidth ? byWidth : std::min(byWidth, byHeight));
  }
  view_->SetZoom(zoom);
}

void TMyPreviewForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only the fit modes depend on the window size; fixed percentages stay as they are.
  if (zoomIndex_ >= kZoomPageWidth) ApplyZoom();
}

bool TMyPreviewForm::Find(const QString& text) {
  if (text.isEmpty() || PageCount() == 0) return false;
  // The same text again goes on to the next page that holds it.
  const int start = text == findText_ && !hits_.empty() ? page_ + 1 : page_;
  findText_ = text;
  for (int n = 0; n < PageCount(); ++n) {
    // The modulo wraps the search, so every page is checked exactly once.
    const int p = (start + n) % PageCount();
    std::vector<const TPrintItem*> hits;
    for (const auto& item : report_.Pages[static_cast<std::size_t>(p)].Items)
      if (item.Kind == TPrintItem::TKind::Text && Q(item.Text).contains(text, Qt::CaseInsensitive))
        hits.push_back(&item);
    if (!hits.empty()) {
      hits_ = hits;
      // Forces ShowPage to treat even the current page as changed, so it scrolls to the top and
      // filters the new hits.
      page_ = -1;
      ShowPage(p);
      return true;
    }
  }
  // findText_ keeps the unfound text, so the next Find with the same text starts again from the
  // current page.
  hits_.clear();
  view_->SetHits({});
  return false;
}

void TMyPreviewForm::FindExecute() {
  bool ok = false;
  const QString text =
      QInputDialog::getText(this, QStringLiteral("Znajdź"), QStringLiteral("Szukany tekst:"), QLineEdit::Normal, findText_, &ok);
  if (ok && !text.isEmpty() && !Find(text))
    QMessageBox::information(this, QStringLiteral("Znajdź"), QStringLiteral("Nie znaleziono tekstu \"%1\"").arg(text));
}

void TMyPreviewForm::PrintExecute() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(Q(Title).replace("\r\n", " "));
  QPrintDialog dialog(&printer, this);
  // The dialog's page range is limited to the report's pages.
  dialog.setMinMax(1, PageCount());
  if (dialog.exec() != QDialog::Accepted) return;
  try {
    // PrintOn gets the whole prepared report and the configured printer.
    PrintOn(printer, report_);
  } catch (const std::exception& e) {
    ShowError(Q(e.what()));
  }
}

void TMyPreviewForm::OpenExecute() {
  const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Otwórz"), {},
                                                    QStringLiteral("Przygotowany raport (*.fp3)"));
  if (!file.isEmpty() && !LoadPreparedReport(file)) ShowError(lastError_);
}

void TMyPreviewForm::SaveExecute() {
  QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Zapisz"), {},
                                              QStringLiteral("Przygotowany raport (*.fp3)"));
  if (file.isEmpty()) return;
  // The ".fp3" extension is added when missing, with case ignored, so "raport.FP3" keeps its name.
  if (!file.endsWith(QStringLiteral(".fp3"), Qt::CaseInsensitive)) file += QStringLiteral(".fp3");
  if (!SavePreparedReport(file)) ShowError(lastError_);
}

void TMyPreviewForm::ExportExecute(const QString& kind) {
  // Any kind other than "pdf" or "html" is handled as RTF.
  const QString filter = kind == "pdf" ? QStringLiteral("Plik PDF (*.pdf)")
                         : kind == "html" ? QStringLiteral("Plik HTML (*.html)")
                                          : QStringLiteral("Plik RTF (*.rtf)");
  QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Eksport"), {}, filter);
  if (file.isEmpty()) return;
  // The extension is matched case-insensitively and added only when missing, so "a.PDF" is not
  // changed to "a.PDF.pdf".
  if (!file.endsWith("." + kind, Qt::CaseInsensitive)) file += "." + kind;
  // Only the PDF export opens its file afterwards.
  const bool ok = kind == "pdf" ? ExportPdf(file, true) : kind == "html" ? ExportHtml(file) : ExportRtf(file);
  if (!ok) ShowError(lastError_);
}

void TMyPreviewForm::ShowError(const QString& message) {
  QMessageBox::critical(this, QStringLiteral("Błąd"), message);
}

void TMyPreviewForm::closeEvent(QCloseEvent* event) {
  // While the pages are being prepared the close button stops the preparation; the window
  // stays until it has stopped.
  if (preparing_) {
    // Ignoring the event keeps the window open; ShowLines returns after the next progress
    // callback, and a later close then succeeds.
    cancel_ = true;
    event->ignore();
    return;
  }
  QSettings settings(QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication));
  settings.beginGroup(objectName());
  // These values are read back by the constructor (Size) and showEvent (Pos) under the same group.
  settings.setValue(QStringLiteral("Size"), size());
  settings.setValue(QStringLiteral("Pos"), ui::PlacedWidget(*this).pos());
  QWidget::closeEvent(event);
}

}  // namespace quorvel
