// The core's questions and notices on Qt: what the boxes show, how they are answered, what
// happens to the user's input while long work lets the windows repaint, and the port set-up.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "PortSetupDialog.h"
#include "QtPrompts.h"
#include "UiSupport.h"
#include "base/Cp1250.h"

namespace quorvel::ui {
namespace {

using test::WhenModal;

// Each case builds a fresh TQtPrompts and arms WhenModal before AskYesNo, because AskYesNo blocks
// in the box's own loop until it is answered. The callback records what the box shows, then
// presses. For example, DefaultYes false with Enter gives false, because Return activates the
// default button, "No".
TEST(QtPrompts, QuestionsShowTheirTextsAndPolishButtonsAndAreAnswered) {
  struct TCase {
    bool DefaultYes;
    // "Yes" and "No" are the buttons' object names, found with findChild; "Esc" and "Enter" are
    // sent as key clicks to the box.
    const char* Press;  // "Yes", "No", "Esc", "Enter"
    bool Expected;
  };
  for (const TCase c : {TCase{true, "Yes", true}, TCase{true, "No", false}, TCase{true, "Esc", false},
                        TCase{true, "Enter", true}, TCase{false, "Enter", false}}) {
    SCOPED_TRACE(std::string(c.Press) + (c.DefaultYes ? " default yes" : " default no"));
    TQtPrompts prompts;
    QString title, text, defaultButton;
    QStringList buttons;
    WhenModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      text = box->text();
      for (QAbstractButton* b : box->buttons()) buttons << b->text();
      // Records the default button's object name, not its caption, so the check below compares
      // "Yes"/"No" rather than "&Tak"/"&Nie".
      defaultButton = box->defaultButton()->objectName();
      if (std::string(c.Press) == "Esc") QTest::keyClick(box, Qt::Key_Escape);
      else if (std::string(c.Press) == "Enter") QTest::keyClick(box, Qt::Key_Return);
      else box->findChild<QPushButton*>(c.Press)->click();
      // Only the first case saves a screenshot.
      if (c.DefaultYes && std::string(c.Press) == "Yes") test::SaveShot(*box, "prompt-question");
    });
    EXPECT_EQ(prompts.AskYesNo("Czy przerwac odczyt?", "Pytanie", c.DefaultYes), c.Expected);
    EXPECT_EQ(title, "Pytanie");
    EXPECT_EQ(text, "Czy przerwac odczyt?");
    // Sorted so the comparison does not depend on the order in which box->buttons() returns them.
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({"&Nie", "&Tak"}));
    EXPECT_EQ(defaultButton, c.DefaultYes ? "Yes" : "No");
  }
}

// Each message kind must show its matching icon; the Error kind shows QMessageBox::Critical. The
// texts go in as _cp literals and must come out in the box as the same Polish text.
TEST(QtPrompts, MessagesShowPolishTextWithTheirIcon) {
  struct TCase {
    TMessageKind Kind;
    QMessageBox::Icon Icon;
  };
  for (const TCase c : {TCase{TMessageKind::Information, QMessageBox::Information},
                        TCase{TMessageKind::Warning, QMessageBox::Warning}, TCase{TMessageKind::Error, QMessageBox::Critical}}) {
    TQtPrompts prompts;
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      text = box->text();
      title = box->windowTitle();
      icon = box->icon();
      if (c.Kind == TMessageKind::Error) test::SaveShot(*box, "prompt-error");
      QTest::keyClick(box, Qt::Key_Return);
    });
    prompts.ShowMessage("Brak odpowiedzi z urządzenia. Sprawdź połączenie."_cp, "Błąd"_cp, c.Kind);
    EXPECT_EQ(text, "Brak odpowiedzi z urządzenia. Sprawdź połączenie.");
    EXPECT_EQ(title, "Błąd");
    EXPECT_EQ(icon, c.Icon);
  }
}

// Records the input that reaches it.
class TInputCounter : public QWidget {
 public:
  // Raised only by the overridden handlers, so they stay 0 for any key or click the pump does not
  // let through.
  int Keys = 0, Clicks = 0;

 protected:
  void keyPressEvent(QKeyEvent*) override { ++Keys; }
  void mousePressEvent(QMouseEvent*) override { ++Clicks; }
};

