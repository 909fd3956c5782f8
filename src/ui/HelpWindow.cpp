/*
 * Shows help pages from a folder of HTML files in one shared window. gWindow is a QPointer, so it
 * becomes null once the window, which deletes itself on close, is gone, and the next ShowTopic
 * builds a new one. A folder set with SetFolder overrides the one found relative to the program.
 */
#include "HelpWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "QtText.h"

namespace quorvel::ui {

namespace {
QString gFolder;
QPointer<THelpWindow> gWindow;
}  // namespace

QString THelpWindow::FolderFor(const QString& programDir) {
  const QString beside = QDir::cleanPath(programDir + "/QuorvelPomoc/html");
  const QString installed = QDir::cleanPath(programDir + "/../share/quorvel/QuorvelPomoc/html");
  // The installed folder is used only when the folder beside the program is missing and the
  // installed one exists; otherwise the path beside the program is returned even if it is absent.
  if (!QDir(beside).exists() && QDir(installed).exists()) return installed;
  return beside;
}

QString THelpWindow::Folder() {
  return gFolder.isEmpty() ? FolderFor(QCoreApplication::applicationDirPath()) : gFolder;
}

void THelpWindow::SetFolder(const QString& folder) { gFolder = folder; }

THelpWindow::THelpWindow() : browser_(new QTextBrowser(this)) {
  setObjectName("HelpWindow");
  setAttribute(Qt::WA_DeleteOnClose);
  // An open help window does not keep the application running once the other windows close.
  setAttribute(Qt::WA_QuitOnClose, false);
  browser_->setObjectName("HelpBrowser");
  browser_->setOpenLinks(true);
  browser_->setAccessibleName(QStringLiteral("Treść pomocy"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(720, 560);
  RestorePlacement(*this, objectName());
}

void THelpWindow::Load(const QString& keyword) {
  keyword_ = keyword;
  const QString page = Folder() + "/" + keyword + ".html";
  // The search paths let relative links and images in a page resolve within the help folder.
  browser_->setSearchPaths({Folder()});
  if (QFileInfo::exists(page)) {
    browser_->setSource(QUrl::fromLocalFile(page));
  } else {
    // A missing page shows a short notice with the keyword HTML-escaped.
    browser_->setHtml(QStringLiteral("<h2>Pomoc</h2><p>Brak strony pomocy „%1”.</p>").arg(keyword.toHtmlEscaped()));
  }
  setWindowTitle(QStringLiteral("Pomoc – %1").arg(keyword));
}

bool THelpWindow::ShowTopic(const QString& keyword) {
  // Returns false without creating a window when the help folder does not exist.
  if (!QDir(Folder()).exists()) return false;
  if (!gWindow) gWindow = new THelpWindow;
  gWindow->Load(keyword);
  gWindow->show();
  gWindow->raise();
  gWindow->activateWindow();
  return true;
}

THelpWindow* THelpWindow::Current() { return gWindow.data(); }

void THelpWindow::closeEvent(QCloseEvent* event) {
  StorePlacement(*this, objectName());
  QWidget::closeEvent(event);
}

void THelpWindow::CloseAll() {
  if (gWindow) gWindow->close();
}

}  // namespace quorvel::ui
