// The program's help: one Polish HTML page per keyword in QuorvelPomoc/html/ (beside the program
// in a build folder, under share/quorvel once installed), shown in a help window of its own.
// Without that folder, help does nothing.
#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace quorvel::ui {

class THelpWindow : public QWidget {
  Q_OBJECT
 public:
  // The folder of the pages: FolderFor(the program's folder) unless set otherwise.
  static QString Folder();
  // Where the pages are for a program in `programDir`: QuorvelPomoc/html beside it (a build
  // folder), else ../share/quorvel/QuorvelPomoc/html (installed under a prefix). When neither
  // exists, the first.
  static QString FolderFor(const QString& programDir);
  static void SetFolder(const QString& folder);

  // Shows the page of `keyword` in the help window (made when first needed). False, and
  // nothing shown, when the help folder is missing.
  static bool ShowTopic(const QString& keyword);
  // The open help window, if any.
  static THelpWindow* Current();
  static void CloseAll();

  QTextBrowser* Browser() const { return browser_; }
  QString Keyword() const { return keyword_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  THelpWindow();
  void Load(const QString& keyword);

  QTextBrowser* browser_;
  QString keyword_;
};

}  // namespace quorvel::ui
