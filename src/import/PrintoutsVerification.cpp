/*
 * Runs the browser's verification actions without their windows: finding the receipt of a printout
 * for "Sprawdź", filling a daily-report document from an electronic-copy file, and checking a
 * whole file's signature against the printer. VerifyBTClick sends the chooser's option to
 * DailyReportCheck or FileCheck, and both work on the browser's current file row and stop early
 * when VerificationAvailable finds no row. The file check reads the data and signature through
 * ReadFileSignature, shows progress through the view, then hands the data to the printer as a
 * stream and shows the result text in the same state object.
 */
#include "import/PrintoutsVerification.h"

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "archive/PrintoutScanner.h"
#include "archive/QVDDeviceInfo.h"
#include "base/Errors.h"
#include "base/FileUtils.h"
#include "base/TextUtils.h"
#include "ecopy/uDailyReportExtractor.h"
#include "import/TPrintoutsBrowser.h"
#include "links/FiscalPrinter.h"

namespace quorvel {

// The number range is narrowed to one printout and the scan stops at its first match. The
// per-printout callback does nothing, because only the filler writes into `receipt`. Clearing
// first keeps an earlier search's fields out of this one.
bool FindPrintoutReceipt(const std::filesystem::path& file, int32_t printoutNo, TReceipt& receipt) {
  TSearchRec criteria;
  criteria.PrintoutNoFrom = criteria.PrintoutNoTo = printoutNo;
  criteria.StopAtFirst = true;
  receipt.Clear();
  TReceiptFiller filler(receipt);
  return ScanPrintouts(criteria, file, [](const TRcpData&, int32_t) {}, &filler);
}

bool CheckReceiptBTClick(TPrintoutsBrowser& browser, TReceipt& receipt) {
  // A row index at or past the record count, which includes every row of an empty list, gives the
  // message instead of indexing the set.
  const std::size_t row = browser.RcpRow;
  if (row < browser.RCPSet.RecordCount() &&
      FindPrintoutReceipt(browser.RCPSet[row].File.str(), browser.RCPSet[row].PrintoutNo, receipt))
    return true;
  browser.Prompts().ShowMessage("Nie znaleziono paragonu spełniającego zadane kryteria"_cp, "Inforamcja",
                                TMessageKind::Information);
  return false;
}

std::string_view TVerifyTypeChoice::OptionText(TOption option) {
  return option == ECopyFile ? "Plik kopii elektronicznej"_cp : "Raport dobowy"_cp;
}

// False when the file list is empty, because then no row index is below the count.
bool VerificationAvailable(const TPrintoutsBrowser& browser) {
  return browser.FileRow < browser.PrintoutsSet.RecordCount();
}

namespace {

// The time printed on the last time line ("ˇ" from character 2) of a file: the daily report's
// own closing time. None when no line reads as a time.
std::optional<TDateTime> LastPrintedTime(const std::filesystem::path& file) {
  // Lines are read from the last one back. Lines shorter than two characters are skipped, and the
  // marker is searched for from index 1 onward.
  const std::string text = ReadFileBytes(file);
  const std::vector<std::string_view> lines = SplitLines(text);
  for (std::size_t k = lines.size(); k-- > 0;) {
    const std::string_view line = lines[k];
    const auto at = line.size() < 2 ? std::string_view::npos : line.find('\xA1', 1);
    if (at == std::string_view::npos) continue;
    try {
      return ParseTimeHm(TrimView(line.substr(at + 1)));
    } catch (const EConvertError&) {
      // Only the last line that holds the marker is tried. If its text does not parse as a time,
      // no earlier line is looked at.
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

// The three extractor calls each read the same file by path. The printed time replaces the
// picker's value only when one was found; otherwise the record's time stays.
void ReadDailyReportDocument(const std::filesystem::path& file, TDailyReportDocument& document) {
  TDailyReportExtractor extractor;
  const AnsiString unique = extractor.ReadUniqueNo(file);
  const AnsiString control = extractor.ReadControlNo(file);
  const RFMRecord record = extractor.ExtractDailyReport(file, true);
  document.ShowDailyRecord(record, unique, control);
  // The record of the report that fiscalised the device carries the fiscalisation's time, not
  // the time the report was printed with and signed over; the window shows the printed one.
  if (const auto printed = LastPrintedTime(file)) document.PrintoutTimePicker = *printed;
}

bool DailyReportCheck(TPrintoutsBrowser& browser, const TOpenReportWindow& openWindow) {
  if (!VerificationAvailable(browser)) return false;
  // The window is opened before anything is read. A browser that is not showing an electronic copy
  // therefore gets an empty window, and an extraction error is raised after the window is already
  // open.
  TDailyReportDocument& document = openWindow();
  if (browser.IsECopy) ReadDailyReportDocument(browser.PrintoutsSet[browser.FileRow].File, document);
  return true;
}

TVerifyFileState::TVerifyFileState()
    : Comment("Trwa weryfikacja pliku kopii elektronicznej. Może to potrwać kilka minut."_cp),
      Status("Trwa weryfikacja") {}

namespace {

bool ReadFileSignature(const std::filesystem::path& file, TReportFileHeader& header, AnsiString& data,
                       AnsiString& signature) {
  if (!ReadReportFileHeader(file, header)) return false;
  // Negative sizes or offsets are refused here, before they are cast to size_t, where they would
  // turn into huge lengths.
  if (header.DataOffset < 0 || header.DataSize < 0 || header.LineSize < 0) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  // An offset past the end makes the following read fail, and that failure is caught by the count
  // check.
  in.seekg(header.DataOffset);
  data.assign(static_cast<std::size_t>(header.DataSize), '\0');
  in.read(data.data(), header.DataSize);
  if (!in || in.gcount() != header.DataSize) return false;
  AnsiString after(static_cast<std::size_t>(header.LineSize) + 1, '\0');
  in.read(after.data(), static_cast<std::streamsize>(after.size()));
  // Near the end of the file fewer than LineSize + 1 bytes may come back; the buffer is cut to
  // what was really read.
  after.resize(static_cast<std::size_t>(in.gcount()));
  // A file cut off after its data, or one whose data size is wrong, has no signature where it
  // should be; the printer would only be asked to refuse it.
  const auto colon = after.find(':');
  if (colon == AnsiString::npos) return false;
  signature = Trim(std::string_view(after).substr(colon + 1));
  return !signature.empty();
}

}  // namespace

bool ReadFileSignature(const std::filesystem::path& file, AnsiString& data, AnsiString& signature) {
  TReportFileHeader header;
  return ReadFileSignature(file, header, data, signature);
}

TVerifyOutcome VerifyECopyFile(const std::filesystem::path& file, std::string_view uniqueNo, TFPrinter* printer,
                               TUserPrompts& prompts, TVerifyFileView* view, AnsiString* signatureSent,
                               int pauseMs) {
  TReportFileHeader header;
  AnsiString data, signature;
  if (!ReadFileSignature(file, header, data, signature)) {
    prompts.ShowMessage("Błędny plik lub brak dostępu"_cp, "Informacja", TMessageKind::Information);
    return TVerifyOutcome::NotChecked;
  }
  // The signature is upper-cased before it is sent to the printer and before it is handed back
  // through `signatureSent`.
  signature = AnsiUpperCase(signature);
  // A directory opened in place does not tell the browser its device; the file's header does.
  const AnsiString unique = uniqueNo.empty() ? UniqueNoForPrinter(header.UniqueNo) : AnsiString(uniqueNo);
  if (signatureSent) *signatureSent = signature;
  TVerifyFileState state;
  if (view) view->ShowProgress(state);
  // Messages are pumped before and after the pause, so the progress window can paint before the
  // blocking printer call.
  prompts.PumpMessages();
  if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  prompts.PumpMessages();
  std::istringstream stream(std::move(data));
  // With no printer the result is negative and nothing is sent.
  const bool positive = printer != nullptr && printer->VerifyStream(stream, signature, unique, kVerifyFile);
  // The same state object shown as progress is reused for the result: only its status changes and
  // its OK button is enabled.
  state.Status = AnsiString(VerificationResultText(positive));
  state.OKEnabled = true;
  if (view) {
    view->HideProgress();
    view->ShowResult(state);
  }
  return positive ? TVerifyOutcome::Positive : TVerifyOutcome::Negative;
}

TVerifyOutcome FileCheck(TPrintoutsBrowser& browser, TFPrinter* printer, TVerifyFileView* view) {
  if (!VerificationAvailable(browser)) return TVerifyOutcome::NotChecked;
  // The browser's unique number may be empty; VerifyECopyFile then takes the one from the file's
  // header.
  return VerifyECopyFile(browser.PrintoutsSet[browser.FileRow].File, browser.UniqueNo, printer, browser.Prompts(),
                         view);
}

void VerifyBTClick(TPrintoutsBrowser& browser, std::optional<TVerifyTypeChoice::TOption> choice,
                   const TOpenReportWindow& openWindow, TFPrinter* printer, TVerifyFileView* view) {
  if (!choice) return;
  // Any option other than DailyReport runs the whole-file check.
  if (*choice == TVerifyTypeChoice::DailyReport) DailyReportCheck(browser, openWindow);
  else FileCheck(browser, printer, view);
}

}  // namespace quorvel
