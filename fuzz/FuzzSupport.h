// Helpers the fuzz targets share: the input as text, a file that lives in memory for the readers
// that take a path, and a scratch folder for the writers.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel::fuzz {

inline std::string_view AsText(const uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input behind a path of its own, without touching the disc (a memory file of the process).
class TMemFile {
 public:
  explicit TMemFile(std::string_view bytes) : fd_(memfd_create("quorvel-fuzz", 0)) {
    if (fd_ < 0) std::abort();
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
  }
  ~TMemFile() { ::close(fd_); }
  TMemFile(const TMemFile&) = delete;
  TMemFile& operator=(const TMemFile&) = delete;
  std::filesystem::path Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

// One scratch folder per fuzzing process, for the code that writes files.
inline const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    // A memory file system where there is one: the imports flush what they write.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                                 : std::filesystem::temp_directory_path();
    std::string tmpl = (base / "quorvel-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

// Splits the input at the first occurrences of a separator byte into at most `n` parts, so that
// one input can script several replies.
template <typename F>
void ForEachPart(std::string_view text, char separator, F&& f) {
  while (true) {
    const std::size_t at = text.find(separator);
    f(text.substr(0, at));
    if (at == std::string_view::npos) return;
    text.remove_prefix(at + 1);
  }
}

}  // namespace quorvel::fuzz
