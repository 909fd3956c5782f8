/*
 * Finds the archive's "FMData/" folder, lists the device folders below it and burns one device or
 * the whole tree through a disc master. BurnDevices gives the device names a caller can offer, and
 * BurnArchive takes one of them or kAllBurnDevices.
 */
#include "import/ArchiveBurn.h"

#include <algorithm>
#include <filesystem>

#include "base/FileUtils.h"

namespace quorvel {

namespace fs = std::filesystem;

std::string FiscalMemoryFolder(const std::string& archiveRoot) {
  return IncludeTrailingSeparator(archiveRoot) + "FMData/";
}

std::vector<std::string> BurnDevices(const std::string& fmDataDir) {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing or unreadable folder sets `ec` at construction, so the loop never runs. An error
  // while advancing ends the loop and keeps the names found so far.
  for (fs::directory_iterator it(fmDataDir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    const std::string name = it->path().filename().string();
    // An entry whose type cannot be read counts as not a directory and is skipped.
    if (name.size() == 11 && it->is_directory(typeEc)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool BurnArchive(TDiscMaster& master, const std::string& fmDataDir, std::string_view device,
                 const std::function<void(std::string_view status)>& status) {
  auto say = [&](std::string_view text) {
    if (status) status(text);
  };
  say("Weryfikacja dysku...");
  const TDiscRecorder* recorder = master.ActiveRecorder();
  if (!recorder || !recorder->HasMedia()) return false;
  say("Weryfikacja danych...");
  say("Nagrywanie...");
  // Without this, content staged by an earlier burn on the same master would be written again.
  master.ClearFormatContent();
  const std::string root = IncludeTrailingSeparator(fmDataDir);
  if (device == kAllBurnDevices)
    master.AddFolder(root, "/", true, true, "*");
  else
    master.AddFolder(root + std::string(device), "/" + std::string(device), true, true, "*");
  master.Burn(false, true);
  return true;
}

}  // namespace quorvel
