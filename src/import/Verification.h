// What the three verifications share: the outcome of a check and the texts of its label.
#pragma once

#include <string_view>

#include "base/Cp1250.h"
#include "base/UserPrompts.h"
#include "ecopy/uReceipt.h"

namespace quorvel {

class TFPrinter;

// NotChecked: the document did not convert (a message was shown, the label stays as it was).
enum class TVerifyOutcome { NotChecked, Positive, Negative };

// The label of a window that has not been checked yet.
inline constexpr std::string_view kNotVerifiedLabel = "(niezweryfikowany)";

// "Weryfikacja pozytywna!" or "Weryfikacja negatywna!".
inline std::string_view VerificationResultText(bool positive) {
  return positive ? "Weryfikacja pozytywna!"_cp : "Weryfikacja negatywna!"_cp;
}

// The kinds the printer is told what it checks.
enum : int { kVerifyReceipt = 1, kVerifyInvoice = 2, kVerifyDailyReport = 3, kVerifyFile = 4 };

// A unique number as the printer takes it: every space removed.
AnsiString UniqueNoForPrinter(std::string_view typed);

// "Sprawdź" of a document window: its fields' text goes to the printer as a check of `kind`
// (no printer counts as a negative answer) and `label` shows the answer. A text that did not
// build is shown through `prompts` and leaves the label as it was.
TVerifyOutcome CheckDocumentText(const TReceiptText& text, TFPrinter* printer, std::string_view controlNo,
                                 std::string_view idNo, int kind, TUserPrompts& prompts, AnsiString& label);

}  // namespace quorvel
