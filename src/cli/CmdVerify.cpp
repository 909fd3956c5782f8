#include <iostream>

#include "archive/QVDDeviceInfo.h"
#include "archive/uConfig.h"
#include "base/Errors.h"
#include "base/TextUtils.h"
#include "cli/Commands.h"
#include "import/DailyReportDocument.h"
#include "import/PrintoutsVerification.h"
#include "import/ReceiptDocument.h"
#include "links/FiscalPrinter.h"

namespace quorvel::cli {

namespace {

// Exit statuses of verify: the printer's yes, its no (or silence), a check that could not be made.
constexpr int kPositive = 0, kCannotCheck = 1, kNegative = 3;

// The printer's answer on standard output: the text sent and the label, or one JSON object.
int Report(TCliContext& ctx, const TArgs& a, std::string_view text, TVerifyOutcome outcome) {
  const bool positive = outcome == TVerifyOutcome::Positive;
  if (a.Flag("json")) {
    nlohmann::ordered_json out;
    out["Text"] = JsonText(text);
    out["Positive"] = positive;
    ctx.Out << out.dump() << '\n';
  } else {
    WriteLine(ctx, text);
    WriteLine(ctx, VerificationResultText(positive));
  }
  return positive ? kPositive : kNegative;
}

// Runs `check` against the printer on --port, or with no printer when the port does not open.
template <class TCheck>
TVerifyOutcome AskPrinter(const TArgs& a, TCliContext& ctx, TCheck check) {
  TConfig config;
  TFPrinter printer;
  const bool open = OpenPrinter(printer, config, a, ctx);
  printer.UserBroke = false;
  const TVerifyOutcome outcome = check(open ? &printer : nullptr);
  const bool broke = printer.UserBroke;
  printer.ClosePort();
  if (broke) throw EQuorvelError(std::string("Komunikacja została przerwana przez użytkownika."_cp));
  return outcome;
}

template <class TDocument>
int CheckDocument(TDocument& doc, const TArgs& a, TCliContext& ctx) {
  const TReceiptText text = doc.VerificationText();
  if (!text.Ok) {
    ctx.Prompts.ShowMessage(text.Message, text.Title, TMessageKind::Error);
    return kCannotCheck;
  }
  const TVerifyOutcome outcome = AskPrinter(a, ctx, [&](TFPrinter* p) { return doc.Check(p, ctx.Prompts); });
  if (outcome == TVerifyOutcome::NotChecked) return kCannotCheck;
  return Report(ctx, a, text.Text, outcome);
}

int VerifyReceipt(const std::vector<std::string>& args, TCliContext& ctx) {
  TArgs a(args, {{"port", 1}, {"channel", 1}, {"json", 0}, {"baud", 1}, {"timeout", 1}, {"document", 1}, {"type", 1}});
  TReceiptDocument doc;
  if (auto document = a.Option("document")) {
    a.ExpectAtMost(0);
    if (!a.Option("port")) throw TUsageError("brak --port");
    const std::string type = a.Option("type").value_or("paragon");
    if (type != "paragon" && type != "faktura") throw TUsageError("--type: paragon albo faktura");
    if (!doc.LoadReceipt(PathArg(*document), ctx.Prompts)) return kCannotCheck;
    doc.DocTypeCBChange(type == "faktura" ? 1 : 0);
  } else {
    const std::string& file = a.Required(0, "FILE");
    int32_t number = 0;
    if (!TryStrToInt(a.Required(1, "PRINTOUTNO"), number) || number < 0)
      throw TUsageError("PRINTOUTNO to numer wydruku");
    a.ExpectAtMost(2);
    if (a.Option("type")) throw TUsageError("--type tylko z --document");
    if (!a.Option("port")) throw TUsageError("brak --port");
    TReceipt receipt;
    if (!FindPrintoutReceipt(PathArg(file), number, receipt)) {
      ctx.Prompts.ShowMessage("Nie znaleziono paragonu spełniającego zadane kryteria"_cp, "Inforamcja",
                              TMessageKind::Error);
      return kCannotCheck;
    }
    doc.ShowReceipt(receipt);
  }
  return CheckDocument(doc, a, ctx);
}

int VerifyReport(const std::vector<std::string>& args, TCliContext& ctx) {
  TArgs a(args, {{"port", 1}, {"channel", 1}, {"json", 0}, {"baud", 1}, {"timeout", 1}, {"document", 1}});
  TDailyReportDocument doc;
  if (auto document = a.Option("document")) {
    a.ExpectAtMost(0);
    if (!a.Option("port")) throw TUsageError("brak --port");
    if (!doc.LoadReport(PathArg(*document), ctx.Prompts)) return kCannotCheck;
  } else {
    const std::string& file = a.Required(0, "FILE");
    a.ExpectAtMost(1);
    if (!a.Option("port")) throw TUsageError("brak --port");
    ReadDailyReportDocument(PathArg(file), doc);
  }
  return CheckDocument(doc, a, ctx);
}

// Progress of the file check on standard error, one line, unless --quiet.
class TFileProgress : public TVerifyFileView {
 public:
  explicit TFileProgress(TCliContext& ctx) : ctx_(ctx) {}
  void ShowProgress(const TVerifyFileState& state) override {
    if (!ctx_.Quiet) WriteLine(ctx_.Err, state.Title + ": " + state.Status);
  }
  void HideProgress() override {}
  void ShowResult(const TVerifyFileState&) override {}

 private:
  TCliContext& ctx_;
};

int VerifyFile(const std::vector<std::string>& args, TCliContext& ctx) {
  TArgs a(args, {{"port", 1}, {"channel", 1}, {"json", 0}, {"baud", 1}, {"timeout", 1}, {"unique", 1}});
  const std::filesystem::path file = PathArg(a.Required(0, "FILE"));
  a.ExpectAtMost(1);
  if (!a.Option("port")) throw TUsageError("brak --port");
  // A file that does not read is reported before the printer is opened.
  AnsiString data, signature;
  if (!ReadFileSignature(file, data, signature)) {
    VerifyECopyFile(file, "", nullptr, ctx.Prompts, nullptr);  // shows the file check's own message
    return kCannotCheck;
  }
  // A unique number given in place of the header's is checked as the document windows check theirs.
  const AnsiString unique = UniqueNoForPrinter(Utf8ToCp1250(a.Option("unique").value_or("")));
  if (a.Option("unique") && unique.size() != 11) {
    ctx.Prompts.ShowMessage("Błędna wartość \"Nr unikatowy\""_cp, "Błędne dane"_cp, TMessageKind::Error);
    return kCannotCheck;
  }
  TFileProgress progress(ctx);
  AnsiString sent;
  const TVerifyOutcome outcome = AskPrinter(
      a, ctx, [&](TFPrinter* p) { return VerifyECopyFile(file, unique, p, ctx.Prompts, &progress, &sent, 0); });
  if (outcome == TVerifyOutcome::NotChecked) return kCannotCheck;
  return Report(ctx, a, sent, outcome);
}

}  // namespace

// Asks the fiscal printer to confirm a receipt or invoice, a daily report or a whole file.
int CmdVerify(const std::vector<std::string>& args, TCliContext& ctx) {
  if (args.empty()) throw TUsageError("brak rodzaju: receipt, report albo file");
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "receipt") return VerifyReceipt(rest, ctx);
  if (args[0] == "report") return VerifyReport(rest, ctx);
  if (args[0] == "file") return VerifyFile(rest, ctx);
  throw TUsageError("nieznany rodzaj weryfikacji: " + args[0]);
}

}  // namespace quorvel::cli
