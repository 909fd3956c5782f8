/*
 * Tests the fiscal-printer link (TFPrinter) over a pseudo-terminal pair, with TScriptedPrinter
 * playing the device on the master side. A background thread splits what the link writes into
 * frames or lone ENQ bytes, records each one and answers it with the next queued reply.
 * PrinterLink opens the slave path with shortened read and packet timeouts before each test. The
 * tests cover code-page and check-code text, hub channel names, port-opening messages, command
 * framing, receive waits and user breaks, fiscal-memory record decoding, electronic-copy downloads
 * with retries, and verification uploads. Replies must be queued with Answer before the command
 * that provokes them, because the thread takes a reply as soon as a frame arrives.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <sstream>
#include <thread>

#include "archive/uConfig.h"
#include "links/FiscalPrinter.h"
#include "links/PtyPair.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

using test::TPtyPair;

// Sealed appends the body's check text, so frames built from it pass CheckReplyFrame. Framed alone
// carries no check code, as in the identity replies further down.
std::string Sealed(const std::string& body) { return body + PrinterCheckText(body); }
std::string Framed(const std::string& body) { return PrinterFrame(body); }

// Plays the printer on the master side: every frame (or lone ENQ) the link sends is recorded and
// answered with the next scripted reply; an empty reply means no answer.
class TScriptedPrinter {
 public:
  // The thread starts in the initializer list. thread_ is the last member, so the pty reference,
  // mutex, queues and stop flag are all constructed before Run first touches them.
  explicit TScriptedPrinter(const TPtyPair& pty) : pty_(pty), thread_([this] { Run(); }) {}
  // Run checks stop_ only between Receive calls of up to 20 ms, so the join waits about one poll
  // period plus any reply still being written.
  ~TScriptedPrinter() {
    stop_ = true;
    thread_.join();
  }
  // Replies are used in queue order, one per recorded unit. An empty string uses up a turn without
  // answering, which lets a test skip the first of two frames.
  void Answer(const std::string& bytes) {
    std::lock_guard l(m_);
    replies_.push_back(bytes);
  }
  // Returns a copy taken under the lock, so the test can inspect it while the thread keeps
  // appending.
  std::vector<std::string> Received() {
    std::lock_guard l(m_);
    return received_;
  }

 private:
  void Run() {
    // Bytes collect across reads, since one frame may arrive split over several Receive calls.
    std::string in;
    while (!stop_) {
      in += pty_.Receive(20);
      // Drains every complete unit already buffered before polling again.
      for (;;) {
        size_t end;
        // An ENQ at the head is a one-byte unit. Otherwise a unit ends at the first ESC backslash,
        // so raw text sent before a frame is recorded together with that frame (got[2] in
        // FramingOnTheLine is "plain" plus the next frame).
        if (!in.empty() && in[0] == '\x05') end = 1;
        else if (auto e = in.find("\x1b\\"); e != std::string::npos) end = e + 2;
        else break;
        const std::string frame = in.substr(0, end);
        in.erase(0, end);
        std::string reply;
        {
          std::lock_guard l(m_);
          received_.push_back(frame);
          // With no reply queued, the unit is still recorded and nothing is sent.
          if (!replies_.empty()) {
            reply = replies_.front();
            replies_.pop_front();
          }
        }
        // Written outside the lock, so Answer and Received do not wait on the pty write.
        if (!reply.empty()) pty_.Send(reply);
      }
    }
  }
  // A reference: the pair must outlive this object, which holds in the tests because the scripted
  // printer is declared after the fixture's pty.
  const TPtyPair& pty_;
  std::mutex m_;
  std::deque<std::string> replies_;
  std::vector<std::string> received_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class PrinterLink : public ::testing::Test {
 protected:
  // Each test gets a fresh pty pair and a printer whose messages and questions land in
  // prompts.Messages and prompts.Questions for checking.
  void SetUp() override {
    ASSERT_TRUE(printer.OpenPort(pty.Path()));
    // Short timeouts keep tests with a silent device quick. ReceiveWithTimeout checks that
    // RdTimeout returns to this 400.
    printer.COMPort.RdTimeout = 400;
    printer.PacketTimeout = 300;
  }
  TPtyPair pty;
  TScriptedPrompts prompts;
  // Declared after prompts, so the pointer it is given refers to an already constructed member.
  TFPrinter printer{&prompts};
};

TEST(PrinterText, MazoviaCodePage) {
  const std::string letters = "ąćęłńóśźżĄĆĘŁŃÓŚŹŻ"_cp.data();
  const std::string want = "\x86\x8D\x91\x92\xA4\xA2\x9E\xA6\xA7\x8F\x95\x90\x9C\xA5\xA3\x98\xA0\xA1";
  // The Polish letters are converted one byte each into the printer code page.
  EXPECT_EQ(ToPrinterCodePage(std::string("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ"_cp)), want);
  EXPECT_EQ(ToPrinterCodePage("Zakup: 12,50 zl #1\xE9"), "Zakup: 12,50 zl #1\xE9");  // é is no Polish letter
  (void)letters;
}

// A check code is two upper-case hex digits, such as "9F" for "abc".
TEST(PrinterText, CheckCodeFrameAndUnescape) {
  EXPECT_EQ(PrinterCheckText("abc"), "9F");
  // 0x86 marks an escape: the next byte XOR 0x20 is the real one. ';' (0x3B) gives ESC (0x1B) and
  // 0xA6 gives 0x86, so five bytes become three.
  EXPECT_EQ(UnescapePacketPayload(std::string("\x86;a\x86\xA6", 5)), std::string("\x1b" "a\x86", 3));
  EXPECT_EQ(UnescapePacketPayload("x\x86"), "x");  // a lone escape at the end is dropped
  const std::string good = Framed(Sealed("1#u/ABC"));
  struct TCase {
    std::string Frame;
    bool Ok;
  } cases[] = {
      {good, true},
      {Framed("1#u/" + PrinterCheckText("1#u/").substr(0, 1) + "f"), false},
      {"\x1bP" "1C\x1b\\", false},                 // 6 bytes
      {Framed("abc9f"), false},                     // lower-case digits
      {Framed("abd9F"), false},                     // wrong code
      {"x" + good.substr(1), false},                // not a frame's start
      {good.substr(0, good.size() - 1) + "|", false},
  };
  // The whole body before the code is checked, here "abc" against "9F".
  EXPECT_TRUE(TFPrinter::CheckReplyFrame(Framed("abc9F")));
  for (const auto& c : cases) EXPECT_EQ(TFPrinter::CheckReplyFrame(c.Frame), c.Ok) << c.Frame;
}

// Names match whatever their case. A name not in the table gets channel 1 with the generic names
// and master mode. The expected names are compared in CP1250 because the table holds them that
// way.
TEST(PrinterText, HubNameTable) {
  struct TCase {
    const char* Name;
    int Number;
    const char* Channel;
    const char* Client;
    bool Master;
  } cases[] = {
      {"OrvoCommHub Brenna", 1, "Przeglądarka - drukarka", "Przeglądarka - drukarka", true},
      {"ORVOCOMMHUB CORVI", 2, "Przeglądarka - Kasa", "Przeglądarka - Kasa", true},
      {"orvocommhub qrid", 3, "qRid", "qRid", false},
      {"ORVOCOMMHUB EFT", 13, "EFT", "EFT", true},
      {"Other hub", 1, "PRNChannel1", "PRNLink1", true},
  };
  for (const auto& c : cases) {
    const auto row = HubChannelFor(c.Name);
    EXPECT_EQ(row.ChannelNumber, c.Number) << c.Name;
    EXPECT_EQ(row.ChannelName, Utf8ToCp1250(c.Channel));
    EXPECT_EQ(row.ClientName, Utf8ToCp1250(c.Client));
    EXPECT_EQ(row.AsMaster, c.Master);
  }
}

TEST(PrinterPorts, NoPortNamesAndOpenFailures) {
  TScriptedPrompts prompts;
  TFPrinter printer(&prompts);
  // "brak" in any case, and the empty name, mean no port. OpenPort fails, the port stays inactive,
  // so SendCommand writes nothing, and the four tries yield four messages.
  for (const char* none : {"brak", "Brak", "BRAK", ""}) {
    EXPECT_FALSE(printer.OpenPort(none));
    printer.SendCommand("#u", soFrame);
    EXPECT_FALSE(printer.COMPort.Active());
  }
  ASSERT_EQ(prompts.Messages.size(), 4u);
  EXPECT_EQ(prompts.Messages[0].Text, "Wybierz port");

  TPtyPair pty;
  // Once a port is open, a failed open of another name keeps the first one: PortName and COMPort
  // still show the pty. The message adds the system's reason, naming the device.
  ASSERT_TRUE(printer.OpenPort(pty.Path()));
  prompts.Messages.clear();
  EXPECT_FALSE(printer.OpenPort("/dev/quorvel-none"));
  ASSERT_EQ(prompts.Messages.size(), 1u);
  // The window's text, then why (in Polish, naming the device).
  EXPECT_EQ(prompts.Messages[0].Text,
            "Nie można otworzyć portu /dev/quorvel-none. Zmień port ! (/dev/quorvel-none: brak takiego urządzenia)"_cp);
  EXPECT_EQ(printer.PortName, pty.Path());
  EXPECT_EQ(printer.COMPort.PortName(), pty.Path());
  // An invalid serial name is a failure, not a silent stay on the previous port.
  EXPECT_FALSE(printer.OpenPort("COM0"));
  EXPECT_EQ(printer.PortName, pty.Path());
}

// The socket variable points into an empty temp directory, so no hub answers. The channel fields
// are filled from the table before the connection fails, and PortName falls back to "BRAK".
TEST(PrinterPorts, HubNameWithoutARunningHubFailsWithTheMessage) {
  test::TTempDir dir;
  ::setenv("QUORVEL_COMMHUB_SOCKET", (dir / "hub.sock").c_str(), 1);
  TScriptedPrompts prompts;
  TFPrinter printer(&prompts);
  EXPECT_FALSE(printer.OpenPort("ORVOCOMMHUB Brenna"));
  EXPECT_FALSE(printer.UsesHub);
  EXPECT_EQ(printer.HubChannelNumber, 1);
  EXPECT_EQ(printer.HubChannelName, "Przeglądarka - drukarka"_cp);
  ASSERT_EQ(prompts.Messages.size(), 1u);
  EXPECT_EQ(prompts.Messages[0].Text, "Nie można otworzyć portu ORVOCOMMHUB Brenna. Zmień port !"_cp);
  EXPECT_EQ(printer.PortName, "BRAK");
  EXPECT_FALSE(HubRegistered());
  ::unsetenv("QUORVEL_COMMHUB_SOCKET");
}

// soCheckCode appends the check code inside the frame, soFrame wraps the body in ESC P and ESC
// backslash, and 0 sends the text raw.
TEST_F(PrinterLink, FramingOnTheLine) {
  TScriptedPrinter dev(pty);
  printer.SendCommand("abc", soCheckCode | soFrame);
  printer.SendCommand("27#s", soFrame);
  printer.SendCommand("plain", 0);
  printer.SetErrorHandling(1);
  // "63#s17/" asks for records from number 17.
  printer.SelectRecordsFromNumber(17);
  // The date goes out as two-digit year, month, day, hour, minute, second without leading zeros:
  // 2024-03-05 07:08:09 becomes "53;24;3;5;7;8;9#s".
  printer.SelectRecordsFromDate(EncodeDateTime(2024, 3, 5, 7, 8, 9));
  // Gives the thread time to read every frame before Received is copied.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto got = dev.Received();
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(got[0], "\x1bP" "abc9F\x1b\\");
  EXPECT_EQ(got[1], "\x1bP" "27#s\x1b\\");
  EXPECT_EQ(got[2], "plain" + Framed(Sealed("1#e")));  // unframed text reaches the line as it is
  EXPECT_EQ(got[3], Framed(Sealed("63#s17/")));
  EXPECT_EQ(got[4], Framed(Sealed("53;24;3;5;7;8;9#s")));
}

// ReadUniqueNumber returns what follows "/" in its reply. ReadVersion returns what follows "#R",
// here "QS-1 v2.01". SendControlByte writes a lone ENQ and returns the one-byte answer, here 8.
TEST_F(PrinterLink, IdentityAndStatusByte) {
  TScriptedPrinter dev(pty);
  dev.Answer(Framed("1#u/ABC12345678"));
  dev.Answer(Framed("1#u ABC12345678"));
  dev.Answer(Framed("1#RQS-1 v2.01"));
  dev.Answer(std::string(1, '\x08'));
  EXPECT_EQ(printer.ReadUniqueNumber(), "ABC12345678");
  EXPECT_EQ(printer.ReadUniqueNumber(), "");  // no "/" in the reply
  EXPECT_EQ(printer.ReadVersion(), "QS-1 v2.01");
  EXPECT_EQ(printer.SendControlByte(5), 8);
  EXPECT_EQ(dev.Received().back(), "\x05");
}

// Nothing plays the device, so the read times out. The link shows the error box with its caption
// first, then throws EQD407CommError.
TEST_F(PrinterLink, SilentPrinterRaisesAfterTheErrorBox) {
  try {
    printer.SendControlByte(5);
    FAIL() << "no exception";
  } catch (const EQD407CommError& e) {
    EXPECT_EQ(std::string(e.what()), "Komunikacja została przerwana."_cp);
  }
  ASSERT_EQ(prompts.Messages.size(), 1u);
  EXPECT_EQ(prompts.Messages[0].Text,
            "Wystąpił błąd podczas komunikacji przez port szeregowy. (Timeout: -1)"_cp);
  EXPECT_EQ(prompts.Messages[0].Caption, "Przegladarka wydruków fiskalnych"_cp);
}

TEST_F(PrinterLink, CheckPortStatusMessages) {
  // With OnError cleared, each failure here shows up as the exception text. A silent line gives
  // the transfer-time error. A hung-up master gives system error 5, EIO. PortKind 2 refuses any
  // read.
  printer.COMPort.OnError = nullptr;
  AnsiString data = "\\";
  try {
    printer.Receive(data, 10, true);
    FAIL();
  } catch (const EQD407CommError& e) {
    EXPECT_EQ(std::string(e.what()), "Przekroczony został maksymalny czas transferu danych."_cp);
  }
  pty.CloseMaster();
  data = "\\";
  try {
    printer.Receive(data, 10, true);
    FAIL();
  } catch (const EQD407CommError& e) {
    EXPECT_EQ(std::string(e.what()), "System zgłosił błąd nr 5: błąd wejścia-wyjścia urządzenia"_cp);
  }
  printer.PortKind = 2;
  try {
    printer.Receive(data, 10, true);
    FAIL();
  } catch (const EQD407CommError& e) {
    EXPECT_EQ(std::string(e.what()), "Odczyt przez port równoległy jest niemożliwy! \r\nZmień port lub nie używaj instrukcji odczytu!"_cp);
  }
}

TEST_F(PrinterLink, ReceiveWithTimeoutAndReceiveUntil) {
  // On entry data holds the terminator, here a backslash; on return it holds what was read.
  AnsiString data = "\\";
  const auto t0 = std::chrono::steady_clock::now();
  // A silent line fails within the timeout, shows no message and leaves RdTimeout as it was.
  EXPECT_FALSE(printer.ReceiveWithTimeout(data, 100, 150));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(600));
  EXPECT_TRUE(prompts.Messages.empty());
  EXPECT_EQ(printer.COMPort.RdTimeout, 400);  // restored
  // The read stops at and includes the backslash, and "def" stays buffered for the next call.
  pty.Send("abc\\def");
  data = "\\";
  EXPECT_TRUE(printer.ReceiveWithTimeout(data, 100, 150));
  EXPECT_EQ(data, "abc\\");
  // Arguments are maximum length, terminator and wait in ms. Without 'x' the call fails, but data
  // keeps the bytes it got.
  EXPECT_TRUE(printer.ReceiveUntil(data, 100, 'x', 10) == false);
  EXPECT_EQ(data, "def");  // what arrived stays
  pty.Send("12\x03" "45");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Bytes already buffered after the terminator are returned with it, so "45" comes along.
  EXPECT_TRUE(printer.ReceiveUntil(data, 100, '\x03', 500));
  EXPECT_EQ(data, "12\x03" "45");
  pty.Send("123456");
  // The length limit cuts the read at 4 bytes, and "56" stays in the buffer.
  EXPECT_TRUE(printer.ReceiveUntil(data, 4, '\x03', 500));
  EXPECT_EQ(data, "1234");

  // A reply in two parts: the wait sleeps on the line, gathers both and ends with the second.
  printer.ResetLink();  // "56" of the last reply goes
  std::thread device([&] {
    pty.Send("ab");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    pty.Send("c\x03");
  });
  auto t1 = std::chrono::steady_clock::now();
  EXPECT_TRUE(printer.ReceiveUntil(data, 100, '\x03', 2000));
  // The lower bound shows the wait spans the device's 150 ms pause; the upper bound shows it ends
  // on the terminator, not at 2000 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - t1, std::chrono::milliseconds(140));
  EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::milliseconds(1200));
  device.join();
  EXPECT_EQ(data, "abc\x03");
  // Silence ends the wait at its time-out with what came kept.
  pty.Send("z");
  t1 = std::chrono::steady_clock::now();
  EXPECT_FALSE(printer.ReceiveUntil(data, 100, '\x03', 200));
  // The link counts whole milliseconds, so the wait may end up to one tick short of 200 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - t1, std::chrono::milliseconds(199));
  EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::milliseconds(800));
  EXPECT_EQ(data, "z");
}

TEST_F(PrinterLink, UserBreakAsksAndRaises) {
  // The long read timeout keeps a timeout from ending the read before the break is seen.
  printer.COMPort.RdTimeout = 3000;
  // These settings make the prompts report one user break on the first pump. Answering yes
  // confirms it, so Receive throws and sets UserBroke.
  prompts.BreakAfterPumps = 0;
  prompts.BreakCount = 1;
  prompts.Answers = {true};
  AnsiString data = "\\";
  try {
    printer.Receive(data, 10, true);
    FAIL();
  } catch (const EQD407CommError& e) {
    EXPECT_EQ(std::string(e.what()), "Komunikacja została przerwana przez użytkownika."_cp);
  }
  EXPECT_TRUE(printer.UserBroke);
  ASSERT_EQ(prompts.Questions.size(), 1u);
  EXPECT_EQ(prompts.Questions[0].Text, "Czy rzeczywiście chcesz przerwać transmisję?"_cp);
  // "No" lets the transfer go on; a user break also gets through ReceiveWithTimeout.
  prompts.BreakCount = 1;
  prompts.Answers = {false};
  // The reply comes 400 ms later. After "No" the read resumes and still gets it within the 3000 ms
  // timeout.
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    pty.Send("ok\\");
  });
  data = "\\";
  printer.Receive(data, 10, true);
  EXPECT_EQ(data, "ok\\");
  late.join();
  prompts.BreakCount = 1;
  prompts.Answers = {true};
  data = "\\";
  EXPECT_THROW(printer.ReceiveWithTimeout(data, 10, 3000), EQD407CommError);
}

// --- fiscal-memory records ---

const std::string kHead = "h1;h2;h3;h4;h5;h6;";
// One value per rate, seven in all, each followed by "/".
const std::string kSeven = "1.00/2.00/3.00/4.00/5.00/6.00/7.00/";

// The semicolon count picks the kind. The plain body has 15 (6 in kHead, 4 after it, 4 in the
// D-fields, 1 in "cig;5"). The extra "0;" makes 16, which is cumulative. The pharmacy fields "4;"
// and "2;" make 17.
std::string Code32(bool pharmacy, bool extraSemicolon) {
  std::string b = "32#X" + kHead + "10;2;1;77;100.00/23.00/D1;3;D2;D3;";
  if (pharmacy) b += "4;";
  b += "0.50/";
  if (pharmacy) b += "9.99/";
  b += kSeven + "a/-/c/d/e/f/g/" + "cvt/cg/" + kSeven + "ia/ib/-/id/ie/if/ig/" + "civt/cig;5/igt/ivt/";
  b += "s/s/s/s/s/s/s/x\r";
  if (pharmacy) b += "2;";
  if (extraSemicolon) b += "0;";
  return b;
}

TEST_F(PrinterLink, RecordKindsByCodeAndSemicolons) {
  struct TCase {
    std::string Body;
    uint8_t Kind;
  } cases[] = {
      {"10#X" + kHead + "12;1;0;5.00/" + kSeven, kKindDailyShort},             // 9 ";"
      {"10#X" + kHead + "12;1;0;PT1;5.00/PT2/" + kSeven, kKindDailyLong},      // 10 ";"
      {Code32(false, true), kKindDailyCumulative},                             // 16 ";"
      {Code32(true, false), kKindDailyPharmacy},                               // 17 ";"
      {"31#X" + kHead + "s;s;s;EUR\r0/0/0/0/0/s/s/", kKindCurrencyNoDate},
      {"31#X" + kHead + "s;s;s;EUR\r24/6/1/12/30/s/s/", kKindCurrencyChange},
      {"11#X" + kHead + "s;s;s;s/23/8/5/0/101/101/101/", kKindRateChange},
      {"12#X" + kHead + "2;7;s;s/s/s/s/s/s/s/s/", kKindRamReset},
      {"13#X" + kHead + "s;s;s;s/s/s/s/s/s/s/s/", kKindPrinterSkipped8},
      {"20#X" + kHead + "8;1;0;44;90.00/12.00/D1;2;D2;D3;0.00/" + kSeven, kKindDaily},
      {"30#X" + kHead + "s;s;s;s\rs/s/s/s/s/s/s/", kKindPrinterSkipped11},
      {"33#X" + kHead + "s;s;s;4/24/12/31/23/59/", kKindMediumClosing},
      {"14#X" + kHead + "7/1/2/3/4/5/6/vv/p3/vt/p4/p5/rc/d1/vc/d2/p6/p7/", kKindDailyExtra},
      {"25#X" + kHead, kKindFiscalEnd},
  };
  // All records are queued on the line first; each ReadRecord then takes the next frame from the
  // buffer.
  for (const auto& c : cases) pty.Send(Framed(Sealed(c.Body)));
  for (const auto& c : cases) {
    RFMRecord r;
    printer.ReadRecord(r);
    EXPECT_EQ(r.Kind, c.Kind) << c.Body;
    EXPECT_EQ(r.HeaderTokens[5], "h6");
    // Only the code-25 record sets EndReached.
    EXPECT_EQ(printer.EndReached, c.Kind == kKindFiscalEnd);
    switch (c.Kind) {
      case kKindDailyShort:
        EXPECT_EQ(r.ReceiptCount, "12");
        EXPECT_EQ(r.VoidValue, "5.00");
        EXPECT_EQ(r.Gross[6], "7.00");
        EXPECT_EQ(r.PrinterText1, "");
        break;
      case kKindDailyLong:
        EXPECT_EQ(r.PrinterText1, "PT1");
        EXPECT_EQ(r.PrinterText2, "PT2");
        EXPECT_EQ(r.Gross[0], "1.00");
        break;
      case kKindDailyCumulative:
      case kKindDailyPharmacy: {
        const bool ph = c.Kind == kKindDailyPharmacy;
        EXPECT_EQ(r.GoodsChanged, "TAK");
        EXPECT_EQ(r.Number, "77");
        EXPECT_EQ(r.GrossTotal, "100.00");
        EXPECT_EQ(r.DeviceText3, "D3");
        EXPECT_EQ(r.PricingCount, ph ? 4 : 0);
        EXPECT_EQ(r.FeesTotal, ph ? "9.99" : "");
        EXPECT_EQ(r.VoidValue, "0.50");
        EXPECT_EQ(r.CumVat[1], "");  // "-" is stored empty
        EXPECT_EQ(r.CumVat[2], "c");
        EXPECT_EQ(r.CumGross, "cg");
        EXPECT_EQ(r.InvoiceGross[6], "7.00");
        EXPECT_EQ(r.CumInvoiceVat[2], "");
        EXPECT_EQ(r.CumInvoiceGross, "cig");
        EXPECT_EQ(r.InvoiceCount, "5");
        EXPECT_EQ(r.InvoiceVatTotal, "ivt");
        EXPECT_EQ(r.VoidPricingCount, ph ? 2 : 0);
        break;
      }
      case kKindCurrencyNoDate:
        EXPECT_EQ(r.Currency.Name, "EUR");
        EXPECT_EQ(r.Currency.ChangeDate, 0);
        break;
      case kKindCurrencyChange:
        // The date fields "24/6/1/12/30" give 2024-06-01 12:30. In the no-date case, all zeros
        // give ChangeDate 0.
        EXPECT_EQ(r.Currency.ChangeDate, EncodeDateTime(2024, 6, 1, 12, 30));
        break;
      case kKindRateChange:
        EXPECT_EQ(r.Rates[0], "23");
        EXPECT_EQ(r.Rates[6], "101");
        break;
      case kKindRamReset:
        EXPECT_EQ(r.ResetKind, "2");
        EXPECT_EQ(r.ResetNo, "7");
        break;
      case kKindDaily:
        EXPECT_EQ(r.Number, "44");
        EXPECT_EQ(r.ResetNo, "2");
        EXPECT_EQ(r.Gross[3], "4.00");
        break;
      case kKindMediumClosing:
        EXPECT_EQ(r.MediumNo, 4);
        // "4/24/12/31/23/59/" gives medium 4, closed 2024-12-31 23:59.
        EXPECT_EQ(r.MediumClosedAt, EncodeDateTime(2024, 12, 31, 23, 59));
        break;
      case kKindDailyExtra:
        EXPECT_EQ(r.Number, "7");
        EXPECT_EQ(r.Gross[5], "6");
        EXPECT_EQ(r.PrinterText7, "p7");
        EXPECT_EQ(r.VoidCount, "vc");
        break;
      default: break;
    }
  }
  EXPECT_TRUE(prompts.Messages.empty());
  // Selecting records again clears EndReached.
  printer.SelectRecordsFromNumber(1);
  EXPECT_FALSE(printer.EndReached);
}

TEST_F(PrinterLink, UnknownCodeDecodesNothingAndBadCheckCodeWarns) {
  RFMRecord before;
  before.ReceiptCount = "keep";
  RFMRecord r = before;
  // An unknown code sets Kind to 0 and leaves every other field as it was, so the record still
  // equals before.
  pty.Send(Framed("99#X" + kHead + "1;2;3;zz"));
  printer.ReadRecord(r);
  EXPECT_EQ(r.Kind, 0);
  EXPECT_EQ(r, before);
  EXPECT_FALSE(printer.EndReached);
  EXPECT_TRUE(prompts.Messages.empty());

  const std::string body = "20#X" + kHead + "8;1;0;44;90.00/12.00/D1;2;D2;D3;0.00/" + kSeven;
  // A wrong code "00" still yields the decoded record, plus one message naming the received and
  // the expected code.
  pty.Send(Framed(body + "00"));
  printer.ReadRecord(r);
  EXPECT_EQ(r.Kind, kKindDaily);
  EXPECT_EQ(r.Number, "44");  // kept as decoded
  ASSERT_EQ(prompts.Messages.size(), 1u);
  EXPECT_EQ(prompts.Messages[0].Text,
            "Błędna suma kontrolna (jest 00 a powinno być "_cp + PrinterCheckText(body) + ").");

  // A code that is not a number throws EConvertError.
  pty.Send(Framed("X1#X" + kHead));
  EXPECT_THROW(printer.ReadRecord(r), EConvertError);
}

// --- electronic-copy transfer ---

std::string Escape(const std::string& raw) {
  std::string p;
  for (char c : raw) {
    const auto b = static_cast<unsigned char>(c);
    // Control bytes, backslash and 0x86 itself go out as 0x86 plus the byte XOR 0x20, so the
    // payload never holds an ESC or backslash that would end the frame early. ESC becomes 0x86
    // 0x3B.
    if (b < 0x20 || b == 0x5C || b == 0x86) {
      p += '\x86';
      p += static_cast<char>(b ^ 0x20);
    } else {
      p += c;
    }
  }
  return p;
}
// Builds a sealed "@EP" packet with number, status, file name and escaped payload. In these tests
// status 2 marks the last packet.
std::string Packet(int no, int status, const std::string& raw) {
  return Framed(Sealed("@EP" + std::to_string(no) + "/" + std::to_string(status) + "/0001.txt\r0/0/" +
                       Escape(raw) + "\r"));
}

TEST_F(PrinterLink, RequestFileText) {
  TScriptedPrinter dev(pty);
  // Without Config the request starts with "0", and with BigPackets it starts with "1". In these
  // two calls the fourth argument follows "@EP", the first follows it after "/", then the third,
  // second and fifth arguments come on separate "\r" lines.
  printer.RequestFile(5, "0000/0001.txt", "", 0, "");
  TConfig config;
  config.BigPackets = true;
  printer.Config = &config;
  printer.RequestFile(1, "01022024", "ABC12345.678", 1, "29022024");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto got = dev.Received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], Framed(Sealed("0@EP0/5/\r0000/0001.txt\r\r1/")));
  EXPECT_EQ(got[1], Framed(Sealed("1@EP1/1/ABC12345.678\r01022024\r29022024\r1/")));
}

TEST_F(PrinterLink, DownloadSurvivesThreeBadPacketsAndStopsAtTheFourth) {
  test::TTempDir dir;
  const std::string part1 = std::string("Linia 1\r\n\x1b\\ \x86", 14), part2 = "koniec\r\n";
  // bad counts the broken replies that follow packet 1 before the good packet 2. Three are
  // survived, and the fourth ends the download.
  for (int bad : {3, 4}) {
    TScriptedPrinter dev(pty);
    dev.Answer(Packet(1, 0, part1));
    // Even turns send an unsealed frame whose check code is wrong. Odd turns send the first 20
    // bytes of a frame with no end, which the link must wait out.
    for (int i = 0; i < bad; ++i) dev.Answer(i % 2 ? Packet(2, 2, part2).substr(0, 20) : Framed("@EP2/2/x\r0/0/y\r00"));
    dev.Answer(Packet(2, 2, part2));
    const auto file = dir / ("f" + std::to_string(bad));
    EXPECT_TRUE(printer.DownloadFile("0001.txt", file));  // one packet stored is a result
    EXPECT_EQ(test::ReadFile(file), bad == 3 ? part1 + part2 : part1) << bad;
    const auto sent = dev.Received();
    ASSERT_EQ(sent.size(), 5u);  // first request, one "next", three "again" (none after the fourth)
    // The digit after "@EP" is the step. sent[1] is the "next" after packet 1, and sent[2] is the
    // first "again", naming packet 2.
    EXPECT_EQ(sent[1], Framed(Sealed("0@EP1/5/\r\r\r1/")));
    EXPECT_EQ(sent[2], Framed(Sealed("0@EP2/5/\r\r\r1/")));
  }
}

TEST_F(PrinterLink, DownloadFromASilentPrinterFailsAndARepeatedPacketIsStoredOnce) {
  test::TTempDir dir;
  // With no device answering, DownloadFile returns false.
  EXPECT_FALSE(printer.DownloadFile("0001.txt", dir / "none"));
  TScriptedPrinter dev(pty);
  dev.Answer(Packet(1, 0, "A"));
  dev.Answer(Packet(1, 0, "A"));  // the same packet again
  dev.Answer(Packet(2, 1, "B"));
  dev.Answer(Packet(3, 2, "C"));
  EXPECT_TRUE(printer.DownloadFile("0001.txt", dir / "f"));
  EXPECT_EQ(test::ReadFile(dir / "f"), "ABC");
}

// What the printer answers after a packet it has sent already: the step of each request after the
// first (1 next, 2 again) and what the file holds. A repeat of the stored packet means that the
// "next" request was lost; asking "again" would only bring it back.
TEST_F(PrinterLink, DownloadDropsRepeatsAndAsksForTheNextPacketWithinTheRetryLimit) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Replies;  // after the first packet "A"; "" is no answer
    std::string File;
    std::string Steps;
  };
  const std::vector<TCase> cases = {
      {"lost request", {"", Packet(1, 0, "A"), Packet(2, 2, "B")}, "AB", "121"},
      {"repeat instead of next", {Packet(1, 0, "A"), Packet(2, 2, "B")}, "AB", "11"},
      {"other content under the same number", {Packet(1, 0, "X"), Packet(2, 2, "B")}, "AB", "12"},
      // Only repeats: the fourth in a row ends the download with what was stored.
      {"repeats for ever", std::vector<std::string>(12, Packet(1, 0, "A")), "A", "1111"},
  };
  test::TTempDir dir;
  for (const auto& c : cases) {
    TScriptedPrinter dev(pty);
    dev.Answer(Packet(1, 0, "A"));
    for (const auto& r : c.Replies) dev.Answer(r);
    const auto file = dir / "f";
    EXPECT_TRUE(printer.DownloadFile("0001.txt", file)) << c.Name;
    EXPECT_EQ(test::ReadFile(file), c.File) << c.Name;
    std::string steps;
    const auto sent = dev.Received();
    // Collects the step digit from each request after the first.
    for (size_t i = 1; i < sent.size(); ++i) steps += sent[i].substr(sent[i].find("@EP") + 3, 1);
    EXPECT_EQ(steps, c.Steps) << c.Name;
  }
}

TEST(PrinterText, EscapedPayloadDecodes) {
  EXPECT_EQ(UnescapePacketPayload(std::string("\x86\x3B", 2)), "\x1b");  // 134, 59 -> 27
}

// --- verification ---

std::vector<std::string> Bodies(const std::vector<std::string>& frames) {
  std::vector<std::string> out;
  // Drops the two-byte ESC P at the start and the ESC backslash at the end, leaving the body with
  // its check code.
  for (const auto& f : frames) out.push_back(f.substr(2, f.size() - 4));
  return out;
}

TEST_F(PrinterLink, VerifyTextPieces) {
  // Text goes in pieces of up to 256 bytes: the first frame starts with "1", the last with "99".
  // At 256 the last piece is empty, and "AB12" appears in both frames; at 257 it carries the one
  // leftover byte, and "AB12" only in the last.
  for (size_t len : {256u, 257u}) {
    TScriptedPrinter dev(pty);
    std::string text(len, 'a');
    // The Polish letter goes out in the printer code page.
    text[0] = "ą"_cp[0];
    dev.Answer("");  // both lengths send two frames; the answer follows the second
    dev.Answer(Framed("1@EV1/"));
    EXPECT_TRUE(printer.VerifyText(text, "AB12", "ABC12345678", 3));
    const auto b = Bodies(dev.Received());
    ASSERT_EQ(b.size(), 2u) << len;
    const std::string first = "1;3@EVABC12345678\r" + std::string(len == 256 ? "AB12" : "") + "\r3/256/\x86" +
                              std::string(255, 'a') + "\r";
    EXPECT_EQ(b[0], Sealed(first));
    if (len == 256) EXPECT_EQ(b[1], Sealed("99@EVABC12345678\rAB12\r3/256/\r"));
    else EXPECT_EQ(b[1], Sealed("99;3@EVABC12345678\rAB12\r3/1/a\r"));
  }
  TScriptedPrinter dev(pty);
  dev.Answer("");
  // A reply of "1@EV0/" makes the verification fail, while "1@EV1/" makes it pass.
  dev.Answer(Framed("1@EV0/"));
  EXPECT_FALSE(printer.VerifyText("x", "0000", "ABC12345678", 1));
}

TEST_F(PrinterLink, VerifyStreamSendsHexPieces) {
  TScriptedPrinter dev(pty);
  // Bytes go out as upper-case hex, 128 bytes (256 digits) per piece, so 130 bytes make one full
  // piece and a last piece "01FF". The code "C0DE" appears only in the last frame.
  std::string bytes(130, '\x01');
  bytes[129] = '\xFF';
  std::istringstream in(bytes);
  dev.Answer("");
  dev.Answer(Framed("1@EV1/"));
  EXPECT_TRUE(printer.VerifyStream(in, "C0DE", "ABC12345678", 2));
  const auto b = Bodies(dev.Received());
  ASSERT_EQ(b.size(), 2u);
  std::string hex;
  for (int i = 0; i < 128; ++i) hex += "01";
  EXPECT_EQ(b[0], Sealed("1;2@EVABC12345678\r\r2/128/" + hex + "\r"));
  EXPECT_EQ(b[1], Sealed("99;2@EVABC12345678\rC0DE\r2/2/01FF\r"));
}

}  // namespace
}  // namespace quorvel
