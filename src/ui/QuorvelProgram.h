// The desktop program's start and end: the configuration first, then the links, the main
// window, the settings window and the about box, in that order; torn down in reverse, with the
// configuration saved last.
#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/uConfig.h"

namespace quorvel {
class TFPrinter;
class TR5Device;
}  // namespace quorvel

namespace quorvel::ui {

class TQtPrompts;
class TQVXMainForm;
class TOrvoCommHubPropForm;
class TQVXSettingsForm;
class TQVXAboutForm;

inline constexpr char kApplicationTitle[] = "Przegladarka wydruków fiskalnych";

// `quorvel [--fm DIR | --ecopy DIR | FILE]`.
struct TStartArguments {
  QString FMDir;
  QString ECopyDir;
  QString File;
};
// The arguments after the program's name; an error text (Polish) when they are wrong.
std::optional<TStartArguments> ParseStartArguments(const QStringList& args, QString& error);

// The application: exceptions that reach the event loop show their message and the program
// goes on.
class TQuorvelApplication : public QApplication {
 public:
  TQuorvelApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Sets the application's names (title, organization and application of the placement store)
// and Qt's own texts in Polish.
void SetUpApplication();

class TQuorvelProgram {
 public:
  // Loads config.xml.
  TQuorvelProgram();
  // Frees the windows and links, then saves config.xml.
  ~TQuorvelProgram();

  // Creates the links and the windows.
  void Create();
  // Opens what the start arguments ask for in the main window.
  void Open(const TStartArguments& args);
  // Frees the windows and the links (before the application object goes).
  void Destroy();

  TConfig Config;
  std::unique_ptr<TQtPrompts> Prompts;
  std::unique_ptr<TFPrinter> Printer;
  std::unique_ptr<TR5Device> Register;
  std::unique_ptr<TQVXMainForm> MainForm;
  std::unique_ptr<TOrvoCommHubPropForm> HubForm;
  std::unique_ptr<TQVXSettingsForm> SettingsForm;
  std::unique_ptr<TQVXAboutForm> AboutForm;
  // The long-lived objects in the order they were created.
  std::vector<std::string> Created;
};

// The whole program: arguments, display check, start, message loop, end.
int RunQuorvel(int argc, char** argv);

}  // namespace quorvel::ui
