/*
 * Builds a modal serial-port settings dialog of five combo boxes and converts between their
 * indices and a TPortDialogSettings. The constructor creates the boxes, so SetSettings and
 * Settings work only after it has run. SetSettings moves each box to the value it is given, and
 * Settings turns the current indices back into numbers, so the item order chosen in the
 * constructor is part of that conversion.
 */
#include "PortSetupDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "QtText.h"

namespace quorvel::ui {

namespace {
// The speeds offered, in bits per second; SetSettings looks a value up among them by its decimal
// text.
constexpr uint32_t kSpeeds[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200};
}

TPortSetupDialog::TPortSetupDialog(const QString& portName, QWidget* parent) : QDialog(parent) {
  setObjectName("PortSetupDialog");
  setWindowTitle(QStringLiteral("Właściwości: %1").arg(portName));
  auto* form = new QFormLayout;
  // Makes one labelled row; the label is the box's buddy, so the ampersand in its caption gives
  // the box a keyboard shortcut.
  auto add = [&](const QString& caption, QComboBox*& box, const QString& name, const QStringList& items) {
    box = new QComboBox(this);
    box->setObjectName(name);
    box->addItems(items);
    auto* label = new QLabel(caption, this);
    label->setBuddy(box);
    form->addRow(label, box);
  };
  QStringList speeds;
  for (uint32_t s : kSpeeds) speeds << QString::number(s);
  add(QStringLiteral("&Liczba bitów na sekundę:"), speed_, "BaudRate", speeds);
  // Item order matters: Settings reads the data bits as index plus 5, so "5" must stay first and
  // "8" last.
  add(QStringLiteral("&Bity danych:"), dataBits_, "DataBits", {"5", "6", "7", "8"});
  add(QStringLiteral("&Parzystość:"), parity_, "Parity",
      {QStringLiteral("Brak"), QStringLiteral("Nieparzysta"), QStringLiteral("Parzysta"),
       QStringLiteral("Znacznik"), QStringLiteral("Odstęp")});
  add(QStringLiteral("Bi&ty stopu:"), stopBits_, "StopBits", {"1", "1,5", "2"});
  add(QStringLiteral("&Sterowanie przepływem:"), flow_, "FlowControl",
      {QStringLiteral("Xon/Xoff"), QStringLiteral("Sprzętowe"), QStringLiteral("Brak")});
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setObjectName("OkBT");
  buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole)->setObjectName("CancelBT");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  setMinimumWidth(340);
  NameControlsForAccessibility(*this);
}

void TPortSetupDialog::SetSettings(const TPortDialogSettings& s) {
  const int speed = speed_->findText(QString::number(s.BaudRate));
  if (speed >= 0) {
    speed_->setCurrentIndex(speed);
  } else {
    // A speed outside the list is kept as it is rather than changed behind the user's back.
    speed_->addItem(QString::number(s.BaudRate));
    speed_->setCurrentIndex(speed_->count() - 1);
  }
  // Out-of-range values are clamped rather than rejected: 7 gives index 2, while 3 becomes 5 and 9
  // becomes 8.
  dataBits_->setCurrentIndex(std::clamp<int>(s.DataBits, 5, 8) - 5);
  parity_->setCurrentIndex(std::min<int>(s.Parity, 4));
  stopBits_->setCurrentIndex(std::min<int>(s.StopBits, 2));
  // Xon/Xoff wins when both flags are set; with neither set, "Brak" is selected.
  flow_->setCurrentIndex(s.XonXoff ? 0 : s.RtsCts ? 1 : 2);
}

TPortDialogSettings TPortSetupDialog::Settings() const {
  TPortDialogSettings s;
  s.BaudRate = speed_->currentText().toUInt();
  s.DataBits = static_cast<uint8_t>(dataBits_->currentIndex() + 5);
  s.Parity = static_cast<uint8_t>(parity_->currentIndex());
  // The index is stored as it is, so "1,5" comes back as 1 and "2" as 2.
  s.StopBits = static_cast<uint8_t>(stopBits_->currentIndex());
  s.XonXoff = flow_->currentIndex() == 0;
  s.RtsCts = flow_->currentIndex() == 1;
  return s;
}

}  // namespace quorvel::ui
