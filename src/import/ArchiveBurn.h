// Writing the fiscal-memory archive to a disc, as the burn window's "Nagraj" does and as
// `quorvel-cli burn` does without a window.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uDiscBurner.h"

namespace quorvel {

// The device entry that stands for every device of the archive.
inline constexpr std::string_view kAllBurnDevices = "Wszystkie";

// The archive's "FMData/" folder below `archiveRoot`.
std::string FiscalMemoryFolder(const std::string& archiveRoot);

// The devices a disc can take: the folders directly under `fmDataDir` whose names have eleven
// characters (unique numbers), sorted. Empty when there are none or the folder is missing.
std::vector<std::string> BurnDevices(const std::string& fmDataDir);

// Checks the medium of the master's active recorder, empties what was staged before, stages one device's folder into the disc
// folder of its name (or, for "Wszystkie", the whole "FMData/" tree into the disc root) and burns
// it, ejecting the disc afterwards. `status` hears "Weryfikacja dysku...", "Weryfikacja
// danych..." and "Nagrywanie..." (Windows-1250). Returns false, having written nothing, when no
// recorder is active or its drive holds no medium; errors of staging and burning are raised.
bool BurnArchive(TDiscMaster& master, const std::string& fmDataDir, std::string_view device,
                 const std::function<void(std::string_view status)>& status);

}  // namespace quorvel
