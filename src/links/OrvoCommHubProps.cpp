/*
 * Gives the channel dialog its fixed channel names, the index chosen among them and the hub's live
 * channel list.
 */
#include "links/OrvoCommHubProps.h"

#include "base/TextUtils.h"

namespace quorvel {

const std::vector<AnsiString>& TOrvoCommHubProps::ChannelNames() {
  static const std::vector<AnsiString> names = {"ORVOCOMMHUB Brenna", "ORVOCOMMHUB Corvi"};
  return names;
}

// ChannelIndex 0 shows "1 ", index 9 shows "10".
AnsiString TOrvoCommHubProps::ChannelNumberText() const { return Format("%-2d", ChannelIndex + 1); }

AnsiString TOrvoCommHubProps::ChannelName() const {
  const auto& names = ChannelNames();
  // An index out of range falls back to the first name.
  return ChannelIndex >= 0 && ChannelIndex < static_cast<int>(names.size()) ? names[ChannelIndex] : names[0];
}

void TOrvoCommHubProps::Select(std::string_view name) {
  const auto& names = ChannelNames();
  ChannelIndex = 0;
  // A later match wins over an earlier one.
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(Trim(name), names[i])) ChannelIndex = static_cast<int>(i);
}

std::vector<THubChannelInfo> TOrvoCommHubProps::RunningChannels() {
  try {
    return ListHubChannels();
  } catch (const std::exception&) {
    // Any std::exception from the listing gives an empty list.
    return {};
  }
}

}  // namespace quorvel
