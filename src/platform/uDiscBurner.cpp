#include "platform/uDiscBurner.h"

// libisofs hands its image to libburn as a burn_source, so libburn's header comes first.
#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <fcntl.h>
#include <fnmatch.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/Cp1250.h"
#include "base/FileUtils.h"
#include "base/TextUtils.h"

// libburn declares itself inside namespace burn for C++; libisofs names the same burn_source at
// global scope, so the image's source is cast across once (the C type is one and the same).
using namespace burn;

namespace quorvel {

namespace fs = std::filesystem;

namespace {

// Both libraries keep process-wide state: they are started by the first user and finished by
// the last one, so several masters (and media checks) may live at once.
std::mutex gLibraryMutex;
int gLibraryUsers = 0;

class TLibraries {
 public:
  TLibraries() {
    std::lock_guard lock(gLibraryMutex);
    if (gLibraryUsers == 0) {
      if (iso_init() < 0) throw EDiscBurnerException(disc_errors::kNotOpened);
      if (burn_initialize() != 1) {
        iso_finish();
        throw EDiscBurnerException(disc_errors::kNotOpened);
      }
      // libisofs takes the character set of file names from the locale; under the C locale it
      // would turn every Polish letter of a Joliet name into "_". Our paths are UTF-8 always.
      iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
      // Messages are kept for our exceptions and never printed on standard error.
      burn_msgs_set_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"), const_cast<char*>(""));
      iso_set_msgs_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"), const_cast<char*>(""));
    }
    ++gLibraryUsers;
  }
  ~TLibraries() {
    std::lock_guard lock(gLibraryMutex);
    if (--gLibraryUsers == 0) {
      burn_finish();
      iso_finish();
    }
  }
  TLibraries(const TLibraries&) = delete;
  TLibraries& operator=(const TLibraries&) = delete;
};

// The last message libburn queued, or empty; the queue is emptied.
std::string LastBurnMessage() {
  std::string last;
  int code = 0, osErrno = 0;
  std::array<char, BURN_MSGS_MESSAGE_LEN> text{};
  std::array<char, 80> severity{};
  while (burn_msgs_obtain(const_cast<char*>("SORRY"), &code, text.data(), &osErrno, severity.data()) > 0)
    last = text.data();
  return last;
}

std::string LastIsoMessage() {
  std::string last;
  int code = 0, imageId = 0;
  std::array<char, 4096> text{};
  std::array<char, 80> severity{};
  while (iso_obtain_msgs(const_cast<char*>("SORRY"), &code, &imageId, text.data(), severity.data()) > 0)
    last = text.data();
  return last;
}

[[noreturn]] void RaiseIso(int code, const std::string& what) {
  LastIsoMessage();
  auto is = [code](auto isoCode) { return code == static_cast<int>(isoCode); };
  if (is(ISO_NODE_NAME_NOT_UNIQUE)) throw EDiscBurnerException(disc_errors::kAlreadyStaged);
  if (is(ISO_WRONG_ARG_VALUE) || is(ISO_RR_NAME_TOO_LONG) || is(ISO_RR_NAME_RESERVED))
    throw EDiscBurnerException(disc_errors::kBadName);
  if (is(ISO_OUT_OF_MEM)) throw EDiscBurnerException(disc_errors::kNoSpace);
  if (is(ISO_CANCELED)) throw EDiscBurnerException(disc_errors::kCancelled);
  std::string text = iso_error_to_msg(code);
  if (!what.empty()) text += ": " + what;
  throw EDiscBurnerException(Utf8ToCp1250(text));
}

std::string Trimmed(const char* field, std::size_t size) {
  std::string s(field, strnlen(field, size));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

bool StartsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// A name a disc can carry under Joliet and Rock Ridge alike: valid UTF-8, no control
// characters, none of the characters Joliet forbids.
bool IsGoodDiscName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  std::size_t i = 0;
  while (i < name.size()) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F || std::strchr("*/:;?\\", c)) return false;
      ++i;
      continue;
    }
    int len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (len == 0 || (c >= 0xF0 && c >= 0xF5) || i + len > name.size()) return false;
    for (int k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

std::string JoinTarget(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string NormalTargetDir(std::string dir) {
  std::replace(dir.begin(), dir.end(), '\\', '/');
  if (dir.empty() || dir.front() != '/') dir.insert(dir.begin(), '/');
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// What staging collects before anything is handed to the image.
struct TCollected {
  std::vector<std::pair<std::string, std::string>> Dirs;  // target dir, source path (as entered)
  std::vector<TStagedFile> Files;
};

// A piece of a staged file as the image writer read it: `Size` bytes from offset `At`.
struct TSourcePiece {
  explicit TSourcePiece(std::size_t capacity) : Bytes(new char[capacity]) {}
  std::unique_ptr<char[]> Bytes;
  std::string Source;
  off_t At = 0;
  std::size_t Size = 0;
  // Set on the piece that reaches the size staged: whether the file held more bytes then.
  bool Last = false, Longer = false;
};

// The buffers the image writer reads the staged files into. While an image file is written
// and read back at once, the writer also lends each piece it reads to the read-back, which
// then compares the image with those very bytes of the file instead of reading every file a
// second time. The read-back takes them in the order they were read, which is the order of the
// image; what it does not find among them (a piece not lent because too many already wait, a
// second name of the same file) it reads from the file itself.
class TSourcePieces : public std::enable_shared_from_this<TSourcePieces> {
 public:
  static constexpr std::size_t kPieceSize = 1 << 20;

  // A buffer for the next piece; it comes back to the pool when the last holder lets it go.
  std::shared_ptr<TSourcePiece> Take() {
    std::unique_ptr<TSourcePiece> piece;
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        piece = std::move(free_.back());
        free_.pop_back();
      }
    }
    if (!piece) piece = std::make_unique<TSourcePiece>(kPieceSize);
    return std::shared_ptr<TSourcePiece>(piece.release(), [pool = weak_from_this()](TSourcePiece* p) {
      std::unique_ptr<TSourcePiece> owned(p);
      if (const auto self = pool.lock()) self->GiveBack(std::move(owned));
    });
  }

  // The writer's side: whether a read-back takes the pieces, and the lending of one.
  bool Lending() const { return lending_.load(std::memory_order_acquire); }
  void Lend(std::shared_ptr<TSourcePiece> piece) {
    std::lock_guard lock(mutex_);
    if (lending_ && lent_.size() < kMaxLent) lent_.push_back(std::move(piece));
  }

  // The read-back's side.
  void StartLending() {
    std::lock_guard lock(mutex_);
    lending_ = true;
  }
  // Lets go of the pieces lent and of the spare buffers they leave.
  void StopLending() {
    std::deque<std::shared_ptr<TSourcePiece>> dropped;
    {
      std::lock_guard lock(mutex_);
      lending_ = false;
      dropped.swap(lent_);
    }
    dropped.clear();  // back into the pool, which is then emptied
    std::vector<std::unique_ptr<TSourcePiece>> spare;
    std::lock_guard lock(mutex_);
    spare.swap(free_);
  }
  // The oldest piece lent and not yet let go, or nullptr.
  std::shared_ptr<TSourcePiece> Oldest() const {
    std::lock_guard lock(mutex_);
    return lent_.empty() ? nullptr : lent_.front();
  }
  void DropOldest() {
    std::shared_ptr<TSourcePiece> dropped;
    std::lock_guard lock(mutex_);
    if (lent_.empty()) return;
    dropped = std::move(lent_.front());
    lent_.pop_front();
  }

 private:
  // The read-back keeps within a few pieces of the writer; a read-back left far behind
  // compares the rest with the files themselves rather than hold the memory.
  static constexpr std::size_t kMaxLent = 32;

  void GiveBack(std::unique_ptr<TSourcePiece> piece) {
    std::lock_guard lock(mutex_);
    if (free_.size() < kMaxLent) free_.push_back(std::move(piece));
  }

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<TSourcePiece>> free_;
  std::deque<std::shared_ptr<TSourcePiece>> lent_;
  std::atomic<bool> lending_{false};
};

class TImageCheck;

// The written image read back for libisofs, one 2048-byte block at a time: from the drive
// through libburn for a real disc, from the image file as libburn writes it otherwise.
struct TReadBackSource {
  burn_drive* Drive = nullptr;
  TImageCheck* Image = nullptr;
  static int Open(IsoDataSource*) { return 1; }
  static int Close(IsoDataSource*) { return 1; }
  static int ReadBlock(IsoDataSource* src, uint32_t lba, uint8_t* buffer);
  static void Free(IsoDataSource* src) { delete static_cast<TReadBackSource*>(src->data); }
};

// The Joliet tree of a written image as a reader of the disc sees it.
class TReadBack {
 public:
  // Takes `data` over.
  explicit TReadBack(TReadBackSource* data) {
    // libisofs frees the source with free() when its last reference goes.
    source_ = static_cast<IsoDataSource*>(std::calloc(1, sizeof(IsoDataSource)));
    if (!source_) {
      delete data;
      throw EDiscBurnerException(disc_errors::kNoSpace);
    }
    source_->refcount = 1;
    source_->open = TReadBackSource::Open;
    source_->close = TReadBackSource::Close;
    source_->read_block = TReadBackSource::ReadBlock;
    source_->free_data = TReadBackSource::Free;
    source_->data = data;
    if (iso_image_new("VERIFY", &image_) < 0 || iso_read_opts_new(&opts_, 0) < 0) {
      Release();
      throw EDiscBurnerException(disc_errors::kNoSpace);
    }
    // The names are checked as a reader of the Joliet tree sees them.
    iso_read_opts_set_no_rockridge(opts_, 1);
    iso_read_opts_set_no_iso1999(opts_, 1);
    iso_read_opts_set_preferjoliet(opts_, 1);
  }
  ~TReadBack() { Release(); }
  TReadBack(const TReadBack&) = delete;
  TReadBack& operator=(const TReadBack&) = delete;

  // Reads the image's directories; raises when they cannot be read.
  void Import(std::string_view prefix) {
    const int rc = iso_image_import(image_, source_, opts_, nullptr);
    if (rc < 0)
      throw EDiscBurnerException(std::string(prefix) + disc_errors::kDiscRead + " (" + Utf8ToCp1250(iso_error_to_msg(rc)) + ")");
  }
  // The file at `target` in the tree, or nullptr.
  IsoFile* File(const std::string& target) const {
    IsoNode* node = nullptr;
    if (iso_tree_path_to_node(image_, target.c_str(), &node) != 1 || iso_node_get_type(node) != LIBISO_FILE) return nullptr;
    return reinterpret_cast<IsoFile*>(node);
  }

 private:
  void Release() {
    if (opts_) iso_read_opts_free(opts_);
    if (image_) iso_image_unref(image_);
    if (source_) iso_data_source_unref(source_);
    opts_ = nullptr, image_ = nullptr, source_ = nullptr;
  }
  IsoDataSource* source_ = nullptr;
  IsoImage* image_ = nullptr;
  IsoReadOpts* opts_ = nullptr;
};

// The message of a failed read-back: the prefix and its pieces, Windows-1250 literals and paths
// (UTF-8, as the file system has them) in turn.
std::string VerifyMessage(std::string_view polishPrefix, std::initializer_list<std::string_view> literals,
                          std::initializer_list<std::string> paths) {
  std::string text(polishPrefix);
  auto path = paths.begin();
  for (const std::string_view piece : literals) {
    text += piece;
    if (path != paths.end()) text += Utf8ToCp1250(*path++);
  }
  return text;
}

constexpr std::string_view kVerifyPrefix = "Błąd weryfikacji zapisu: "_cp;

// The read-back's failures for one staged file.
EDiscBurnerException MissingOnDisc(const TStagedFile& f) {
  return EDiscBurnerException(VerifyMessage(kVerifyPrefix, {"brak pliku \"", "\" na nośniku."_cp}, {f.Target}));
}
EDiscBurnerException UnreadableOnDisc(const TStagedFile& f) {
  return EDiscBurnerException(
      VerifyMessage(kVerifyPrefix, {"nie można odczytać pliku \""_cp, "\" z nośnika."_cp}, {f.Target}));
}
EDiscBurnerException UnreadableSource(const TStagedFile& f) {
  return EDiscBurnerException(VerifyMessage(kVerifyPrefix, {"nie można odczytać pliku "_cp, "."}, {f.Source}));
}
EDiscBurnerException DiffersOnDisc(const TStagedFile& f) {
  return EDiscBurnerException(
      VerifyMessage(kVerifyPrefix, {"plik \"", "\" na nośniku różni się od pliku "_cp, "."}, {f.Target, f.Source}));
}

// Reads `size` bytes at `at`; false on an error or a short file.
bool ReadAll(int fd, void* buffer, std::size_t size, off_t at) {
  auto* p = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t n = ::pread(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n, size -= static_cast<std::size_t>(n), at += n;
  }
  return true;
}

// Reads the byte at `at`: 1 when the file holds it, 0 when it ends before, < 0 on an error.
ssize_t ReadByteAt(int fd, off_t at) {
  char extra = 0;
  ssize_t n;
  do n = ::pread(fd, &extra, 1, at);
  while (n < 0 && errno == EINTR);
  return n;
}

// One staged file's bytes for the read-back of an image file: the pieces the image writer lent
// where they are the ones wanted, the file itself otherwise (opened only then).
class TSourceBytes {
 public:
  // `wantedLater` tells whether a file's pieces may still be wanted by a file compared after
  // this one; `buffer` holds what is read from the file.
  TSourceBytes(const TStagedFile& file, TSourcePieces& pieces, const std::function<bool(const std::string&)>& wantedLater,
               std::vector<char>& buffer)
      : file_(file), pieces_(pieces), wantedLater_(wantedLater), buffer_(buffer) {}

  // Whether the file's bytes from `at` on are `bytes`; a file that ends sooner differs.
  // Raises when the file has to be read and cannot be opened.
  bool Equal(off_t at, const char* bytes, std::size_t size) {
    while (size > 0) {
      std::size_t n = size;
      off_t nextPiece = -1;
      if (const auto piece = PieceAt(at, nextPiece)) {
        const auto from = static_cast<std::size_t>(at - piece->At);
        n = std::min(n, piece->Size - from);
        if (std::memcmp(piece->Bytes.get() + from, bytes, n) != 0) return false;
        if (piece->Last && from + n == piece->Size) endAt_ = at + static_cast<off_t>(n), longer_ = piece->Longer;
      } else {
        n = std::min(n, buffer_.size());
        if (nextPiece > at) n = std::min(n, static_cast<std::size_t>(nextPiece - at));
        if (!ReadAll(Fd(), buffer_.data(), n, at) || std::memcmp(buffer_.data(), bytes, n) != 0) return false;
      }
      at += static_cast<off_t>(n), bytes += n, size -= n;
    }
    return true;
  }

  // Whether the file ends at `at`.
  bool EndsAt(off_t at) {
    if (endAt_ == at) return !longer_;
    return ReadByteAt(Fd(), at) == 0;
  }

 private:
  // The lent piece holding the file's byte `at`, letting go of the pieces before it that no
  // one will want; nullptr when the oldest piece left is not it, and then `nextPiece` is where
  // the file's next lent piece begins (-1: none is lent).
  std::shared_ptr<TSourcePiece> PieceAt(off_t at, off_t& nextPiece) {
    while (const auto piece = pieces_.Oldest()) {
      if (piece->Source == file_.Source) {
        if (piece->At + static_cast<off_t>(piece->Size) <= at) {
          pieces_.DropOldest();
          continue;
        }
        if (piece->At <= at) return piece;
        nextPiece = piece->At;
        return nullptr;
      }
      if (wantedLater_(piece->Source)) return nullptr;
      pieces_.DropOldest();
    }
    return nullptr;
  }

  int Fd() {
    if (!fd_) {
      try {
        fd_.emplace(file_.Source);
      } catch (const EFileError&) {
        throw UnreadableSource(file_);
      }
      ::posix_fadvise(fd_->get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return fd_->get();
  }

  const TStagedFile& file_;
  TSourcePieces& pieces_;
  const std::function<bool(const std::string&)>& wantedLater_;
  std::vector<char>& buffer_;
  std::optional<TReadOnlyFd> fd_;
  off_t endAt_ = -1;  // where a lent piece said the file ended, and whether it held more
  bool longer_ = false;
};

// The read-back of an image file, done while libburn is still writing it: the directories are
// read as soon as they are written, then each staged file is compared byte for byte with the
// image's extents of it once libburn has written past them, so the comparison keeps pace with
// the writing on a second processor instead of following it. Only what the image file holds
// is read (never ahead of its size), so the check sees the image exactly as written.
class TImageCheck {
 public:
  // `pieces` lends the read-back what the image writer reads from the files.
  TImageCheck(const std::vector<TStagedFile>& staged, const std::string& imageFile, std::shared_ptr<TSourcePieces> pieces)
      : staged_(staged), pieces_(std::move(pieces)), done_(staged.size()) {
    try {
      image_.emplace(imageFile);
    } catch (const EFileError&) {
      throw EDiscBurnerException(disc_errors::kImageWrite);
    }
    pieces_->StartLending();
    try {
      thread_ = std::thread([this] { Run(); });
      // Named so that a look at the process's threads tells the read-back apart.
      ::pthread_setname_np(thread_.native_handle(), kThreadName);
    } catch (const std::system_error&) {
      pieces_->StopLending();
      throw EDiscBurnerException(disc_errors::kNoSpace);
    }
  }
  ~TImageCheck() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    pieces_->StopLending();
  }
  TImageCheck(const TImageCheck&) = delete;
  TImageCheck& operator=(const TImageCheck&) = delete;

  // The image is whole: what it does not hold by now it never will.
  void WriteEnded() { ended_ = true; }

  // Waits for the comparison to end, calling `compared` with the size of each file found equal,
  // on the calling thread; raises the first difference or failure.
  void Finish(const std::function<void(int64_t size)>& compared) {
    WriteEnded();
    std::size_t reported = 0;
    for (bool last = false; !last;) {
      last = finished_.load(std::memory_order_acquire);
      const std::size_t ready = doneCount_.load(std::memory_order_acquire);
      for (; reported < ready; ++reported) compared(done_[reported]);
      if (!last) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    thread_.join();
    if (!error_.empty()) throw EDiscBurnerException(error_);
  }

  // One block of the image for the directory reader, once it is written.
  int ReadBlock(uint32_t lba, uint8_t* buffer) {
    const off_t from = static_cast<off_t>(lba) * 2048;
    if (!WaitFor(from + 2048) || !ReadAll(image_->get(), buffer, 2048, from)) return ISO_DATA_SOURCE_FAILURE;
    return 1;
  }

 private:
  // Whether the image holds its first `end` bytes, waiting while libburn writes on.
  bool WaitFor(off_t end) {
    for (;;) {
      const bool ended = ended_.load();
      struct stat st {};
      if (::fstat(image_->get(), &st) == 0 && st.st_size >= end) return true;
      if (ended || stop_) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }

  void Run() {
    try {
      Check();
    } catch (const EDiscBurnerException& e) {
      error_ = e.what();
    } catch (const std::exception&) {
      error_ = std::string(kVerifyPrefix) + disc_errors::kGeneric;
    }
    // The writer need not lend anything more.
    pieces_->StopLending();
    finished_.store(true, std::memory_order_release);
  }

  void Check() {
    TReadBack readBack(new TReadBackSource{nullptr, this});
    readBack.Import(kVerifyPrefix);
    if (stop_) return;
    // Every staged file's extents, looked up in the order of staging, compared in the order
    // libburn writes them.
    struct TPlace {
      std::size_t Index;
      std::vector<iso_file_section> Extents;
    };
    std::vector<TPlace> places;
    places.reserve(staged_.size());
    for (std::size_t i = 0; i < staged_.size(); ++i) {
      const TStagedFile& f = staged_[i];
      IsoFile* file = readBack.File(f.Target);
      if (!file)
        throw MissingOnDisc(f);
      int count = 0;
      iso_file_section* sections = nullptr;
      if (iso_file_get_old_image_sections(file, &count, &sections, 0) < 0)
        throw UnreadableOnDisc(f);
      places.push_back({i, std::vector<iso_file_section>(sections, sections + std::max(count, 0))});
      std::free(sections);
    }
    std::stable_sort(places.begin(), places.end(), [](const TPlace& a, const TPlace& b) {
      const auto first = [](const TPlace& p) { return p.Extents.empty() ? 0u : p.Extents.front().block; };
      return first(a) < first(b);
    });

    // Where each source is compared last: pieces of a file still to come are kept for it.
    std::unordered_map<std::string, std::size_t> lastPlace;
    for (std::size_t k = 0; k < places.size(); ++k) lastPlace[staged_[places[k].Index].Source] = k;
    std::size_t current = 0;
    const std::function<bool(const std::string&)> wantedLater = [&](const std::string& source) {
      const auto it = lastPlace.find(source);
      return it != lastPlace.end() && it->second > current;
    };

    std::vector<char> onDisc(kChunk), original(kChunk);
    for (; current < places.size(); ++current) {
      const TStagedFile& f = staged_[places[current].Index];
      TSourceBytes source(f, *pieces_, wantedLater, original);
      bool same = true;
      off_t compared = 0;
      for (const auto& e : places[current].Extents) {
        off_t at = static_cast<off_t>(e.block) * 2048;
        for (off_t left = e.size; same && left > 0;) {
          const auto n = static_cast<std::size_t>(std::min<off_t>(left, kChunk));
          if (!WaitFor(at + static_cast<off_t>(n))) {
            if (stop_) return;
            same = false;
          } else if (!ReadAll(image_->get(), onDisc.data(), n, at)) {
            throw UnreadableOnDisc(f);
          } else {
            same = source.Equal(compared, onDisc.data(), n);
          }
          at += static_cast<off_t>(n), left -= static_cast<off_t>(n), compared += static_cast<off_t>(n);
        }
        if (!same) break;
      }
      // The source must end where the file on the disc does.
      if (same) same = source.EndsAt(compared);
      if (!same)
        throw DiffersOnDisc(f);
      done_[doneCount_.load(std::memory_order_relaxed)] = f.Size;
      doneCount_.fetch_add(1, std::memory_order_release);
    }
  }

  static constexpr std::size_t kChunk = 1 << 20;
  static constexpr const char* kThreadName = "qv-readback";
  const std::vector<TStagedFile>& staged_;
  std::shared_ptr<TSourcePieces> pieces_;
  std::optional<TReadOnlyFd> image_;
  std::atomic<bool> ended_{false}, stop_{false}, finished_{false};
  // The sizes of the files found equal, in the order compared; the first doneCount_ are set.
  std::vector<int64_t> done_;
  std::atomic<std::size_t> doneCount_{0};
  std::string error_;  // set before finished_
  std::thread thread_;
};

int TReadBackSource::ReadBlock(IsoDataSource* src, uint32_t lba, uint8_t* buffer) {
  const auto* self = static_cast<TReadBackSource*>(src->data);
  if (self->Image) return self->Image->ReadBlock(lba, buffer);
  off_t count = 0;
  if (burn_read_data(self->Drive, static_cast<off_t>(lba) * 2048, reinterpret_cast<char*>(buffer), 2048, &count, 2) <= 0 ||
      count != 2048)
    return ISO_DATA_SOURCE_FAILURE;
  return 1;
}

// A staged file's content for the image writer. libisofs asks for it 2048 bytes at a time; read
// one such block per system call, a gigabyte costs half a million calls. This stream reads the
// file in large pieces and hands out the blocks from memory. Like libisofs's own file streams it
// delivers exactly the size staged: a file grown since is cut, a shrunk one padded (and either
// way the read-back then names it).
//
// libisofs declares its stream structure for C only (a member is called "class"); this is the
// same layout under names C++ allows. The library frees the structure with free(), the data
// through the class's free method.
struct TIsoStreamLayout {
  IsoStreamIface* Class;
  int RefCount;
  void* Data;
};

class TFileBlockStream {
 public:
  // Raises nothing: the libisofs error code of a file that cannot be staged, or 1. The file is
  // read into buffers of `pieces`.
  static int Create(const std::string& path, const std::shared_ptr<TSourcePieces>& pieces, IsoStream** stream) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
      return errno == ENOENT || errno == ENOTDIR ? ISO_FILE_DOESNT_EXIST
             : errno == EACCES                   ? ISO_FILE_ACCESS_DENIED
                                                 : ISO_FILE_ERROR;
    if (::access(path.c_str(), R_OK) != 0) return ISO_FILE_ACCESS_DENIED;
    auto* layout = static_cast<TIsoStreamLayout*>(std::calloc(1, sizeof(TIsoStreamLayout)));
    if (!layout) return ISO_OUT_OF_MEM;
    layout->Class = &kClass;
    layout->RefCount = 1;
    layout->Data = new TFileBlockStream(path, info, pieces);
    *stream = reinterpret_cast<IsoStream*>(layout);
    return 1;
  }

 private:
  TFileBlockStream(std::string path, const struct stat& info, std::shared_ptr<TSourcePieces> pieces)
      : path_(std::move(path)), size_(info.st_size), dev_(info.st_dev), ino_(info.st_ino), pieces_(std::move(pieces)) {}

  static TFileBlockStream& Self(IsoStream* stream) {
    return *static_cast<TFileBlockStream*>(reinterpret_cast<TIsoStreamLayout*>(stream)->Data);
  }

  static int Open(IsoStream* stream) {
    auto& self = Self(stream);
    if (self.fd_ >= 0) return ISO_FILE_ALREADY_OPENED;
    self.fd_ = ::open(self.path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (self.fd_ < 0) return errno == EACCES ? ISO_FILE_ACCESS_DENIED : ISO_FILE_DOESNT_EXIST;
    struct stat now {};
    const off_t current = ::fstat(self.fd_, &now) == 0 ? now.st_size : self.size_;
    ::posix_fadvise(self.fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    self.delivered_ = 0;
    self.at_ = self.end_ = 0;
    self.eof_ = false;
    return current == self.size_ ? 1 : current > self.size_ ? 2 : 3;
  }

  static int Close(IsoStream* stream) {
    auto& self = Self(stream);
    if (self.fd_ < 0) return ISO_FILE_NOT_OPENED;
    ::close(self.fd_);
    self.fd_ = -1;
    self.piece_.reset();
    self.lent_ = false;
    return 1;
  }

  static off_t GetSize(IsoStream* stream) { return Self(stream).size_; }

  // The next piece of the file, from `at` on, into a buffer of its own; lent to a read-back
  // that takes the pieces. Returns the bytes read, 0 at the file's end, < 0 on an error.
  ssize_t ReadPiece(off_t at) {
    // A piece lent is the read-back's until it lets go; any other is read over.
    if (!piece_ || lent_) {
      try {
        piece_ = pieces_->Take();
      } catch (const std::bad_alloc&) {
        return -1;
      }
      lent_ = false;
    }
    const auto want = static_cast<std::size_t>(std::min<off_t>(TSourcePieces::kPieceSize, size_ - at));
    ssize_t got;
    do got = ::read(fd_, piece_->Bytes.get(), want);
    while (got < 0 && errno == EINTR);
    if (got > 0 && pieces_->Lending()) {
      piece_->Source = path_;
      piece_->At = at;
      piece_->Size = static_cast<std::size_t>(got);
      piece_->Last = at + got == size_;
      // Whether the file has grown past the size staged.
      if (piece_->Last) piece_->Longer = ReadByteAt(fd_, size_) != 0;
      pieces_->Lend(piece_);
      lent_ = true;
    }
    return got;
  }

  static int Read(IsoStream* stream, void* buf, size_t count) {
    auto& self = Self(stream);
    if (self.fd_ < 0) return ISO_FILE_NOT_OPENED;
    auto* out = static_cast<char*>(buf);
    const auto left = static_cast<std::size_t>(self.size_ - self.delivered_);
    count = std::min({count, left, static_cast<std::size_t>(std::numeric_limits<int>::max())});
    std::size_t given = 0;
    while (given < count) {
      if (self.at_ == self.end_) {
        if (self.eof_) break;
        const ssize_t got = self.ReadPiece(self.delivered_ + static_cast<off_t>(given));
        if (got < 0) return given > 0 ? static_cast<int>(given) : ISO_FILE_READ_ERROR;
        if (got == 0) {
          self.eof_ = true;
          break;
        }
        self.at_ = 0;
        self.end_ = static_cast<std::size_t>(got);
      }
      const std::size_t n = std::min(count - given, self.end_ - self.at_);
      std::memcpy(out + given, self.piece_->Bytes.get() + self.at_, n);
      self.at_ += n;
      given += n;
    }
    self.delivered_ += static_cast<off_t>(given);
    return static_cast<int>(given);
  }

  static int IsRepeatable(IsoStream*) { return 1; }

  static void GetId(IsoStream* stream, unsigned int* fsId, dev_t* devId, ino_t* inoId) {
    const auto& self = Self(stream);
    // The file's identity on the file system, as libisofs's own file streams give it.
    *fsId = kFileSystemId;
    *devId = self.dev_;
    *inoId = self.ino_;
  }

  static void Free(IsoStream* stream) {
    auto* layout = reinterpret_cast<TIsoStreamLayout*>(stream);
    auto* self = static_cast<TFileBlockStream*>(layout->Data);
    if (self->fd_ >= 0) Close(stream);
    delete self;
    layout->Data = nullptr;
  }

  static int UpdateSize(IsoStream* stream) {
    auto& self = Self(stream);
    struct stat info {};
    if (::stat(self.path_.c_str(), &info) != 0) return ISO_FILE_ERROR;
    self.size_ = info.st_size;
    return 1;
  }

  static IsoStream* GetInputStream(IsoStream*, int) { return nullptr; }

  static constexpr unsigned int kFileSystemId = 1;
  static IsoStreamIface kClass;

  std::string path_;
  off_t size_ = 0, delivered_ = 0;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  int fd_ = -1;
  bool eof_ = false, lent_ = false;
  std::shared_ptr<TSourcePieces> pieces_;
  std::shared_ptr<TSourcePiece> piece_;  // the piece being handed out
  std::size_t at_ = 0, end_ = 0;
};

// Version 2: sizes may be updated and there is no input stream; streams compare by their ids.
IsoStreamIface TFileBlockStream::kClass = {
    2, {'u', 's', 'e', 'r'}, Open, Close, GetSize, Read, IsRepeatable, GetId, Free, UpdateSize, GetInputStream,
    nullptr, nullptr};

// The image as libburn takes it in: libburn asks for one 2048-byte sector per call, and every
// call into libisofs's ring buffer wakes its writing thread, so the two threads would take turns
// for each sector. This source takes the image from libisofs in large pieces (each wakes the
// writer once) and hands libburn its sectors from memory. It never asks libisofs for more than
// the image holds: libisofs answers a read that runs into the image's end with end-of-data and
// no count of the bytes it did give.
class TPieceSource {
 public:
  // Takes over the caller's reference to `image`, which is taken `pieceSize` bytes at a time;
  // nullptr when memory ran out (the reference is then still the caller's).
  static burn::burn_source* Wrap(burn::burn_source* image, std::size_t pieceSize) {
    auto* source = static_cast<burn::burn_source*>(std::calloc(1, sizeof(burn::burn_source)));
    if (!source) return nullptr;
    // libburn frees the structure itself with free(); the data goes through FreeData.
    source->refcount = 1;
    source->read = nullptr;
    source->read_sub = nullptr;
    source->get_size = GetSize;
    source->set_size = SetSize;
    source->free_data = FreeData;
    source->next = nullptr;
    source->version = 1;
    source->read_xt = Read;
    source->cancel = Cancel;
    try {
      source->data = new TPieceSource(image, pieceSize);
    } catch (const std::bad_alloc&) {
      std::free(source);
      return nullptr;
    }
    return source;
  }

 private:
  TPieceSource(burn::burn_source* image, std::size_t pieceSize) : image_(image), piece_(pieceSize) {}
  static TPieceSource& Self(burn::burn_source* source) { return *static_cast<TPieceSource*>(source->data); }

  int ReadInner(unsigned char* buffer, int size) {
    return image_->read ? image_->read(image_, buffer, size) : image_->read_xt(image_, buffer, size);
  }

  static int Read(burn::burn_source* source, unsigned char* buffer, int size) {
    auto& self = Self(source);
    int given = 0;
    while (given < size) {
      if (self.at_ == self.end_) {
        if (self.ended_) break;
        const off_t left = self.image_->get_size(self.image_) - self.taken_;
        // Past the announced size (or none announced) the image is passed on as asked.
        if (left <= 0) {
          const int n = self.ReadInner(buffer + given, size - given);
          if (n < 0) return given > 0 ? given : -1;
          return given + n;
        }
        const int want = self.Ready(static_cast<int>(std::min<off_t>(static_cast<off_t>(self.piece_.size()), left)));
        const int n = self.ReadInner(self.piece_.data(), want);
        if (n < 0) return given > 0 ? given : -1;
        if (n == 0) {
          self.ended_ = true;
          break;
        }
        self.taken_ += n;
        self.at_ = 0;
        self.end_ = static_cast<std::size_t>(n);
      }
      const std::size_t n = std::min(static_cast<std::size_t>(size - given), self.end_ - self.at_);
      std::memcpy(buffer + given, self.piece_.data() + self.at_, n);
      self.at_ += n;
      given += static_cast<int>(n);
    }
    return given;
  }

  // How much of `want` bytes to ask libisofs for. Asked for more than its ring holds, libisofs
  // would wake this thread for every block its writer adds until the piece is full; so while
  // the ring holds less than a piece (and the writer goes on), this thread naps briefly and
  // looks again, and takes what the ring holds once that is a quarter megabyte. After a few
  // milliseconds it asks anyway and waits in libisofs.
  int Ready(int want) const {
    constexpr int kEnough = 256 << 10;
    for (int naps = 0; naps < 200; ++naps) {
      size_t capacity = 0, free = 0;
      const int state = iso_ring_buffer_get_status(reinterpret_cast<::burn_source*>(image_), &capacity, &free);
      const auto held = static_cast<int>(std::min<size_t>(capacity - free, std::numeric_limits<int>::max()));
      if (state != 1 || held >= want) break;  // 1: the writer is still adding
      if (held >= kEnough) return held / 2048 * 2048;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return want;
  }

  static off_t GetSize(burn::burn_source* source) {
    auto& self = Self(source);
    return self.image_->get_size(self.image_);
  }
  static int SetSize(burn::burn_source* source, off_t size) {
    auto& self = Self(source);
    return self.image_->set_size ? self.image_->set_size(self.image_, size) : 0;
  }
  static int Cancel(burn::burn_source* source) {
    auto& self = Self(source);
    return self.image_->version >= 1 && self.image_->cancel ? self.image_->cancel(self.image_) : 0;
  }
  static void FreeData(burn::burn_source* source) {
    auto* self = static_cast<TPieceSource*>(source->data);
    burn_source_free(self->image_);
    delete self;
    source->data = nullptr;
  }

  burn::burn_source* image_;
  std::vector<unsigned char> piece_;
  std::size_t at_ = 0, end_ = 0;
  off_t taken_ = 0;
  bool ended_ = false;
};

}  // namespace

std::string CutName(const std::string& name, int count) {
  if (count <= 0) return name;
  std::size_t i = 0;
  int chars = 0;
  while (i < name.size() && chars < count) {
    ++i;
    while (i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) ++i;
    ++chars;
  }
  return name.substr(0, i);
}

// ---------------------------------------------------------------------------------------------
// TDiscRecorder

TDiscRecorder::TDiscRecorder(std::string address, std::string vendor, std::string product, std::string revision)
    : address_(std::move(address)), vendor_(std::move(vendor)), product_(std::move(product)),
      revision_(std::move(revision)) {}

TDiscRecorder TDiscRecorder::FromAddress(std::string address) {
  if (StartsWith(address, "stdio:")) return TDiscRecorder(address, "stdio", address.substr(6), "");
  return TDiscRecorder(address, "", address, "");
}

std::string TDiscRecorder::ToString() const { return vendor_ + " " + product_; }

bool TDiscRecorder::IsImageFile() const { return StartsWith(address_, "stdio:"); }

bool TDiscRecorder::HasMedia() const {
  if (address_.empty()) return false;
  if (IsImageFile()) {
    // An image file is a medium as soon as its folder is there to hold it.
    std::error_code ec;
    const fs::path file(address_.substr(6));
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    return !file.empty() && fs::is_directory(folder, ec);
  }
  TLibraries libraries;
  burn_drive_info* info = nullptr;
  if (burn_drive_scan_and_grab(&info, const_cast<char*>(address_.c_str()), 1) <= 0 || !info) {
    LastBurnMessage();
    return false;
  }
  const burn_disc_status status = burn_disc_get_status(info[0].drive);
  burn_drive_release(info[0].drive, 0);
  burn_drive_info_free(info);
  LastBurnMessage();
  return status != BURN_DISC_EMPTY && status != BURN_DISC_UNREADY;
}

// ---------------------------------------------------------------------------------------------
// TDiscMasterEvents

bool TDiscMasterEvents::QueryCancel(bool& cancel) {
  cancel = false;
  if (!master_.OnCancelAction) return false;
  master_.OnCancelAction(cancel);
  return true;
}
bool TDiscMasterEvents::NotifyPnPActivity() {
  if (!master_.OnPnPActivity) return false;
  master_.OnPnPActivity();
  return true;
}
bool TDiscMasterEvents::NotifyAddProgress(int64_t done, int64_t total) {
  if (!master_.OnAddProgress) return false;
  master_.OnAddProgress(done, total);
  return true;
}
bool TDiscMasterEvents::NotifyBlockProgress(int64_t done, int64_t total) {
  if (!master_.OnBlockProgress) return false;
  master_.OnBlockProgress(done, total);
  return true;
}
bool TDiscMasterEvents::NotifyTrackProgress(int64_t done, int64_t total) {
  if (!master_.OnTrackProgress) return false;
  master_.OnTrackProgress(done, total);
  return true;
}
bool TDiscMasterEvents::NotifyPreparingBurn(int estimatedSeconds) {
  if (!master_.OnPreparingBurn) return false;
  master_.OnPreparingBurn(estimatedSeconds);
  return true;
}
bool TDiscMasterEvents::NotifyClosingDisc(int estimatedSeconds) {
  if (!master_.OnClosingDisc) return false;
  master_.OnClosingDisc(estimatedSeconds);
  return true;
}
bool TDiscMasterEvents::NotifyBurnComplete(int status) {
  if (!master_.OnBurnComplete) return false;
  master_.OnBurnComplete(status >= 0);
  return true;
}
bool TDiscMasterEvents::NotifyEraseComplete(int status) {
  if (!master_.OnEraseComplete) return false;
  master_.OnEraseComplete(status >= 0);
  return true;
}

// ---------------------------------------------------------------------------------------------
// TDiscMaster

struct TDiscMaster::TImage {
  TLibraries Libraries;
  IsoImage* Image = nullptr;
  // What the staged files are read into while the image is written.
  std::shared_ptr<TSourcePieces> Pieces = std::make_shared<TSourcePieces>();
  std::map<std::string, IsoDir*> Dirs;  // disc folders made so far, by path

  TImage() {
    const int rc = iso_image_new("QUORVEL", &Image);
    if (rc < 0) RaiseIso(rc, {});
    // Staging takes the files that symbolic links point to, as a copy would.
    iso_tree_set_follow_symlinks(Image, 1);
    Dirs["/"] = iso_image_get_root(Image);
  }
  ~TImage() {
    if (Image) iso_image_unref(Image);
  }

  // The disc folder `path`, made with its parents where missing.
  IsoDir* Dir(const std::string& path, bool overwrite) {
    if (auto it = Dirs.find(path); it != Dirs.end()) return it->second;
    const auto slash = path.rfind('/');
    IsoDir* parent = Dir(slash == 0 ? "/" : path.substr(0, slash), overwrite);
    const std::string name = path.substr(slash + 1);
    IsoNode* node = nullptr;
    if (iso_dir_get_node(parent, name.c_str(), &node) == 1) {
      if (iso_node_get_type(node) == LIBISO_DIR) return Dirs[path] = reinterpret_cast<IsoDir*>(node);
      if (!overwrite) throw EDiscBurnerException(disc_errors::kAlreadyStaged);
      iso_node_remove(node);
    }
    IsoDir* dir = nullptr;
    const int rc = iso_tree_add_new_dir(parent, name.c_str(), &dir);
    if (rc < 0) RaiseIso(rc, path);
    return Dirs[path] = dir;
  }
};

TDiscMaster::TDiscMaster() : events_(std::make_unique<TDiscMasterEvents>(*this)), image_(std::make_unique<TImage>()) {}

TDiscMaster::~TDiscMaster() {
  // The sink goes first, then the image and with it the libraries.
  events_.reset();
  image_.reset();
}

void TDiscMaster::ClearFormatContent() {
  auto fresh = std::make_unique<TImage>();
  image_ = std::move(fresh);
  staged_.clear();
}

void TDiscMaster::SetActiveFormat(int format) {
  if (format == 0) activeFormat_ = 0;
}

void TDiscMaster::ListRecorders(TDiscRecorderList& list) {
  list.clear();
  burn_drive_info* infos = nullptr;
  unsigned int count = 0;
  // The scan runs until it says it has finished.
  int scanned = 0;
  while ((scanned = burn_drive_scan(&infos, &count)) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (scanned < 0) {
    const std::string text = LastBurnMessage();
    throw EDiscBurnerException(text.empty() ? disc_errors::kGeneric : Utf8ToCp1250(text));
  }
  for (unsigned int i = 0; i < count; ++i) {
    std::array<char, BURN_DRIVE_ADR_LEN> adr{};
    if (burn_drive_get_adr(&infos[i], adr.data()) <= 0) continue;
    list.emplace_back(adr.data(), Trimmed(infos[i].vendor, sizeof infos[i].vendor),
                      Trimmed(infos[i].product, sizeof infos[i].product),
                      Trimmed(infos[i].revision, sizeof infos[i].revision));
  }
  // The drives are let go at once: a drive is taken only for the media check and the burn.
  for (unsigned int i = 0; i < count; ++i) burn_drive_info_forget(&infos[i], 0);
  if (infos) burn_drive_info_free(infos);
  LastBurnMessage();
}

void TDiscMaster::SelectRecorder(const TDiscRecorder& recorder) {
  recorder_ = std::make_unique<TDiscRecorder>(recorder);
}

void TDiscMaster::AddFolder(const std::string& sourceDir, const std::string& targetDir, bool overwrite, bool recurse,
                            const std::string& mask) {
  if (activeFormat_ != 0) throw EDiscBurnerException(disc_errors::kNoJoliet);
  std::error_code ec;
  if (!fs::is_directory(sourceDir, ec))
    throw EDiscBurnerException("Brak katalogu "_cp + std::string(Utf8ToCp1250(sourceDir)));

  // Collect first, check the names, and only then touch the image, so a refusal leaves the
  // staged image as it was.
  TCollected found;
  std::map<std::string, std::map<std::string, std::string>> cutNames;  // folder -> cut name -> full name
  auto claim = [&](const std::string& folder, const std::string& name) {
    if (!IsGoodDiscName(name)) throw EDiscBurnerException(disc_errors::kBadName);
    const std::string cut = CutName(name, AutoCutNamesAt);
    auto [it, fresh] = cutNames[folder].emplace(cut, name);
    if (!fresh && it->second != name)
      throw EDiscBurnerException(
          Format("Nazwy \"%s\" i \"%s\" w folderze \"%s\" po skróceniu do %d znaków są jednakowe (\"%s\"): "
                 "na nośniku jeden plik zastąpiłby drugi. Zmień nazwę jednego z nich."_cp.data(),
                 Utf8ToCp1250(it->second).c_str(), Utf8ToCp1250(name).c_str(), Utf8ToCp1250(folder).c_str(),
                 AutoCutNamesAt, Utf8ToCp1250(cut).c_str()));
    return cut;
  };
  // Folders entered so far (as the file system names them): a link back to one of them would
  // make the staging endless, so such a folder is entered once.
  std::set<fs::path> entered;
  std::function<void(const fs::path&, const std::string&)> collect = [&](const fs::path& dir,
                                                                          const std::string& target) {
    std::error_code canonicalEc;
    const fs::path real = fs::canonical(dir, canonicalEc);
    if (!canonicalEc && !entered.insert(real).second) return;
    found.Dirs.emplace_back(target, dir.string());
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    if (ec)
      throw EDiscBurnerException(
          FileErrorMessage("Nie można odczytać katalogu"_cp, dir, ec.value()));
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& e : entries) {
      const std::string name = e.path().filename().string();
      if (fnmatch(mask.c_str(), name.c_str(), 0) != 0) continue;
      std::error_code typeEc;
      if (e.is_directory(typeEc)) {
        if (recurse) collect(e.path(), JoinTarget(target, claim(target, name)));
      } else if (e.is_regular_file(typeEc)) {
        const auto size = static_cast<int64_t>(e.file_size(typeEc));
        found.Files.push_back({JoinTarget(target, claim(target, name)), e.path().string(), size});
      }
    }
  };
  const std::string target = NormalTargetDir(targetDir);
  // The target folder's own name is cut like any other.
  std::string cutTarget = "/";
  if (target != "/") {
    std::size_t start = 1;
    while (start <= target.size()) {
      const auto end = std::min(target.find('/', start), target.size());
      const std::string part = target.substr(start, end - start);
      if (!IsGoodDiscName(part)) throw EDiscBurnerException(disc_errors::kBadName);
      cutTarget = JoinTarget(cutTarget, CutName(part, AutoCutNamesAt));
      start = end + 1;
    }
  }
  // libisofs takes only absolute paths of the files it reads.
  collect(fs::absolute(fs::path(sourceDir)).lexically_normal(), cutTarget);

  try {
    int64_t done = 0;
    const auto total = static_cast<int64_t>(found.Files.size());
    for (const auto& [dirTarget, dirSource] : found.Dirs) {
      if (OnAddObjectToCache) OnAddObjectToCache(dirSource);
      image_->Dir(dirTarget, overwrite);
    }
    for (const auto& f : found.Files) {
      if (OnAddObjectToCache) OnAddObjectToCache(f.Source);
      const auto slash = f.Target.rfind('/');
      IsoDir* parent = image_->Dir(slash == 0 ? "/" : f.Target.substr(0, slash), overwrite);
      const std::string name = f.Target.substr(slash + 1);
      IsoNode* old = nullptr;
      if (iso_dir_get_node(parent, name.c_str(), &old) == 1) {
        if (!overwrite) throw EDiscBurnerException(disc_errors::kAlreadyStaged);
        if (iso_node_get_type(old) == LIBISO_DIR) {
          iso_node_remove_tree(old, nullptr);
          // Folders below the replaced one are gone from the image too.
          for (auto it = image_->Dirs.begin(); it != image_->Dirs.end();)
            it = StartsWith(it->first, f.Target) ? image_->Dirs.erase(it) : std::next(it);
        } else {
          iso_node_remove(old);
        }
        std::erase_if(staged_, [&](const TStagedFile& s) { return s.Target == f.Target || StartsWith(s.Target, f.Target + "/"); });
      }
      // The disc's attributes are the distribution's (readable by all, the time of writing), so
      // the file's own are not carried over.
      IsoStream* stream = nullptr;
      int rc = TFileBlockStream::Create(f.Source, image_->Pieces, &stream);
      if (rc < 0) RaiseIso(rc, f.Source);
      IsoFile* file = nullptr;
      rc = iso_image_add_new_file(image_->Image, parent, name.c_str(), stream, &file);
      if (rc < 0) {
        iso_stream_unref(stream);
        RaiseIso(rc, f.Source);
      }
      // libisofs reads the file itself while the image is written; the staged entry is the
      // file's place in the image, and the read-back check afterwards proves its bytes.
      staged_.push_back(f);
      if (OnAddFileToCache) OnAddFileToCache(f.Size, f.Size);
      events_->NotifyAddProgress(++done, total);
    }
  } catch (const EDiscBurnerException& e) {
    if (!OnJolietAddContentError) throw;
    OnJolietAddContentError(e);
  }
}

void TDiscMaster::Burn(bool simulate, bool ejectAfterBurn) {
  if (!recorder_ || recorder_->Address().empty()) throw EDiscBurnerException(disc_errors::kNoRecorder);
  if (staged_.empty()) throw EDiscBurnerException(disc_errors::kNoContent);

  std::string address = recorder_->Address();
  std::string imageFile, tempFile;
  if (recorder_->IsImageFile()) {
    imageFile = address.substr(6);
    std::error_code ec;
    const fs::path file(imageFile);
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (imageFile.empty() || !fs::is_directory(folder, ec)) throw EDiscBurnerException(disc_errors::kDeviceGone);
    const auto status = fs::status(file, ec);
    if (fs::is_directory(status)) throw EDiscBurnerException(disc_errors::kBadMedia);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
      imageFile.clear();  // a device file: written in place, as libburn does
    } else {
      // The new image goes to a fresh file beside the old one and replaces it only once it has
      // been read back whole: an old image is never left longer than the new one, nor lost.
      std::string pattern = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
      const int fd = ::mkstemp(pattern.data());
      if (fd < 0) throw EDiscBurnerException(disc_errors::kImageWrite);
      ::fchmod(fd, 0644);
      ::close(fd);
      tempFile = pattern;
      address = "stdio:" + tempFile;
    }
  }
  auto dropTemp = [&] {
    if (!tempFile.empty()) ::unlink(tempFile.c_str());
  };

  burn_drive_info* info = nullptr;
  auto releaseDrive = [&](bool eject) {
    if (!info) return;
    burn_drive_release(info[0].drive, eject ? 1 : 0);
    burn_drive_info_free(info);
    info = nullptr;
  };
  try {
    LastBurnMessage();
    if (burn_drive_scan_and_grab(&info, address.data(), 1) <= 0 || !info) {
      info = nullptr;
      LastBurnMessage();
      throw EDiscBurnerException(recorder_->IsImageFile() ? disc_errors::kDeviceBusy
                                 : fs::exists(address)    ? disc_errors::kDeviceBusy
                                                          : disc_errors::kDeviceGone);
    }
    // An image file is read back while it is written.
    std::optional<TImageCheck> check;
    if (!simulate && !tempFile.empty() && VerifyAfterBurn) check.emplace(staged_, tempFile, image_->Pieces);
    WriteImage(info[0].drive, simulate, tempFile);
    if (simulate) {
      releaseDrive(ejectAfterBurn);
      dropTemp();
      return;
    }
    if (!tempFile.empty()) {
      releaseDrive(false);
      if (check) {
        try {
          check->Finish(VerifyProgress());
        } catch (...) {
          LastIsoMessage();
          throw;
        }
        LastIsoMessage();
        check.reset();
      }
      if (::rename(tempFile.c_str(), imageFile.c_str()) != 0) throw EDiscBurnerException(disc_errors::kImageWrite);
      tempFile.clear();
      const std::string folder = fs::path(imageFile).has_parent_path() ? fs::path(imageFile).parent_path().string() : ".";
      if (const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
      }
    } else {
      // A disc is read back after libburn has learned its new table of contents.
      if (VerifyAfterBurn) {
        releaseDrive(false);
        if (burn_drive_scan_and_grab(&info, address.data(), 1) <= 0 || !info) {
          info = nullptr;
          throw EDiscBurnerException(disc_errors::kDiscRead);
        }
        VerifyDisc(info[0].drive);
      }
      releaseDrive(ejectAfterBurn);
    }
    LastBurnMessage();
  } catch (...) {
    releaseDrive(false);
    dropTemp();
    LastBurnMessage();
    throw;
  }
}

void TDiscMaster::WriteImage(burn_drive* drive, bool simulate, const std::string& imageFile) {
  switch (burn_disc_get_status(drive)) {
    case BURN_DISC_EMPTY:
    case BURN_DISC_UNREADY: throw EDiscBurnerException(disc_errors::kNoDisc);
    case BURN_DISC_UNSUITABLE: throw EDiscBurnerException(disc_errors::kBadMedia);
    default: break;
  }

  IsoWriteOpts* isoOpts = nullptr;
  int rc = iso_write_opts_new(&isoOpts, 2);
  if (rc < 0) RaiseIso(rc, {});
  iso_write_opts_set_rockridge(isoOpts, 1);
  iso_write_opts_set_joliet(isoOpts, 1);
  iso_write_opts_set_iso_level(isoOpts, 3);
  iso_write_opts_set_output_charset(isoOpts, "UTF-8");
  // The image generator's own ring buffer stands between the files and the drive: for a
  // recorder 16 MB, a few seconds of a fast one, so no second buffer is needed. An image file
  // has no pace to keep, and there a ring that fits the processor's cache (with smaller pieces
  // taken from it) saves each byte a trip through memory; the read-back keeps the writer's
  // pieces of the files for as long as the ring delays them, too.
  const bool toFile = !imageFile.empty();
  iso_write_opts_set_fifo_size(isoOpts, toFile ? 512 : 8192);
  ::burn_source* imageSource = nullptr;
  rc = iso_image_create_burn_source(image_->Image, isoOpts, &imageSource);
  iso_write_opts_free(isoOpts);
  if (rc < 0) RaiseIso(rc, {});
  burn::burn_source* isoSource =
      TPieceSource::Wrap(reinterpret_cast<burn::burn_source*>(imageSource), toFile ? std::size_t{256} << 10 : std::size_t{1} << 20);
  if (!isoSource) {
    burn_source_free(reinterpret_cast<burn::burn_source*>(imageSource));
    throw EDiscBurnerException(disc_errors::kNoSpace);
  }

  burn_disc* disc = burn_disc_create();
  burn_session* session = burn_session_create();
  burn_track* track = burn_track_create();
  burn_write_opts* opts = burn_write_opts_new(drive);
  auto release = [&] {
    if (opts) burn_write_opts_free(opts);
    if (track) burn_track_free(track);
    if (session) burn_session_free(session);
    if (disc) burn_disc_free(disc);
    if (isoSource) burn_source_free(isoSource);
    opts = nullptr, track = nullptr, session = nullptr, disc = nullptr, isoSource = nullptr;
  };

  try {
    if (!disc || !session || !track || !opts) throw EDiscBurnerException(disc_errors::kNoSpace);
    burn_disc_add_session(disc, session, BURN_POS_END);
    burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
    if (burn_track_set_source(track, isoSource) != burn::BURN_SOURCE_OK)
      throw EDiscBurnerException(disc_errors::kGeneric);
    burn_session_add_track(session, track, BURN_POS_END);

    burn_write_opts_set_perform_opc(opts, 0);
    burn_write_opts_set_multi(opts, 0);
    burn_write_opts_set_simulate(opts, simulate ? 1 : 0);
    burn_write_opts_set_underrun_proof(opts, 1);
    // An image file is a copy of an archive that stays where it is: it is written like any
    // other copy, without flushes of its own (libburn would flush every 16 MB).
    burn_write_opts_set_stdio_fsync(opts, -1);
    std::array<char, BURN_REASONS_LEN> reasons{};
    if (burn_write_opts_auto_write_type(opts, disc, reasons.data(), 0) == BURN_WRITE_NONE)
      throw EDiscBurnerException(disc_errors::kNotWritable);

    const off_t imageSize = isoSource->get_size(isoSource);
    const off_t room = burn_disc_available_space(drive, opts);
    if (room > 0 && imageSize > room) throw EDiscBurnerException(disc_errors::kDiscFull);
    if (!simulate && !imageFile.empty()) {
      // The image's blocks are reserved at once, past the file's end so that its size still
      // tells how far libburn has written: the file system then has no blocks to find for
      // every page libburn writes. Where it cannot, the file grows as it is written.
      if (const int fd = ::open(imageFile.c_str(), O_WRONLY | O_CLOEXEC); fd >= 0) {
        ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, imageSize);
        ::close(fd);
      }
    }

    const int speed = burn_drive_get_write_speed(drive);  // kB/s
    const int estimate = speed > 0 ? static_cast<int>(imageSize / 1000 / speed) : 0;
    events_->NotifyPreparingBurn(estimate);

    // The user may stop before the first block as well as during the write.
    bool cancel = false;
    events_->QueryCancel(cancel);
    if (cancel) {
      events_->NotifyBurnComplete(-1);
      throw EDiscBurnerException(disc_errors::kCancelled);
    }

    burn_drive_set_speed(drive, 0, 0);
    burn_disc_write(opts, disc);
    while (burn_drive_get_status(drive, nullptr) == BURN_DRIVE_SPAWNING)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));

    bool cancelled = false, closing = false;
    burn_progress p{};
    for (burn_drive_status st; (st = burn_drive_get_status(drive, &p)) != BURN_DRIVE_IDLE;) {
      if (p.sectors > 0) events_->NotifyBlockProgress(std::min(p.sector, p.sectors), p.sectors);
      events_->NotifyTrackProgress(p.track + 1, std::max(p.tracks, 1));
      if (!closing && (st == BURN_DRIVE_CLOSING_TRACK || st == BURN_DRIVE_CLOSING_SESSION ||
                       st == BURN_DRIVE_WRITING_LEADOUT)) {
        closing = true;
        events_->NotifyClosingDisc(2);
      }
      if (!cancelled) {
        events_->QueryCancel(cancel);
        if (cancel) {
          cancelled = true;
          burn_drive_cancel(drive);
        }
      }
      // The events keep their pace of one every 20 ms, but the drive is looked at every 2 ms so
      // that the end of the write is seen at once.
      for (int i = 0; i < 10 && burn_drive_get_status(drive, nullptr) != BURN_DRIVE_IDLE; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const bool wroteWell = burn_drive_wrote_well(drive) == 1;
    if (wroteWell && !cancelled) {
      const int64_t blocks = imageSize / 2048;
      events_->NotifyBlockProgress(blocks, blocks);
    }
    events_->NotifyBurnComplete(wroteWell && !cancelled ? 0 : -1);
    if (cancelled) throw EDiscBurnerException(disc_errors::kCancelled);
    if (!wroteWell) {
      const std::string text = LastBurnMessage();
      throw EDiscBurnerException(text.empty() ? std::string(disc_errors::kImageWrite) : Utf8ToCp1250(text));
    }
  } catch (...) {
    release();
    throw;
  }
  release();
}

std::function<void(int64_t size)> TDiscMaster::VerifyProgress() const {
  int64_t total = 0;
  for (const auto& f : staged_) total += f.Size;
  return [this, total, compared = int64_t{0}](int64_t size) mutable {
    compared += size;
    if (OnVerifyProgress) OnVerifyProgress(compared, total);
  };
}

void TDiscMaster::VerifyDisc(burn_drive* drive) {
  const auto progress = VerifyProgress();
  try {
    TReadBack readBack(new TReadBackSource{drive, nullptr});
    readBack.Import(kVerifyPrefix);
    std::vector<char> onDisc(1 << 16), original(1 << 16);
    for (const auto& f : staged_) {
      IsoFile* file = readBack.File(f.Target);
      if (!file)
        throw MissingOnDisc(f);
      IsoStream* stream = iso_file_get_stream(file);
      std::FILE* in = std::fopen(f.Source.c_str(), "rb");
      if (!in) throw UnreadableSource(f);
      if (iso_stream_open(stream) < 0) {
        std::fclose(in);
        throw UnreadableOnDisc(f);
      }
      bool same = true;
      for (;;) {
        const std::size_t got = std::fread(original.data(), 1, original.size(), in);
        std::size_t have = 0;
        while (have < got) {
          const int n = iso_stream_read(stream, onDisc.data() + have, got - have);
          if (n <= 0) break;
          have += static_cast<std::size_t>(n);
        }
        if (have != got || std::memcmp(onDisc.data(), original.data(), got) != 0) {
          same = false;
          break;
        }
        if (got < original.size()) {
          // The source has ended: so must the file on the disc.
          char extra = 0;
          if (iso_stream_read(stream, &extra, 1) > 0) same = false;
          break;
        }
      }
      const bool readError = std::ferror(in) != 0;
      iso_stream_close(stream);
      std::fclose(in);
      if (readError) throw UnreadableSource(f);
      if (!same) throw DiffersOnDisc(f);
      progress(f.Size);
    }
  } catch (...) {
    LastIsoMessage();
    throw;
  }
  LastIsoMessage();
}

}  // namespace quorvel
