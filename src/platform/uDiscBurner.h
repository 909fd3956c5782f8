// Writing folders to a recordable disc: libisofs builds the ISO 9660 image with Joliet names (and
// Rock Ridge for Unix readers), libburn finds the recorders and writes it. A recorder address
// "stdio:PATH" writes the image to the file PATH instead of a disc.
//
// Every event handler is called on the thread that called Burn: libburn writes in a thread of its
// own and the read-back of an image file runs in another beside it (named "qv-readback"), and
// Burn polls both.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Errors.h"

namespace burn {
struct burn_drive;
}

namespace quorvel {

// A failure of the disc-writing service, in the words of its error table (English, as the
// service gives them) or of the library; the read-back check speaks Polish.
class EDiscBurnerException : public EQuorvelError {
 public:
  using EQuorvelError::EQuorvelError;
};

// The messages of the service's error table that this service can give.
namespace disc_errors {
inline constexpr const char* kNotOpened = "A call to IDiscMaster::Open has not been made.";
inline constexpr const char* kCancelled = "The user canceled the operation.";
inline constexpr const char* kGeneric = "A generic error occurred.";
inline constexpr const char* kNoDisc = "There is no disc in the device.";
inline constexpr const char* kBadMedia = "The media is not a type that can be used.";
inline constexpr const char* kDeviceBusy = "The device cannot be used or is already in use.";
inline constexpr const char* kDeviceGone = "The device is not present or has been removed.";
inline constexpr const char* kImageWrite = "An error occurred while writing the image file.";
inline constexpr const char* kDiscRead = "An error occurred while trying to read disc data from the device.";
inline constexpr const char* kDiscFull = "The disc cannot hold any more data.";
inline constexpr const char* kBadName = "The application tried to add a badly named element to a disc.";
inline constexpr const char* kNoContent =
    "The staged image is not suitable for a burn. It has been corrupted or cleared and has no usable content.";
inline constexpr const char* kNoRecorder =
    "An active disc recorder has not been selected using  IDiscMaster::SetActiveDiscRecorder.";
inline constexpr const char* kAlreadyStaged =
    "The file to add is already in the image file and the overwrite flag was not set.";
inline constexpr const char* kNoSpace = "There is not enough free space to create the stash file on the specified volume.";
inline constexpr const char* kNotWritable = "The media cannot be written to.";
inline constexpr const char* kNoJoliet = "No Joliet support!";
}  // namespace disc_errors

// One recorder: its libburn address ("/dev/sr0", "stdio:/path/image.iso") and the names the
// drive gives.
class TDiscRecorder {
 public:
  TDiscRecorder() = default;
  TDiscRecorder(std::string address, std::string vendor, std::string product, std::string revision);
  // A recorder named by its address only, as a user types it ("stdio:PATH" or a device file).
  static TDiscRecorder FromAddress(std::string address);

  const std::string& Address() const { return address_; }
  const std::string& Vendor() const { return vendor_; }
  const std::string& Product() const { return product_; }
  const std::string& Revision() const { return revision_; }
  // Vendor, a space, product.
  std::string ToString() const;
  // Whether the address writes an image file rather than a disc.
  bool IsImageFile() const;

  // The media check: takes the drive exclusively, asks for the medium and lets it go again.
  // False when there is no medium (or the drive cannot be had); nothing is raised.
  bool HasMedia() const;

 private:
  std::string address_, vendor_, product_, revision_;
};

// The recorders in the order the library enumerates them.
class TDiscRecorderList : public std::vector<TDiscRecorder> {};

class TDiscMaster;

// The progress sink: each call forwards to the handler of the same meaning on the master and
// answers false ("not implemented") when that handler is empty.
class TDiscMasterEvents {
 public:
  explicit TDiscMasterEvents(TDiscMaster& master) : master_(master) {}
  // Sets `cancel` when the handler asks to stop.
  bool QueryCancel(bool& cancel);
  bool NotifyPnPActivity();
  bool NotifyAddProgress(int64_t done, int64_t total);
  bool NotifyBlockProgress(int64_t done, int64_t total);
  bool NotifyTrackProgress(int64_t done, int64_t total);
  bool NotifyPreparingBurn(int estimatedSeconds);
  bool NotifyClosingDisc(int estimatedSeconds);
  bool NotifyBurnComplete(int status);
  bool NotifyEraseComplete(int status);

