// The burn window offscreen: its lists, a burn to an image file, the silent stop, an error, and
// the buttons restored in every case.
#include <set>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "QVXBurnForms.h"
#include "UiSupport.h"
#include "platform/BurnFixture.h"

namespace quorvel::test {
namespace {

// Collects the combo box texts in order, so that comparisons check both the entries and their
// order.
QStringList Items(QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

class BurnFormTest : public ::testing::Test {
 protected:
  // Burns with the image-file drive, which answers `file` when asked for its path.
  void Burn(TQVXBurnForm& form, const QString& device, const QString& file) {
    // Replaces the file chooser so that no dialog opens. The lambda holds its own copy of `file`.
    form.ChooseImageFile = [file] { return file; };
    auto* drives = Control<QComboBox>(&form, "com_Drive");
    // Picks the image-file drive by its text. The device combo box is editable, so any text can be
    // set in it.
    drives->setCurrentIndex(drives->findText(TQVXBurnForm::ImageFileEntry()));
    Control<QComboBox>(&form, "IDNoComboBox")->setCurrentText(device);
    QTest::mouseClick(Control<QPushButton>(&form, "BurnBT"), Qt::LeftButton);
  }
  // Checked after every outcome of a burn, whether success, silent stop or error: both buttons are
  // enabled again, and the cancel button and state label both read "Koniec".
  void ExpectRestored(TQVXBurnForm& form) {
    EXPECT_TRUE(Control<QPushButton>(&form, "BurnBT")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(&form, "CancelBT")->isEnabled());
    EXPECT_EQ(Control<QPushButton>(&form, "CancelBT")->text(), "Koniec");
    EXPECT_EQ(Control<QLabel>(&form, "StateLB")->text(), "Koniec");
  }

  TTempDir tmp;
  TScriptedPrompts prompts;
};

TEST_F(BurnFormTest, ListsTheDevicesAndBurnsOneToAnImage) {
  const fs::path fm = MakeFiscalMemoryArchive(tmp.Path());
  // An extra folder beside the device folders. The device list below still shows only the two
  // devices and "Wszystkie", so this folder is not offered.
  fs::create_directories(fm / "notatki");
  TQVXBurnForm form(fm.string(), prompts);
  form.show();
  EXPECT_EQ(form.windowTitle(), "Nagrywanie");
  EXPECT_EQ(Items(Control<QComboBox>(&form, "IDNoComboBox")), (QStringList{"ABC12345678", "XYZ87654321", "Wszystkie"}));
  EXPECT_EQ(Control<QComboBox>(&form, "IDNoComboBox")->currentIndex(), 0);
  EXPECT_EQ(Items(Control<QComboBox>(&form, "com_Drive")).last(), TQVXBurnForm::ImageFileEntry());
  EXPECT_EQ(Control<QPushButton>(&form, "CancelBT")->text(), "Anuluj");
  EXPECT_TRUE(Control<QPushButton>(&form, "BurnBT")->isEnabled());
  SaveShot(form, "burn-form");

  // The help button must emit helpRequested exactly once with the window's keyword.
  QSignalSpy help(&form, &TQVXBurnForm::helpRequested);
  QTest::mouseClick(Control<QPushButton>(&form, "HelpBT"), Qt::LeftButton);
  ASSERT_EQ(help.count(), 1);
  EXPECT_EQ(help.at(0).at(0).toString(), "Zapis danych");

  const fs::path image = tmp / "plyta.iso";
  Burn(form, "XYZ87654321", QString::fromStdString(image.string()));
  EXPECT_TRUE(prompts.Messages.empty()) << Cp1250ToUtf8(prompts.Messages.front().Text);
  ExpectRestored(form);
  auto* bar = Control<QProgressBar>(&form, "ProgressBar");
  // A finished burn leaves the progress bar full, with a non-zero maximum.
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  SaveShot(form, "burn-form-done");

  // Burning again with every device: the image holds both, not what the first burn staged alone.
  Burn(form, "Wszystkie", QString::fromStdString(image.string()));
  std::set<std::string> folders;
  // Keeps each image path up to its second slash; the search starts at 1 to pass the leading one.
  // For example, "/XYZ87654321/0001/0001.txt" becomes "/XYZ87654321".
  for (const auto& [path, bytes] : ReadJolietTree(image)) folders.insert(path.substr(0, path.find('/', 1)));
  EXPECT_EQ(folders, (std::set<std::string>{"/ABC12345678", "/XYZ87654321"}));
}

TEST_F(BurnFormTest, WithoutDevicesNothingCanBeBurnt) {
  // A folder holding only "notatki" and no device folder. The list then shows "(nie znaleziono)"
  // and burning is disabled.
  fs::create_directories(tmp / "FMData" / "notatki");
  TQVXBurnForm form((tmp / "FMData").string(), prompts);
  EXPECT_EQ(Items(Control<QComboBox>(&form, "IDNoComboBox")), QStringList{"(nie znaleziono)"});
  EXPECT_FALSE(Control<QPushButton>(&form, "BurnBT")->isEnabled());
  SaveShot(form, "burn-form-empty");
}

TEST_F(BurnFormTest, NoMediumStopsSilentlyAndAnErrorIsShownBothRestoreTheButtons) {
  const fs::path fm = MakeFiscalMemoryArchive(tmp.Path());
  TQVXBurnForm form(fm.string(), prompts);

  // The target lies in a folder that does not exist. The burn stops with no message, and the
  // buttons are still restored.
  Burn(form, "ABC12345678", QString::fromStdString((tmp / "brak" / "x.iso").string()));
  EXPECT_TRUE(prompts.Messages.empty());
  ExpectRestored(form);

  // Two names the 31-character cut makes equal: the burn is refused with a message.
  WriteFile(fm / "ABC12345678" / "zestawienie_sprzedazy_miesieczne_styczen.txt", "1");
  WriteFile(fm / "ABC12345678" / "zestawienie_sprzedazy_miesieczne_luty.txt", "2");
  // Both names share their first 33 characters, "zestawienie_sprzedazy_miesieczne_", so cut to 31
  // they are equal. The burn is refused with one error message mentioning the limit, and no image
  // file is written.
  Burn(form, "ABC12345678", QString::fromStdString((tmp / "x.iso").string()));
  ASSERT_EQ(prompts.Messages.size(), 1u);
  EXPECT_EQ(prompts.Messages[0].Kind, TMessageKind::Error);
  EXPECT_NE(Cp1250ToUtf8(prompts.Messages[0].Text).find("31 znaków"), std::string::npos);
  ExpectRestored(form);
  EXPECT_FALSE(fs::exists(tmp / "x.iso"));
}

}  // namespace
}  // namespace quorvel::test
