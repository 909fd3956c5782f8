// The system's error codes (errno) in Polish, for messages that name what failed and why. The
// system's own texts come in the host's language (mostly English) and are never shown.
#pragma once

#include "base/Cp1250.h"

namespace quorvel {

// The cause of a failure as a short Polish phrase in Windows-1250 ("nie ma takiego pliku ani
// katalogu", "brak uprawnień", ...); "błąd systemu nr N" for the rare codes.
AnsiString SystemErrorText(int err);

}  // namespace quorvel
