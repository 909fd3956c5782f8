// The print preview: the printing template's pages of a line list (or of a saved ".fp3" file)
// with the tool bar of a report preview: print, open, save, exports, find, zoom, full screen,
// outline, thumbnails, page margins and page navigation.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "base/Cp1250.h"
#include "print/MyReport.h"
#include "print/PreparedReport.h"

class QAction;
class QComboBox;
class QListWidget;
class QProgressBar;
class QScrollArea;
class QSpinBox;
class QToolBar;

namespace quorvel {

// The page on screen: one prepared page at a zoom, the found texts marked.
class TPreviewPageView : public QWidget {
  Q_OBJECT
 public:
  explicit TPreviewPageView(QWidget* parent = nullptr);
  void SetPage(const TPreparedPage* page);
  void SetZoom(double zoom);  // 1.0: the paper's real size on the screen
  double Zoom() const { return zoom_; }
  void SetHits(std::vector<const TPrintItem*> hits);
  void SetShowMargins(bool show);
  QSize sizeHint() const override;
  // Pixels per millimetre at zoom 1.
  double DotsPerMm() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const TPreparedPage* page_ = nullptr;
  double zoom_ = 1.0;
  bool showMargins_ = false;
  std::vector<const TPrintItem*> hits_;
};

class TMyPreviewForm : public QWidget {
  Q_OBJECT
 public:
  explicit TMyPreviewForm(QWidget* parent = nullptr);

  // Copies the lines and joins picture rows into picture lines.
  void SetLines(const std::vector<AnsiString>& lines);
  const std::vector<AnsiString>& Lines() const { return lines_; }
  AnsiString Title;
  // The operations below return false on failure with the Polish message in LastError() for the
  // caller to show; the tool bar's own buttons show it in a message box.
  //
  // Prepares the pages with progress (closing the window cancels) and shows the first one.
  // False when the preparation was cancelled (LastError() empty) or failed.
  bool ShowLines();
  // Shows the pages of a prepared-report file.
  bool LoadPreparedReport(const QString& file);
  bool SavePreparedReport(const QString& file);
  bool ExportPdf(const QString& file, bool open);
  bool ExportHtml(const QString& file);
  bool ExportRtf(const QString& file);

  const TPreparedReport& Prepared() const { return report_; }
  int PageCount() const { return static_cast<int>(report_.Pages.size()); }
  int CurrentPage() const { return page_; }  // 0-based
  void ShowPage(int page);
  // Finds the text (without regard to case) from the current page on; marks its hits and shows
  // the page. False when no page holds it.
  bool Find(const QString& text);
  int HitCount() const { return static_cast<int>(hits_.size()); }
  // Zoom choices in the order of the tool bar's list: 25 % ... 200 %, page width, whole page.
  void SetZoomIndex(int index);
  TPreviewPageView* PageView() const { return view_; }
  bool Preparing() const { return preparing_; }
  const QString& LastError() const { return lastError_; }

 signals:
  void PreparationProgress(int rows, int pages);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateToolBar();
  void ShowPrepared();
  void UpdateNavigation();
  void ApplyZoom();
  void FillThumbnails();
  void ShowError(const QString& message);
  void PrintExecute();
  void OpenExecute();
  void SaveExecute();
  void ExportExecute(const QString& kind);
  void FindExecute();

  std::vector<AnsiString> lines_;
  TPreparedReport report_;
  int page_ = 0;
  int zoomIndex_ = 3;
  bool preparing_ = false;
  bool cancel_ = false;
  QString findText_;
  QString lastError_;
  std::vector<const TPrintItem*> hits_;

  QToolBar* toolBar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  TPreviewPageView* view_ = nullptr;
  QComboBox* zoomBox_ = nullptr;
  QSpinBox* pageEdit_ = nullptr;
  QListWidget* outline_ = nullptr;
  QListWidget* thumbnails_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QAction* editAction_ = nullptr;
  bool placed_ = false;  // the stored position was applied on the first show
};

}  // namespace quorvel
