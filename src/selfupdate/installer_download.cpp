#include "selfupdate/installer_download.h"

#include <chrono>
#include <mutex>
#include <optional>

#include "common/build_settings.h"
#include "common/error_key.h"
#include "common/mask.h"
#include "crypto/hash.h"
#include "crypto/random.h"
#include "log/log.h"
#include "net/http.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/own_folder.h"
#include "platform/path.h"
#include "selfupdate/update_folder.h"
#include "update/plan.h"

namespace corvane::selfupdate {
namespace {

using namespace std::chrono_literals;

constexpr auto kDownloadTimeout = 1800s;
constexpr std::string_view kLockName = "download.lock";

// flock and LockFileEx already keep two threads apart; the mutex saves a
// thread of the command pool from waiting inside the system for its own
// process.
std::mutex& download_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Why a fetch failed: a mismatch with the feed, or the failure's own text.
struct Failure {
  bool damaged = false;
  std::string text;
};

Failure damaged() {
  return {true, std::string(keys::self_update_damaged)};
}

Failure failed(std::string text) {
  return {false, std::move(text)};
}

// A name no other download uses, even one of a launcher that died midway:
// a download never writes into, or renames, a file another one still has open.
std::expected<std::string, Failure> part_name(const std::string& target) {
  auto nonce = crypto::random_bytes(8);
  if (!nonce) return std::unexpected(failed(nonce.error()));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(nonce->data());
  return target + "." + crypto::to_hex({bytes, nonce->size()}) + ".part";
}

// Streams the body into "{file}.part", counting, hashing and reporting as it
// goes. The part file is made only once the answer's head is acceptable.
class Download {
 public:
  Download(const Latest& offer, std::string part, EventSink& events)
      : offer_(offer), part_(std::move(part)), events_(events) {}

  std::expected<void, Failure> run(const std::string& url) {
    net::Request request = net::get(url, kDownloadTimeout);
    request.on_head = [this](const net::Response& head) { return accept(head); };
    request.on_piece = [this](std::string_view piece) { return take(piece); };
    auto response = net::send(request);
    if (failure_) return std::unexpected(*failure_);
    if (!response) return std::unexpected(failed(response.error().text));
    if (!response->status.success()) {
      return std::unexpected(failed("HTTP " + std::to_string(response->status.code)));
    }
    if (!file_) return std::unexpected(failed("no body"));
    if (auto synced = file_->sync(); !synced) return std::unexpected(failed(synced.error().text()));
    if (auto closed = file_->close(); !closed)
      return std::unexpected(failed(closed.error().text()));
    file_.reset();
    if (total_ != offer_.size || hash_.finish_hex() != offer_.sha256) {
      return std::unexpected(damaged());
    }
    return {};
  }

 private:
  bool stop(Failure failure) {
    failure_ = std::move(failure);
    return false;
  }

  bool accept(const net::Response& head) {
    if (!head.status.success()) return stop(failed("HTTP " + std::to_string(head.status.code)));
    if (head.content_length && *head.content_length != offer_.size) return stop(damaged());
    auto file = platform::OutputFile::open(part_);
    if (!file) return stop(failed(file.error().text()));
    // An old part file is replaced, not continued; the file itself must be
    // startable once renamed, which on POSIX lives in its permissions.
    if (auto emptied = file->resize(0); !emptied) return stop(failed(emptied.error().text()));
    if (auto made = file->make_executable(); !made) return stop(failed(made.error().text()));
    file_.emplace(std::move(*file));
    return true;
  }

  bool take(std::string_view piece) {
    if (piece.size() > offer_.size - total_) return stop(damaged());
    if (auto written = file_->write(piece); !written) return stop(failed(written.error().text()));
    hash_.update(piece);
    total_ += piece.size();
    const std::uint64_t percent = total_ * 100 / offer_.size;
    if (percent != last_percent_) {
      last_percent_ = percent;
      Json payload;
      payload["done"] = total_;
      payload["total"] = offer_.size;
      events_.emit(event::launcher_update_progress, payload);
    }
    return true;
  }

  const Latest& offer_;
  std::string part_;
  EventSink& events_;
  std::optional<platform::OutputFile> file_;
  crypto::Sha256 hash_;
  std::uint64_t total_ = 0;
  std::optional<std::uint64_t> last_percent_;
  std::optional<Failure> failure_;
};

std::expected<std::string, Failure> bring_installer(const Latest& offer, EventSink& events) {
  auto folder = made_update_folder();
  if (!folder) return std::unexpected(failed(folder.error()));
  auto base = members_base();
  if (!base) return std::unexpected(failed(base.error()));
  const std::string url = *base + "/launcher/update/" + offer.file;
  const std::string target = platform::join_path(*folder, offer.file);
  // Older installers, a partial download and the attempt record go.
  (void)platform::remove_files_except(
      *folder, [&](std::string_view name) { return name == offer.file || name == kLockName; });
  if (matches_offer(target, offer)) return target;

  auto named = part_name(target);
  if (!named) return std::unexpected(named.error());
  const std::string& part = *named;
  std::expected<void, Failure> done;
  {
    // Closed before anything is removed: Windows keeps an open file's name.
    Download download(offer, part, events);
    done = download.run(url);
  }
  if (!done) {
    (void)platform::remove_file(part);
    return std::unexpected(done.error());
  }
  if (auto renamed = platform::rename_path(part, target, platform::Replace::Yes); !renamed) {
    (void)platform::remove_file(part);
    return std::unexpected(failed(renamed.error().text()));
  }
  return target;
}

}  // namespace

struct DownloadLock::Held {
  std::unique_lock<std::mutex> in_process;
  platform::FileLock across_processes;
};

DownloadLock::DownloadLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}
DownloadLock::~DownloadLock() = default;

std::expected<DownloadLock, std::string> lock_downloads() {
  std::unique_lock in_process(download_mutex());
  auto folder = made_update_folder();
  if (!folder) return std::unexpected(folder.error());
  auto file = platform::lock_file(platform::join_path(*folder, std::string(kLockName)));
  if (!file) return std::unexpected(file.error().text());
  return DownloadLock(std::make_unique<DownloadLock::Held>(
      DownloadLock::Held{std::move(in_process), std::move(*file)}));
}

// A file of another size is never read.
bool matches_offer(const std::string& path, const Latest& offer) {
  const auto digest = update::hash_file(path, offer.size);
  return digest && crypto::to_hex(*digest) == offer.sha256;
}

std::expected<std::string, std::string> fetch_installer(const Latest& offer, EventSink& events,
                                                        const DownloadLock&) {
  auto installer = bring_installer(offer, events);
  if (installer) return std::move(*installer);
  const Failure& failure = installer.error();
  log::warn(log::target::selfupdate,
            "launcher update " + offer.version + ": " + mask_profile(failure.text));
  if (failure.damaged) return std::unexpected(std::string(keys::self_update_damaged));
  return std::unexpected(error_with_detail(keys::self_update_failed, failure.text));
}

}  // namespace corvane::selfupdate
