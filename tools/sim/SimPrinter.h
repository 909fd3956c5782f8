// quorvel-sim printer: a fiscal printer on a pseudo-terminal, answering from a data directory.
//
//   quorvel-sim printer --data DIR [--link PATH] [--corrupt PCT] [--drop PCT] [--seed N]
//                       [--corrupt-frames I,J,..] [--repeat-packet N] [--lose-request N]
//                       [--silent-after N] [--packet SIZE] [--deny-verify] [--verify-log FILE]
//                       [--reply-ms MS]
//
// The data directory:
//   unique.txt        the unique number (default ABC12345678)
//   version.txt       the version text (default "QS-1 1.00")
//   status.txt        the status byte in decimal (default 0)
//   fm.txt            fiscal-memory entries, one a line: "yyyy-mm-dd NUMBER BODY", BODY being the
//                     record text before its check code ("20#X...;..."); "\r" in BODY stands for CR.
//                     The list should end with a code 25 entry; reading past the end repeats it.
//   ecopy/            electronic-copy files, named in the packets by their path below ecopy/
//   ecopy-dates.txt   optional, "PATH dd-mm-yyyy" per line: the dates the mode-1 request selects by
//
// Answers: "1#e", "#u", "#v", ENQ (the status byte), "53;yy;mm;dd;hh;mi;ss#s" (first entry on or
// after the date), "63#sN/" (first entry with a number of at least N), "27#s" (the next entry),
// "@EP" modes 1 (by date), 2 (by file number, the digits of the file name) and 5 (one named file)
// with steps 0 (first), 1 (next) and 2 (the last packet again), and "@EV". Modes 1 and 2 take
// only files whose names begin with four digits; idhist.txt and the like come only by mode 5.
// Packets carry up to 512 payload bytes, 4096 with a big-packet request (or --packet SIZE);
// payload bytes below 0x20, 0x5C and 0x86 are escaped as 0x86 followed by the byte xor 0x20.
// "@EV" rule: the printer confirms ("1") when the unique number sent is its own and the control
// code equals the MD5 (32 upper-case hexadecimal digits) of the checked content: text pieces
// read back from the Mazovia code page into Windows-1250, hexadecimal pieces decoded to bytes.
// That is how `generate` makes its control numbers and file signatures, so a generated archive
// verifies. Otherwise, and always with --deny-verify, it answers "0". --verify-log FILE appends
// one line per check: kind, unique number, control code, type marker, the piece lengths
// ("256,1"), the content as received (Mazovia text or hexadecimal digits) and the answer, TAB
// between them.
//
// Faults: --corrupt PCT flips one byte in PCT percent of the reply frames, --drop PCT drops one
// byte from PCT percent of them, --corrupt-frames lists reply frames (1-based) to corrupt,
// --repeat-packet N sends packet N again (same number) instead of packet N+1 once,
// --lose-request N loses the N-th "next" request of a transfer (no answer; a following "again"
// request brings the packet already sent),
// --silent-after N stops answering after N reply frames; --reply-ms MS makes every reply wait MS
// milliseconds (a slow line, for breaking off a transfer half-way).
#pragma once

#include <string>
#include <vector>

namespace quorvel::sim {

int CmdPrinter(const std::vector<std::string>& args);

}  // namespace quorvel::sim
