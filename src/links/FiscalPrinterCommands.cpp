// The printer operations of the fiscal-printer link.
#include <algorithm>
#include <fstream>

#include "archive/uConfig.h"
#include "links/FiscalPrinter.h"

namespace quorvel {

namespace {

// Duplicates the escape byte of the frame code because that constant is private there;
// PrinterFrame and CheckReplyFrame rely on the same value.
constexpr char kEsc = 27;
// Passed in as the terminator of each framed reply: Receive stops at the backslash that ends ESC
// "\".
const AnsiString kReplyEnd = "\\";

// Counts separators; DecodePrinterRecord uses the count of ';' to tell the long and short layouts
// of one record code apart.
int CountOf(std::string_view s, char c) { return static_cast<int>(std::count(s.begin(), s.end(), c)); }

// Accepts exactly two hexadecimal digits of either case, e.g. "3f" gives 3*16+15 = 63; any other
// length or character gives false.
bool ReadHex2(std::string_view s, int& value) {
  if (s.size() != 2) return false;
  value = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return false;
    value = value * 16 + d;
  }
  return true;
}

// Tok and Skip continue through the text that the last two-argument NextToken call started, so
// they depend on the order of the calls before them.
AnsiString Tok(std::string_view sep) { return NextToken(sep); }
void Skip(std::string_view sep) { NextToken(sep); }
// Fills the first n rate slots from '/'-separated tokens; with dashEmpty, any token containing '-'
// is stored as empty.
void Slots(TRateTexts& slots, int n, bool dashEmpty = false) {
  for (int i = 0; i < n; ++i) {
    AnsiString t = Tok("/");
    slots[i] = dashEmpty && t.find('-') != AnsiString::npos ? AnsiString() : t;
  }
}

// yy/ mm/ dd/ hh/ mi/ as five numbers.
std::array<int, 5> DateNumbers() {
  // Each of the five values is read up to '/', trimmed and converted with StrToInt, in the order
  // year, month, day, hour, minute.
  std::array<int, 5> n{};
  for (auto& v : n) v = StrToInt(Trim(Tok("/")));
  return n;
}

// The two-digit year is taken as 2000 plus it; the seconds are always 0.
TDateTime DateOfNumbers(const std::array<int, 5>& n) {
  return EncodeDateTime(2000 + n[0], n[1], n[2], n[3], n[4], 0);
}

}  // namespace

// Resets the link so that bytes left from an earlier exchange are not read as this reply.
AnsiString TFPrinter::ReadUniqueNumber() {
  ResetLink();
  SendCommand("#u", soFrame);
  AnsiString data = kReplyEnd;
  Receive(data, 1024, true);
  const auto slash = data.rfind('/');
  if (slash == AnsiString::npos) return {};
  // Takes at most 11 characters after the last '/' of the reply; a reply without '/' gives an
  // empty result.
  return data.substr(slash + 1, 11);
}

AnsiString TFPrinter::ReadVersion() {
  ResetLink();
  SendCommand("#v", soFrame);
  AnsiString data = kReplyEnd;
  Receive(data, 256, true);
  const auto at = data.find("#R");
  if (at == AnsiString::npos) return {};
  const auto end = data.find(kEsc, at + 2);
  // Takes the text after "#R" up to the next escape byte, or to the end when no escape follows.
  return data.substr(at + 2, end == AnsiString::npos ? AnsiString::npos : end - at - 2);
}

// Only sends the command and reads no reply; e.g. mode 2 sends the text "2#e" followed by its
// check code, framed.
void TFPrinter::SetErrorHandling(int mode) { SendCommand(Format("%d#e", mode), soCheckCode | soFrame); }

void TFPrinter::SelectRecordsFromDate(TDateTime when) {
  ResetLink();
  // Cleared so that ReadRecord can report the fiscal-end record of this new selection.
  EndReached = false;
  const TDateParts p = DecodeDateTime(when);
  // Sends the year as an offset from 2000, matching DateOfNumbers on the read side.
  SendCommand(Format("53;%d;%d;%d;%d;%d;%d#s", p.Year - 2000, p.Month, p.Day, p.Hour, p.Minute, p.Second),
              soCheckCode | soFrame);
}

