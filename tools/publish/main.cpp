// corvane-publish: makes the studio's key pair, signs documents and builds
// content packages. Key and signature files are in Minisign's formats.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"
#include "publish/content_package.h"
#include "publish/game_release.h"
#include "publish/minisign_files.h"

namespace corvane::publish {
namespace {

namespace fs = std::filesystem;

// usage() prints this when the command line can't be run. A new command needs an entry here and in
// kCommands of run(); a new option that takes no value needs one in kFlags as well.
constexpr const char* kUsage =
    "usage:\n"
    "  corvane-publish keygen --public FILE --secret FILE [--force]\n"
    "  corvane-publish sign --secret FILE [--comment TEXT] [--output FILE] FILE\n"
    "      writes FILE.minisig unless --output names another file\n"
    "  corvane-publish content --secret FILE [--comment TEXT] [--unchecked] SOURCE OUTPUT\n"
    "      packages every file under the folder SOURCE into the folder OUTPUT\n"
    "  corvane-publish release --secret FILE --game ID --edition base|deluxe --label LABEL\n"
    "      --variant VARIANT --exe NAME [--comment TEXT] SOURCE OUTPUT\n"
    "      adds the game folder SOURCE as a release to the folder OUTPUT (manifest and packs)\n";

// Options are "--name VALUE" or, for flags, "--name"; everything else is
// positional, in order.
struct Arguments {
  // Keyed by the name with its dashes, as in "--comment". A name given twice keeps its last value.
  std::map<std::string, std::string> options;
  std::vector<std::string> flags;
  std::vector<std::string> positional;

