// The main window's timer drives the automatic download against the printer simulator on a
// pseudo-terminal: new data lands in the archive and is announced, a second tick finds nothing,
// a running download keeps a tick from starting another, a dead port leaves the timer running.
#include <gtest/gtest.h>

#include <QStatusBar>
#include <QTimer>
#include <filesystem>

#include "QVXMainForms.h"
#include "UiSupport.h"
#include "archive/uConfig.h"
#include "import/TPrintoutsBrowser.h"
#include "links/FiscalPrinter.h"
#include "links/R5Devices.h"
#include "support/SimProcess.h"

namespace quorvel::ui {
namespace {

namespace fs = std::filesystem;
using test::TDataRoot;

// Fixture for the automatic-download tests. Each test gets a simulator folder with a device
// identity and three generated report files, plus a configuration with the automatic download
// switched on at an interval of 10. Each test then builds the main window over these objects
// through MakeForm.
class AutoDownloadWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The simulator reads the device's unique number from this file. The same number is passed to
    // generate below and names the archive folder that ArchivedFiles counts.
    test::WriteFile(root / "sim/unique.txt", "ABC12345678\n");
    test::WriteFile(root / "sim/version.txt", "TIKAPOS 1.02\n");
    test::WriteFile(root / "sim/status.txt", "8\n");
    // Generates three report files from a fixed seed, so every run sets up the same device data.
    auto r = test::RunProgram(QUORVEL_SIM_PATH, {"generate", "--out", (root / "gen").string(), "--files", "3", "--seed",
                                                 "5", "--unique", "ABC12345678", "--cards", "1"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    fs::create_directories(root / "sim/ecopy");
    // Flattens the generated tree into ecopy, keeping only the file names, so files from any
    // subfolder land side by side.
    for (const auto& e : fs::recursive_directory_iterator(root / "gen"))
      if (e.is_regular_file()) fs::copy_file(e.path(), root / "sim/ecopy" / e.path().filename());
    config.AutoDownload = true;
    // This value is in seconds: 10 becomes the timer interval of 10000 checked in the first test.
    config.AutoDownloadInteval = 10;
    config.DeviceType = 0;
  }
  // printer.Config has to point at config before the window is built, because the window reads its
  // settings through both objects.
  std::unique_ptr<TQVXMainForm> MakeForm() {
    printer.Config = &config;
    auto form = std::make_unique<TQVXMainForm>(config, printer, reg, prompts);
    form->DeviceLinks().Limits.FrameStartTimeout = 3000;
    return form;
  }
  // Counts only files in subfolders of the device folder, such as 0001/0001.txt, and not files
  // lying directly in it. After one download of the three generated reports, the count is 3.
  size_t ArchivedFiles() const {
    const fs::path dir = root / "CDData/ABC12345678";
    if (!fs::exists(dir)) return 0;
    size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file() && e.path().parent_path() != dir) ++n;
    return n;
  }

  // printer and reg are declared after prompts and take its address. They are therefore built
  // after it and destroyed before it.
  TDataRoot root;
  TConfig config;
  TScriptedPrompts prompts;
  TFPrinter printer{&prompts};
  TR5Device reg{&prompts};
};

TEST_F(AutoDownloadWindow, TicksReadNewDataOnceAndRearmTheTimer) {
  test::TSimProcess sim("printer", root / "sim", root / "tty");
  ASSERT_TRUE(sim.Running());
  config.PortName = (root / "tty").string();
  config.CloseAfterDownload = true;
  auto form = MakeForm();
  form->show();
  EXPECT_TRUE(form->AutoDownloadTimer->isActive());
  EXPECT_EQ(form->AutoDownloadTimer->interval(), 10000);

  // Calls the timer's handler directly rather than waiting 10 s for the timer to fire.
  form->AutoDownloadTimerTimer();
  for (const auto& m : prompts.Messages) ADD_FAILURE() << m.Text;
  EXPECT_TRUE(form->AutoDownload.LastTickFoundNewData());
  EXPECT_EQ(ArchivedFiles(), 3u);
  EXPECT_EQ(form->statusBar()->currentMessage(), "Pobrano nowe dane");
  EXPECT_EQ(form->AutoDownload.AutoDownloadForm, nullptr);
  EXPECT_TRUE(form->AutoDownloadTimer->isActive());
  // Lets the queued close run. With CloseAfterDownload on, a tick that found new data hides the
  // window.
  QApplication::processEvents();
  EXPECT_FALSE(form->isVisible());  // "Zamknij program po odebraniu danych"

  // Nothing new on the device: no notice and no end, even with the end after a download on.
  form->show();
  form->statusBar()->clearMessage();
  // The second tick does download, but it finds nothing new, so the status notice is absent and
  // the archive still holds 3 files.
  form->AutoDownloadTimerTimer();
  EXPECT_TRUE(form->AutoDownload.LastTickDownloaded());
  EXPECT_FALSE(form->AutoDownload.LastTickFoundNewData());
  EXPECT_NE(form->statusBar()->currentMessage(), "Pobrano nowe dane");
  QApplication::processEvents();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(ArchivedFiles(), 3u);
}

TEST_F(AutoDownloadWindow, ATickDuringADownloadStartsNoSecondOne) {
  config.PortName = "Brak";
  auto form = MakeForm();
  TPrintoutsBrowser running(prompts);
  // A non-null AutoDownloadForm marks a download as running. The tick must then return without
  // downloading and leave the pointer as it was.
  form->AutoDownload.AutoDownloadForm = &running;
  form->AutoDownloadTimerTimer();
  EXPECT_FALSE(form->AutoDownload.LastTickDownloaded());
  EXPECT_EQ(form->AutoDownload.AutoDownloadForm, &running);
  EXPECT_TRUE(form->AutoDownloadTimer->isActive());
  // `running` is declared after `form`, so it is destroyed first. Clearing the pointer keeps the
  // form from holding it afterwards.
  form->AutoDownload.AutoDownloadForm = nullptr;
}

TEST_F(AutoDownloadWindow, ADeadPortFailsTheTickAndTheTimerRunsOn) {
  // A port path that does not exist, so opening it fails.
  config.PortName = (root / "nie-ma-takiego-portu").string();
  auto form = MakeForm();
  prompts.Messages.clear();
  form->AutoDownloadTimerTimer();
  EXPECT_TRUE(form->AutoDownload.LastTickDownloaded());
  EXPECT_FALSE(form->AutoDownload.LastTickFoundNewData());
  // The failed tick leaves an error text in the status bar instead of a prompt, and nothing
  // reaches the archive.
  EXPECT_FALSE(form->statusBar()->currentMessage().isEmpty());
  EXPECT_EQ(form->AutoDownload.AutoDownloadForm, nullptr);
  EXPECT_TRUE(form->AutoDownloadTimer->isActive());
  EXPECT_EQ(ArchivedFiles(), 0u);
}

TEST_F(AutoDownloadWindow, SettingsSwitchingTheDownloadOffStopsTheTimer) {
  config.PortName = "Brak";
  auto form = MakeForm();
  ASSERT_TRUE(form->AutoDownloadTimer->isActive());
  config.AutoDownload = false;
  // PortSettings re-arms the timer from the configuration. With AutoDownload now false, the timer
  // stops.
  form->PortSettings();  // no settings window here: only the re-arming after it
  EXPECT_FALSE(form->AutoDownloadTimer->isActive());
}

}  // namespace
}  // namespace quorvel::ui
