/*
 * Builds small releases and game folders, runs one update operation on them and judges the folder
 * it leaves, however far the operation got. prepare() lays out the starting state, run() performs
 * the operation and keeps its error text, and settle() recovers the folder, compares it with
 * before() and after(), then proves that a further update or removal works. prepare() must come
 * first: the swaps in run() use the plan_ it stores, and the expected trees include the players_
 * it records. Trees hold regular files only, so empty folders never show in a comparison.
 */
#include "update/folder_change.h"

#include <algorithm>
#include <unordered_set>

#include "common/case_mapping.h"
#include "log/log.h"
#include "update/owner.h"

namespace corvane::update::test_change {

// The release is made while `files` is still whole; only then is the list moved into the result.
Version version(Files files, const std::string& label) {
  test::TestRelease release = test::make_release(files, 4096, label);
  return {std::move(files), std::move(release.manifest), std::move(release.packs)};
}

Version old_version() {
  return version({{"Hollow.exe", "old exe"},
                  {"Data/level1.bin", "level one"},
                  {"Data/old.bin", "only in the old version"},
                  {"Maps/north.map", "north"},
                  {"readme.txt", "the same in both"}},
                 "1.0a");
}

// Against old_version() this changes Hollow.exe, drops Data/old.bin, adds files in old and new
// folders, and keeps two files as they are. Maps turns from a folder into a file, so the swap has
// to clear the folder before the file can take its name.
Version new_version() {
  return version({{"Hollow.exe", "new exe, a little longer"},
                  {"Data/level1.bin", "level one"},
                  {"Data/level2.bin", "level two"},
                  {"Maps", "a file where a folder was"},
                  {"Sounds/deep/ping.wav", "ping"},
                  {"readme.txt", "the same in both"}},
                 "1.1a");
}

// Follows new_version() in the same way, with Maps turning back from a file into a folder.
Version third_version() {
  return version({{"Hollow.exe", "third exe"},
                  {"Data/level1.bin", "level one, third"},
                  {"Maps/north.map", "north again"},
                  {"readme.txt", "the same in both"}},
                 "1.2a");
}

Tree tree_of(const Files& files) {
  return Tree(files.begin(), files.end());
}

// A path built from plain char is read in the system's narrow encoding on Windows; char8_t is
// taken as UTF-8 everywhere.
fs::path utf8(std::string_view path) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}

// A missing root gives the same empty tree as a folder without files. A link to a file counts,
// with its target's content, but the iterator does not descend into links to folders, so nothing
// behind those appears.
Tree read_tree(const fs::path& root) {
  Tree tree;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (!it->is_regular_file()) continue;
    const std::u8string relative = it->path().lexically_relative(root).generic_u8string();
    tree[std::string(relative.begin(), relative.end())] = test::read_text(it->path());
  }
  return tree;
}

std::vector<std::string> folders_of(const fs::path& root) {
  std::vector<std::string> folders;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return folders;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    // is_directory() follows links, so links to folders have to be ruled out separately.
    if (!it->is_directory() || it->is_symlink()) continue;
    const std::u8string relative = it->path().lexically_relative(root).generic_u8string();
    folders.emplace_back(relative.begin(), relative.end());
  }
  std::ranges::sort(folders);
  return folders;
}

bool make_link(const fs::path& target, const fs::path& link) {
  std::error_code ec;
  // Windows tells links to folders from links to files, so the kind follows the target, which must
  // therefore exist before the link is made.
  if (fs::is_directory(target, ec)) {
    fs::create_directory_symlink(target, link, ec);
  } else {
    fs::create_symlink(target, link, ec);
  }
  return !ec && fs::is_symlink(fs::symlink_status(link, ec));
}

void FolderChange::SetUp() {
  log::start({false, (dir_.path() / "launcher.log").string()});
}
void FolderChange::TearDown() {
  log::start({false, ""});
}

std::string FolderChange::log_text() const {
  return test::read_text(dir_.path() / "launcher.log");
}

// Adds to what is already there and removes nothing, so a second call can lay the player's files
// over an installed release.
void FolderChange::install(const Files& files) const {
  fs::create_directories(game_);
  for (const auto& [path, content] : files) {
    fs::create_directories((game_ / utf8(path)).parent_path());
    test::write_text(game_ / utf8(path), content);
  }
}

