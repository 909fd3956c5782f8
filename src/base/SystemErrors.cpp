/*
 * Turns errno values into short Polish phrases in Windows-1250 for error messages; each listed
 * code has a fixed phrase and any other is reported by its number.
 */
#include "base/SystemErrors.h"

#include <cerrno>

#include "base/TextUtils.h"

namespace quorvel {

AnsiString SystemErrorText(int err) {
  switch (err) {
    case ENOENT: return AnsiString("nie ma takiego pliku ani katalogu"_cp);
    // Some codes share one phrase: EACCES with EPERM, ENXIO with ENODEV, EMFILE with ENFILE.
    case EACCES:
    case EPERM: return AnsiString("brak uprawnień"_cp);
    case EISDIR: return AnsiString("to jest katalog, a nie plik"_cp);
    case ENOTDIR: return AnsiString("część ścieżki nie jest katalogiem"_cp);
    case ENOSPC: return AnsiString("brak miejsca na dysku"_cp);
    case EDQUOT: return AnsiString("przekroczony przydział miejsca na dysku"_cp);
    case EROFS: return AnsiString("system plików jest tylko do odczytu"_cp);
    case EEXIST: return AnsiString("plik już istnieje"_cp);
    case ENOTEMPTY: return AnsiString("katalog nie jest pusty"_cp);
    case EBUSY: return AnsiString("urządzenie lub plik jest zajęty"_cp);
    case ENOTTY: return AnsiString("to nie jest port szeregowy"_cp);
    case EIO: return AnsiString("błąd wejścia-wyjścia urządzenia"_cp);
    case ENXIO:
    case ENODEV: return AnsiString("brak urządzenia"_cp);
    case ENAMETOOLONG: return AnsiString("zbyt długa nazwa"_cp);
    case ELOOP: return AnsiString("zbyt wiele dowiązań symbolicznych"_cp);
    case EMFILE:
    case ENFILE: return AnsiString("zbyt wiele otwartych plików"_cp);
    case EINVAL: return AnsiString("niepoprawne ustawienie"_cp);
    case ETIMEDOUT: return AnsiString("przekroczony czas oczekiwania"_cp);
    case EAGAIN: return AnsiString("zasób chwilowo niedostępny"_cp);
    case EXDEV: return AnsiString("nie można przenieść pliku na inny system plików"_cp);
    case ENOMEM: return AnsiString("brak pamięci"_cp);
    case EFBIG: return AnsiString("plik jest zbyt duży"_cp);
    case ENODATA: return AnsiString("brak danych"_cp);
    // A _cp literal's bytes end in a terminating zero, so data() is a valid format string whose
    // only conversion is %d; for example code 71 gives "błąd systemu nr 71".
    default: return Format("błąd systemu nr %d"_cp.data(), err);
  }
}

}  // namespace quorvel