  // Tells an absent option from an empty one: the first gives none, the second an empty string.
  std::optional<std::string> option(const std::string& name) const {
    auto it = options.find(name);
    if (it == options.end()) return std::nullopt;
    return it->second;
  }
  bool flag(const std::string& name) const {
    return std::find(flags.begin(), flags.end(), name) != flags.end();
  }
};

// A flag has to be listed here. After an unlisted "--name", parse_arguments takes the next word as
// its value, so a flag missing from the list would swallow a following SOURCE, or end in usage()
// as the last word.
const std::vector<std::string> kFlags = {"--force", "--unchecked"};

// Gives none when an option that needs a value is the last word. For example, "--comment x
// --unchecked a b" becomes the option --comment with value x, the flag --unchecked and the
// positional words a and b.
std::optional<Arguments> parse_arguments(const std::vector<std::string>& words) {
  Arguments arguments;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (!word.starts_with("--")) {
      arguments.positional.push_back(word);
    } else if (std::find(kFlags.begin(), kFlags.end(), word) != kFlags.end()) {
      arguments.flags.push_back(word);
    } else if (i + 1 < words.size()) {
      // The next word is the value whatever it looks like, so "--comment --force" sets the comment
      // to "--force" and raises no flag. The increment keeps the loop from reading that word
      // again.
      arguments.options[word] = words[++i];
    } else {
      return std::nullopt;
    }
  }
  return arguments;
}

// Exit code 1 means the work was tried and failed, while 2 from usage() means the command line was
// not accepted, so a calling script can tell them apart.
int fail(const std::string& message) {
  std::cerr << "corvane-publish: " << message << "\n";
  return 1;
}

int usage() {
  std::cerr << kUsage;
  return 2;
}

// Stands in when no --comment is given. For "a.zip" it is "timestamp:" with the current time as a
// number, a tab, then "file:a.zip".
std::string default_comment(const std::string& file_name) {
  return "timestamp:" + std::to_string(std::time(nullptr)) + "\tfile:" + file_name;
}

// parse_secret_key sees only the text, so its messages can't name the file; the path is put in
// front here.
std::expected<SecretKey, std::string> load_secret_key(const std::string& path) {
  auto text = platform::read_file(path);
  if (!text) return std::unexpected(text.error().text());
  auto key = parse_secret_key(*text);
  if (!key) return std::unexpected(path + ": " + key.error());
  return key;
}

// Creates the file only when it does not exist yet, unless `replace`.
std::expected<void, std::string> write_new_file(
    const std::string& path, const std::string& text, bool replace,
    platform::Access access = platform::Access::Default) {
  // symlink_status does not follow links, so a link whose target is gone still counts as an
  // existing file.
  if (!replace && fs::exists(fs::symlink_status(path)))
    return std::unexpected(path + " exists; pass --force to replace it");
  auto written = platform::write_file_atomic(path, path + ".tmp", text, access);
  if (!written) return std::unexpected(written.error().text());
  return {};
}

// The secret file is written first. If it exists and --force is absent, the run ends before the
// public file is touched, so an older pair stays matched.
int keygen(const Arguments& arguments) {
  auto public_path = arguments.option("--public");
  auto secret_path = arguments.option("--secret");
  if (!public_path || !secret_path || !arguments.positional.empty()) return usage();
  auto files = make_key_pair();
  if (!files) return fail(files.error());
  const bool force = arguments.flag("--force");
  // The secret key is for its owner's eyes only, from its first byte on: made
  // readable for others and narrowed afterwards, it could be read meanwhile.
  if (auto written =
          write_new_file(*secret_path, files->secret_text, force, platform::Access::OwnerOnly);
      !written)
    return fail(written.error());
  if (auto written = write_new_file(*public_path, files->public_text, force); !written)
    return fail(written.error());
  std::cout << files->public_text;
  return 0;
}

// Takes exactly one positional word, the document, which is read whole into memory before it is
// signed.
int sign(const Arguments& arguments) {
  auto secret_path = arguments.option("--secret");
  if (!secret_path || arguments.positional.size() != 1) return usage();
  const std::string& document_path = arguments.positional[0];
  auto key = load_secret_key(*secret_path);
  if (!key) return fail(key.error());
  auto document = platform::read_file(document_path);
  if (!document) return fail(document.error().text());
  // Only the last part of the path enters the default comment: "out/a.zip" is recorded as "a.zip".
  const std::string comment =
      arguments.option("--comment")
          .value_or(default_comment(fs::path(document_path).filename().string()));
  auto signature = sign_document(*document, *key, comment);
  if (!signature) return fail(signature.error());
  const std::string output = arguments.option("--output").value_or(document_path + ".minisig");
  // A signature file is replaced without --force, unlike the key files, so a document can be
  // signed again after it changes.
  if (auto written = write_new_file(output, *signature, true); !written)
    return fail(written.error());
  return 0;
}

int content(const Arguments& arguments) {
  auto secret_path = arguments.option("--secret");
  if (!secret_path || arguments.positional.size() != 2) return usage();
  auto key = load_secret_key(*secret_path);
  if (!key) return fail(key.error());
  const std::string comment =
      arguments.option("--comment").value_or(default_comment("manifest.json"));
  // The launcher's checks are the default; leaving them out has to be asked for with --unchecked.
  const Checks checks = arguments.flag("--unchecked") ? Checks::None : Checks::Launcher;
  auto summary = build_content_package(arguments.positional[0], arguments.positional[1], *key,
                                       comment, checks);
  if (!summary) return fail(summary.error());
  std::cout << summary->entries << " entries, " << summary->total_size << " bytes\n";
  return 0;
}

int release(const Arguments& arguments) {
  auto secret_path = arguments.option("--secret");
  ReleaseInfo info;
  // Ties each required option to the field it fills. The pointers lead into `info`, which must
  // therefore be declared before this table and outlive it.
  const std::pair<const char*, std::string*> required[] = {
      {"--game", &info.game},       {"--edition", &info.edition}, {"--label", &info.label},
      {"--variant", &info.variant}, {"--exe", &info.exe}};
  for (const auto& [name, field] : required) {
    auto value = arguments.option(name);
    // One missing option ends the command before the key is read or anything is written. An option
    // given as an empty string counts as present here.
    if (!value) return usage();
    *field = *value;
  }
  if (!secret_path || arguments.positional.size() != 2) return usage();
  // The comparison is exact, so "Deluxe" gets the usage text and exit code 2.
  if (info.edition != "base" && info.edition != "deluxe") return usage();
  auto key = load_secret_key(*secret_path);
  if (!key) return fail(key.error());
  // The default comment names the manifest by its own file name: label "r5" gives "r5.json".
  const std::string comment =
      arguments.option("--comment").value_or(default_comment(info.label + ".json"));
  auto summary = build_game_release(arguments.positional[0], arguments.positional[1], info, *key,
                                    comment);
  if (!summary) return fail(summary.error());
  std::cout << summary->files << " files, " << summary->size << " bytes in " << summary->chunks
            << " chunks; " << summary->new_chunks << " new chunks, " << summary->new_pack_bytes
            << " bytes of new packs\n";
  return 0;
}

// Expects the words without the program name, the command first. Each handler gets its arguments
// already split and returns the process's exit code.
int run(const std::vector<std::string>& words) {
  static const std::map<std::string, std::function<int(const Arguments&)>> kCommands = {
      {"keygen", keygen}, {"sign", sign}, {"content", content}, {"release", release}};
  if (words.empty()) return usage();
  auto command = kCommands.find(words[0]);
  if (command == kCommands.end()) return usage();
  // Leaves out the command word. Stepping past begin() relies on the check for empty `words`
  // above.
  auto arguments = parse_arguments({words.begin() + 1, words.end()});
  if (!arguments) return usage();
  return command->second(*arguments);
}

}  // namespace
}  // namespace corvane::publish

int main(int argc, char** argv) {
  auto words = corvane::platform::program_arguments(argc, argv);
  // Drops the program name, so that run() finds the command at words[0].
  words.erase(words.begin());
  return corvane::publish::run(words);
}
