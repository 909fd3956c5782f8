/*
 * Turns a built document text into a printer check: a text that failed to build shows its message
 * and stops, otherwise the printer's answer sets the label.
 */
#include "import/Verification.h"

#include "base/TextUtils.h"
#include "links/FiscalPrinter.h"

namespace quorvel {

AnsiString UniqueNoForPrinter(std::string_view typed) { return WithoutSpaces(typed); }

TVerifyOutcome CheckDocumentText(const TReceiptText& text, TFPrinter* printer, std::string_view controlNo,
                                 std::string_view idNo, int kind, TUserPrompts& prompts, AnsiString& label) {
  if (!text.Ok) {
    prompts.ShowMessage(text.Message, text.Title, TMessageKind::Error);
    return TVerifyOutcome::NotChecked;
  }
  // The control number is sent upper-cased and the unique number with its spaces removed.
  const bool positive =
      printer != nullptr && printer->VerifyText(text.Text, AnsiUpperCase(controlNo), UniqueNoForPrinter(idNo), kind);
  label = AnsiString(VerificationResultText(positive));
  return positive ? TVerifyOutcome::Positive : TVerifyOutcome::Negative;
}

}  // namespace quorvel
