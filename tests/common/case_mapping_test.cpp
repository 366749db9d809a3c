/*
 * Checks that fold_key gives one key to names that differ in letter case alone, with full Unicode
 * mappings where one letter may become several.
 */
#include "common/case_mapping.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(FoldKey, NamesThatWindowsTakesForOneFileMeet) {
  struct Case {
    const char* a;
    const char* b;
  };
  const Case same[] = {
      {"Readme.TXT", "README.txt"},
      {"Stra\u00dfe", "STRASSE"},                     // sharp s upper-cases to two letters
      {"\u03bf\u03b4\u03bf\u03c2", "\u039f\u0394\u039f\u03a3"},  // final sigma
      {"\u03bf\u03b4\u03bf\u03c3", "\u039f\u0394\u039f\u03a3"},
      {"\u0444\u0430\u0439\u043b", "\u0424\u0410\u0419\u041b"},  // Cyrillic
      {"\ufb00", "FF"},                               // a ligature
  };
  for (const Case& c : same) EXPECT_EQ(fold_key(c.a), fold_key(c.b)) << c.a << " / " << c.b;
  EXPECT_NE(fold_key("a/b"), fold_key("a/c"));
  // The slash passes through unchanged, so a relative path folds in one call.
  EXPECT_EQ(fold_key("\u00e9t\u00e9/file.bin"), "\u00c9T\u00c9/FILE.BIN");
}

TEST(FoldKey, LowerCaseIsFullAndStrayBytesStay) {
  EXPECT_EQ(to_lower_full("\u0130"), "i\u0307");  // dotted capital I: two code points
  EXPECT_EQ(to_upper_full("\u00df"), "SS");
  EXPECT_EQ(to_lower_full("COM\u00b9"), "com\u00b9");
  // The literals are split because a hex escape takes in every hex digit after it, so \xffb would
  // be one escape. The invalid bytes stay while the letters beside them are upper-cased.
  EXPECT_EQ(fold_key(std::string("a\xff" "b\xc3", 4)), std::string("A\xff" "B\xc3", 4));
}

}  // namespace
}  // namespace corvane
