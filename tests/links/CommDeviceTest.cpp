/*
 * Tests the serial-port component TMPXCommDevice and its port-name helpers, with pseudo-terminal
 * pairs (TPtyPair) standing in for devices. One side of a pair is opened by the component; the
 * test sends or receives on the other side. TScriptedPrompts supplies the port dialog's answers,
 * counts message pumps and can signal a user break, so waits, breaks and status texts are checked
 * without a screen. Timing bounds are kept loose, because the reads and waits are measured against
 * wall-clock time.
 */
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <thread>

#include "base/Errors.h"
#include "base/UserPrompts.h"
#include "links/DADCommDevices.h"
#include "links/PtyPair.h"

namespace quorvel {
namespace {

using test::TPtyPair;
using Clock = std::chrono::steady_clock;

// duration_cast truncates to whole milliseconds, so an elapsed 299.9 ms reads as 299. The timeout
// checks allow for that.
long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Names are trimmed and upper-cased. COMn maps to /dev/ttyS(n-1) and LPTn to /dev/lp(n-1), while
// paths starting with "/" pass through unchanged. For example, " com3 " becomes COM3 and
// /dev/ttyS2. Per this table, COM1 to COM99 are valid and invalid names give an empty device path.
TEST(PortNames, RulesAndDevicePaths) {
  struct TCase {
    const char* In;
    bool Valid;
    const char* Name;
    const char* Path;
  } cases[] = {
      {" com3 ", true, "COM3", "/dev/ttyS2"},   {"COM1", true, "COM1", "/dev/ttyS0"},
      {"COM99", true, "COM99", "/dev/ttyS98"},  {"lpt2", true, "LPT2", "/dev/lp1"},
      {"/dev/ttyUSB0", true, "/dev/ttyUSB0", "/dev/ttyUSB0"},
      {" /dev/pts/7", true, "/dev/pts/7", "/dev/pts/7"},
      {"COM100", false, "", ""}, {"COM0", false, "", ""}, {"COM", false, "", ""},
      {"LPT", false, "", ""},    {"XYZ1", false, "", ""}, {"COMx", false, "", ""},
      {"COM-1", false, "", ""},  {"/", false, "", ""},
  };
  for (const auto& c : cases) {
    AnsiString n;
    // The normalized name is compared only when the input is valid. For a rejected name, only the
    // return value is checked.
    EXPECT_EQ(NormalizePortName(c.In, n), c.Valid) << c.In;
    if (c.Valid) {
      EXPECT_EQ(n, c.Name) << c.In;
    }
    EXPECT_EQ(PortDevicePath(c.In), c.Path) << c.In;
  }
}

TEST(PortNames, InvalidNameChangesNothingAndCallsSetupError) {
  TMPXCommDevice d;
  int setupErrors = 0;
  d.SetPortName("com3 ");
  EXPECT_EQ(d.PortName(), "COM3");
  d.OnSetupError = [&](TMPXCommDevice&) { ++setupErrors; };
  // Each of the four bad names calls OnSetupError once and leaves the earlier name COM3, so the
  // count ends at 4.
  for (const char* bad : {"COM100", "COM0", "LPT", "XYZ1"}) d.SetPortName(bad);
  EXPECT_EQ(d.PortName(), "COM3");
  EXPECT_EQ(setupErrors, 4);
  d.SetPortName("LPT1");
  // An LPT name marks the device as parallel.
  EXPECT_TRUE(d.IsParallel());
}

TEST(CommDevice, RenamingAnOpenPortReopensIt) {
  TPtyPair a, b;
  TMPXCommDevice d;
  d.SetPortName(a.Path());
  d.Open();
  ASSERT_TRUE(d.Active());
  // Renaming an open port switches it to the new device and keeps it active. The stored name is
  // trimmed, and a write must arrive on b.
  d.SetPortName("  " + b.Path() + " ");
  EXPECT_TRUE(d.Active());
  EXPECT_EQ(d.PortName(), b.Path());
  ASSERT_TRUE(d.WriteData("x"));
  EXPECT_EQ(b.Receive(500, 1), "x");
}

// Without OnOpenError, a failed Open throws with the message below. With the handler set, the
// handler is called instead, nothing is thrown and the port stays inactive.
TEST(CommDevice, OpenFailureRaisesOrCallsHandler) {
  TMPXCommDevice d;
  d.SetPortName("/dev/quorvel-no-such-port");
  try {
    d.Open();
    FAIL() << "no exception";
  } catch (const EQuorvelError& e) {
    EXPECT_STREQ(e.what(), "Can't open /dev/quorvel-no-such-port port!");
  }
  EXPECT_FALSE(d.Active());
  int calls = 0;
  d.OnOpenError = [&](TMPXCommDevice&) { ++calls; };
  EXPECT_NO_THROW(d.Open());
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(d.Active());
}

// While first holds the device, a second Open of the same path is refused. Once first closes, the
// second Open succeeds.
TEST(CommDevice, PortIsNotShared) {
  TPtyPair p;
  TMPXCommDevice first, second;
  first.SetPortName(p.Path());
  second.SetPortName(p.Path());
  first.Open();
  EXPECT_THROW(second.Open(), EQuorvelError);
  first.Close();
  EXPECT_NO_THROW(second.Open());
}

// On a closed port, reads and writes fail at once without calling OnError or OnReadError. After
// the switch to LPT1, a read still fails without events.
TEST(CommDevice, ClosedOrParallelPortFailsAtOnceWithoutEvents) {
  TMPXCommDevice d;
  int events = 0;
  d.OnError = [&](TMPXCommDevice&) { ++events; };
  d.OnReadError = [&](TMPXCommDevice&, TMPXCommOperation&, bool&) { ++events; };
  AnsiString got = "keep";
  EXPECT_FALSE(d.ReadData(got, 1));
  EXPECT_FALSE(d.ReadUntil(got, 1, "\x03"));
  EXPECT_FALSE(d.WriteData("x"));
  EXPECT_EQ(d.InQueCount(), 0);
  d.SetPortName("LPT1");
  EXPECT_FALSE(d.ReadData(got, 1));
  EXPECT_EQ(events, 0);
}

TEST(CommDevice, SettingsReachTheLine) {
  TPtyPair p;
  TMPXCommDevice d;
  d.SetPortName(p.Path());
  d.Open();
  d.SetBaudRate(cbr19200);
  d.SetParity(cprEven);
  d.SetDataBits(7);
  d.SetStopBits(csb2);
  termios t{};
  // The settings are read back through a second descriptor opened on the same pseudo-terminal
  // path.
  ASSERT_EQ(::tcgetattr(::open(p.Path().c_str(), O_RDWR | O_NOCTTY), &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B19200));
  // A pseudo-terminal always keeps eight data bits without parity, so only the rest shows here.
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_TRUE(t.c_iflag & IXON);   // dcbOutX by default
  EXPECT_TRUE(t.c_iflag & IXOFF);  // dcbInX by default
  EXPECT_FALSE(t.c_lflag & (ECHO | ICANON));
  // 17 and 19 are the ASCII XON and XOFF codes that IXON and IXOFF use.
  EXPECT_EQ(t.c_cc[VSTART], 17);
  EXPECT_EQ(t.c_cc[VSTOP], 19);

  int setupErrors = 0;
  d.OnSetupError = [&](TMPXCommDevice&) { ++setupErrors; };
  // Four data bits are refused by the system. The component calls OnSetupError once and records
  // csSystem with EINVAL.
  d.SetDataBits(4);
  EXPECT_EQ(setupErrors, 1);
  EXPECT_EQ(d.LastStatus(), csSystem);
  EXPECT_EQ(d.LastErrorCode(), EINVAL);
}

TEST(CommDevice, SystemCommSetupTakesTheDialogsValues) {
  TPtyPair p;
  TScriptedPrompts prompts;
  prompts.PortDialogResult = true;
  prompts.ChangePortSettings = true;
  prompts.PortDialogChange = {2400, cprOdd, csb1, 8, false, false};
  TMPXCommDevice d(&prompts);
  d.SetPortName(p.Path());
  d.Open();
  // With the dialog accepted, its values replace the baud rate and parity and clear dcbOutX.
  d.SystemCommSetup();
  EXPECT_EQ(d.BaudRate(), cbr2400);
  EXPECT_EQ(d.Parity(), cprOdd);
  EXPECT_FALSE(d.DCBFlags().Contains(dcbOutX));
  // A speed outside the list is kept in the control block but leaves BaudRate alone.
  prompts.PortDialogChange.BaudRate = 250000;
  d.SystemCommSetup();
  EXPECT_EQ(d.BaudRate(), cbr2400);
  EXPECT_EQ(d.BaudValue(), 250000u);
  // A cancelled dialog changes nothing, so BaudValue keeps 250000 even though the scripted dialog
  // now offers 9600.
  prompts.PortDialogResult = false;
  prompts.PortDialogChange.BaudRate = 9600;
  d.SystemCommSetup();
  EXPECT_EQ(d.BaudValue(), 250000u);
}

class CommDeviceIo : public ::testing::Test {
 protected:
  // Only dcbBinary is set, which leaves out dcbOutX and dcbInX (IXON and IXOFF above). Byte values
  // 17 and 19 in the test data are then carried as plain data. Reads give up after 300 ms unless a
  // test changes RdTimeout.
  void SetUp() override {
    d.SetPortName(pty.Path());
    d.SetDCBFlags({dcbBinary});
    d.UseRdTimeouts = true;
    d.UseWrTimeouts = true;
    d.RdTimeout = 300;
    d.Open();
  }
  // Sends `bytes` on the line after `ms` milliseconds, while the test waits for them.
  std::thread SendLater(int ms, std::string bytes) {
    // The bytes are moved into the thread. The caller must join the returned thread, since
    // destroying a joinable std::thread terminates the program.
    return std::thread([this, ms, bytes = std::move(bytes)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      pty.Send(bytes);
    });
  }
  // pty and prompts are declared before d, so both are built before d and destroyed after it.
  TPtyPair pty;
  TScriptedPrompts prompts;
  TMPXCommDevice d{&prompts};
};

TEST_F(CommDeviceIo, WholeReadsAndWrites) {
  pty.Send("hello world");
  AnsiString got;
  ASSERT_TRUE(d.ReadData(got, 5));
  EXPECT_EQ(got, "hello");
  // "hello world" is 11 bytes, so 6 remain queued after the first 5 are read.
  EXPECT_EQ(d.InQueCount(), 6);
  ASSERT_TRUE(d.ReadData(got, 6));
  EXPECT_EQ(got, " world");

  // Bigger than any queue: the device side drains while the component writes.
  std::string big(200000, '\0');
  // The multiplication by 7 wraps through every byte value, zero included.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  std::string seen;
  // The reader drains the other side for up to 5 s while WriteData blocks. It is joined before the
  // comparison.
  std::thread reader([&] { seen = pty.Receive(5000, big.size()); });
  EXPECT_TRUE(d.WriteData(big));
  reader.join();
  EXPECT_EQ(seen, big);
}

TEST_F(CommDeviceIo, SilentLineTimesOutWithStatus2) {
  const auto t0 = Clock::now();
  int errors = 0, readErrors = 0;
  d.OnError = [&](TMPXCommDevice&) { ++errors; };
  d.OnReadError = [&](TMPXCommDevice&, TMPXCommOperation& op, bool&) {
    ++readErrors;
    EXPECT_EQ(op.Status, csTimeout);
  };
  AnsiString got;
  EXPECT_FALSE(d.ReadData(got, 1));
  const auto ms = MsSince(t0);
  EXPECT_GE(ms, 299);  // whole-millisecond ticks: up to one short
  EXPECT_LT(ms, 900);
  EXPECT_EQ(d.LastStatus(), csTimeout);
  // A timeout carries error code -1 rather than a system error number.
  EXPECT_EQ(d.LastErrorCode(), -1);
  EXPECT_EQ(std::string(StatusName(d.LastStatus())), "Timeout");
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(readErrors, 1);
  // A short whole read keeps what did arrive.
  pty.Send("ab");
  // Only 2 of the 5 bytes arrive. The read fails, but got still holds "ab".
  EXPECT_FALSE(d.ReadData(got, 5));
  EXPECT_EQ(got, "ab");
}

TEST_F(CommDeviceIo, ReadWithNoTimeToWaitTakesWhatHasArrived) {
  struct TCase {
    const char* Line;
    bool Ok;
    const char* Want;
  } cases[] = {
      {"", false, ""},
      {"abc", false, "abc"},
      {"0123456789", true, "0123456789"},
      {"0123456789xy", true, "0123456789"},
  };
  // With no time to wait, a read returns at once with whatever has arrived. It succeeds only if
  // the full count of 10 is there.
  d.RdTimeout = 0;
  int completed = 0;
  d.OnCompleted = [&](TMPXCommDevice&, TMPXCommOperation&) { ++completed; };
  for (const auto& c : cases) {
    // Each case resets the port first. The "xy" left by the last case is therefore still queued
    // after the loop.
    d.ResetPort();
    pty.Send(c.Line);
    // The 20 ms pause lets the bytes reach the component's side before a read that will not wait
    // for them.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto t0 = Clock::now();
    AnsiString got = "stale";
    EXPECT_EQ(d.ReadData(got, 10), c.Ok) << c.Line;
    EXPECT_LT(MsSince(t0), 100);
    EXPECT_EQ(got, c.Want);
    EXPECT_EQ(d.LastStatus(), c.Ok ? csNone : csTimeout);
    // Transferred equals the bytes handed back, for example 3 for "abc". OnCompleted fires after
    // failed reads too, which makes 4 in all.
    EXPECT_EQ(d.MainOperation().Transferred, static_cast<int32_t>(got.size()));
  }
  EXPECT_EQ(completed, 4);
  // What was left stays for the next read, and a read that must wait still waits.
  d.RdTimeout = 2000;
  // "z" arrives after 100 ms and joins the queued "xy", so reading 3 gives "xyz".
  std::thread late = SendLater(100, "z");
  AnsiString got;
  ASSERT_TRUE(d.ReadData(got, 3));
  EXPECT_EQ(got, "xyz");
  late.join();
}

TEST_F(CommDeviceIo, WholeReadGathersBytesThatTrickleInAndLeavesTheRest) {
  d.RdTimeout = 3000;
  // The pieces arrive at about 80, 160 and 240 ms. Six bytes need the third piece, and its "gh"
  // stays queued.
  std::thread slow([&] {
    for (const char* piece : {"ab", "cd", "efgh"}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(80));
      pty.Send(piece);
    }
  });
  const auto t0 = Clock::now();
  AnsiString got;
  ASSERT_TRUE(d.ReadData(got, 6));
  EXPECT_EQ(got, "abcdef");
  EXPECT_LT(MsSince(t0), 1500);
  slow.join();
  ASSERT_TRUE(d.ReadData(got, 2));
  EXPECT_EQ(got, "gh");
}

TEST_F(CommDeviceIo, TerminatorReadsStopAtTheTerminator) {
  pty.Send("OK\r\nrest");
  AnsiString got;
  // The read stops just after the terminator and includes it.
  ASSERT_TRUE(d.ReadData(got, 100, "\r"));
  EXPECT_EQ(got, "OK\r");
  ASSERT_TRUE(d.ReadData(got, 100, "\nre"));  // a terminator of several bytes is a substring
  EXPECT_EQ(got, "\nre");
  ASSERT_TRUE(d.ReadData(got, 2, "\r"));      // count first
  EXPECT_EQ(got, "st");

  // A terminator that trickles in slowly is still bounded by RdTimeout as a whole.
  std::thread slow([&] {
    for (int i = 0; i < 10; ++i) {
      pty.Send("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
  });
  const auto t0 = Clock::now();
  EXPECT_FALSE(d.ReadData(got, 100, "\r"));
  EXPECT_LT(MsSince(t0), 700);
  EXPECT_EQ(d.LastStatus(), csTimeout);
  EXPECT_FALSE(got.empty());
  EXPECT_EQ(got.find_first_not_of('x'), std::string::npos);
  slow.join();
}

TEST_F(CommDeviceIo, ReadUntilStopBytes) {
  struct TCase {
    const char* Line;
    int Count;
    const char* Want;
    int Left;
  } cases[] = {
      {"ab\x03" "cd", 100, "ab\x03", 2},
      {"x\x17y\x03", 100, "x\x17", 2},
      {"abcdef", 4, "abcd", 2},
  };
  // Any single byte of the stop set ends the read and is included. In case 2, "\x17" comes first
  // and leaves "y\x03" (2 bytes). In case 3, no stop byte arrives, so the count of 4 ends the read
  // and leaves 2 bytes.
  for (const auto& c : cases) {
    d.ResetPort();
    pty.Send(c.Line);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    AnsiString got;
    ASSERT_TRUE(d.ReadUntil(got, c.Count, "\x03\x17")) << c.Line;
    EXPECT_EQ(got, c.Want);
    EXPECT_EQ(d.InQueCount(), c.Left);
  }
}

TEST_F(CommDeviceIo, UserBreakEndsTheReadWithStatus1) {
  d.RdTimeout = 5000;
  // The scripted prompts signal one break after one pump of the wait. The read must end well
  // before RdTimeout, calling both break events once and having read nothing.
  prompts.BreakAfterPumps = 1;
  prompts.BreakCount = 1;
  int readBreaks = 0, breaks = 0;
  d.OnReadUserBreak = [&](TMPXCommDevice&, TMPXCommOperation&, bool&) { ++readBreaks; };
  d.OnUserBreak = [&](TMPXCommDevice&, TMPXCommOperation&, bool&) { ++breaks; };
  const auto t0 = Clock::now();
  AnsiString got;
  EXPECT_FALSE(d.ReadData(got, 10));
  EXPECT_LT(MsSince(t0), 1500);
  EXPECT_EQ(d.LastStatus(), csUserBreak);
  EXPECT_EQ(readBreaks, 1);
  EXPECT_EQ(breaks, 1);
  EXPECT_TRUE(got.empty());
  // The component works on after a break.
  pty.Send("z");
  ASSERT_TRUE(d.ReadData(got, 1));
  EXPECT_EQ(got, "z");
}

TEST_F(CommDeviceIo, DeclinedBreakLetsTheReadGoOn) {
  d.RdTimeout = 5000;
  prompts.BreakAfterPumps = 1;
  prompts.BreakCount = 1;
  // Setting cancel to false declines the break, so the read goes on until "done" arrives at about
  // 700 ms, within the 5 s timeout.
  d.OnUserBreak = [&](TMPXCommDevice&, TMPXCommOperation&, bool& cancel) { cancel = false; };
  std::thread late = SendLater(700, "done");
  AnsiString got;
  EXPECT_TRUE(d.ReadData(got, 4));
  EXPECT_EQ(got, "done");
  late.join();
}

TEST_F(CommDeviceIo, ThrowingBreakHandlerLeavesTheComponentUsable) {
  d.RdTimeout = 5000;
  prompts.BreakAfterPumps = 0;
  prompts.BreakCount = 1;
  d.OnUserBreak = [&](TMPXCommDevice&, TMPXCommOperation&, bool&) { throw EQuorvelError("stop"); };
  AnsiString got;
  // The handler's exception propagates out of ReadData, and the next read still works.
  EXPECT_THROW(d.ReadData(got, 1), EQuorvelError);
  EXPECT_FALSE(prompts.Busy);  // the busy cursor ends also when a handler raises
  pty.Send("q");
  EXPECT_TRUE(d.ReadData(got, 1));
  EXPECT_EQ(got, "q");
}

TEST_F(CommDeviceIo, WaitPumpsAtMostEvery250ms) {
  d.RdTimeout = 1100;
  AnsiString got;
  // 1100 ms of waiting with at most one pump per 250 ms gives about four pumps, so 3 to 5 are
  // accepted. With DllMode set, the wait pumps not at all.
  EXPECT_FALSE(d.ReadData(got, 1));
  EXPECT_GE(prompts.Pumps, 3);
  EXPECT_LE(prompts.Pumps, 5);
  prompts.Pumps = 0;
  d.DllMode = true;
  EXPECT_FALSE(d.ReadData(got, 1));
  EXPECT_EQ(prompts.Pumps, 0);
}

TEST_F(CommDeviceIo, WaitForInputWakesOnTheFirstByteAndOtherwiseWaitsOutItsTime) {
  // Silence: false after the whole time.
  auto t0 = Clock::now();
  EXPECT_FALSE(d.WaitForInput(150));
  EXPECT_GE(MsSince(t0), 150);
  EXPECT_LT(MsSince(t0), 600);
  // A byte in the middle of a long wait ends it at once, and stays in the queue.
  std::thread late = SendLater(100, "k");
  t0 = Clock::now();
  EXPECT_TRUE(d.WaitForInput(3000));
  EXPECT_GE(MsSince(t0), 90);
  EXPECT_LT(MsSince(t0), 1500);
  late.join();
  EXPECT_EQ(d.InQueCount(), 1);
  // A zero wait is true at once when bytes are already queued.
  EXPECT_TRUE(d.WaitForInput(0));  // bytes already waiting
  // A hung-up line brings nothing, but the wait still lasts its time and does not fail.
  AnsiString got;
  ASSERT_TRUE(d.ReadData(got, 1));
  // Closing the master side hangs up the line.
  pty.CloseMaster();
  t0 = Clock::now();
  EXPECT_FALSE(d.WaitForInput(100));
  EXPECT_GE(MsSince(t0), 100);
  // A closed port waits out the time too.
  d.Close();
  t0 = Clock::now();
  EXPECT_FALSE(d.WaitForInput(100));
  EXPECT_GE(MsSince(t0), 100);
}

TEST_F(CommDeviceIo, HangUpEndsTheReadWithASystemStatus) {
  // The hang-up after 100 ms must end the read with csSystem, long before the 5 s timeout.
  d.RdTimeout = 5000;
  std::thread hang([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty.CloseMaster();
  });
  const auto t0 = Clock::now();
  AnsiString got;
  EXPECT_FALSE(d.ReadData(got, 4));
  EXPECT_LT(MsSince(t0), 1000);
  EXPECT_EQ(d.LastStatus(), csSystem);
  hang.join();
}

TEST_F(CommDeviceIo, StatusTextAndCompletionEvents) {
  d.AutoRdInfo = "Transmisja...";
  int completed = 0, reads = 0;
  d.OnReadCompleted = [&](TMPXCommDevice&, TMPXCommOperation&) { ++reads; };
  d.OnCompleted = [&](TMPXCommDevice&, TMPXCommOperation&) { ++completed; };
  pty.Send("a");
  AnsiString got;
  ASSERT_TRUE(d.ReadData(got, 1));
  // The status text is AutoRdInfo followed by " (Esc-STOP)".
  EXPECT_EQ(d.CurrentStatusText(), "Transmisja... (Esc-STOP)");
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(completed, 1);
  d.AutoInfos = false;
  d.TaskInfo = "Czekam";
  d.BreakInfo = "przerwij";
  d.SyncMode = ctsmVCLThread;
  pty.Send("b");
  ASSERT_TRUE(d.WriteData("x"));
  // With AutoInfos off, TaskInfo and BreakInfo build the text. The write raises OnCompleted to 2,
  // while the "b" sent before it stays unread.
  EXPECT_EQ(d.CurrentStatusText(), "Czekam (Esc-przerwij)");
  EXPECT_EQ(completed, 2);
}

TEST(LineErrors, DescriptionsFollowTheBitOrder) {
  // Each set bit gives "\r\n", its name and its value in brackets. The bits come out in ascending
  // order, so 8 | 1 | 32768 lists 1, 8, then 32768. Zero gives an empty text.
  EXPECT_EQ(DescribeLineErrors(4), "\r\nReceive Parity Error (4)");
  EXPECT_EQ(DescribeLineErrors(8 | 1 | 32768),
            "\r\nReceive Queue overflow (1)\r\nReceive Framing error (8)\r\nRequested mode unsupported (32768)");
  EXPECT_EQ(DescribeLineErrors(0), "");
  EXPECT_EQ(ShortCutToText(27), "Esc");
  EXPECT_EQ(ShortCutToText(scCtrl | 'Q'), "Ctrl+Q");
}

}  // namespace
}  // namespace quorvel
