// The hub channel dialog: its controls as the printer link's port set-up shows them for the hub,
// and what OK and "Anuluj" hand back to the link.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "OrvoCommHubPropForms.h"
#include "UiSupport.h"
#include "base/Cp1250.h"
#include "links/FiscalPrinter.h"
#include "support/HubProcess.h"

namespace quorvel::ui {
namespace {

using test::Control;

using test::Q;

// The hub's socket in a folder of the test's own, so that a hub running on the machine is not asked.
struct THubSocket {
  THubSocket() { ::setenv("QUORVEL_COMMHUB_SOCKET", Path().c_str(), 1); }
  ~THubSocket() { ::unsetenv("QUORVEL_COMMHUB_SOCKET"); }
  std::filesystem::path Path() const { return dir / "run" / "hub.sock"; }
  test::TTempDir dir;
};

TEST(HubChannelDialog, PortSetupOfTheHubChoosesChannelAndTimeout) {
  THubSocket socket;
  TScriptedPrompts prompts;
  TFPrinter printer(&prompts);
  TOrvoCommHubPropForm dialog;
  dialog.AttachTo(printer);
  printer.PortName = "OrvoCommHub";

  bool shown = false;
  test::WhenModal([&](QWidget* modal) {
    shown = true;
    EXPECT_EQ(modal, &dialog);
    EXPECT_EQ(modal->windowTitle(), Q("OrvoCommHub - właściwości"));
    auto* number = Control<QLineEdit>(modal, "ChannelNumber");
    auto* name = Control<QComboBox>(modal, "ChannelName");
    EXPECT_FALSE(number->isEnabled());
    EXPECT_EQ(number->displayText(), "1 ");
    ASSERT_EQ(name->count(), 2);
    EXPECT_EQ(name->itemText(0), "ORVOCOMMHUB Brenna");
    EXPECT_EQ(name->itemText(1), "ORVOCOMMHUB Corvi");
    EXPECT_EQ(name->currentIndex(), 0);
    EXPECT_EQ(Control<QLineEdit>(modal, "ClientName")->text(), Q("Przeglądarka"));
    EXPECT_EQ(Control<QLineEdit>(modal, "StandardTimeoutED")->displayText(), "10000 ");
    EXPECT_EQ(Control<QLineEdit>(modal, "TestTimeoutED")->displayText(), "60000 ");
    EXPECT_EQ(Control<QGroupBox>(modal, "TimeoutGB")->title(), " Timeout ");
    // Every field is named by its label.
    const struct {
      const char* Control;
      const char* Label;
    } labels[] = {{"ChannelNumber", "Numer kanału:"},     {"ChannelName", "Nazwa kanału:"},
                  {"ClientName", "Połączony jako Master:"}, {"StandardTimeoutED", "Standardowy:"},
                  {"TestTimeoutED", "Podczas testów:"}};
    for (const auto& l : labels)
      EXPECT_EQ(Control<QWidget>(modal, l.Control)->accessibleName(), Q(l.Label)) << l.Control;
    // No hub runs here: the dialog says so beside the list.
    EXPECT_EQ(Control<QLabel>(modal, "HubStateLB")->text(), Q("Koncentrator nie jest uruchomiony."));

    name->setCurrentIndex(1);
    EXPECT_EQ(number->displayText(), "2 ");
    auto* timeout = Control<QLineEdit>(modal, "StandardTimeoutED");
    timeout->setText("2500");
    test::SaveShot(*modal, "hub-channel-dialog");
    Control<QPushButton>(modal, "OKBT")->click();
  });
  printer.ConfigurePort();
  EXPECT_TRUE(shown);
  EXPECT_EQ(printer.PortName, "ORVOCOMMHUB Corvi");
  EXPECT_EQ(printer.StandardTimeout, 2500);
  EXPECT_EQ(printer.HubReadTimeout, 2500);

  // Shown again: the link's channel and time-out; "Anuluj" changes nothing.
  test::WhenModal([&](QWidget* modal) {
    EXPECT_EQ(Control<QComboBox>(modal, "ChannelName")->currentIndex(), 1);
    EXPECT_EQ(Control<QLineEdit>(modal, "ChannelNumber")->displayText(), "2 ");
    EXPECT_EQ(Control<QLineEdit>(modal, "StandardTimeoutED")->text(), "2500");
    Control<QComboBox>(modal, "ChannelName")->setCurrentIndex(0);
    Control<QPushButton>(modal, "CancelBT")->click();
  });
  printer.ConfigurePort();
  EXPECT_EQ(printer.PortName, "ORVOCOMMHUB Corvi");
  EXPECT_EQ(printer.StandardTimeout, 2500);
}

TEST(HubChannelDialog, SaysWhatTheRunningHubDoesWithTheChosenChannel) {
  THubSocket socket;
  // The hub's first channel has the number of the first entry; nothing serves the second.
  test::THubProcess hub(socket.Path(), {"--channel", "Drukarka=/dev/nie-ma-takiego-portu"});
  ASSERT_TRUE(hub.Listening()) << hub.Err();
  TOrvoCommHubPropForm dialog;
  const struct {
    const char* Entry;
    const char* State;
  } cases[] = {{"ORVOCOMMHUB Brenna", "Urządzenie kanału: /dev/nie-ma-takiego-portu"},
               {"ORVOCOMMHUB Corvi", "Koncentrator nie obsługuje tego kanału."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Entry);
    QString state;
    test::WhenModal([&state](QWidget* modal) {
      state = Control<QLabel>(modal, "HubStateLB")->text();
      Control<QPushButton>(modal, "CancelBT")->click();
    });
    AnsiString name = c.Entry, timeout = "10000";
    EXPECT_FALSE(dialog.Execute(name, timeout));
    EXPECT_TRUE(state.startsWith(Q(c.State))) << state.toStdString();
  }
}

TEST(HubChannelDialog, LeavesTheLinkWhenItGoes) {
  TScriptedPrompts prompts;
  TFPrinter printer(&prompts);
  {
    TOrvoCommHubPropForm dialog;
    dialog.AttachTo(printer);
    EXPECT_TRUE(printer.HubChannelDialog);
  }
  EXPECT_FALSE(printer.HubChannelDialog);
}

}  // namespace
}  // namespace quorvel::ui
