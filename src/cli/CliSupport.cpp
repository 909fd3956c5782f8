/*
 * Shared helpers for the quorvel-cli commands: TArgs splits a command's words into positional
 * arguments and known options, the option helpers turn --baud, --timeout, --port and --channel
 * into settings of the printer and device links, and the writers convert the core's Windows-1250
 * texts to UTF-8 for plain and JSON output. Problems with the arguments are thrown as TUsageError,
 * which Main turns into exit status 2.
 */
#include "cli/CliSupport.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <ostream>

#include "archive/uConfig.h"
#include "base/Cp1250.h"
#include "base/Errors.h"
#include "base/FileUtils.h"
#include "base/TextUtils.h"
#include "cli/TerminalPrompts.h"
#include "import/DeviceLink.h"
#include "links/FiscalPrinter.h"
#include "links/R5Devices.h"

namespace quorvel::cli {

// 0 when the context has no terminal prompts, since no break can have been confirmed then.
int TCliContext::ConfirmedBreak() const { return Terminal ? Terminal->ConfirmedBreak() : 0; }

TArgs::TArgs(const std::vector<std::string>& args, std::initializer_list<TOptionSpec> options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Words shorter than three characters or not starting with "--" are positional, so "-h", "--"
    // and negative numbers such as "-5" never count as options.
    if (a.size() < 3 || a.compare(0, 2, "--") != 0) {
      positional_.push_back(a);
      continue;
    }
    std::string name = a.substr(2);
    std::optional<std::string> inlineValue;
    // "--port=COM1" splits into the name port and the inline value COM1; "--port=" gives an empty
    // value.
    if (const auto eq = name.find('='); eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    const TOptionSpec* spec = nullptr;
    for (const auto& o : options)
      if (o.Name == name) spec = &o;
    if (!spec) throw TUsageError("nieznana opcja --" + name);
    std::vector<std::string> values;
    if (inlineValue) {
      if (spec->Values != 1) throw TUsageError("opcja --" + name + " nie przyjmuje wartości =");
      values.push_back(*inlineValue);
    } else {
      // Values are taken from the following words whatever they look like, so "--numbers 1 --json"
      // uses "--json" as the second number.
      for (int k = 0; k < spec->Values; ++k) {
        if (i + 1 >= args.size()) throw TUsageError("opcja --" + name + " wymaga wartości");
        values.push_back(args[++i]);
      }
    }
    // Each occurrence is kept as its own entry, in order; a flag is stored with an empty vector,
    // e.g. "--json" as {} and "--numbers 1 5" as {1, 5}.
    options_.emplace(name, std::move(values));
  }
}

const std::string& TArgs::Required(std::size_t index, std::string_view what) const {
  if (index >= positional_.size()) throw TUsageError("brak argumentu " + std::string(what));
  return positional_[index];
}

void TArgs::ExpectAtMost(std::size_t count) const {
  if (positional_.size() > count) throw TUsageError("nadmiarowy argument " + positional_[count]);
}

bool TArgs::Flag(std::string_view name) const { return options_.find(name) != options_.end(); }

std::optional<std::string> TArgs::Option(std::string_view name) const {
  auto [b, e] = options_.equal_range(name);
  std::optional<std::string> v;
  // Entries without values are skipped, so the result is the first value of the last occurrence
  // that has one.
  for (auto it = b; it != e; ++it)
    if (!it->second.empty()) v = it->second.front();
  return v;
}

std::vector<std::string> TArgs::Options(std::string_view name) const {
  std::vector<std::string> out;
  auto [b, e] = options_.equal_range(name);
  for (auto it = b; it != e; ++it)
    if (!it->second.empty()) out.push_back(it->second.front());
  return out;
}

std::vector<std::string> TArgs::Values(std::string_view name) const {
  auto [b, e] = options_.equal_range(name);
  std::vector<std::string> v;
  for (auto it = b; it != e; ++it) v = it->second;
  return v;
}

std::optional<int> TArgs::IntOption(std::string_view name) const {
  const auto v = Option(name);
  if (!v) return std::nullopt;
  int32_t n = 0;
  // For example "--baud 9600" gives 9600, while "--baud fast" is a usage error naming the option
  // and the text.
  if (!TryStrToInt(*v, n)) throw TUsageError("opcja --" + std::string(name) + " wymaga liczby: " + *v);
  return n;
}

std::optional<int32_t> TimeoutOption(const TArgs& args) {
  const auto t = args.IntOption("timeout");
  if (t && *t <= 0) throw TUsageError("--timeout: niepoprawny czas");
  return t;
}

std::optional<int32_t> DeviceWaitBound(const TArgs& args, const TCliContext& ctx) {
  if (const auto t = TimeoutOption(args)) return t;
  // Without a keyboard nobody can press Esc, so a 15 s bound replaces the links' long waits.
  if (!ctx.KeysFromTerminal) return kDefaultDeviceWaitMs;
  return std::nullopt;
}

bool ApplyBaudOption(const TArgs& args, TFPrinter& printer) {
  const auto baud = args.IntOption("baud");
  if (!baud) return false;
  if (*baud <= 0) throw TUsageError("--baud: niepoprawna prędkość");
  printer.COMPort.SetBaudValue(static_cast<uint32_t>(*baud));
  return true;
}

void ApplyTimeoutOption(const TArgs& args, TFPrinter& printer) {
  const auto t = TimeoutOption(args);
  if (!t) return;
  printer.COMPort.RdTimeout = printer.COMPort.WrTimeout = *t;
  printer.HubReadTimeout = *t;
  printer.PacketTimeout = *t;
}

void ApplyTimeoutOption(const TArgs& args, TDeviceLinks& links) {
  const auto t = TimeoutOption(args);
  if (!t) return;
  ApplyTimeoutOption(args, links.Printer);
  links.Limits.FrameStartTimeout = links.Limits.FrameRestTimeout = *t;
  links.TaxiTimeout = *t;
  // Every register wait takes the timeout except its silent wait, which can only shrink: if it
  // were 2000 ms, --timeout 500 makes it 500 and --timeout 5000 leaves it at 2000.
  TR5Device& reg = links.Register;
  reg.HubByteTimeout = *t;
  reg.ReplyTimeout = *t;
  reg.Comm.RdTimeout = reg.Comm.WrTimeout = *t;
  // A register that did not answer is waited for no longer than its usual pause.
  reg.SilentRegisterWait = std::min(reg.SilentRegisterWait, *t);
}

void WriteText(std::ostream& out, std::string_view cp1250) { out << Cp1250ToUtf8(cp1250); }

void WriteLine(std::ostream& out, std::string_view cp1250) { out << Cp1250ToUtf8(cp1250) << '\n'; }

json JsonText(std::string_view cp1250) { return Cp1250ToUtf8(cp1250); }

json JsonDate(TDateTime value) {
  // A zero date means no date and becomes JSON null instead of a formatted date.
  if (value == 0) return nullptr;
  return FormatIso(value);
}

void WriteJsonLine(std::ostream& out, const json& value) { out << value.dump() << '\n'; }

std::string PathArg(const std::string& arg) { return arg; }

void RequireReadableFile(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw EFileError(FileErrorMessage("Nie można otworzyć pliku"_cp, path, EISDIR));
  // A directory is refused first with EISDIR; then one byte is read, so a file that cannot be
  // opened fails here.
  ReadFilePrefix(path, 1);
}

std::string DevicePort(const TArgs& a, const TConfig& config, std::string_view fallback) {
  const auto port = a.Option("port");
  // --port arrives in UTF-8 and is converted for the links; the fallback is already Windows-1250
  // and is used as it is.
  const std::string name = port ? Utf8ToCp1250(*port) : std::string(fallback);
  const auto channel = a.Option("channel");
  if (!SameText(Trim(name), "OrvoCommHub")) {
    if (channel) throw TUsageError("--channel dotyczy portu OrvoCommHub (koncentratora)");
    return name;
  }
  // --channel takes precedence over the configuration's ChannelName; a blank result is a usage
  // error before any hub port name is built.
  const std::string chosen = channel ? Utf8ToCp1250(*channel) : config.ChannelName;
  if (Trim(chosen).empty()) throw TUsageError("podaj --channel NAZWA (kanał koncentratora)");
  return HubPortNameFor(chosen);
}

}  // namespace quorvel::cli
