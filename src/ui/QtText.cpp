/*
 * Converts text between Windows-1250 and QString by way of UTF-8. Also holds small helpers that
 * windows share: the monospace font, window geometry kept in QSettings, one-time resource and
 * translation setup, and filling empty accessible names from visible captions.
 */
#include "QtText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>
#include <QWidget>

#include "base/Cp1250.h"

// The icons live in the window library's resources, which a static library must register itself.
static void InitQuorvelResources() { Q_INIT_RESOURCE(quorvel); }

namespace quorvel::ui {

QString FromCp(std::string_view text) {
  const std::string utf8 = Cp1250ToUtf8(text);
  // The explicit length keeps the conversion from stopping at an embedded zero byte.
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToCp(const QString& text) { return Utf8ToCp1250(text.toStdString()); }

QFont MonospaceFont(int pointSize) {
  const QStringList families = QFontDatabase::families();
  QFont font(families.contains("Courier New") ? QStringLiteral("Courier New") : QStringLiteral("Liberation Mono"),
             pointSize);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  return font;
}

void RestorePlacement(QWidget& window, const QString& componentName) {
  // A default QSettings uses the organization and application names set on QCoreApplication, so
  // these calls belong after SetUpApplication-style setup.
  QSettings settings;
  settings.beginGroup(componentName);
  const QByteArray geometry = settings.value("Geometry").toByteArray();
  // A missing or empty value leaves the window's current geometry.
  if (!geometry.isEmpty()) window.restoreGeometry(geometry);
}

void StorePlacement(const QWidget& window, const QString& componentName) {
  QSettings settings;
  settings.beginGroup(componentName);
  settings.setValue("Geometry", window.saveGeometry());
}

void InitResources() {
  // A function-local static is initialized once, so the resources are registered a single time
  // however often this runs.
  static const bool done = (InitQuorvelResources(), true);
  (void)done;
}

void InstallPolishQtTexts() {
  static QTranslator* translator = nullptr;
  // The pointer is set before the load, so a failed load is not tried again.
  if (translator) return;
  translator = new QTranslator(qApp);
  if (translator->load(QLocale(QLocale::Polish, QLocale::Poland), "qtbase", "_",
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator);
}

namespace {
QString WithoutAccessKey(QString text) {
  // Example: "A&&B &File" has its doubled ampersand parked as a control character, loses the
  // single "&", and becomes "A&B File".
  text.replace("&&", "\x01");
  text.remove('&');
  text.replace('\x01', '&');
  return text;
}
}  // namespace

void NameControlsForAccessibility(QWidget& root) {
  for (QAbstractButton* b : root.findChildren<QAbstractButton*>())
    if (b->accessibleName().isEmpty() && !b->text().isEmpty()) b->setAccessibleName(WithoutAccessKey(b->text()));
  for (QGroupBox* g : root.findChildren<QGroupBox*>())
    if (g->accessibleName().isEmpty() && !g->title().isEmpty()) g->setAccessibleName(WithoutAccessKey(g->title()));
  for (QLabel* l : root.findChildren<QLabel*>()) {
    QWidget* buddy = l->buddy();
    // Only a buddy without an accessible name takes its label's text.
    if (buddy && buddy->accessibleName().isEmpty()) buddy->setAccessibleName(WithoutAccessKey(l->text()));
  }
}

}  // namespace quorvel::ui