// All events are queued before PumpMessages. The pump must run the timer but drop the key and the
// click, while still noting the Escape among them. UserBreakPressed clears what it reports, so the
// second call gives false.
TEST(QtPrompts, PumpingHoldsInputBackAndRemembersEscape) {
  TQtPrompts prompts;
  TInputCounter w;
  w.show();
  EXPECT_FALSE(prompts.UserBreakPressed());

  // A timer (like painting and the links' own events) runs during the pump; keys and clicks do not.
  bool timerRan = false;
  // A zero-interval single shot is queued work that is not input, so timerRan shows the pump still
  // dispatches everything else.
  QTimer::singleShot(0, [&] { timerRan = true; });
  QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
  QCoreApplication::postEvent(&w, new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5),
                                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  prompts.PumpMessages();
  EXPECT_TRUE(timerRan);
  EXPECT_EQ(w.Keys, 0);
  EXPECT_EQ(w.Clicks, 0);
  EXPECT_TRUE(prompts.UserBreakPressed());
  EXPECT_FALSE(prompts.UserBreakPressed());  // reported once

  // Outside a pump the window gets its input as usual.
  QTest::keyClick(&w, Qt::Key_B);
  // QTest::keyClick delivers directly and no pump is running, so the key reaches the widget.
  EXPECT_EQ(w.Keys, 1);
  // B is not Escape, and the earlier break was already reported, so nothing is pending.
  EXPECT_FALSE(prompts.UserBreakPressed());
}

// Busy calls nest: two "true" calls need two "false" calls before the override cursor goes. A
// third "false" must not take away more than the prompts set, so the override stack ends empty.
TEST(QtPrompts, BusyCursorNestsAndIsRestored) {
  TQtPrompts prompts;
  prompts.SetBusyCursor(true);
  prompts.SetBusyCursor(true);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  prompts.SetBusyCursor(false);
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  prompts.SetBusyCursor(false);
  prompts.SetBusyCursor(false);  // one too many changes nothing
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The settings are shown in the combo boxes by caption: Parity 2 appears as "Parzysta" and RtsCts
// as "Sprzętowe". After Ok, FlowControl index 0 is read back as XonXoff on and RtsCts off. Cancel
// leaves the settings as they were.
TEST(QtPrompts, PortSetUpDialogEditsTheSettings) {
  TQtPrompts prompts;
  TPortDialogSettings s;
  s.BaudRate = 19200;
  s.Parity = 2;
  s.DataBits = 7;
  s.StopBits = 2;
  s.RtsCts = true;
  QStringList shown;
  WhenModal([&](QWidget* w) {
    for (const char* name : {"BaudRate", "DataBits", "Parity", "StopBits", "FlowControl"})
      shown << w->findChild<QComboBox*>(name)->currentText();
    test::SaveShot(*w, "port-setup");
    w->findChild<QComboBox*>("BaudRate")->setCurrentText("115200");
    w->findChild<QComboBox*>("FlowControl")->setCurrentIndex(0);
    w->findChild<QPushButton*>("OkBT")->click();
  });
  // PortSetupDialog returns true on Ok and writes the edited values back into s.
  ASSERT_TRUE(prompts.PortSetupDialog("COM3", s));
  EXPECT_EQ(shown, QStringList({"19200", "7", "Parzysta", "2", "Sprzętowe"}));
  // BaudRate is compared as unsigned, hence 115200u.
  EXPECT_EQ(s.BaudRate, 115200u);
  EXPECT_EQ(s.Parity, 2);
  EXPECT_EQ(s.DataBits, 7);
  EXPECT_TRUE(s.XonXoff);
  EXPECT_FALSE(s.RtsCts);

  // The Cancel path: the call returns false, and the baud rate keeps its value from the first
  // dialog.
  WhenModal([](QWidget* w) { w->findChild<QPushButton*>("CancelBT")->click(); });
  const TPortDialogSettings before = s;
  EXPECT_FALSE(prompts.PortSetupDialog("COM3", s));
  EXPECT_EQ(s.BaudRate, before.BaudRate);
}

}  // namespace
}  // namespace quorvel::ui
