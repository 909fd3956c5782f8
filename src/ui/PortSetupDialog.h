// The set-up dialog of a serial port: speed, data bits, parity, stop bits and flow control.
#pragma once

#include <QDialog>

#include "base/UserPrompts.h"

class QComboBox;

namespace quorvel::ui {

class TPortSetupDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TPortSetupDialog(const QString& portName, QWidget* parent = nullptr);

  void SetSettings(const TPortDialogSettings& settings);
  TPortDialogSettings Settings() const;

 private:
  QComboBox* speed_;
  QComboBox* dataBits_;
  QComboBox* parity_;
  QComboBox* stopBits_;
  QComboBox* flow_;
};

}  // namespace quorvel::ui
