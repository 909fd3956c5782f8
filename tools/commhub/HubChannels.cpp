/*
 * Turns the command line's "NAME=DEVICE[:SPEED]" texts into channel specs and numbers them.
 * ParseChannelSpec reads one text. NumberChannels then runs two passes over all specs: the first
 * rejects repeated names and takes the port table's numbers, and the second gives the remaining
 * channels the lowest numbers still free.
 */
#include "commhub/HubChannels.h"

#include <set>

#include "base/TextUtils.h"
#include "links/DADCommDevices.h"
#include "links/FiscalPrinter.h"

namespace quorvel::commhub {

bool ParseChannelSpec(std::string_view text, TChannelSpec& spec, std::string& error) {
  const size_t eq = text.find('=');
  if (eq == std::string_view::npos) {
    error = std::string("brak znaku '=' (NAZWA=URZĄDZENIE[:PRĘDKOŚĆ])"_cp);
    return false;
  }
  // Starting from a fresh spec leaves Speed at its default of 9600 when no colon follows the
  // device.
  spec = TChannelSpec{};
  spec.Name = Trim(text.substr(0, eq));
  std::string_view device = TrimView(text.substr(eq + 1));
  if (spec.Name.empty()) {
    error = std::string("pusta nazwa kanału"_cp);
    return false;
  }
  // The speed follows the last colon; a device path itself never ends in ":digits".
  if (const size_t colon = device.rfind(':'); colon != std::string_view::npos) {
    int32_t speed = 0;
    if (!TryStrToInt(device.substr(colon + 1), speed) || speed <= 0) {
      error = std::string("niepoprawna prędkość"_cp);
      return false;
    }
    spec.Speed = static_cast<uint32_t>(speed);
    device = device.substr(0, colon);
  }
  AnsiString normalized;
  if (device.empty() || !NormalizePortName(device, normalized)) {
    error = std::string("niepoprawne urządzenie"_cp);
    return false;
  }
  spec.Device = normalized;
  return true;
}

bool NumberChannels(std::vector<TChannelSpec>& channels, std::string& error) {
  std::set<std::string> names;
  std::set<int32_t> taken;
  for (auto& c : channels) {
    // Names are compared upper-cased, so "Kasa" and "KASA" count as the same channel.
    if (!names.insert(AnsiUpperCase(c.Name)).second) {
      error = "kanał "_cp + c.Name + " podany dwa razy"_cp;
      return false;
    }
    THubChannelRow row;
    c.Number = FindHubChannelRow(c.Name, row) ? row.ChannelNumber : 0;
    if (c.Number > 0) taken.insert(c.Number);
  }
  // Example: if the table gives one channel 2, the others get 1 and then 3.
  int32_t next = 1;
  for (auto& c : channels) {
    if (c.Number > 0) continue;
    while (taken.count(next)) ++next;
    c.Number = next;
    taken.insert(next);
  }
  return true;
}

}  // namespace quorvel::commhub
