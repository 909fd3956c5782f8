/*
 * A modal dialog edits a hub channel's settings: a channel chosen by name, its derived number
 * shown read-only, the master client name and two timeouts. Execute loads a channel name and
 * timeout into the fields and shows what the running hub serves on that channel. It then runs the
 * dialog and writes the chosen values back. AttachTo installs Execute as the printer link's
 * HubChannelDialog callback. The destructor removes that callback again, so the printer never
 * calls into a deleted dialog.
 */
#include "OrvoCommHubPropForms.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "ChoiceDialog.h"
#include "QtText.h"
#include "base/TextUtils.h"
#include "links/FiscalPrinter.h"

namespace quorvel::ui {

namespace {

QLabel* Label(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

TOrvoCommHubPropForm::TOrvoCommHubPropForm(QWidget* parent) : QDialog(parent) {
  setObjectName("OrvoCommHubPropForm");
  setWindowTitle(QStringLiteral("OrvoCommHub - właściwości"));

  ChannelNumber = new QLineEdit(this);
  ChannelNumber->setObjectName("ChannelNumber");
  // Two digit positions with a space as the blank; the field is filled from the chosen name and is
  // never typed into.
  ChannelNumber->setInputMask(QStringLiteral("99; "));
  ChannelNumber->setEnabled(false);
  ChannelNumber->setFixedWidth(40);
  ChannelName = new QComboBox(this);
  ChannelName->setObjectName("ChannelName");
  // The list order sets the indexes stored as ChannelIndex.
  for (const AnsiString& name : TOrvoCommHubProps::ChannelNames()) ChannelName->addItem(FromCp(name));
  HubStateLB = new QLabel(this);
  HubStateLB->setObjectName("HubStateLB");
  // One line under the list; the dialog is sized with its longest text in it.
  HubStateLB->setText(QStringLiteral("Koncentrator nie obsługuje tego kanału."));
  ClientName = new QLineEdit(this);
  ClientName->setObjectName("ClientName");
  StandardTimeoutED = new QLineEdit(this);
  StandardTimeoutED->setObjectName("StandardTimeoutED");
  StandardTimeoutED->setInputMask(QStringLiteral("999999; "));
  TestTimeoutED = new QLineEdit(this);
  TestTimeoutED->setObjectName("TestTimeoutED");
  TestTimeoutED->setInputMask(QStringLiteral("999999; "));
  // Both timeouts use six-digit masks; Props reads displayText, so 30 comes back as "30" followed
  // by four spaces.
  for (QLineEdit* e : {StandardTimeoutED, TestTimeoutED}) e->setFixedWidth(80);

  auto* layout = new QVBoxLayout(this);
  auto* channel = new QFormLayout;
  channel->addRow(Label(QStringLiteral("Numer kanału:"), ChannelNumber, this), ChannelNumber);
  channel->addRow(Label(QStringLiteral("Nazwa kanału:"), ChannelName, this), ChannelName);
  channel->addRow(QString(), HubStateLB);
  channel->addRow(Label(QStringLiteral("Połączony jako Master:"), ClientName, this), ClientName);
  layout->addLayout(channel);
  auto* timeout = new QGroupBox(QStringLiteral(" Timeout "), this);
  timeout->setObjectName("TimeoutGB");
  auto* times = new QFormLayout(timeout);
  times->addRow(Label(QStringLiteral("Standardowy:"), StandardTimeoutED, timeout), StandardTimeoutED);
  times->addRow(Label(QStringLiteral("Podczas testów:"), TestTimeoutED, timeout), TestTimeoutED);
  layout->addWidget(timeout);
  layout->addWidget(NewAcceptCancelButtons(*this, QStringLiteral("OK"), "OKBT"));

  connect(ChannelName, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &TOrvoCommHubPropForm::ChannelNameChange);
  // The fields are filled from default props before sizing, so the size hint sees real contents.
  SetFields(TOrvoCommHubProps());
  NameControlsForAccessibility(*this);
  // A fixed dialog.
  setFixedSize(sizeHint().expandedTo(QSize(380, 0)));
}

void TOrvoCommHubPropForm::SetFields(const TOrvoCommHubProps& props) {
  {
    // Blocked so that setting the index does not run ChannelNameChange; the number is set directly
    // on the next line.
    const QSignalBlocker block(ChannelName);
    ChannelName->setCurrentIndex(props.ChannelIndex);
  }
  ChannelNumber->setText(FromCp(props.ChannelNumberText()));
  ClientName->setText(FromCp(props.ClientName));
  StandardTimeoutED->setText(FromCp(props.StandardTimeout));
  TestTimeoutED->setText(FromCp(props.TestTimeout));
}

TOrvoCommHubProps TOrvoCommHubPropForm::Props() const {
  TOrvoCommHubProps p;
  // An empty selection (-1) is stored as channel 0.
  p.ChannelIndex = std::max(ChannelName->currentIndex(), 0);
  p.ClientName = ToCp(ClientName->text());
  p.StandardTimeout = ToCp(StandardTimeoutED->displayText());
  p.TestTimeout = ToCp(TestTimeoutED->displayText());
  return p;
}

void TOrvoCommHubPropForm::ChannelNameChange(int index) {
  TOrvoCommHubProps p = Props();
  // The new index is used on top of the other current fields, so only the number and the hub state
  // change.
  p.ChannelIndex = std::max(index, 0);
  ChannelNumber->setText(FromCp(p.ChannelNumberText()));
  ShowHubState();
}

void TOrvoCommHubPropForm::ShowHubState() {
  // Each call reads the hub's channel list again, so the text shows the state at the moment of the
  // change.
  const std::vector<THubChannelInfo> running = TOrvoCommHubProps::RunningChannels();
  const AnsiString chosen = Props().ChannelName();
  const THubChannelRow row = HubChannelFor(chosen);
  // The hub finds a channel by its number first, then by its name.
  auto served = std::find_if(running.begin(), running.end(),
                             [&](const THubChannelInfo& c) { return c.Number == row.ChannelNumber; });
  if (served == running.end())
    served = std::find_if(running.begin(), running.end(), [&](const THubChannelInfo& c) {
      // Names are compared trimmed and without case, against both the chosen name and the table's
      // name for it.
      return SameText(Trim(c.Name), chosen) || SameText(Trim(c.Name), row.ChannelName);
    });
  QString state;
  // A hub with no running channels is reported as not started, even if a match was searched for.
  if (running.empty()) {
    state = QStringLiteral("Koncentrator nie jest uruchomiony.");
  } else if (served == running.end()) {
    state = QStringLiteral("Koncentrator nie obsługuje tego kanału.");
  } else {
    state = QStringLiteral("Urządzenie kanału: %1").arg(FromCp(served->Device));
    // A failed device is reported before a held one, so the holder is not shown when the device is
    // down.
    if (served->DeviceFailed) state += QStringLiteral(" (niedostępne)");
    else if (served->Held) state += QStringLiteral(" (zajęty przez: %1)").arg(FromCp(served->HolderName));
  }
  HubStateLB->setText(state);
}

bool TOrvoCommHubPropForm::Execute(AnsiString& channelName, AnsiString& standardTimeout) {
  TOrvoCommHubProps p = Props();
  p.Select(channelName);
  // A blank timeout keeps the one already in the field from earlier use of this dialog.
  if (!Trim(standardTimeout).empty()) p.StandardTimeout = standardTimeout;
  SetFields(p);
  ShowHubState();
  // Centred on the parent's top-level window before showing.
  if (parentWidget()) move(parentWidget()->window()->geometry().center() - rect().center());
  // On cancel the caller's strings are left untouched.
  if (exec() != QDialog::Accepted) return false;
  const TOrvoCommHubProps chosen = Props();
  channelName = chosen.ChannelName();
  standardTimeout = chosen.StandardTimeout;
  return true;
}

TOrvoCommHubPropForm::~TOrvoCommHubPropForm() {
  // The link outlives its dialog at the end of the program.
  if (printer_) printer_->HubChannelDialog = nullptr;
}

void TOrvoCommHubPropForm::AttachTo(TFPrinter& printer) {
  printer_ = &printer;
  // The lambda captures this, which is why the destructor must clear the callback.
  printer.HubChannelDialog = [this](AnsiString& channelName, AnsiString& standardTimeout) {
    return Execute(channelName, standardTimeout);
  };
}

}  // namespace quorvel::ui