void TFPrinter::SelectRecordsFromNumber(int number) {
  ResetLink();
  EndReached = false;
  // E.g. number 12 sends the text "63#s12/" followed by its check code.
  SendCommand(Format("63#s%d/", number), soCheckCode | soFrame);
}

void TFPrinter::ReadRecord(RFMRecord& r) {
  // This request is sent without a check code, unlike the selection commands.
  SendCommand("27#s", soFrame);
  AnsiString data = kReplyEnd;
  Receive(data, 512, true);
  const TPrinterRecordCheck check = DecodePrinterRecord(data, r);
  // Lets a caller's read loop stop after the record that marks the end of the fiscal memory.
  EndReached = r.Kind == kKindFiscalEnd;
  if (!check.Ok)
    prompts_->ShowMessage("Błędna suma kontrolna (jest "_cp + check.Got + " a powinno być "_cp + check.Computed + ").",
                          AppTitle, TMessageKind::Warning);
}

TPrinterRecordCheck DecodePrinterRecord(std::string_view reply, RFMRecord& r) {
  TPrinterRecordCheck check;
  // Skips everything up to ESC "P"; the body is then read up to ESC "\", and its last two
  // characters are the check code.
  NextToken(reply, "\x1bP");
  const AnsiString body = NextToken("\x1b\\");
  const AnsiString computed = PrinterCheckText(std::string_view(body).substr(0, body.size() < 2 ? 0 : body.size() - 2));
  const int semis = CountOf(body, ';');

  // Kind stays 0 for an unknown code; the function then returns with Ok still true and no fields
  // set.
  r.Kind = 0;
  // This restarts tokenizing over the body, so the field reads below begin after "#X".
  const int code = StrToInt(Trim(NextToken(body, "#X")));
  switch (code) {
    // Fewer than 10 semicolons in the body mark the short daily layout; 10 or more mark the long
    // one.
    case 10: r.Kind = semis < 10 ? kKindDailyShort : kKindDailyLong; break;
    case 11: r.Kind = kKindRateChange; break;
    case 12: r.Kind = kKindRamReset; break;
    case 13: r.Kind = kKindPrinterSkipped8; break;
    case 14: r.Kind = kKindDailyExtra; break;
    case 20: r.Kind = kKindDaily; break;
    case 25: r.Kind = kKindFiscalEnd; break;
    case 30: r.Kind = kKindPrinterSkipped11; break;
    case 31: r.Kind = kKindCurrencyChange; break;
    // Fewer than 17 semicolons mark the cumulative layout; 17 or more mark the pharmacy one, which
    // carries the extra pricing and fee fields.
    case 32: r.Kind = semis < 17 ? kKindDailyCumulative : kKindDailyPharmacy; break;
    case 33: r.Kind = kKindMediumClosing; break;
    default: break;
  }
  if (r.Kind == 0) return check;

  // Every record kind starts with the same header fields, read before the code-specific fields.
  for (auto& h : r.HeaderTokens) h = Tok(";");
  switch (code) {
    case 10:
      r.ReceiptCount = Tok(";");
      r.VoidCount = Tok(";");
      r.GoodsChanged = Tok(";");
      if (r.Kind == kKindDailyLong) r.PrinterText1 = Tok(";");
      r.VoidValue = Tok("/");
      if (r.Kind == kKindDailyLong) r.PrinterText2 = Tok("/");
      Slots(r.Gross, kRateSlots);
      break;
    case 11:
      for (int i = 0; i < 3; ++i) Skip(";");
      Skip("/");
      Slots(r.Rates, kRateSlots);
      break;
    case 12:
      r.ResetKind = Tok(";");
      r.ResetNo = Tok(";");
      Skip(";");
      for (int i = 0; i < 8; ++i) Skip("/");
      break;
    case 13:
      for (int i = 0; i < 3; ++i) Skip(";");
      for (int i = 0; i < 8; ++i) Skip("/");
      break;
    case 14:
      r.Number = Tok("/");
      Slots(r.Gross, 6);
      r.VoidValue = Tok("/");
      r.PrinterText3 = Tok("/");
      r.VatTotal = Tok("/");
      r.PrinterText4 = Tok("/");
      r.PrinterText5 = Tok("/");
      r.ReceiptCount = Tok("/");
      r.DeviceText1 = Tok("/");
      r.VoidCount = Tok("/");
      r.DeviceText2 = Tok("/");
      r.PrinterText6 = Tok("/");
      r.PrinterText7 = Tok("/");
      break;
    case 20:
      r.ReceiptCount = Tok(";");
      r.VoidCount = Tok(";");
      r.GoodsChanged = Tok(";");
      r.Number = Tok(";");
      r.GrossTotal = Tok("/");
      r.VatTotal = Tok("/");
      r.DeviceText1 = Tok(";");
      r.ResetNo = Tok(";");
      r.DeviceText2 = Tok(";");
      r.DeviceText3 = Tok(";");
      r.VoidValue = Tok("/");
      Slots(r.Gross, kRateSlots);
      break;
    case 30:
      for (int i = 0; i < 3; ++i) Skip(";");
      Skip("\r");
      for (int i = 0; i < 7; ++i) Skip("/");
      break;
    case 31: {
      for (int i = 0; i < 3; ++i) Skip(";");
      r.Currency.Name = Tok("\r");
      const auto n = DateNumbers();
      Skip("/");
      Skip("/");
      // Five zero numbers mean the currency change carries no date.
      if (n == std::array<int, 5>{}) r.Kind = kKindCurrencyNoDate;
      else r.Currency.ChangeDate = DateOfNumbers(n);
      break;
    }
    case 32: {
      const bool pharmacy = r.Kind == kKindDailyPharmacy;
      r.ReceiptCount = Tok(";");
      r.VoidCount = Tok(";");
      // The flag "1" becomes "TAK"; any other value becomes empty.
      r.GoodsChanged = Tok(";") == "1" ? "TAK" : "";
      r.Number = Tok(";");
      r.GrossTotal = Tok("/");
      r.VatTotal = Tok("/");
      r.DeviceText1 = Tok(";");
      r.ResetNo = Tok(";");
      r.DeviceText2 = Tok(";");
      r.DeviceText3 = Tok(";");
      if (pharmacy) r.PricingCount = StrToInt(Trim(Tok(";")));
      r.VoidValue = Tok("/");
      if (pharmacy) r.FeesTotal = Tok("/");
      Slots(r.Gross, kRateSlots);
      Slots(r.CumVat, kRateSlots, true);
      r.CumVatTotal = Tok("/");
      r.CumGross = Tok("/");
      Slots(r.InvoiceGross, kRateSlots);
      Slots(r.CumInvoiceVat, kRateSlots, true);
      r.CumInvoiceVatTotal = Tok("/");
      r.CumInvoiceGross = Tok(";");
      r.InvoiceCount = Tok("/");
      r.InvoiceGrossTotal = Tok("/");
      r.InvoiceVatTotal = Tok("/");
      for (int i = 0; i < 7; ++i) Skip("/");
      Skip("\r");
      if (pharmacy) r.VoidPricingCount = StrToIntDef(Trim(Tok(";")), 0);
      break;
    }
    case 33: {
      for (int i = 0; i < 3; ++i) Skip(";");
      r.MediumNo = StrToInt(Trim(Tok("/")));
      r.MediumClosedAt = DateOfNumbers(DateNumbers());
      break;
    }
    default: break;  // code 25: nothing more
  }

  // What remains after the last field ends with the two check digits.
  const AnsiString& rest = SharedTokenizer().Remainder();
  const AnsiString got = rest.size() >= 2 ? rest.substr(rest.size() - 2) : rest;
  // -1 can never equal a check code, so an unreadable check text always counts as a mismatch.
  int gotValue = -1;
  if (!ReadHex2(got, gotValue) || gotValue != PrinterCheckCode(std::string_view(body).substr(0, body.size() - 2))) {
    check.Ok = false;
    check.Got = got;
    check.Computed = computed;
  }
  return check;
}

