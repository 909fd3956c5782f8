// The desktop program. The main window and its start-up order come with the windows' own units.
#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return 0;
}
