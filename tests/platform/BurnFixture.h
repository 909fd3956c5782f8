// A small fiscal-memory archive of two devices, and a reader of disc images for the burn tests.
#pragma once

#include <cstdint>
#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <filesystem>
#include <map>
#include <string>

#include "archive/uDailyRecord.h"
#include "base/Cp1250.h"
#include "base/TextUtils.h"
#include "support/TestSupport.h"

namespace quorvel::test {

namespace fs = std::filesystem;

inline const std::string kLongName = "raport_okresowy_2009_styczen_do_grudnia.txt";  // 43 characters
inline const std::string kLongNameCut = "raport_okresowy_2009_styczen_do";            // its first 31
inline const std::string kPolishName = "Zażółć gęślą jaźń ŻÓŁW.txt";

// FMData/ABC12345678 and FMData/XYZ87654321 with record files as the fiscal-memory import
// writes them, a range.txt, a file with Polish letters and one with a long name; the second
// device has a sub-folder.
inline fs::path MakeFiscalMemoryArchive(const fs::path& root) {
  const fs::path fm = root / "FMData";
  int seed = 1;
  for (const char* device : {"ABC12345678", "XYZ87654321"}) {
    const fs::path dir = fm / device;
    fs::create_directories(dir);
    for (int n = 1; n <= 4; ++n) {
      RFMRecord r;
      r.Kind = kKindDaily;
      r.Number = Format("%4.4d", n);
      r.ReceiptCount = std::to_string(n * 7 + seed);
      r.Gross[0] = Format("%d.%02d", 100 * n + seed, n);
      r.Stats.FirstDate = r.Stats.LastDate = 39815 + n;
      WriteRecordFile(dir / RecordFileName(n), r);
    }
    WriteFile(dir / "range.txt", "Raport okresowy "_cp + std::string(device) + "\r\n" + std::string(3000 + seed, 'x'));
    WriteFile(dir / kPolishName, "Łódź "_cp + std::string(device));
    WriteFile(dir / kLongName, std::string(5000 * seed, static_cast<char>('a' + seed)));
    ++seed;
  }
  fs::create_directories(fm / "XYZ87654321" / "2009");
  WriteFile(fm / "XYZ87654321" / "2009" / "0001.txt", std::string(70000, '\x9c'));
  return fm;
}

// What a disc should hold for the staged folder `source` under `target`: path -> bytes, with
// names cut to 31 characters.
inline void ExpectedTree(const fs::path& source, const std::string& target, std::map<std::string, std::string>& out) {
  for (const auto& e : fs::directory_iterator(source)) {
    std::string name = e.path().filename().string();
    std::size_t i = 0;
    int chars = 0;
    while (i < name.size() && chars < 31) {
      ++i;
      while (i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) ++i;
      ++chars;
    }
    name.resize(i);
    const std::string path = (target == "/" ? "" : target) + "/" + name;
    if (e.is_directory()) ExpectedTree(e.path(), path, out);
    else out[path] = ReadFile(e.path());
  }
}

// Every file of an image as a reader of its Joliet tree sees it: path -> bytes, the names
// turned from the disc's UCS-2 into UTF-8. libisofs must be started (a TDiscMaster alive).
inline std::map<std::string, std::string> ReadJolietTree(const fs::path& image) {
  std::map<std::string, std::string> files;
  // The reader's own character set, given back afterwards so no later burn profits from it.
  const std::string before = iso_get_local_charset(0);
  iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
  IsoDataSource* src = nullptr;
  IsoImage* img = nullptr;
  IsoReadOpts* opts = nullptr;
  if (iso_data_source_new_from_file(image.c_str(), &src) < 0) {
    iso_set_local_charset(const_cast<char*>(before.c_str()), 0);
    return files;
  }
  iso_image_new("READ", &img);
  iso_read_opts_new(&opts, 0);
  iso_read_opts_set_no_rockridge(opts, 1);
  iso_read_opts_set_preferjoliet(opts, 1);
  if (iso_image_import(img, src, opts, nullptr) >= 0) {
    auto walk = [&](auto& self, IsoDir* dir, const std::string& path) -> void {
      IsoDirIter* it = nullptr;
      iso_dir_get_children(dir, &it);
      IsoNode* node = nullptr;
      while (iso_dir_iter_next(it, &node) == 1) {
        const std::string p = path + "/" + iso_node_get_name(node);
        if (iso_node_get_type(node) == LIBISO_DIR) {
          self(self, reinterpret_cast<IsoDir*>(node), p);
        } else if (iso_node_get_type(node) == LIBISO_FILE) {
          IsoStream* s = iso_file_get_stream(reinterpret_cast<IsoFile*>(node));
          std::string bytes;
          char buf[65536];
          iso_stream_open(s);
          for (int n; (n = iso_stream_read(s, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
          iso_stream_close(s);
          files[p] = bytes;
        }
      }
      iso_dir_iter_free(it);
    };
    walk(walk, iso_image_get_root(img), "");
  }
  iso_read_opts_free(opts);
  iso_image_unref(img);
  iso_data_source_unref(src);
  iso_set_local_charset(const_cast<char*>(before.c_str()), 0);
  return files;
}

}  // namespace quorvel::test
