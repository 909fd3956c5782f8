/*
 * Connects the browser's device imports to the printer and register links. It bounds their waits,
 * opens the port they share, copies port settings to and from the configuration, reads a device's
 * unique number and sends each source kind to its import. AttachDeviceLinks installs
 * QueryDeviceUniqueNo and ImportFromDevice as the browser's callbacks, both working on one
 * TDeviceLinks held by reference. The register and taxi imports are compiled in only when their
 * headers are present; otherwise those kinds raise the NotBuilt error.
 */
#include "import/DeviceLink.h"

#include <algorithm>

#include "archive/uConfig.h"
#include "base/Errors.h"
#include "base/TextUtils.h"
#include "import/TPrintoutsBrowser.h"
#include "links/DADCommDevices.h"
#include "links/FiscalPrinter.h"
#include "links/LumoTaxiCommunication.h"
#include "links/R5Devices.h"

#if __has_include("import/RegisterImport.h")
#include "import/RegisterImport.h"
#define QUORVEL_HAS_REGISTER_IMPORT 1
#endif
#if __has_include("import/TaxiImport.h")
#include "import/TaxiImport.h"
#define QUORVEL_HAS_TAXI_IMPORT 1
#endif

namespace quorvel {

namespace {

// The speeds the configuration may name.
constexpr uint32_t kLinkSpeeds[] = {9600, 14400, 19200, 38400, 56000, 57600, 115200};

// The value must equal one of the listed speeds exactly; 0 never matches.
bool IsLinkSpeed(uint32_t value) {
  for (uint32_t s : kLinkSpeeds)
    if (s == value) return true;
  return false;
}

// Used only in builds that lack an import.
[[noreturn, maybe_unused]] void NotBuilt(std::string_view what) {
  throw EQuorvelError("Import "_cp + AnsiString(what) + " nie jest dostępny w tej wersji programu."_cp);
}

}  // namespace

// Each wait is lowered in place; a wait already shorter than `answerMs` keeps its value.
void BoundDeviceWaits(TFPrinter& printer, int32_t answerMs) {
  for (int32_t* wait : {&printer.COMPort.RdTimeout, &printer.COMPort.WrTimeout, &printer.HubReadTimeout,
                        &printer.PacketTimeout})
    *wait = std::min(*wait, answerMs);
}

void BoundDeviceWaits(TR5Device& reg, int32_t answerMs) {
  for (int32_t* wait : {&reg.Comm.RdTimeout, &reg.Comm.WrTimeout, &reg.ReplyTimeout, &reg.SilentRegisterWait,
                        &reg.HubByteTimeout})
    *wait = std::min(*wait, answerMs);
}

void BoundDeviceWaits(TDeviceLinks& links, int32_t answerMs) {
  BoundDeviceWaits(links.Printer, answerMs);
  BoundDeviceWaits(links.Register, answerMs);
  links.TaxiTimeout = std::min(links.TaxiTimeout, answerMs);
  TPrinterTransferLimits& l = links.Limits;
  l.FrameStartTimeout = std::min(l.FrameStartTimeout, answerMs);
  // Example: answerMs 2000 and FrameStartTimeout 5000 give a frame start of 2000 and a silence of
  // max(2000, 6000) = 6000. A SilenceLimit of 0 (no limit) becomes 6000, 10000 becomes 6000, and
  // 4000 stays 4000.
  const int32_t silence = std::max(answerMs, 3 * l.FrameStartTimeout);
  l.SilenceLimit = l.SilenceLimit > 0 ? std::min(l.SilenceLimit, silence) : silence;
}

bool OpenDeviceLink(TFPrinter& printer, TR5Device& reg, AnsiString portName, bool isPrinter) {
  // Both links are closed first, even when no port is named, so nothing stays open from an earlier
  // import.
  printer.ClosePort();
  reg.Close();
  const AnsiString name = Trim(portName);
  // "Brak" in any letter case means no port.
  if (name.empty() || SameText(name, "Brak")) return false;
  printer.PortName = portName;
  const bool opened = printer.OpenPort(portName);
  // Through a hub, the register uses the printer's hub channel. Directly, it gets the printer
  // port's name and speed, so the printer's settings decide both links.
  if (printer.UsesHub) {
    reg.ChannelName = printer.HubChannelName;
    reg.ChannelId = printer.HubChannelNumber;
    reg.SetMode(1);
  } else {
    reg.SetMode(0);
    reg.Comm.SetPortName(printer.COMPort.PortName());
    reg.Comm.SetBaudValue(printer.COMPort.BaudValue());
  }
  if (isPrinter) return opened;
  // In the direct case the register was given the printer's own port name, so the printer releases
  // the port before the register's test.
  printer.ClosePort();
  return reg.TestConnection();
}

void ApplyLinkSettings(const TConfig& config, TFPrinter& printer) {
  printer.PortName = config.PortName;
  // A negative or zero speed becomes 0, which matches no listed speed, so the link keeps its
  // current rate. BaudRateOf must succeed too.
  const uint32_t speed = config.PortSpeed > 0 ? static_cast<uint32_t>(config.PortSpeed) : 0;
  TMPXCommBaudRate rate;
  if (IsLinkSpeed(speed) && BaudRateOf(speed, rate)) printer.COMPort.SetBaudRate(rate);
}

void StoreLinkSettings(const TFPrinter& printer, TConfig& config, std::string_view lastDir) {
  config.PortName = printer.PortName;
  const uint32_t speed = printer.COMPort.BaudValue();
  // A speed outside the list leaves the configured speed as it was.
  if (IsLinkSpeed(speed)) config.PortSpeed = static_cast<int>(speed);
  config.ChannelID = printer.HubChannelNumber;
  config.ChannelName = printer.HubChannelName;
  config.LastDir = AnsiString(lastDir);
}

AnsiString QueryDeviceUniqueNo(TPrintoutsBrowser& browser, TDeviceLinks& links) {
  switch (browser.SourceKind) {
    case skPrinterECopy:
    case skPrinterFiscalMemory: {
      const AnsiString number = Trim(links.Printer.ReadUniqueNumber());
      const uint8_t status = links.Printer.SendControlByte(5);
      browser.KeepFirstChar = (status & 8) != 0;
      return number;
    }
    case skRegisterFiscalMemory:
    case skRegisterECopy:
      // A register that does not answer is no error here: its import reads the number again
      // and reports the failure itself.
      try {
        // A zero result from the request gives an empty number without reading the field.
        if (links.Register.Request(63) == 0) return {};
        return Trim(links.Register.GetField(63, 0, 108));
      } catch (const std::exception&) {
        return {};
      }
    case skTaxi:
      try {
        TTaxiPrinterPort port(links.Printer);
        port.Timeout = links.TaxiTimeout;
        const AnsiString reply =
            TLumoTaxiComm::Transact(port, TLumoTaxiComm::FrameRequest(TLumoTaxiComm::UniqueNumberRequest()));
        // An empty reply gives an empty number without parsing.
        return reply.empty() ? AnsiString() : Trim(TLumoTaxiComm::ParseUniqueNumber(reply));
      } catch (const EQuorvelError&) {
        return {};  // the browser reports a missing number
      }
    default:
      return {};
  }
}

void ImportFromDevice(TPrintoutsBrowser& browser, TDeviceLinks& links) {
  switch (browser.SourceKind) {
    case skPrinterFiscalMemory:
      ImportPrinterFiscalMemory(browser, links.Printer);
      return;
    case skPrinterECopy:
      // Only the electronic-copy import receives the transfer limits.
      ImportPrinterECopy(browser, links.Printer, links.Limits);
      return;
    case skRegisterFiscalMemory:
#ifdef QUORVEL_HAS_REGISTER_IMPORT
      ImportRegisterFiscalMemory(browser, links.Register);
      return;
#else
      // NotBuilt never returns, so control never falls into the next case.
      NotBuilt("z kasy rejestrującej"_cp);
#endif
    case skRegisterECopy:
#ifdef QUORVEL_HAS_REGISTER_IMPORT
      ImportRegisterECopy(browser, links.Register);
      return;
#else
      NotBuilt("z kasy rejestrującej"_cp);
#endif
    case skTaxi:
#ifdef QUORVEL_HAS_TAXI_IMPORT
      ImportTaxiFiscalMemory(browser, links.Printer, links.TaxiTimeout);
      return;
#else
      NotBuilt("z taksometru");
#endif
    // Any kind not listed here, including one that names no device, raises this error.
    default:
      throw EQuorvelError(AnsiString("Brak numeru unikatowego lub komunikacji"));
  }
}

void AttachDeviceLinks(TPrintoutsBrowser& browser, TDeviceLinks& links) {
  // The lambdas capture `links` by reference and receive the browser as their argument.
  browser.DeviceUniqueNo = [&links](TPrintoutsBrowser& b) { return QueryDeviceUniqueNo(b, links); };
  browser.DeviceImport = [&links](TPrintoutsBrowser& b) { ImportFromDevice(b, links); };
}

}  // namespace quorvel
