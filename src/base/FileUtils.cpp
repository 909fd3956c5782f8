/*
 * Finds and reads device files, writes files through a temporary beside the target, and removes
 * temporaries left by interrupted writes. TAtomicFile buffers appended bytes into a locked mkstemp
 * file named ".NAME.XXXXXX", and Commit renames that file over the target, with fsync of the file
 * and of the folder entries when durable. RemoveStaleTemporaryFiles recognises the same naming and
 * tests the same lock, so it removes only temporaries that no live TAtomicFile holds. Failures
 * raise EFileError with a message from FileErrorMessage: the action, the path in Windows-1250 and
 * the Polish errno text.
 */
#include "base/FileUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Cp1250.h"
#include "base/Errors.h"
#include "base/SystemErrors.h"
#include "base/TextUtils.h"

namespace quorvel {

namespace {

// The first four characters may be anything; only the total length and the case-insensitive tail
// count, so with ".txt" both "0001.txt" and "ab_c.TXT" match while "00001.txt" does not.
bool MatchesDeviceName(const fs::path& p, std::string_view extension) {
  const std::string name = p.filename().string();
  return name.size() == 4 + extension.size() && SameText(std::string_view(name).substr(4), extension);
}

// depth 0 is the starting folder; its sub-folders are searched with depth 1 and not descended
// further. A folder that cannot be opened, and an entry whose type cannot be read, are skipped
// without error.
void Collect(const fs::path& dir, std::string_view extension, std::vector<fs::path>& out, int depth) {
  std::error_code ec;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  for (const auto& entry : it) {
    std::error_code e2;
    if (entry.is_directory(e2)) {
      if (depth == 0) Collect(entry.path(), extension, out, 1);
    } else if (entry.is_regular_file(e2) && MatchesDeviceName(entry.path(), extension)) {
      out.push_back(entry.path());
    }
  }
}

// Writes a folder's entries to the disc, so that a file renamed or created in it stays there.
void SyncDirectory(const fs::path& dir, const fs::path& forFile) {
  // An empty parent path means the current folder.
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw EFileError(FileErrorMessage("Błąd zapisu pliku"_cp, forFile, errno));
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  // errno was saved before close, which may overwrite it; EINVAL is passed over because fsync
  // gives it for a descriptor that does not support synchronisation.
  if (rc != 0 && err != EINVAL) throw EFileError(FileErrorMessage("Błąd zapisu pliku"_cp, forFile, err));
}

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "." NAME "." and six letters or digits, NAME being NNNN.txt, NNNN.fmr or one of the device
// directory's own files.
bool IsStaleTemporaryName(std::string_view name) {
  // The shortest accepted name is "." plus one character plus "." plus six: 9 bytes, with the dot
  // before the six-character tail at size-7.
  if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
  const std::string_view suffix = name.substr(name.size() - 6);
  if (!std::all_of(suffix.begin(), suffix.end(), IsAlnum)) return false;
  // Example: ".0001.txt.a1B2c3" (16 bytes) gives the target "0001.txt", 8 bytes from index 1.
  const std::string_view target = name.substr(1, name.size() - 8);
  for (const std::string_view own : {"range.txt", "device.xml", "idhist.txt", "id.txt"})
    if (target == own) return true;
  if (target.size() != 8) return false;
  if (!std::all_of(target.begin(), target.begin() + 4, [](char c) { return c >= '0' && c <= '9'; })) return false;
  return target.substr(4) == ".txt" || target.substr(4) == ".fmr";
}

// Removes `file` unless a running write holds its lock.
bool RemoveUnlessHeld(const fs::path& file) {
  // O_NOFOLLOW makes open fail on a symbolic link, so a link is neither followed nor removed.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // The non-blocking exclusive lock fails while another descriptor, such as an unfinished
  // TAtomicFile, holds its lock; this lock ends with the close below.
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  bool removed = false;
  if (free) {
    std::error_code ec;
    removed = fs::remove(file, ec);
  }
  ::close(fd);
  return removed;
}

}  // namespace

int RemoveStaleTemporaryFiles(const fs::path& deviceDir) {
  int removed = 0;
  // The lambda takes itself as `self` to recurse; only the device directory descends, and only
  // into four-digit folder names, so nothing below the group folders is swept.
  const auto sweep = [&removed](const fs::path& dir, bool descend, auto& self) -> void {
    std::error_code ec;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    if (ec) return;
    for (const auto& entry : it) {
      std::error_code e2;
      const std::string name = entry.path().filename().string();
      if (entry.is_directory(e2)) {
        if (descend && name.size() == 4 && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
          self(entry.path(), false, self);
      } else if (entry.is_regular_file(e2) && IsStaleTemporaryName(name) && RemoveUnlessHeld(entry.path())) {
        ++removed;
      }
    }
  };
  sweep(deviceDir, true, sweep);
  return removed;
}

std::string FileErrorMessage(std::string_view action, const fs::path& file, int err) {
  // Example: "Błąd zapisu pliku /dane/0001.txt: brak miejsca na dysku"; path characters that
  // Windows-1250 lacks become '?'.
  return std::string(action) + " " + Utf8ToCp1250(file.string()) + ": " + SystemErrorText(err);
}

std::vector<fs::path> FindDeviceFiles(const fs::path& dir, std::string_view extension) {
  std::vector<fs::path> files;
  Collect(dir, extension, files, 0);
  // Paths equal without regard to case fall back to byte order, so names that differ only in case
  // still get one fixed order.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    const int c = CompareText(a.string(), b.string());
    return c != 0 ? c < 0 : a.string() < b.string();
  });
  return files;
}

