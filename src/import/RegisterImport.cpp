/*
 * Reads a cash register over an R5 link into the browser's archive. It reads the fiscal memory's
 * periodic report record by record, and the electronic copy file by file from a stream of packets,
 * together with the card files id.txt and idhist.txt. ImportRegisterFiscalMemory reads the unique
 * number, the model and the NIP, chooses a basic or extended periodic request, then turns each
 * reply into one shared RFMRecord. That record goes to the formatter and to a record file, and
 * each daily report also goes to the printout list. ImportRegisterECopy downloads the card files,
 * asks for the range and receives packets until the link stops, and builds a file from the
 * collected replies whenever a packet of kind 1 or 2 arrives. The browser's progress, position and
 * transfer callbacks are called only when they are set.
 */
#include "import/RegisterImport.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "archive/QVDDeviceInfo.h"
#include "archive/uDailyRecord.h"
#include "base/DateTime.h"
#include "base/Errors.h"
#include "base/FileUtils.h"
#include "base/TextUtils.h"
#include "ecopy/uIDFile.h"
#include "import/TPrintoutsBrowser.h"
#include "links/R5Devices.h"
#include "links/R5Packets.h"
#include "reports/uDailyReportFormatter.h"

namespace quorvel {

namespace {

// Request and field codes of the register's packets.
constexpr uint8_t kReqUniqueNo = 63, kReqStatus = 52, kReqVersion = 51, kReqNip = 17;
constexpr uint8_t kReqPeriodicByDates = 60, kReqPeriodicByNumbers = 61;
constexpr uint8_t kReqPeriodicByDatesExt = 100, kReqPeriodicByNumbersExt = 101;
constexpr uint8_t kReqECopyByNumbers = 97, kReqECopyByDates = 98, kReqCardFile = 99;

constexpr int kFieldNumber = 1, kFieldName = 2, kFieldDate = 27, kFieldTime = 28, kFieldGross = 39;
constexpr int kFieldKind = 43, kFieldCumVat = 44, kFieldCumGross = 45, kFieldCumVatTotal = 46;
constexpr int kFieldGrossTotal = 47, kFieldVatTotal = 48, kFieldReceipts = 50, kFieldText1 = 52;
constexpr int kFieldText3 = 53, kFieldRate = 55, kFieldVoidCount = 80, kFieldFlags = 101;
constexpr int kFieldVoidValue = 107, kFieldUniqueNo = 108, kFieldDataLen = 161, kFieldModel = 162;
constexpr int kFieldGoodsKept = 293, kFieldData = 294, kFieldPacketNo = 295, kFieldPacketKind = 296;

constexpr unsigned long long kSpeedDelayMs = 501;

// A count of -1 means the message carries no count.
void Progress(TPrintoutsBrowser& b, std::string_view fileName, std::string_view message, int count = -1) {
  if (b.OnProgress) b.OnProgress(b, fileName, message, count);
}

// A date field of a record as GetField writes it (the short date), with an optional time.
TDateTime ShortDateOf(std::string_view text) {
  TDateTime v = 0;
  // The whole text is trimmed before parsing; the error message quotes the untrimmed text.
  if (!TryParseShortDate(Trim(text), v))
    throw EConvertError("'"_cp + AnsiString(text) + "' nie jest poprawną datą"_cp);
  return v;
}

// "hh:mm" of a record's time field.
TDateTime TimeFieldOf(std::string_view text) {
  const AnsiString t = Trim(text);
  int32_t h = 0, m = 0;
  TDateTime v = 0;
  // Exactly five characters with a colon at index 2 are needed: "14:06" reads as 14 hours 6
  // minutes, while "9:05" or "14:06:00" raise. Seconds are always 0.
  if (t.size() != 5 || t[2] != ':' || !TryStrToInt(t.substr(0, 2), h) || !TryStrToInt(t.substr(3, 2), m) ||
      !TryEncodeTime(h, m, 0, 0, v))
    throw EConvertError("'"_cp + t + "' nie jest poprawnym czasem"_cp);
  return v;
}

// The six raw characters yymmdd of a currency change, read as 20yy-mm-dd.
TDateTime CurrencyDateOf(std::string_view raw) {
  const AnsiString t = Trim(raw);
  int32_t y = 0, m = 0, d = 0;
  TDateTime v = 0;
  // The text must be six digits after trimming; each pair is one value and the year is 2000 plus
  // the first pair. Any other length, a pair that is not a number, or a date outside the calendar
  // raises, and the message shows the raw pairs as 20yy-mm-dd.
  if (t.size() != 6 || !TryStrToInt(t.substr(0, 2), y) || !TryStrToInt(t.substr(2, 2), m) ||
      !TryStrToInt(t.substr(4, 2), d) || !TryEncodeDate(2000 + y, m, d, v))
    throw EConvertError("'20"_cp + t.substr(0, 2) + "-" + t.substr(2, 2) + "-" + t.substr(4) +
                        "' nie jest poprawną datą"_cp);
  return v;
}

// The device directory of a number the register sent (a name that would leave the archive is
// refused there).
std::string RegisterDeviceDirectory(TPrintoutsBrowser& b, const AnsiString& uniqueNo, bool isECopy) {
  std::string dir = b.DeviceDirectory(DeviceNameOf(uniqueNo), isECopy, true);
  // This runs before anything is written into the directory.
  RemoveStaleTemporaryFiles(dir);  // of an import that was cut off
  return dir;
}

// Reports "Koniec." when the scope it guards ends, normally or by an exception.
struct TEndNotice {
  TPrintoutsBrowser& Browser;
  // The destructor can run while an exception unwinds the stack. A second exception escaping from
  // it then would end the program, so any exception from the callback is swallowed.
  ~TEndNotice() {
    try {
      Progress(Browser, {}, "Koniec.");
    } catch (...) {
    }
  }
};

}  // namespace

TRegisterModel RegisterModelOf(std::string_view modelName) {
  TRegisterModel m;
  // The status reply pads the name to ten characters; without the padding the shorter names
  // of the table could never be recognised.
  while (!modelName.empty() && (modelName.back() == ' ' || modelName.back() == '\0')) modelName.remove_suffix(1);
  // For example, "KIRA" padded with six spaces is cut back to "KIRA" and gets 20-character lines.
  // Names not in the table keep the defaults.
  if (modelName == "KIRA" || modelName == "KIRA PLUS") m.LineLen = 20;
  if (modelName == kRegisterModelTesmo) m.Extended = false;
  return m;
}

uint8_t RegisterRecordKind(std::string_view registerKind, bool extended) {
  // Kind "1" is daily, cumulative when the reply is extended. "2" and "3" are RAM resets, "4" is a
  // rate change, "5" a currency change and "8" a currency change with no date. Anything else gives
  // 0, which the import skips.
  if (registerKind == "1") return extended ? kKindDailyCumulative : kKindDaily;
  if (registerKind == "2" || registerKind == "3") return kKindRamReset;
  if (registerKind == "4") return kKindRateChange;
  if (registerKind == "5") return kKindCurrencyChange;
  if (registerKind == "8") return kKindCurrencyNoDate;
  return 0;
}

AnsiString RegisterSpeedText(int64_t bytes, unsigned long long elapsedMs) {
  // For example, 2048 bytes in 1000 ms gives "   2048,00 B/sec": a width of 10 with a decimal
  // comma. An elapsed time of 0 gives 0,00.
  const double seconds = static_cast<double>(elapsedMs) / 1000.0;
  const double speed = seconds > 0 ? static_cast<double>(bytes) / seconds : 0.0;
  AnsiString text = Format("%10.2f", speed);
  std::replace(text.begin(), text.end(), '.', ',');
  return text + " B/sec";
}

// ---- fiscal memory ----------------------------------------------------------------------------

void ImportRegisterFiscalMemory(TPrintoutsBrowser& ctx, TR5Device& link) {
  TDailyReportFormatter& fmt = ctx.Formatter;

  Progress(ctx, {}, "Odczyt numeru unikatowego..."_cp);
  // A reply count of 0 stops the import with a message before any directory is made or the list is
  // touched.
  if (link.Request(kReqUniqueNo) == 0) {
    Progress(ctx, {}, "Nie można odczytać numeru unikatowego"_cp);
    return;
  }
  const AnsiString uniqueNo = link.GetField(kReqUniqueNo, 0, kFieldUniqueNo);

  Progress(ctx, {}, "Odczyt wersji kasy..."_cp);
  AnsiString modelName;
  // The status request is tried first. When it gives no replies, the version request only confirms
  // that the register answers, and the model is taken to be kRegisterModelTesmo.
  if (link.Request(kReqStatus, {}, {}, false, false) > 0) {
    modelName = link.GetField(kReqStatus, 0, kFieldModel);
  } else {
    link.Request(kReqVersion, {}, {}, false, false);
    link.GetField(kReqVersion, 0, 57);  // a register that answers neither request ends here
    modelName = AnsiString(kRegisterModelTesmo);
  }

  Progress(ctx, {}, "Odczyt numeru NIP..."_cp);
  if (link.Request(kReqNip, "0", "0") == 0) {
    Progress(ctx, {}, "Nie można odczytać numeru NIP"_cp);
    return;
  }
  const AnsiString nip = link.GetField(kReqNip, 0, kFieldNumber);

  // The formatter's flags are reset here, so nothing from an earlier import carries over. LineLen
  // then takes the model's value.
  fmt.LineLen = 48;
  fmt.NIP = nip;
  fmt.HasTotals = false;
  fmt.HasInvoices = false;
  fmt.PharmacyVersion = false;
  const TRegisterModel model = RegisterModelOf(modelName);
  fmt.LineLen = model.LineLen;

  Progress(ctx, {}, "Transmisja danych..."_cp);
  uint8_t requested;
  AnsiString first, second;
  // By number the bounds go as decimal numbers, by date as yymmdd. An extended model gets request
  // 100 or 101 instead of 60 or 61.
  if (ctx.ByNumber) {
    requested = model.Extended ? kReqPeriodicByNumbersExt : kReqPeriodicByNumbers;
    first = Format("%d", ctx.FromNo);
    second = Format("%d", ctx.ToNo);
  } else {
    requested = model.Extended ? kReqPeriodicByDatesExt : kReqPeriodicByDates;
    first = FormatYyMmDd(ctx.FromDate);
    second = FormatYyMmDd(ctx.ToDate);
  }
  const int count = link.Request(requested, first, second);
  // Returning here, before the directory is made and before ResetList clears the list, leaves the
  // archive and the list untouched when the register sends nothing.
  if (count == 0) return;

  // The register decides the layout: records without "#00" are basic whatever was asked.
  const bool extended = link.Replies[0].find("#00") != AnsiString::npos;
  // Fields are read with the code of the layout the reply really has, which can differ from the
  // request that was sent.
  const uint8_t type = extended ? (ctx.ByNumber ? kReqPeriodicByNumbersExt : kReqPeriodicByDatesExt)
                                : (ctx.ByNumber ? kReqPeriodicByNumbers : kReqPeriodicByDates);
  const uint8_t currencyLayout = extended ? kR5CurrencyExtended : kR5CurrencyBasic;
  fmt.HasTotals = extended;

  const std::string dir = RegisterDeviceDirectory(ctx, uniqueNo, false);
  // The list is cleared only once data has arrived.
  if (ctx.ResetList) ctx.PrintoutsSet.Clear();

  // "Koniec." is reported only from this point on; the early returns above do not report it.
  TEndNotice end{ctx};
  int32_t firstNo = 0, highestNo = 0;
  TDateTime firstDate = 0;
  bool dailySeen = false;
  fmt.Clear();
  if (ctx.ByNumber)
    fmt.SetRange(Format("%d", ctx.FromNo), Format("%11d", ctx.ToNo), true);
  else
    fmt.SetRange(FormatDmy(ctx.FromDate), FormatDmy(ctx.ToDate), false);
  Progress(ctx, {}, "Zapisywanie danych..."_cp);

  // One buffer for the whole reading: each entry writes only its own fields, so the rates of an
  // earlier entry are still there in the records after it.
  RFMRecord record;
  for (int i = 0; i < count; ++i) {
    // The position runs from 0 to count - 1 over all replies, skipped kinds included.
    if (ctx.OnPosition) ctx.OnPosition(ctx, i, count - 1);
    const auto field = [&](int code, int sub = 0) { return link.GetField(type, i, code, sub); };
    const AnsiString kind = field(kFieldKind);
    const uint8_t recordKind = RegisterRecordKind(kind, extended);
    // Skipping jumps past WriteRecordFile, so record file numbers, which come from the reply's
    // position, have gaps.
    if (recordKind == 0) continue;  // not stored; its position number stays unused
    record.Kind = recordKind;
    switch (recordKind) {
      case kKindDaily:
      case kKindDailyCumulative: {
        record.Number = field(kFieldNumber);
        record.Date = ShortDateOf(field(kFieldDate));
        for (int s = 0; s < kRateSlots; ++s) record.Gross[s] = field(kFieldGross, s);
        record.GrossTotal = field(kFieldGrossTotal);
        record.VatTotal = field(kFieldVatTotal);
        record.ReceiptCount = field(kFieldReceipts);
        record.DeviceText1 = field(kFieldText1);
        record.DeviceText3 = field(kFieldText3);
        record.VoidCount = field(kFieldVoidCount);
        record.VoidValue = field(kFieldVoidValue);
        const AnsiString flags = field(kFieldFlags);
        // Only the bit of value 2 in the first flag byte counts; an empty flag field counts as no
        // change.
        record.GoodsChanged = (!flags.empty() && (static_cast<unsigned char>(flags[0]) & 2) != 0) ? "TAK" : "";
        if (extended) {
          for (int s = 0; s < kRateSlots; ++s) {
            AnsiString v = field(kFieldCumVat, s);
            // A cumulative VAT value holding a "-" is stored as empty.
            if (v.find('-') != AnsiString::npos) v.clear();
            record.CumVat[s] = v;
          }
          record.CumVatTotal = field(kFieldCumVatTotal);
          record.CumGross = field(kFieldCumGross);
        }
        // A record number that is not numeric raises here and ends the import, with "Koniec."
        // still reported.
        const int32_t number = StrToInt(record.Number);
        // The first daily record fixes the first number and date. Each daily record after it
        // carries statistics from that first record up to the highest number seen so far.
        if (!dailySeen) {
          dailySeen = true;
          firstNo = number;
          firstDate = record.Date;
        }
        highestNo = std::max(highestNo, number);
        record.Stats.FirstDate = firstDate;
        record.Stats.LastDate = record.Date;
        record.Stats.FirstNo = firstNo;
        record.Stats.LastNo = highestNo;
        fmt.AddRecord(record);
        // For example, number 12 is listed under the file "0012.txt" in the device directory.
        ctx.PrintoutsSet.Append({number, record.Date, dir + Format("%4.4d.txt", number)});
        break;
      }
      case kKindRamReset:
        record.Date = ShortDateOf(field(kFieldDate)) + TimeFieldOf(field(kFieldTime));
        record.ResetNo = field(kFieldNumber);
        // Kind "2" is external and kind "3" internal.
        record.ResetKind = kind == "2" ? AnsiString("Zewnętrzne"_cp) : AnsiString("Wewnętrzne"_cp);
        record.GoodsNotCleared = field(kFieldGoodsKept) == "1" ? "1" : "";
        fmt.AddRecord(record);
        break;
      case kKindRateChange:
        record.Date = ShortDateOf(field(kFieldDate));
        for (int s = 0; s < kRateSlots; ++s) {
          AnsiString rate = field(kFieldRate, s);
          // The basic-request register marks a slot not in use with 99.
          if (!model.Extended && rate == "99") rate = "99,99";
          record.Rates[s] = rate;
        }
        // Before any daily record the rates in force start at "99,99" and class 0. After one, the
        // buffer's statistics from earlier records carry into ApplyRateChange.
        if (!dailySeen) {
          for (int s = 0; s < kRateSlots; ++s) {
            record.Stats.RatesInForce[s] = "99,99";
            record.Stats.RateClasses[s] = 0;
          }
        }
        TDailyReportFormatter::ApplyRateChange(record);
        fmt.AddRecord(record);
        break;
      case kKindCurrencyChange:
      case kKindCurrencyNoDate: {
        // Currency fields are read through the currency layout code, not the periodic request's
        // type.
        const AnsiString raw = link.GetField(currencyLayout, i, kFieldDate);
        int32_t asNumber = -1;
        // Only a kind-8 record whose date field reads as the number 0 gets no date. Anything else
        // has to be a valid yymmdd date or it raises.
        if (recordKind == kKindCurrencyNoDate && TryStrToInt(Trim(raw), asNumber) && asNumber == 0)
          record.Currency.ChangeDate = 0;
        else
          record.Currency.ChangeDate = CurrencyDateOf(raw);
        record.Currency.Name = link.GetField(currencyLayout, i, kFieldName);
        fmt.AddRecord(record);
        break;
      }
      default:
        break;
    }
    // Every stored kind gets a record file, named by its one-based position in the reply list.
    WriteRecordFile(dir + RecordFileName(i + 1), record);
  }

  ctx.FinishFiscalMemoryImport(dir);
}

// ---- electronic copy --------------------------------------------------------------------------

bool DownloadCardFile(TPrintoutsBrowser& ctx, TR5Device& link, std::string_view fileName,
                      const std::string& localPath) {
  (void)ctx;
  try {
    // A failure of the request or of the write gives false, and an earlier copy on disc stays.
    const int count = link.Request(kReqCardFile, fileName);
    // A reply that brought nothing is no file: the copy already on disc stays.
    if (count == 0) return false;
    std::string bytes;
    for (int i = 0; i < count; ++i) {
      int32_t length = 0;
      // A length that is not a number, or is negative, counts as 0, so nothing is taken from that
      // reply's data.
      if (!TryStrToInt(Trim(link.GetField(kReqCardFile, i, kFieldDataLen)), length) || length < 0) length = 0;
      const AnsiString data = link.GetField(kReqCardFile, i, kFieldData);
      // Each reply gives only its declared length: a length of 5 over 8 data bytes takes the first
      // 5.
      bytes.append(data, 0, std::min<std::size_t>(data.size(), static_cast<std::size_t>(length)));
    }
    WriteFileAtomic(localPath, bytes, true);  // durable, as the copy's files
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

// Writes the file whose last packet the link holds now, from all its packets in order, and
// empties the reply list for the next file.
void WriteAssembledFile(TPrintoutsBrowser& ctx, TR5Device& link, uint8_t type, const std::string& dir,
                        const AnsiString& name) {
  // The register's name is checked before any path is built from it.
  if (!IsSafeArchiveName(name))
    throw EQuorvelError("Odrzucono nazwę pliku podaną przez kasę: \""_cp + name +
                        "\". Plik nie może leżeć poza katalogiem urządzenia."_cp);
  const std::string path = dir + Cp1250ToUtf8(GroupedName(name));
  std::string bytes;
  for (int k = 0; k < link.ReplyCount(); ++k) {
    int32_t length = 0;
    if (!TryStrToInt(Trim(link.GetField(type, k, kFieldDataLen)), length) || length < 0) length = 0;
    const AnsiString data = link.GetField(type, k, kFieldData);
    bytes.append(data, 0, std::min<std::size_t>(data.size(), static_cast<std::size_t>(length)));
  }
  // The replies are cleared before the write, so the next file starts from an empty list even when
  // the write raises.
  link.ClearReplies();
  WriteFileAtomic(path, bytes, true);
  TReportFileHeader header;
  // A file whose header does not parse is still written but is not added to the printout list.
  if (ParseReportFileHeader(bytes, header)) {
    ctx.PrintoutsSet.Append({header.ReportNo, header.PrintoutDateFrom, path});
    ctx.NewDataFound = true;
  }
}

}  // namespace

void ImportRegisterECopy(TPrintoutsBrowser& ctx, TR5Device& link) {
  link.SetMonitorEnabled(true);
  link.Request(kReqUniqueNo);
  const AnsiString uniqueNo = link.GetField(kReqUniqueNo, 0, kFieldUniqueNo);
  link.Request(kReqStatus);
  link.GetField(kReqStatus, 0, 0);  // an empty reply ends the import here

  const std::string dir = RegisterDeviceDirectory(ctx, uniqueNo, true);

  Progress(ctx, "idhist.txt", "Pobieranie pliku z historią"_cp);
  const std::string historyFile = dir + "idhist.txt";
  if (DownloadCardFile(ctx, link, "idhist.txt", historyFile) && ctx.CardIndex.LoadFromFile(historyFile, false))
    ctx.FillCardList();
  Progress(ctx, "id.txt", "Pobieranie pliku id.txt"_cp);
  const std::string currentFile = dir + "id.txt";
  if (DownloadCardFile(ctx, link, "id.txt", currentFile)) ctx.CardIndex.LoadFromFile(currentFile, true);

  uint8_t type;
  AnsiString first;
  if (ctx.ByNumber) {
    type = kReqECopyByNumbers;
    // For example, 12 to 345 is sent as "0001200345".
    first = Format("%5.5d%5.5d", ctx.FromNo, ctx.ToNo);
  } else {
    type = kReqECopyByDates;
    first = FormatYyMmDd(ctx.FromDate) + FormatYyMmDd(ctx.ToDate);
  }

  TEndNotice end{ctx};
  // The exception count is compared with the one at construction. The replies are cleared only
  // when this guard is destroyed by an exception raised after it, so a broken transfer leaves no
  // partial packets in the link.
  struct TClearOnError {
    TR5Device& Link;
    int Exceptions = std::uncaught_exceptions();
    ~TClearOnError() {
      if (std::uncaught_exceptions() > Exceptions) Link.ClearReplies();
    }
  } clearOnError{link};

  link.Request(type, first, "000", false, true, true);
  unsigned long long started = TClock::TickCount();
  int64_t bytes = 0;
  // The whole transfer's count for the view, beside the speed of the file now arriving.
  int storedFiles = 0;
  int64_t receivedBytes = 0;
  // Each received packet is added to the link's replies, so the newest one is always at the last
  // index.
  while (link.ReceiveReply(true)) {
    const int newest = link.ReplyCount() - 1;
    const AnsiString packetNoText = link.GetField(type, newest, kFieldPacketNo);
    const AnsiString kindText = link.GetField(type, newest, kFieldPacketKind);
    const AnsiString name = link.GetField(type, newest, kFieldName);
    int32_t length = 0;
    if (!TryStrToInt(Trim(link.GetField(type, newest, kFieldDataLen)), length) || length < 0) length = 0;
    // `bytes` measures the speed of the file now arriving and is reset with each file, while
    // `receivedBytes` keeps growing over the whole transfer.
    bytes += length;
    receivedBytes += length;
    // A packet number or kind that is not numeric raises and ends the transfer, which clears the
    // replies.
    const int32_t packetNo = StrToInt(packetNoText);
    const int32_t packetKind = StrToInt(kindText);

    // Kinds 1 and 2 close a file with the packets collected so far; every other kind only adds to
    // them. After the write the speed clock restarts for the next file.
    if (packetKind == 1 || packetKind == 2) {
      WriteAssembledFile(ctx, link, type, dir, name);
      bytes = 0;
      started = TClock::TickCount();
      ++storedFiles;
      // The position is the number in the file's name, measured against the top of the requested
      // range.
      if (ctx.ByNumber && ctx.OnPosition)
        ctx.OnPosition(ctx, FileNameNumber(std::filesystem::path(Cp1250ToUtf8(name))), ctx.ToNo);
      if (ctx.OnTransfer) ctx.OnTransfer(ctx, name, storedFiles, receivedBytes);
    } else if (ctx.OnTransfer) {
      ctx.OnTransfer(ctx, {}, storedFiles, receivedBytes);
    }
    const unsigned long long elapsed = TClock::TickCount() - started;
    // Speed is shown only once 501 ms have passed since the file started, so very short intervals
    // give no speed. Right after a file closes, the elapsed time is near zero and no message
    // follows.
    if (ctx.OnProgress && elapsed >= kSpeedDelayMs) {
      Progress(ctx, dir + Cp1250ToUtf8(name),
               "Plik: "_cp + name + "   Pakiet nr: " + Format("%d", packetNo) + "   " +
                   RegisterSpeedText(bytes, elapsed),
               0);
    }
  }
}

}  // namespace quorvel