// Stages only files that the game folder lacks or holds with other content. Going from
// old_version() to new_version(), Data/level1.bin and readme.txt are skipped and the other four
// are staged.
void FolderChange::stage(const Version& next) const {
  std::unordered_set<std::string> allowed;
  for (const GameFile& file : next.manifest.files) allowed.insert(fold_key(file.path));
  ASSERT_TRUE(claim_folder(game(), Purpose::Staging, allowed));
  const Tree in_game = read_tree(game_);
  for (const auto& [path, content] : next.files) {
    auto found = in_game.find(path);
    if (found != in_game.end() && found->second == content) continue;
    const fs::path staged = staging() / "files" / utf8(path);
    fs::create_directories(staged.parent_path());
    test::write_text(staged, content);
  }
}

UpdatePlan FolderChange::stage_and_plan(const Version& next, const GameManifest* old) const {
  stage(next);
  auto planned = plan_update(next.manifest, old, scan_local(game(), next.manifest, old));
  if (!planned) {
    // GoogleTest's fatal assertions need a function returning void, so a failed plan is recorded
    // here and the caller goes on with an empty one.
    ADD_FAILURE() << planned.error();
    return {};
  }
  return *planned;
}

}  // namespace corvane::update::test_change

#include "install/update_run.h"
#include "update/file_ops.h"
#include "update/journal.h"
#include "update/remove.h"
#include "update/restore.h"
#include "update/stage.h"
#include "update/swap.h"

namespace corvane::update::test_change {

std::string_view operation_name(Operation op) {
  switch (op) {
    case Operation::Update:
      return "update swap";
    case Operation::StagedUpdate:
      return "update swap after staging";
    case Operation::FirstInstall:
      return "first install swap";
    case Operation::Restore:
      return "restore";
    case Operation::DiscardBackup:
      return "discard backup";
    case Operation::DiscardStaging:
      return "discard staging";
    case Operation::Uninstall:
      return "uninstall";
    case Operation::UninstallAll:
      return "uninstall all";
  }
  return "?";
}

bool removes_game(Operation op) {
  return op == Operation::Uninstall || op == Operation::UninstallAll;
}

// The notes share Data with the game's own files, so an uninstall must empty that folder of game
// files without removing it.
Files player_files() {
  return {{"Saves/slot1.sav", "first save"},
          {"Saves/slot2.sav", "second save"},
          {"Data/notes.txt", "the player's notes among the game's data"}};
}

std::string operation_test_name(const ::testing::TestParamInfo<Operation>& param) {
  std::string name(operation_name(param.param));
  // GoogleTest does not accept spaces in test names: "update swap" becomes "updateswap".
  std::erase(name, ' ');
  return name;
}

namespace {

constexpr std::string_view kDescription = "Hollow_Data/StreamingAssets/Meta/build-metadata.json";

// The releases an uninstall starts from carry the build description, which
// the removal takes out last.
Version described(const Version& plain) {
  Files files = plain.files;
  files.emplace_back(kDescription, "build " + plain.manifest.label);
  // Built anew so that the manifest and packs cover the added file too.
  return version(std::move(files), plain.manifest.label);
}

// The installed release the update operations start from: the shared one
// and three files the new release drops.
Version installed_version() {
  Files files = old_version().files;
  files.insert(files.end(), {{"Options", "options"}, {"mods.txt", "mods"}, {"Mods/a.txt", "mod a"}});
  return version(std::move(files), "1.0a");
}

// Same contents as the installed mods.txt and Mods/a.txt, kept outside the game folder as the
// targets of the player's links. settle() compares them afterwards to show that no operation
// reached through a link.
const Tree kElsewhere{{"mods.txt", "mods"}, {"Mods/a.txt", "mod a"}};

// Must match prepare(), which returns before make_players_entries() for a first install and for
// both uninstalls.
bool keeps_players_entries(Operation op) {
  return op != Operation::FirstInstall && !removes_game(op);
}

bool swaps_from_old(Operation op) {
  return op == Operation::Update || op == Operation::StagedUpdate;
}

// The chunks straight from the release's packs, as the members area serves them.
ChunkFetch fetch_from(const Version& release) {
  // Both functions hold `release` by reference, `alone` through its copy of `request`, so the
  // release must outlive the ChunkFetch returned.
  auto request = [&release](const DownloadRequest& r) {
    const std::string& pack = release.packs.at(release.manifest.packs[r.pack]);
    return decode_request(release.manifest, r, std::string_view(pack).substr(r.start, r.length));
  };
  auto alone = [request, &release](std::uint32_t index) -> std::expected<std::string, std::string> {
    const Chunk& c = release.manifest.chunks[index];
    // The request spans exactly this chunk's stored bytes, so its one result is the chunk.
    auto chunks = request(DownloadRequest{c.pack, c.offset, c.length, c.size, {index}});
    if (!chunks) return std::unexpected(chunks.error());
    return std::move(chunks->front().bytes);
  };
  return {request, alone};
}

}  // namespace

// Puts the player's own entries where the installed release had files: Options becomes a folder
// with a save, and mods.txt and Mods become links out of the game. The new release drops those
// paths, so a swap meets something other than the files the old manifest lists. The installed
// files go first because they occupy the names.
void Interrupted::make_players_entries() {
  fs::remove(game_ / "Options");
  test::write_text(game_ / "Options" / "slot1.sav", "the player's save");
  fs::remove(game_ / "mods.txt");
  fs::remove_all(game_ / "Mods");
  for (const auto& [path, content] : kElsewhere) {
    fs::create_directories((elsewhere() / utf8(path)).parent_path());
    test::write_text(elsewhere() / utf8(path), content);
  }
  // Where links cannot be made, the files are simply gone.
  (void)make_link(elsewhere() / "mods.txt", game_ / "mods.txt");
  (void)make_link(elsewhere() / "Mods", game_ / "Mods");
  // Recorded from disk because the result depends on link support. With links it holds
  // Options/slot1.sav and mods.txt, without them only the save. Mods/a.txt is in neither, since
  // read_tree() does not enter a linked folder.
  players_ = read_tree(game_);
  std::erase_if(players_, [](const auto& entry) {
    return !entry.first.starts_with("Options/") && entry.first != "mods.txt";
  });
}

Tree Interrupted::with_players(Tree tree, Operation op) const {
  if (keeps_players_entries(op)) tree.insert(players_.begin(), players_.end());
  return tree;
}

// A stopped or failed operation ends the process or the call, never the
// machine, so nothing unflushed is lost: the loops run where flushing the
// disk, a few hundred times per operation, costs nothing.
namespace {
fs::path scratch_folder() {
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec)) return "/dev/shm";
  return fs::temp_directory_path();
}
}  // namespace