TReadOnlyFd::TReadOnlyFd(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) throw EFileError(FileErrorMessage("Nie można otworzyć pliku"_cp, file, errno));
}

TReadOnlyFd::~TReadOnlyFd() { ::close(fd_); }

std::string ReadFilePrefix(const fs::path& file, std::size_t limit) {
  const TReadOnlyFd fd(file);
  std::string out;
  char buf[1 << 16];
  while (out.size() < limit) {
    // Each read asks for no more than what remains of `limit`, so the result never exceeds it;
    // EINTR repeats the read and zero bytes ends it at end of file.
    const ssize_t n = ::read(fd.get(), buf, std::min(sizeof buf, limit - out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EFileError(FileErrorMessage("Błąd odczytu pliku"_cp, file, errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

std::string ReadFileBytes(const fs::path& file) {
  return ReadFilePrefix(file, static_cast<std::size_t>(-1));
}

void WriteFileAtomic(const fs::path& file, std::string_view bytes, bool durable) {
  TAtomicFile f(file, durable);
  f.Append(bytes);
  f.Commit();
}

TAtomicFile::TAtomicFile(fs::path target, bool durable) : target_(std::move(target)), durable_(durable) {
  std::error_code ec;
  if (target_.has_parent_path()) {
    // The folders this write creates, innermost first, for a durable commit. Nearly always the
    // folder is there already, and this one look is all it costs.
    for (fs::path p = target_.parent_path(); !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
      madeDirs_.push_back(p);
      // The root is its own parent, so the climb ends there.
      if (p == p.parent_path()) break;
    }
    // An error of create_directories stays in ec; a folder that is still missing shows as the
    // mkstemp failure below.
    if (!madeDirs_.empty()) fs::create_directories(target_.parent_path(), ec);
  }
  // A target without a parent path gets its temporary in the current folder.
  std::string tmpl = (target_.has_parent_path() ? target_.parent_path() / ("." + target_.filename().string() + ".XXXXXX")
                                                 : fs::path("." + target_.filename().string() + ".XXXXXX"))
                         .string();
  // mkstemp replaces the six X's in tmpl and creates the file exclusively; temp_ is set only once
  // this succeeds.
  fd_ = ::mkstemp(tmpl.data());
  if (fd_ < 0) throw EFileError(FileErrorMessage("Nie można utworzyć pliku"_cp, target_, errno));
  temp_ = tmpl;
  // Held until the file is committed or dropped: the sweep of stale temporary files (another
  // import of the same device) passes over a file that is still being written.
  ::flock(fd_, LOCK_EX | LOCK_NB);
}

TAtomicFile::~TAtomicFile() {
  // fd_ is still open only when Commit was not called or threw before closing, so the temporary is
  // removed and the target stays untouched.
  if (fd_ >= 0) {
    ::close(fd_);
    std::error_code ec;
    fs::remove(temp_, ec);
  }
}

void TAtomicFile::Append(std::string_view bytes) {
  buffer_.append(bytes);
  // Smaller pieces stay in memory until 64 KiB gather, or until Commit.
  if (buffer_.size() >= (1 << 16)) Flush();
}

void TAtomicFile::Flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    // write may take part of the buffer; the loop resumes at `done` until all is written.
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EFileError(FileErrorMessage("Błąd zapisu pliku"_cp, target_, errno));
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void TAtomicFile::Commit() {
  Flush();
  // A new file gets the usual permissions rather than mkstemp's private ones.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
  // fsync precedes the rename so the name never points at content not yet on the disc.
  if (durable_ && ::fsync(fd_) != 0 && errno != EINVAL)
    throw EFileError(FileErrorMessage("Błąd zapisu pliku"_cp, target_, errno));
  ::close(fd_);
  // Marks the descriptor closed so the destructor neither closes it again nor removes anything
  // after the rename.
  fd_ = -1;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    std::error_code ec;
    // The destructor skips removal once fd_ is -1, so a failed rename removes the temporary here.
    fs::remove(temp_, ec);
    throw EFileError(FileErrorMessage("Nie można zapisać pliku"_cp, target_, err));
  }
  if (durable_) {
    // The target's folder holds the renamed entry; the folders made by the constructor follow,
    // innermost first.
    SyncDirectory(target_.parent_path(), target_);
    // A folder made for this file is an entry of its own parent.
    for (const auto& made : madeDirs_) SyncDirectory(made.parent_path(), target_);
  }
}

std::string IncludeTrailingSeparator(std::string path) {
  // An empty path becomes "/".
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

}  // namespace quorvel
