// The hub's reading of its clients' requests and of its command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Cp1250.h"
#include "commhub/HubChannels.h"
#include "commhub/HubWire.h"

namespace quorvel::commhub {
namespace {

// Builds the four-byte form that PutInt32 writes, so payloads in these tests use the decoder's own
// integer layout.
std::string Int(int32_t v) {
  std::string s;
  PutInt32(s, v);
  return s;
}
std::string Msg(char type, const std::string& payload) { return EncodeMessage(type, payload); }
// Connect payload: channel number, one as-master byte, then the channel and client names separated
// by NUL, optionally followed by a wait.
std::string Connect(int32_t number, char master, const std::string& names) {
  return Msg('C', Int(number) + std::string(1, master) + names);
}

TEST(HubWire, DecodesEachRequest) {
  THubRequest r;
  size_t used = 0;
  // The explicit length 22 keeps the embedded NUL: 17 bytes of channel name, 1 NUL, 4 bytes of
  // client name. The client name may end at the end of the payload without its own NUL.
  const std::string c = Connect(2, 1, std::string("ORVOCOMMHUB Corvi\0Kasa", 22));
  // The bytes after the message stay unread: used equals exactly the message length, so a caller
  // can decode the remaining bytes next.
  ASSERT_EQ(DecodeHubRequest(c + "tail", r, used), TDecode::Done);
  EXPECT_EQ(used, c.size());
  EXPECT_EQ(r.Kind, TRequestKind::Connect);
  EXPECT_EQ(r.ChannelNumber, 2);
  EXPECT_TRUE(r.AsMaster);
  EXPECT_EQ(r.ChannelName, "ORVOCOMMHUB Corvi");
  EXPECT_EQ(r.ClientName, "Kasa");
  EXPECT_EQ(r.BusyWaitMs, 0);

  // Channel number 0 with a channel name. Both names are NUL-terminated here and a four-byte wait
  // follows, read as BusyWaitMs 2500.
  ASSERT_EQ(DecodeHubRequest(Connect(0, 0, std::string("X\0Y\0", 4) + Int(2500)), r, used), TDecode::Done);
  EXPECT_FALSE(r.AsMaster);
  EXPECT_EQ(r.ClientName, "Y");
  EXPECT_EQ(r.BusyWaitMs, 2500);

  // A write's payload is kept as raw bytes, embedded NUL and bytes above 0x7F included.
  const std::string bytes("\x1bP\0\x86\xff", 5);
  ASSERT_EQ(DecodeHubRequest(Msg('W', bytes), r, used), TDecode::Done);
  EXPECT_EQ(r.Kind, TRequestKind::Write);
  EXPECT_EQ(r.Data, bytes);
  ASSERT_EQ(DecodeHubRequest(Msg('S', Int(100)), r, used), TDecode::Done);
  EXPECT_EQ(r.Kind, TRequestKind::Setting);
  EXPECT_EQ(r.Value, 100);
  ASSERT_EQ(DecodeHubRequest(Msg('R', ""), r, used), TDecode::Done);
  EXPECT_EQ(r.Kind, TRequestKind::Reset);
  ASSERT_EQ(DecodeHubRequest(Msg('L', ""), r, used), TDecode::Done);
  EXPECT_EQ(r.Kind, TRequestKind::List);
}

TEST(HubWire, IncompleteAndBrokenRequests) {
  const std::string write = Msg('W', "abcdef");
  const struct {
    const char* What;
    std::string Bytes;
    TDecode Want;
  } cases[] = {
      {"nothing", "", TDecode::NeedMore},
      {"header cut", write.substr(0, 3), TDecode::NeedMore},
      {"payload cut", write.substr(0, write.size() - 1), TDecode::NeedMore},
      {"unknown type", Msg('Z', ""), TDecode::Bad},
      {"answer type from a client", Msg('K', Int(0)), TDecode::Bad},
      {"length over the limit", std::string("W\x01\x00\x10\x00", 5), TDecode::Bad},
      {"connect without NUL", Connect(1, 1, "name only"), TDecode::Bad},
      {"connect cut before its names", Msg('C', Int(1)), TDecode::Bad},
      {"as-master neither 0 nor 1", Connect(1, 2, std::string("A\0B", 3)), TDecode::Bad},
      {"wait of three bytes", Connect(1, 1, std::string("A\0B\0\1\2\3", 7)), TDecode::Bad},
      {"negative wait", Connect(1, 1, std::string("A\0B\0", 4) + Int(-5)), TDecode::Bad},
      {"neither number nor name", Connect(0, 1, std::string("\0B", 2)), TDecode::Bad},
      {"reset with bytes", Msg('R', "x"), TDecode::Bad},
      {"setting of two bytes", Msg('S', "\x64\x00"), TDecode::Bad},
  };
  // used starts at 99 so the check proves the decoder sets it back to 0 whenever it answers
  // NeedMore or Bad.
  for (const auto& c : cases) {
    THubRequest r;
    size_t used = 99;
    EXPECT_EQ(DecodeHubRequest(c.Bytes, r, used), c.Want) << c.What;
    if (c.Want != TDecode::Done) {
      EXPECT_EQ(used, 0u) << c.What;
    }
  }
}

TEST(HubWire, ChannelListAnswer) {
  std::vector<TChannelListEntry> list(2);
  list[0] = {1, TChannelState::Held, "ORVOCOMMHUB Brenna", "/dev/pts/3", "Przegl\xb9" "darka"};
  list[1] = {2, TChannelState::DeviceFailed, "ORVOCOMMHUB Corvi", "COM2", ""};
  const std::string m = EncodeChannelList(list);
  using namespace std::string_literals;
  // Expected answer: a leading Int(0), then for each entry its number, one state byte (1 for Held,
  // 2 for DeviceFailed), and the channel name, device and holder name, each NUL-terminated. An
  // empty holder still takes its NUL.
  const std::string payload = Int(0) + Int(1) + "\x01ORVOCOMMHUB Brenna\0/dev/pts/3\0Przegl\xb9" "darka\0"s + Int(2) +
                              "\x02ORVOCOMMHUB Corvi\0COM2\0\0"s;
  EXPECT_EQ(m, Msg('K', payload));
}

TEST(HubChannelSpecs, ReadsNameDeviceAndSpeed) {
  const struct {
    const char* Text;
    bool Ok;
    const char* Name;
    const char* Device;
    uint32_t Speed;
  } cases[] = {
      {"ORVOCOMMHUB Brenna=/dev/ttyUSB0:115200", true, "ORVOCOMMHUB Brenna", "/dev/ttyUSB0", 115200},
      {"Kasa = com2", true, "Kasa", "COM2", 9600},
      {"A=/dev/pts/7", true, "A", "/dev/pts/7", 9600},
      {"no equals sign", false, "", "", 0},
      {"=COM1", false, "", "", 0},
      {"A=", false, "", "", 0},
      {"A=COM1:fast", false, "", "", 0},
      {"A=COM1:0", false, "", "", 0},
      {"A=COM100", false, "", "", 0},
  };
  // Without a speed the channel gets 9600, and a COM device name is upper-cased ("com2" becomes
  // "COM2"). A failed parse is checked only for a non-empty error text.
  for (const auto& c : cases) {
    TChannelSpec spec;
    std::string error;
    ASSERT_EQ(ParseChannelSpec(c.Text, spec, error), c.Ok) << c.Text;
    if (!c.Ok) {
      EXPECT_FALSE(error.empty()) << c.Text;
      continue;
    }
    EXPECT_EQ(spec.Name, c.Name);
    EXPECT_EQ(spec.Device, c.Device);
    EXPECT_EQ(spec.Speed, c.Speed);
  }
}

// The two ORVOCOMMHUB names keep 1 (Brenna) and 2 (Corvi) whatever their letter case and place.
// The other names take 3 and 4 in list order.
TEST(HubChannelSpecs, KnownNamesKeepTheirNumbersInAnyOrder) {
  std::vector<TChannelSpec> channels(4);
  channels[0].Name = "Waga";
  channels[1].Name = "ORVOCOMMHUB Corvi";
  channels[2].Name = "orvocommhub brenna";
  channels[3].Name = "Skaner";
  std::string error;
  ASSERT_TRUE(NumberChannels(channels, error)) << error;
  EXPECT_EQ(channels[0].Number, 3);
  EXPECT_EQ(channels[1].Number, 2);
  EXPECT_EQ(channels[2].Number, 1);
  EXPECT_EQ(channels[3].Number, 4);

  // Names that differ only in case collide, so numbering fails.
  channels[3].Name = "WAGA";
  EXPECT_FALSE(NumberChannels(channels, error));
}

}  // namespace
}  // namespace quorvel::commhub
