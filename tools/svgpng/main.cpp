// Renders an SVG picture into a square PNG of a given size: the build makes the application
// icon's bitmap sizes with it, so that the icon has a single source.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "użycie: quorvel-svgpng PLIK.svg ROZMIAR PLIK.png\n");
    return 2;
  }
  const int size = std::atoi(argv[2]);
  if (size < 1 || size > 4096) {
    std::fprintf(stderr, "quorvel-svgpng: błędny rozmiar %s\n", argv[2]);
    return 2;
  }
  // The icon's letter needs the font database, which needs an application; no display is used.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
  if (!svg.isValid()) {
    std::fprintf(stderr, "quorvel-svgpng: nie można odczytać %s\n", argv[1]);
    return 1;
  }
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  svg.render(&painter);
  painter.end();
  if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
    std::fprintf(stderr, "quorvel-svgpng: nie można zapisać %s\n", argv[3]);
    return 1;
  }
  return 0;
}
