// The import wizard: the kind of device, its port and the range of data, then an import of the
// core into a new printouts browser, with its progress on the last page.
#pragma once

#include <QPointer>
#include <QWizard>
#include <memory>
#include <string_view>

class QPushButton;

namespace Ui {
class TQVXSelectSourceForm;
}

namespace quorvel {
class TPrintoutsBrowser;
}

namespace quorvel::ui {

class TQVXMainForm;
class TQVXPrinoutsForm;

class TQVXSelectSourceForm : public QWizard {
  Q_OBJECT

 public:
  // The pages in the wizard's order.
  enum TPage { DeviceKindPage, DataKindPage, PortPage, CardDirPage, UniqueNoPage, RangePage, DateRangePage,
               NumberRangePage, ExecutePage };

  explicit TQVXSelectSourceForm(TQVXMainForm& mainForm, QWidget* parent = nullptr);
  // Stores the chosen range option as the configuration's "ImportRangeType".
  ~TQVXSelectSourceForm() override;

  int nextId() const override;
  // Whether a page takes part in the walk (the card pages and the data-kind page do not).
  bool PageEnabled(int id) const;

  QPushButton* BackBT = nullptr;    // "< &Wróć"
  QPushButton* NextBT = nullptr;    // "&Dalej >"
  QPushButton* FinishBT = nullptr;  // "&Wykonaj", then "&Koniec"
  QPushButton* CancelBT = nullptr;  // "Anuluj"

  // The browser the import fills (none before the execution page).
  TQVXPrinoutsForm* BrowserForm() const { return browserForm_; }
  bool ImportRunning() const { return running_; }
  bool ImportEnded() const { return ended_; }

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShowTimer();
  void PortChanged(const QString& text);
  void SettingsBTClick();
  void RangeChanged();
  void PageChanged(int id);
  void ButtonClicked(int which);
  void UpdateButtons();
  void StartImport();
  void ImportTimer();
  void OnProgress(std::string_view fileName, std::string_view message, int count);
  void OnPosition(int position, int maximum);
  int RangeType() const;

  std::unique_ptr<Ui::TQVXSelectSourceForm> ui_;
  TQVXMainForm& main_;
  QPointer<TQVXPrinoutsForm> browserForm_;
  bool dataKindEnabled_ = true;
  bool shownOnce_ = false;
  bool started_ = false;  // the import of this execution page has started
  bool running_ = false;
  bool ended_ = false;
};

}  // namespace quorvel::ui
