// `burn`: the fiscal-memory archive to a disc, as the burn window's "Nagraj" writes it, or to an
// ISO image file with a "stdio:PATH" drive. `burn --list` names the recorders the window offers.
// Progress goes to standard error: a bar on a terminal, one line a step otherwise.
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "archive/QVDDeviceInfo.h"
#include "archive/uConfig.h"
#include "base/Cp1250.h"
#include "base/Errors.h"
#include "base/TextUtils.h"
#include "cli/Commands.h"
#include "cli/ProgressOutput.h"
#include "import/ArchiveBurn.h"
#include "platform/uDiscBurner.h"

namespace quorvel::cli {

namespace {

using TSteady = std::chrono::steady_clock;

// The burn's steps and its two counts (files staged, blocks written) on standard error.
class TBurnProgress {
 public:
  explicit TBurnProgress(TCliContext& ctx) : ctx_(ctx) {}
  ~TBurnProgress() { Finish(); }

  void Step(std::string_view status) {
    if (ctx_.Quiet) return;
    step_ = status;
    if (ctx_.ErrIsTerminal) return Draw(0, 0);
    WriteLine(ctx_.Err, status);
    ctx_.Err.flush();
  }

  // `unit` names what is counted ("pliki", "zapis"); a log gets at most a line a second and the last one.
  void Count(std::string_view unit, int64_t done, int64_t total) {
    if (ctx_.Quiet || total <= 0) return;
    if (ctx_.ErrIsTerminal) return Draw(done, total);
    const auto now = TSteady::now();
    if (done < total && now - lastLine_ < std::chrono::seconds(1)) return;
    if (done == total && lastUnit_ == unit && lastDone_ == done) return;
    lastLine_ = now;
    lastUnit_ = unit;
    lastDone_ = done;
    WriteLine(ctx_.Err, Format("%.*s: %lld/%lld (%d%%)", static_cast<int>(unit.size()), unit.data(),
                               static_cast<long long>(done), static_cast<long long>(total),
                               static_cast<int>(done * 100 / total)));
    ctx_.Err.flush();
  }

  void Finish() {
    if (drawn_) ctx_.Err << "\n";
    drawn_ = false;
    ctx_.Err.flush();
  }

 private:
  void Draw(int64_t done, int64_t total) {
    ctx_.Err << "\r\x1b[K" << ProgressBar(done, total);
    WriteText(ctx_.Err, step_);
    ctx_.Err.flush();
    drawn_ = true;
  }

  TCliContext& ctx_;
  AnsiString step_;
  bool drawn_ = false;
  TSteady::time_point lastLine_{};
  std::string lastUnit_;
  int64_t lastDone_ = -1;
};

// The recorder a --drive value names: a listed recorder by its address or its text form, else
// the address itself ("stdio:PATH" with PATH made absolute, or a device file).
TDiscRecorder RecorderOf(TDiscMaster& master, const std::string& drive) {
  if (drive.rfind("stdio:", 0) == 0) {
    const std::string path = PathArg(drive.substr(6));
    if (path.empty()) throw TUsageError("--drive stdio:ŚCIEŻKA wymaga ścieżki pliku obrazu");
    return TDiscRecorder::FromAddress("stdio:" + std::filesystem::absolute(path).string());
  }
  TDiscRecorderList list;
  master.ListRecorders(list);
  for (const auto& r : list)
    if (r.Address() == drive || r.ToString() == drive) return r;
  return TDiscRecorder::FromAddress(drive);
}

}  // namespace

int CmdBurn(const std::vector<std::string>& args, TCliContext& ctx) {
  TArgs a(args, {{"list", 0}, {"device", 1}, {"drive", 1}});
  a.ExpectAtMost(0);

  if (a.Flag("list")) {
    if (a.Option("drive") || a.Option("device")) throw TUsageError("--list nie łączy się z --drive ani --device");
    TDiscMaster master;
    TDiscRecorderList list;
    master.ListRecorders(list);
    for (const auto& r : list) {
      WriteText(ctx.Out, Utf8ToCp1250(r.ToString()));
      ctx.Out << "\t" << r.Address() << "\n";
    }
    return 0;
  }

  const auto drive = a.Option("drive");
  if (!drive || drive->empty()) throw TUsageError("podaj --drive NAPĘD (np. /dev/sr0 albo stdio:obraz.iso)");
  std::string device(kAllBurnDevices);
  if (const auto d = a.Option("device"); d && *d != "all" && *d != kAllBurnDevices) {
    device = Cp1250ToUtf8(DeviceNameOf(Utf8ToCp1250(*d)));
    if (device.size() != 11) throw TUsageError("--device: numer unikatowy ma 11 znaków (albo all)");
  }

  TConfig config;
  config.Load();
  const std::string fmData = FiscalMemoryFolder(ArchiveRoot(config));
  const auto devices = BurnDevices(fmData);
  if (devices.empty())
    throw EQuorvelError("Urządzenie fiskalne: (nie znaleziono) – brak katalogów urządzeń w "_cp +
                        Utf8ToCp1250(fmData));
  if (device != kAllBurnDevices && std::find(devices.begin(), devices.end(), device) == devices.end())
    throw EQuorvelError("Brak urządzenia "_cp + Utf8ToCp1250(device) + " w archiwum pamięci fiskalnej "_cp +
                        Utf8ToCp1250(fmData));

  TDiscMaster master;
  master.SelectRecorder(RecorderOf(master, *drive));
  TBurnProgress progress(ctx);
  master.OnAddProgress = [&](int64_t done, int64_t total) { progress.Count("Pliki", done, total); };
  master.OnBlockProgress = [&](int64_t done, int64_t total) { progress.Count("Zapis", done, total); };
  master.OnVerifyProgress = [&](int64_t done, int64_t total) { progress.Count("Sprawdzanie", done, total); };
  bool broken = false;
  master.OnCancelAction = [&](bool& cancel) {
    if (ctx.Prompts.UserBreakPressed()) broken = true;
    cancel = broken;
  };
  try {
    if (!BurnArchive(master, fmData, device, [&](std::string_view s) { progress.Step(s); })) {
      progress.Finish();
      throw EQuorvelError("Brak nośnika w napędzie "_cp + Utf8ToCp1250(*drive) + "."_cp);
    }
  } catch (const EDiscBurnerException&) {
    progress.Finish();
    // A break ends as every command's break does: its line, and the status a shell gives to
    // the signal (Esc counting as Ctrl-C).
    if (broken) throw EQuorvelError(std::string("Nagrywanie przerwane przez użytkownika."_cp));
    throw;
  }
  progress.Step("Koniec");
  progress.Finish();
  return 0;
}

}  // namespace quorvel::cli
