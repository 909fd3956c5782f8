// The hub channel dialog without its window: the channel names it offers, the number it shows for
// each, the client name and the two time-outs as their fields hold them, and the hub's own channels
// for a hint beside the list. The window binds its controls to these and hands the chosen name and
// the standard time-out to the printer link (TFPrinter::HubChannelDialog).
#pragma once

#include <string_view>
#include <vector>

#include "base/Cp1250.h"
#include "links/HubChannel.h"

namespace quorvel {

class TOrvoCommHubProps {
 public:
  // "ORVOCOMMHUB Brenna", "ORVOCOMMHUB Corvi".
  static const std::vector<AnsiString>& ChannelNames();

  int ChannelIndex = 0;
  AnsiString ClientName = AnsiString("Przeglądarka"_cp);
  AnsiString StandardTimeout = "10000 ";  // as the masked edit "999999;1; " holds it
  AnsiString TestTimeout = "60000 ";

  // The list position plus 1 as the masked edit "99;1; " shows it ("1 ").
  AnsiString ChannelNumberText() const;
  AnsiString ChannelName() const;
  // Selects the entry named `name` (a port name of the printer link, any case); the first entry
  // when none is.
  void Select(std::string_view name);

  // The running hub's channels (empty when no hub runs): lets the window say which of its entries
  // the hub serves, and on which device.
  static std::vector<THubChannelInfo> RunningChannels();
};

}  // namespace quorvel
