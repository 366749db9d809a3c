/*
 * Checks how error texts are put together: mask_folder replaces a given profile folder with
 * %USERPROFILE%, mask_profile does the same with the profile of the environment, and
 * error_with_detail joins a key and a masked detail with a bar. The tests that read the
 * environment need an IsolatedHome alive, since its home() is the folder they expect to be masked.
 */
#include "common/error_key.h"

#include <gtest/gtest.h>

#include "common/mask.h"
#include "support/isolated_home.h"

namespace corvane {
namespace {

TEST(MaskFolder, ReplacesTheProfileInEitherSlashFormAndAnyLetterCase) {
  const char* profile = "C:\\Users\\Player";
  struct Case {
    const char* text;
    // The text outside the match keeps its slashes and letter case.
    const char* masked;
  } cases[] = {
      {"c:\\users\\player\\Games\\A", "%USERPROFILE%\\Games\\A"},
      {"C:/USERS/PLAYER/Games/A", "%USERPROFILE%/Games/A"},
      {"from C:\\Users\\Player to C:/users/player/x", "from %USERPROFILE% to %USERPROFILE%/x"},
      {"D:\\Users\\Player", "D:\\Users\\Player"},
      {"C:\\Users\\Playe", "C:\\Users\\Playe"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_folder(c.text, profile), c.masked) << c.text;
}

TEST(MaskFolder, ProfileOfThreeCharactersOrFewerMasksNothing) {
  // Both "C:\" and "/ab" have three characters; "/abc" with four is masked.
  EXPECT_EQ(mask_folder("C:\\Games\\A", "C:\\"), "C:\\Games\\A");
  EXPECT_EQ(mask_folder("/ab/x", "/ab"), "/ab/x");
  EXPECT_EQ(mask_folder("/abc/x", "/abc"), "%USERPROFILE%/x");
}

TEST(MaskProfile, UsesTheProfileOfTheEnvironment) {
  test::IsolatedHome home;
  EXPECT_EQ(mask_profile("open " + home.home() + "/Games failed"),
            "open %USERPROFILE%/Games failed");
}

TEST(ErrorKey, DetailHasItsBarsTurnedAndTheProfileMasked) {
  test::IsolatedHome home;
  // The bar separates key and detail, so the one inside "a|b" is turned into a slash.
  EXPECT_EQ(error_with_detail(keys::update_disk, "write " + home.home() + "/a|b: no space"),
            "error.update.disk|write %USERPROFILE%/a/b: no space");
  EXPECT_EQ(error_with_detail(keys::install_space, "5 MB needed, 3 MB free"),
            "error.install.space|5 MB needed, 3 MB free");
}

TEST(ErrorKey, CatalogueKeysHaveTheirFixedForm) {
  for (std::string_view key :
       {keys::generic, keys::folder_unknown_locate, keys::signin_credential_manager,
        keys::self_update_damaged, keys::update_in_the_way}) {
    // Letters and dots alone also mean that a key never contains the separating bar.
    EXPECT_TRUE(key.starts_with("error.")) << key;
    EXPECT_EQ(key.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ."),
              std::string_view::npos)
        << key;
  }
  EXPECT_EQ(keys::self_update_damaged, "error.selfUpdate.damaged");
}

}  // namespace
}  // namespace corvane
