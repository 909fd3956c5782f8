// The hub channel dialog: which channel of the communication hub the printer link opens, the
// client name it connects as, and the two time-outs. A view over TOrvoCommHubProps.
#pragma once

#include <QDialog>

#include "base/Cp1250.h"
#include "links/OrvoCommHubProps.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace quorvel {
class TFPrinter;
}

namespace quorvel::ui {

class TOrvoCommHubPropForm : public QDialog {
  Q_OBJECT
 public:
  explicit TOrvoCommHubPropForm(QWidget* parent = nullptr);
  ~TOrvoCommHubPropForm() override;

  // Shows the dialog modally with the entry named `channelName` (the first when none is) and the
  // standard time-out's text; on OK both hold the user's choice and true is returned.
  bool Execute(AnsiString& channelName, AnsiString& standardTimeout);
  // Makes this dialog the printer link's hub channel dialog (its ConfigurePort shows it).
  void AttachTo(TFPrinter& printer);

  // The fields as the controls hold them.
  TOrvoCommHubProps Props() const;

  QLineEdit* ChannelNumber = nullptr;
  QComboBox* ChannelName = nullptr;
  QLineEdit* ClientName = nullptr;
  QLineEdit* StandardTimeoutED = nullptr;
  QLineEdit* TestTimeoutED = nullptr;
  // What the running hub does with the chosen channel.
  QLabel* HubStateLB = nullptr;

 private:
  void ChannelNameChange(int index);
  void ShowHubState();
  void SetFields(const TOrvoCommHubProps& props);

  TFPrinter* printer_ = nullptr;  // the link this dialog is attached to
};

}  // namespace quorvel::ui