Interrupted::Interrupted() : FolderChange(scratch_folder()) {}

// A test that stops early can leave a fault plan set, and the variable outlives the fixture, so it
// is cleared before anything else is torn down.
void Interrupted::TearDown() {
  set_faults("");
  FolderChange::TearDown();
}

void Interrupted::set_faults(const std::string& plan) {
  if (plan.empty()) {
    test::unset_variable(file_ops::kFaultVariable);
  } else {
    test::set_variable(file_ops::kFaultVariable, plan);
  }
  // Needed after setting and after clearing alike, so that the file layer takes up the changed
  // variable.
  file_ops::reload_faults();
}

// Copies links as links; following them would turn the player's links into plain files and folders
// on restore. symlink_status() also lets a link with a missing target count as present. Copies are
// stored by folder name alone, so the names in folders() must differ.
void Interrupted::save_folders() const {
  const fs::path saved = dir_.path() / "saved";
  fs::remove_all(saved);
  fs::create_directories(saved);
  for (const fs::path& folder : folders()) {
    if (!fs::exists(fs::symlink_status(folder))) continue;
    fs::copy(folder, saved / folder.filename(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
}

void Interrupted::restore_folders() const {
  const fs::path saved = dir_.path() / "saved";
  for (const fs::path& folder : folders()) {
    // Removed before the saved copy is looked for, so a folder that was absent when saved is
    // absent again afterwards.
    fs::remove_all(folder);
    if (!fs::exists(fs::symlink_status(saved / folder.filename()))) continue;
    fs::copy(saved / folder.filename(), folder,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
}

// Starts from nothing each time, so one round cannot affect the next. A failed assertion only
// leaves this function, so callers have to check HasFatalFailure() before going on.
void Interrupted::prepare(Operation op) {
  for (const fs::path& folder : folders()) fs::remove_all(folder);
  if (removes_game(op)) {
    // As an update leaves the folder until the new version has started, with
    // a later update's download cut short; lean, since the crash loop stops
    // the uninstall again at each of its points after each of its points.
    install(described(new_version()).files);
    // Only this uninstall has player files to keep; for UninstallAll the game folder itself must
    // disappear.
    if (op == Operation::Uninstall) install(player_files());
    ASSERT_TRUE(claim_backup(game()));
    Journal journal;
    journal.state = JournalState::Swapped;
    journal.from = "1.0a";
    journal.to = "1.1a";
    // Has to agree with the backup written below, which holds the old content of this one file.
    journal.replaced = {"Hollow.exe"};
    ASSERT_TRUE(write_journal(game(), journal));
    test::write_text(backup() / "files" / "Hollow.exe", "old exe");
    ASSERT_TRUE(claim_folder(game(), Purpose::Staging, {}));
    test::write_text(staging() / "partial" / "Data" / "level3.bin", "half a level");
    return;
  }
  const Version old = installed_version();
  const Version next = new_version();
  if (op == Operation::FirstInstall) {
    plan_ = stage_and_plan(next, nullptr);
    return;
  }
  install(old.files);
  make_players_entries();
  if (op == Operation::StagedUpdate) {
    // The staging itself runs in the operation, with nothing staged before.
    auto planned = claim_and_plan(game(), next.manifest, &old.manifest);
    ASSERT_TRUE(planned) << planned.error().text();
    plan_ = std::move(*planned);
    return;
  }
  plan_ = stage_and_plan(next, &old.manifest);
  // The plain update stops here, since its swap is what run() performs. Restore and the two
  // discards start from a finished swap, which is made next.
  if (op == Operation::Update) return;
  auto swapped = swap_in(game(), next.manifest, &old.manifest, plan_);
  ASSERT_TRUE(swapped) << swapped.error().text();
}

// Reports failure through its result and last_error_ instead of asserting, because callers make it
// fail on purpose.
bool Interrupted::run(Operation op) {
  const Version old = installed_version();
  const Version next = new_version();
  // Starts out as success, so the cases below only need to store an error.
  std::expected<void, UpdateError> result;
  switch (op) {
    case Operation::StagedUpdate: {
      auto built = build_files(plan_, next.manifest, &old.manifest, {game(), staging().string()},
                               fetch_from(next));
      if (!built) {
        result = std::unexpected(built.error());
        break;
      }
      // Reached only when the files were built; the staged update then swaps exactly as a plain
      // one does.
      [[fallthrough]];
    }
    case Operation::Update: {
      auto swapped = swap_in(game(), next.manifest, &old.manifest, plan_);
      if (!swapped) result = std::unexpected(swapped.error());
      break;
    }
    case Operation::FirstInstall: {
      auto swapped = swap_in(game(), next.manifest, nullptr, plan_);
      if (!swapped) result = std::unexpected(swapped.error());
      break;
    }
    case Operation::Restore: {
      auto restored = restore_from_backup(game());
      if (!restored) result = std::unexpected(restored.error());
      break;
    }
    case Operation::DiscardBackup:
      result = discard_backup(game());
      break;
    // No result is taken from this call, so the operation counts as succeeded whatever happens in
    // it.
    case Operation::DiscardStaging:
      discard_staging(game());
      break;
    case Operation::Uninstall:
    case Operation::UninstallAll: {
      auto removed = remove_game(game(), described(new_version()).manifest);
      if (!removed) result = std::unexpected(removed.error());
      break;
    }
  }
  last_error_ = result ? "" : result.error().text();
  return result.has_value();
}

// Built on old_version(), not installed_version(): the three extra files gave way to the player's
// entries, which with_players() adds. A restore starts from the new version. For the discards this
// tree equals after(), since they leave the game's files alone.
Tree Interrupted::before(Operation op) const {
  if (op == Operation::FirstInstall) return {};
  if (removes_game(op)) {
    Tree tree = tree_of(described(new_version()).files);
    if (op == Operation::Uninstall) tree.merge(tree_of(player_files()));
    return tree;
  }
  if (swaps_from_old(op) || op == Operation::Restore) {
    return with_players(
        tree_of(op == Operation::Restore ? new_version().files : old_version().files), op);
  }
  return with_players(tree_of(new_version().files), op);
}

Tree Interrupted::after(Operation op) const {
  if (op == Operation::Uninstall) return tree_of(player_files());
  if (op == Operation::UninstallAll) return {};
  if (op == Operation::Restore) return with_players(tree_of(old_version().files), op);
  return with_players(tree_of(new_version().files), op);
}

// An uninstall is resumed by running it again, the other operations through finish_interrupted().
// Results are dropped here, so a caller has to inspect the folder itself.
void Interrupted::finish(Operation op) {
  if (removes_game(op)) {
    (void)run(op);
  } else {
    (void)finish_interrupted(game());
  }
}

namespace {

// Failures the running test has reported so far, fatal or not.
int failures_so_far() {
  const ::testing::TestResult* result =
      ::testing::UnitTest::GetInstance()->current_test_info()->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); ++i) {
    if (result->GetTestPartResult(i).failed()) ++failed;
  }
  return failed;
}

}  // namespace

bool Interrupted::expect_player_files_kept(Operation op, const std::string& context) const {
  if (!removes_game(op)) return true;
  SCOPED_TRACE(context);
  const int failed = failures_so_far();
  // A separate void function, because the fatal assertions in it could not return from one that
  // yields a bool.
  check_player_files_kept(op);
  return failures_so_far() == failed;
}

// For an uninstall stopped at any point: each player file is present and unchanged, and whatever
// else remains is a game file with its original content.
void Interrupted::check_player_files_kept(Operation op) const {
  const Tree now = read_tree(game_);
  const Tree game_files = tree_of(described(new_version()).files);
  for (const auto& [path, content] : after(op)) {
    auto found = now.find(path);
    ASSERT_TRUE(found != now.end()) << path << " of the player's is gone";
    EXPECT_EQ(found->second, content) << path;
  }
  // The description may be the last game file left, but not the first to go. With readme.txt still
  // there and the description gone, the check below fails.
  bool other_game_files = false;
  for (const auto& [path, content] : now) {
    if (after(op).contains(path)) continue;
    auto known = game_files.find(path);
    ASSERT_TRUE(known != game_files.end()) << path << " appeared";
    EXPECT_EQ(content, known->second) << path;
    if (path != kDescription) other_game_files = true;
  }
  if (other_game_files) {
    EXPECT_TRUE(now.contains(std::string(kDescription)))
        << "the build description went before the rest of the game";
  }
}

Settled Interrupted::expect_settled(Operation op, const std::string& context) {
  SCOPED_TRACE(context);
  const int failed = failures_so_far();
  // When both trees are equal, as for the discards, settle() sets this and the answer is Before.
  bool at_before = false;
  settle(op, at_before);
  if (failures_so_far() != failed) return Settled::Failed;
  return at_before ? Settled::Before : Settled::After;
}

// Expects faults to be cleared already, since the recovery and the follow-up operation must both
// succeed.
void Interrupted::settle(Operation op, bool& at_before) {
  if (removes_game(op)) {
    auto again = remove_game(game(), described(new_version()).manifest);
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(read_tree(game_), after(op));
    // Three files for Uninstall, none for UninstallAll.
    EXPECT_EQ(again->kept, after(op).size());
    // A sibling cut short between its marker and its own removal is an empty folder.
    EXPECT_TRUE(read_tree(backup()).empty());
    EXPECT_TRUE(read_tree(staging()).empty());
    if (op == Operation::UninstallAll) {
      EXPECT_FALSE(fs::exists(game_)) << "nothing of the player's was in the folder";
    } else {
      // Sounds and Hollow_Data held only game files. Data is not checked here, because the
      // player's notes keep it in place.
      EXPECT_FALSE(fs::exists(game_ / "Sounds")) << "the game's emptied folders go";
      EXPECT_FALSE(fs::exists(game_ / "Hollow_Data"));
    }
    return;
  }
  auto recovered = finish_interrupted(game());
  ASSERT_TRUE(recovered) << recovered.error().text();
  ASSERT_FALSE(needs_recovery(game()));
  const Tree now = read_tree(game_);
  // Exact equality with one of the two trees is required, so a mix of versions or a stray file
  // fails.
  at_before = now == before(op);
  ASSERT_TRUE(at_before || now == after(op)) << "neither version";
  if (keeps_players_entries(op)) {
    EXPECT_EQ(read_tree(elsewhere()), kElsewhere) << "what the player's links lead to";
  }

  // The next run: an update to whichever version follows the one in place.
  const Version old = installed_version();
  const Version next = new_version();
  // A first install that was undone leaves an empty folder, which also counts as the old side but
  // has no installed manifest to pass on.
  const bool at_old = now == with_players(tree_of(old_version().files), op) ||
                      (op == Operation::FirstInstall && at_before);
  // A finished restore goes from old to new again; a finished update or a discard goes from new to
  // the third version.
  const Version target = at_old ? next : third_version();
  const GameManifest* installed =
      at_old ? (op == Operation::FirstInstall ? nullptr : &old.manifest) : &next.manifest;
  const UpdatePlan plan = stage_and_plan(target, installed);
  auto swapped = swap_in(game(), target.manifest, installed, plan);
  ASSERT_TRUE(swapped) << swapped.error().text();
  // Files staged or backed up by the stopped operation must not surface here: the folder holds the
  // target release and the player's entries, nothing more.
  EXPECT_EQ(read_tree(game_), with_players(tree_of(target.files), op));
  EXPECT_FALSE(needs_recovery(game()));
}

}  // namespace corvane::update::test_change
