#include "QuorvelProgram.h"

#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "OrvoCommHubPropForms.h"
#include "QVXAboutForms.h"
#include "QVXMainForms.h"
#include "QVXSettingsForms.h"
#include "QtPrompts.h"
#include "QtText.h"
#include "base/Errors.h"
#include "links/FiscalPrinter.h"
#include "links/R5Devices.h"

namespace quorvel::ui {

std::optional<TStartArguments> ParseStartArguments(const QStringList& args, QString& error) {
  TStartArguments result;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == "--fm" || a == "--ecopy") {
      if (i + 1 >= args.size()) {
        error = QStringLiteral("%1: podaj katalog").arg(a);
        return std::nullopt;
      }
      QString& dir = a == "--fm" ? result.FMDir : result.ECopyDir;
      if (!dir.isEmpty()) {
        error = QStringLiteral("%1 podano dwa razy").arg(a);
        return std::nullopt;
      }
      dir = args[++i];
    } else if (a.startsWith("-") && a != "-") {
      error = QStringLiteral("nieznana opcja %1").arg(a);
      return std::nullopt;
    } else if (result.File.isEmpty()) {
      result.File = a;
    } else {
      error = QStringLiteral("za dużo argumentów: %1").arg(a);
      return std::nullopt;
    }
  }
  // A browser on each kind of a device's data may open together; a file opens alone.
  if (!result.File.isEmpty() && (!result.FMDir.isEmpty() || !result.ECopyDir.isEmpty())) {
    error = QStringLiteral("podaj katalogi (--fm, --ecopy) albo PLIK, nie jedno i drugie");
    return std::nullopt;
  }
  return result;
}

TQuorvelApplication::TQuorvelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TQuorvelApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    QMessageBox box(QMessageBox::Critical, applicationDisplayName(), FromCp(e.what()), QMessageBox::NoButton,
                    activeWindow());
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
  }
  return false;
}

void SetUpApplication() {
  InitResources();
  QCoreApplication::setOrganizationName("VELKORA");
  QCoreApplication::setApplicationName("Quorvel");
  QGuiApplication::setApplicationDisplayName(QString::fromUtf8(kApplicationTitle));
  QGuiApplication::setWindowIcon(QIcon(":/icons/quorvel.svg"));
  InstallPolishQtTexts();
}

TQuorvelProgram::TQuorvelProgram() {
  Config.Load();
  Created.push_back("TConfig");
}

void TQuorvelProgram::Create() {
  Prompts = std::make_unique<TQtPrompts>();
  Printer = std::make_unique<TFPrinter>(Prompts.get());
  Printer->Config = &Config;
  Created.push_back("TFPrinter");
  Register = std::make_unique<TR5Device>(Prompts.get());
  Created.push_back("TR5Device");
  MainForm = std::make_unique<TQVXMainForm>(Config, *Printer, *Register, *Prompts);
  Created.push_back("TQVXMainForm");
  // The printer link shows it from ConfigurePort for a hub port.
  HubForm = std::make_unique<TOrvoCommHubPropForm>(MainForm.get());
  HubForm->AttachTo(*Printer);
  Created.push_back("TOrvoCommHubPropForm");
  SettingsForm = std::make_unique<TQVXSettingsForm>(Config, *Printer, MainForm.get());
  Created.push_back("TQVXSettingsForm");
  AboutForm = std::make_unique<TQVXAboutForm>(MainForm.get());
  Created.push_back("TQVXAboutForm");
  MainForm->SettingsForm = SettingsForm.get();
  MainForm->AboutForm = AboutForm.get();
}

void TQuorvelProgram::Open(const TStartArguments& args) {
  if (!args.FMDir.isEmpty()) MainForm->OpenBrowser(4 /* skFiscalMemoryDirectory */, args.FMDir);
  if (!args.ECopyDir.isEmpty()) MainForm->OpenBrowser(1 /* skECopyDirectory */, args.ECopyDir);
  if (!args.File.isEmpty()) MainForm->OpenFile(args.File);
}

TQuorvelProgram::~TQuorvelProgram() {
  Destroy();
  Config.Save();
}

void TQuorvelProgram::Destroy() {
  // The dialogs are children of the main window; they go before it, and the main window's
  // destruction stores the link settings before the links go.
  AboutForm.reset();
  SettingsForm.reset();
  HubForm.reset();
  MainForm.reset();
  Register.reset();
  Printer.reset();
  Prompts.reset();
}

namespace {

// Qt ends the program with an abort when it cannot reach the display; say so in one line.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "quorvel: nie można otworzyć okna: brak dostępu do ekranu (%s)\n",
                 message.toLocal8Bit().constData());
    std::_Exit(1);
  }
  if (type == QtCriticalMsg || type == QtWarningMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

int RunQuorvel(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  if (args.contains("--help") || args.contains("-h")) {
    std::cout << "Użycie: quorvel [--fm KATALOG | --ecopy KATALOG | PLIK]\n";
    return 0;
  }
  if (args.contains("--version")) {
    std::cout << "quorvel " << kMainCaption << "\n";
    return 0;
  }
  QString error;
  const auto start = ParseStartArguments(args, error);
  if (!start) {
    std::cerr << "quorvel: " << error.toStdString() << "\n";
    return 2;
  }
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  // A platform other than a display server (offscreen, vnc ...) needs no display.
  const std::string platform = set("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
  const bool needsDisplay = platform.empty() || platform.rfind("xcb", 0) == 0 || platform.rfind("wayland", 0) == 0;
  if (needsDisplay && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
    std::cerr << "quorvel: nie można otworzyć okna: brak ekranu (zmienne DISPLAY i WAYLAND_DISPLAY nie są "
                 "ustawione); bez ekranu użyj quorvel-cli\n";
    return 1;
  }
  qInstallMessageHandler(QtMessages);

  TQuorvelProgram program;
  TQuorvelApplication app(argc, argv);
  qInstallMessageHandler(nullptr);
  SetUpApplication();
  program.Create();
  // The main window alone ends the program: a message box closed while the window hides in the
  // tray is the last window closed, and must not end it.
  QApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(program.MainForm.get(), &TQVXMainForm::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  program.MainForm->show();
  program.Open(*start);
  // QUORVEL_SCREENSHOT=FILE: a picture of the main window once it has settled, then the end
  // (the demo without a display and the smoke test use it).
  if (const char* shot = std::getenv("QUORVEL_SCREENSHOT"); shot && *shot) {
    const QString file = QString::fromLocal8Bit(shot);
    QTimer::singleShot(1500, program.MainForm.get(), [&program, file] {
      TQVXMainForm& form = *program.MainForm;
      QPixmap picture;
      if (QScreen* screen = form.screen(); screen && QGuiApplication::platformName() != "offscreen")
        picture = screen->grabWindow(form.winId());
      if (picture.isNull()) picture = form.grab();
      if (!picture.save(file)) std::cerr << "quorvel: nie można zapisać obrazu " << file.toStdString() << "\n";
      form.close();
    });
  }
  const int rc = app.exec();
  program.Destroy();
  return rc;
}

}  // namespace quorvel::ui
