// The browser's verifications without their windows: "Sprawdź" of the printouts page, the
// chooser of "Weryfikacja", the daily-report check and the whole-file check with its progress
// window. The windows call these and show what they fill.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "base/Cp1250.h"
#include "base/UserPrompts.h"
#include "ecopy/uReceipt.h"
#include "import/DailyReportDocument.h"
#include "import/Verification.h"

namespace quorvel {

class TFPrinter;
class TPrintoutsBrowser;

// ---- "Sprawdź" of the printouts page ----

// Fills a cleared `receipt` from the printout numbered `printoutNo` of `file` (any kind);
// false when the file holds no such printout. Raises EQuorvelError when the file does not read.
bool FindPrintoutReceipt(const std::filesystem::path& file, int32_t printoutNo, TReceipt& receipt);
// The printout of the current row of the printout list; when there is none, the message
// "Nie znaleziono paragonu spełniającego zadane kryteria" ("Inforamcja") and false.
bool CheckReceiptBTClick(TPrintoutsBrowser& browser, TReceipt& receipt);

// ---- "Weryfikacja" ----

// The chooser: caption, comment and its two options, "Raport dobowy" preselected.
struct TVerifyTypeChoice {
  enum TOption { ECopyFile = 0, DailyReport = 1 };
  static std::string_view Caption() { return "Wybór weryfikacji"_cp; }
  static std::string_view Comment() { return "Wybierz typ weryfikacji"; }
  static std::string_view OptionText(TOption option);
  TOption Selected = DailyReport;
};

// Both checks work on the current row of the file list and only when it has rows.
bool VerificationAvailable(const TPrintoutsBrowser& browser);

// The daily-report window's fields from one electronic-copy file: its unique number, its
// control number and the daily record the extraction reads (as a single file, no records
// handed on). Extraction errors reach the caller.
void ReadDailyReportDocument(const std::filesystem::path& file, TDailyReportDocument& document);
// Opens a daily-report window and hands back its document (the window owns it).
using TOpenReportWindow = std::function<TDailyReportDocument&()>;
// The daily-report check: false, with no window opened, when it is not available. Otherwise a
// window is opened and filled from the current file when the browser shows an electronic copy,
// or left empty for typing when it shows fiscal-memory data. Extraction errors reach the caller.
bool DailyReportCheck(TPrintoutsBrowser& browser, const TOpenReportWindow& openWindow);

// ---- the whole-file check ----

// What the progress window shows.
struct TVerifyFileState {
  AnsiString Caption = "Weryfikacja";
  AnsiString Title = "Weryfikacja pliku";
  AnsiString Comment;
  AnsiString StatusCaption = "Status:";
  AnsiString Status;
  bool OKEnabled = false;
  TVerifyFileState();
};

// The progress window: shown without waiting while the printer works, hidden, then shown
// modally with the result.
class TVerifyFileView {
 public:
  virtual ~TVerifyFileView() = default;
  virtual void ShowProgress(const TVerifyFileState& state) = 0;
  virtual void HideProgress() = 0;
  virtual void ShowResult(const TVerifyFileState& state) = 0;
};

// The printout data (`DataSize` bytes from `DataOffset`) and the signature stored after them
// (the text after the first ":" of the next `LineSize` + 1 bytes, trimmed). False when the
// header does not read, the data run past the end of the file or no signature follows them.
bool ReadFileSignature(const std::filesystem::path& file, AnsiString& data, AnsiString& signature);

// The whole-file check of one electronic-copy file against the printer (none counts as a
// negative answer). An empty `uniqueNo` takes the one of the file's header. A file that does not read is reported ("Błędny plik lub brak dostępu",
// "Informacja") before any printer traffic and gives NotChecked. `pauseMs` is the pause that
// lets the progress window paint before the printer is asked.
TVerifyOutcome VerifyECopyFile(const std::filesystem::path& file, std::string_view uniqueNo, TFPrinter* printer,
                               TUserPrompts& prompts, TVerifyFileView* view, AnsiString* signatureSent = nullptr,
                               int pauseMs = 200);
// The file check of the browser: the current file and the unique number the browser knows;
// NotChecked when it is not available.
TVerifyOutcome FileCheck(TPrintoutsBrowser& browser, TFPrinter* printer, TVerifyFileView* view);

// "Weryfikacja" once the chooser has closed: its choice, or none for "Anuluj" (nothing runs).
void VerifyBTClick(TPrintoutsBrowser& browser, std::optional<TVerifyTypeChoice::TOption> choice,
                   const TOpenReportWindow& openWindow, TFPrinter* printer, TVerifyFileView* view);

}  // namespace quorvel
