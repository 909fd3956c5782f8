// Every window test shares one QApplication on the offscreen platform, with the data root in a
// scratch folder so no test reads or writes the user's own configuration.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>

namespace {

class TUiEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto root = std::filesystem::temp_directory_path() / ("quorvel-ui-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    setenv("QUORVEL_DATA_ROOT", root.c_str(), 0);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 0);
    App = new QApplication(Argc, Argv);
  }
  void TearDown() override {
    delete App;
    App = nullptr;
  }

 private:
  int Argc = 1;
  char Name[8] = "test_ui";
  char* Argv[2] = {Name, nullptr};
  QApplication* App = nullptr;
};

[[maybe_unused]] testing::Environment* const Env = testing::AddGlobalTestEnvironment(new TUiEnvironment);

}  // namespace