 private:
  TDiscMaster& master_;
};

// One staged file: where it goes on the disc and where it comes from (UTF-8 paths).
struct TStagedFile {
  std::string Target;  // "/ABC12345678/0001.fmr"
  std::string Source;
  int64_t Size = 0;
};

class TDiscMaster {
 public:
  static constexpr int kFormatJoliet = 1;
  static constexpr int kFormatRedbook = 2;

  // Starts both libraries, with UTF-8 as libisofs's character set whatever the locale says.
  TDiscMaster();
  ~TDiscMaster();
  TDiscMaster(const TDiscMaster&) = delete;
  TDiscMaster& operator=(const TDiscMaster&) = delete;

  // File and folder names are cut to their first this many characters; 0 or less: no cut.
  int AutoCutNamesAt = 31;
  // The formats offered: only the data format (Joliet) here.
  int Formats() const { return kFormatJoliet; }
  // 0 Joliet, 1 Redbook (audio). Only Joliet is offered, so any other value sets nothing.
  int ActiveFormat() const { return activeFormat_; }
  void SetActiveFormat(int format);

  void ListRecorders(TDiscRecorderList& list);
  void SelectRecorder(const TDiscRecorder& recorder);
  const TDiscRecorder* ActiveRecorder() const { return recorder_ ? recorder_.get() : nullptr; }

  // Stages the files of `sourceDir` that match `mask` under the disc folder `targetDir` ("/" or
  // "/NAME"), entering sub-folders when `recurse`. Raises, before anything is staged, when two
  // names of one folder would become equal once cut.
  void AddFolder(const std::string& sourceDir, const std::string& targetDir, bool overwrite, bool recurse,
                 const std::string& mask);
  const std::vector<TStagedFile>& Staged() const { return staged_; }
  // Empties the staged image, so the next burn holds only what is staged after this.
  void ClearFormatContent();

  // Writes the staged image to the active recorder, reads it back and compares every staged
  // file with its source; ejects the disc afterwards when asked. An image file is replaced
  // only once the new one has been read back whole.
  void Burn(bool simulate, bool ejectAfterBurn);
  // Whether Burn reads back and compares what it wrote. Every burn of the program does; only a
  // measurement of the writing alone turns it off.
  bool VerifyAfterBurn = true;

  std::function<void(bool& cancel)> OnCancelAction;
  std::function<void()> OnPnPActivity;
  std::function<void(int64_t done, int64_t total)> OnAddProgress;
  std::function<void(int64_t done, int64_t total)> OnBlockProgress;
  std::function<void(int64_t done, int64_t total)> OnTrackProgress;
  std::function<void(int estimatedSeconds)> OnPreparingBurn;
  std::function<void(int estimatedSeconds)> OnClosingDisc;
  std::function<void(bool success)> OnBurnComplete;
  std::function<void(bool success)> OnEraseComplete;
  std::function<void(const EDiscBurnerException& error)> OnJolietAddContentError;
  std::function<void(const std::string& path)> OnAddObjectToCache;
  std::function<void(int64_t copied, int64_t size)> OnAddFileToCache;
  // The read-back after the burn: bytes compared so far of all staged bytes.
  std::function<void(int64_t done, int64_t total)> OnVerifyProgress;

  TDiscMasterEvents& Events() { return *events_; }

 private:
  struct TImage;
  void StageFiles(const std::vector<TStagedFile>& files, bool overwrite);
  // `imageFile`: the file a "stdio:" recorder writes, or empty.
  void WriteImage(burn::burn_drive* drive, bool simulate, const std::string& imageFile);
  // The read-back of a disc through the drive (an image file is read back while it is written).
  void VerifyDisc(burn::burn_drive* drive);
  // Reports the read-back's progress to OnVerifyProgress: call it with the size of each staged
  // file found equal on the medium.
  std::function<void(int64_t size)> VerifyProgress() const;

  std::unique_ptr<TDiscMasterEvents> events_;
  std::unique_ptr<TImage> image_;
  std::unique_ptr<TDiscRecorder> recorder_;
  std::vector<TStagedFile> staged_;
  int activeFormat_ = 0;
};

// A name cut to its first `count` characters (UTF-8 characters, not bytes); `count` <= 0: whole.
std::string CutName(const std::string& name, int count);

}  // namespace quorvel