void TFPrinter::RequestFile(int mode, std::string_view from, std::string_view card, int step, std::string_view to) {
  UserBroke = false;
  // The leading "1" asks for big packets and "0" for small ones; with no configuration, small
  // packets are used.
  const bool big = Config && Config->BigPackets;
  AnsiString text = big ? "1" : "0";
  text += Format("@EP%d/%d/", step, mode);
  text.append(card);
  text += '\r';
  text.append(from);
  text += '\r';
  text.append(to);
  // E.g. step 0, mode 5, from "A.TXT", with card and to empty and small packets, gives
  // "0@EP0/5/\rA.TXT\r\r1/" before the check code is added.
  text += "\r1/";
  try {
    SendCommand(text, soCheckCode | soFrame);
  } catch (...) {
    // Any other send failure is swallowed, so a request that did not go out only shows up later as
    // a missing reply.
    if (UserBroke) throw;
  }
}

bool TFPrinter::DownloadFile(std::string_view remoteName, const std::filesystem::path& localPath) {
  bool result = false;
  try {
    // Step 0 opens the transfer with the file name; later requests use step 1 for the next packet
    // and step 2 to repeat the current one.
    RequestFile(5, remoteName, "", 0, "");
    // Truncated at the start, so a failed download can leave a partial file behind even though
    // false is returned.
    std::ofstream out(localPath, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // Bad, missing and repeated packets in a row; only a packet that brings the file on resets it,
    // so a printer that keeps sending the same packet cannot hold the download for ever.
    int failures = 0;
    AnsiString lastNumber, lastBody;
    for (;;) {
      AnsiString data = kReplyEnd;
      // A timed-out or failed read is treated like a missing packet.
      if (!ReceiveWithTimeout(data, PacketMaxLen, PacketTimeout)) data.clear();
      int step = 2;
      if (!data.empty() && CheckReplyFrame(data)) {
        // Removes only ESC "P" and ESC "\", so the body still ends with the check digits; it is
        // kept as a whole to compare repeated packets.
        const std::string_view body = std::string_view(data).substr(2, data.size() - 4);
        const auto at = body.find("@EP");
        if (at == std::string_view::npos) throw EQD407CommError("@EP");
        const AnsiString number = NextToken(body.substr(at + 3), "/");
        const int status = StrToInt(Trim(NextToken("/")));
        NextToken("\r");  // file name
        NextToken("/");
        NextToken("/");
        const AnsiString tail = SharedTokenizer().Remainder();
        const auto cr = tail.rfind('\r');
        // The payload is the tail up to its last CR; with no CR it is empty.
        const AnsiString payload = UnescapePacketPayload(std::string_view(tail).substr(0, cr == AnsiString::npos ? 0 : cr));
        if (result && number == lastNumber) {
          // The packet already stored, once more: the printer did not take the request for the
          // next one (asking for the last one again would only bring it back), so the next one
          // is asked for again. A different packet under the same number is asked for again.
          step = body == lastBody ? 1 : 2;
        } else {
          out.write(payload.data(), static_cast<std::streamsize>(payload.size()));
          out.flush();
          if (!out) return false;
          lastNumber = number;
          lastBody = AnsiString(body);
          result = true;
          failures = 0;
          // Status 2 marks the last packet; the file is complete once it is stored.
          if (status == 2) break;
          RequestFile(5, "", "", 1, "");
          continue;
        }
      }
      // E.g. with PacketRetries 3, the fourth failure in a row ends the loop; the result is true
      // if at least one packet was stored.
      if (++failures > PacketRetries) break;
      RequestFile(5, "", "", step, "");
    }
  } catch (...) {
    return false;
  }
  return result;
}

bool TFPrinter::SendVerifyPieces(const std::vector<AnsiString>& pieces, std::string_view typeMarker,
                                 std::string_view controlCode, std::string_view uniqueNo, int kind) {
  try {
    // pieces holds the text sent and, per piece, its length in characters or bytes at the front
    // as "len/" already; see the callers.
    const size_t n = pieces.size();
    for (size_t i = 0; i < n; ++i) {
      const bool last = i + 1 == n;
      // The first piece is marked "1", middle pieces "2" and the last "99"; a single piece counts
      // as first, so it is sent with "1" and still carries the control code.
      const char* marker = i == 0 ? "1" : last ? "99" : "2";
      AnsiString t = Format("%s;%d@EV", marker, kind);
      t.append(uniqueNo);
      t += '\r';
      if (last) t.append(controlCode);
      t += '\r';
      t.append(typeMarker);
      t += pieces[i];
      t += '\r';
      SendCommand(t, soCheckCode | soFrame);
    }
    // A single piece is followed by a separate "99" message without the kind, holding only the
    // piece's "len/" prefix.
    if (n == 1) {
      AnsiString t = "99@EV";
      t.append(uniqueNo);
      t += '\r';
      t.append(controlCode);
      t += '\r';
      t.append(typeMarker);
      t += pieces[0].substr(0, pieces[0].find('/') + 1);
      t += '\r';
      SendCommand(t, soCheckCode | soFrame);
    }
    AnsiString data = kReplyEnd;
    Receive(data, 128, true);
    const auto at = data.find("@EV");
    if (at == AnsiString::npos) return false;
    const auto slash = data.find('/', at + 3);
    if (slash == AnsiString::npos) return false;
    // Success only when the text between "@EV" and the next '/' of the reply is exactly "1".
    return data.substr(at + 3, slash - at - 3) == "1";
  } catch (...) {
    return false;
  }
}

bool TFPrinter::VerifyText(std::string_view text, std::string_view controlCode, std::string_view uniqueNo, int kind) {
  std::vector<AnsiString> pieces;
  size_t at = 0;
  do {
    // Splits the text into 256-byte pieces, e.g. 600 bytes give 256, 256 and 88; empty text still
    // gives one piece, "0/".
    const std::string_view piece = text.substr(at, 256);
    // The length is taken before conversion; the code page mapping replaces bytes one for one, so
    // the count stays the same.
    pieces.push_back(Format("%zu/", piece.size()) + ToPrinterCodePage(piece));
    at += 256;
  } while (at < text.size());
  return SendVerifyPieces(pieces, "3/", controlCode, uniqueNo, kind);
}

bool TFPrinter::VerifyStream(std::istream& stream, std::string_view controlCode, std::string_view uniqueNo, int kind) {
  std::vector<AnsiString> pieces;
  try {
    // Clears the error flags and seeks to the start, so a stream that has already been read is
    // sent whole.
    stream.clear();
    stream.seekg(0);
    char buf[128];
    do {
      stream.read(buf, sizeof buf);
      const auto got = static_cast<size_t>(stream.gcount());
      AnsiString p = Format("%zu/", got);
      // Each byte is sent as two hexadecimal digits, so a full piece is "128/" followed by 256
      // digits.
      for (size_t i = 0; i < got; ++i) p += Format("%02X", static_cast<unsigned char>(buf[i]));
      // A zero-byte read after an exact multiple of 128 is dropped; only an empty stream yields
      // the single piece "0/".
      if (got > 0 || pieces.empty()) pieces.push_back(p);
    } while (stream);
  } catch (...) {
    return false;
  }
  return SendVerifyPieces(pieces, "2/", controlCode, uniqueNo, kind);
}

}  // namespace quorvel
