// The account's records as the members area sends them and the page receives them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "auth/account_status.h"
#include "auth/members_area.h"
#include "common/pc_id.h"
#include "crypto/hash.h"

namespace corvane {
namespace {

TEST(PcId, DigestsThePrefixedTrimmedLowerCaseIdentifier) {
  const auto expected = crypto::sha256_hex("ashgrove-corvane-pc:0a1b2c3d-e4f5");
  EXPECT_EQ(pc_id_from("0a1b2c3d-e4f5"), expected);
  // Trimming and lower-casing come before hashing, so the same identifier read with other case or
  // line endings gives the same id.
  EXPECT_EQ(pc_id_from(" \t0A1B2C3D-E4F5\r\n"), expected);
  // Blank input gives no id, not the digest of the bare prefix, which would be the same on every
  // such PC.
  EXPECT_EQ(pc_id_from(" \n "), std::nullopt);
  // Pins the prefix's length; any change to the prefix changes the id of every PC.
  EXPECT_EQ(kPcIdPrefix.size(), 20u);
}

TEST(TokenResponse, AllThreeMembersAreRequired) {
  std::string problem;
  // The unknown token_type is ignored, so extra members do no harm.
  auto tokens = read_token_response(
      R"({"access_token":"a","refresh_token":"r","expires_in":3600,"token_type":"Bearer"})",
      problem);
  ASSERT_TRUE(tokens) << problem;
  EXPECT_EQ(tokens->access_token, "a");
  EXPECT_EQ(tokens->refresh_token, "r");
  EXPECT_EQ(tokens->expires_in, 3600u);

  // In order: a missing token, a negative lifetime, a number as token, a repeated member, a line
  // break and a NUL inside the token, and a body that is no object.
  const char* refused[] = {
      R"({"refresh_token":"r","expires_in":1})",
      R"({"access_token":"a","refresh_token":"r","expires_in":-1})",
      R"({"access_token":"a","refresh_token":7,"expires_in":1})",
      R"({"access_token":"a","access_token":"b","refresh_token":"r","expires_in":1})",
      // It would become a header line of its own in every request it is sent with.
      R"({"access_token":"a\r\nX-Injected: 1","refresh_token":"r","expires_in":1})",
      R"({"access_token":"a\u0000","refresh_token":"r","expires_in":1})",
      R"([])",
  };
  for (const char* body : refused) {
    // Emptied each time, or the text of an earlier body would satisfy the check below.
    problem.clear();
    EXPECT_FALSE(read_token_response(body, problem)) << body;
    EXPECT_FALSE(problem.empty()) << body;
  }
}

TEST(TokenResponse, AnUnreadableAnswerIsNotQuotedInTheProblem) {
  std::string problem;
  // The string is never closed, so parsing fails inside the token. The JSON library's own message
  // quotes what it read last, so passing it on whole would carry the token into the problem text.
  EXPECT_FALSE(read_token_response(R"({"access_token":"secret-token-text)", problem));
  EXPECT_NE(problem.find("parse error"), std::string::npos) << problem;
  EXPECT_EQ(problem.find("secret"), std::string::npos) << problem;
}

TEST(Refusal, TheReasonWhenThereIsOne) {
  EXPECT_EQ(read_refusal(R"({"reason":"session_limit"})").reason, "session_limit");
  // A reason of the wrong type counts as none, as do a page of HTML and an empty body; none of
  // them is an error here.
  EXPECT_EQ(read_refusal(R"({"reason":5})").reason, std::nullopt);
  EXPECT_EQ(read_refusal("<html>").reason, std::nullopt);
  EXPECT_EQ(read_refusal("").reason, std::nullopt);
  EXPECT_EQ(notice_for_reason("other_pc"), "error.signin.otherPc");
  EXPECT_EQ(notice_for_reason("session_limit"), "error.signin.sessionLimit");
  // Not every reason earns a notice: this one is known to the test but maps to nothing.
  EXPECT_EQ(notice_for_reason("expired"), std::nullopt);
  EXPECT_EQ(notice_for_reason(std::nullopt), std::nullopt);
}

TEST(Me, BecomesTheSignedInStatusWithLongTextsCut) {
  const std::string fifty(50, 'u');
  auto status = read_me(R"({"edition":")" + fifty + R"(","membership":null,"username":")" + fifty +
                        R"(","extra":1,"games":{"b-game":{"tester":true},)" +
                        R"("a-game":{"editions":["base","deluxe"]}}})");
  ASSERT_TRUE(status);
  // Both sides are parsed into a type that sorts its keys, so this compares content only. Of the
  // two fifty-character texts only the username is cut, to 40; "extra" is dropped, and a game's
  // missing members become an empty list or false.
  EXPECT_EQ(nlohmann::json::parse(account_status_json(*status).dump()),
            nlohmann::json::parse(
                R"({"signedIn":true,"edition":")" + fifty + R"(","membership":null,"username":")" +
                std::string(40, 'u') +
                R"(","offline":false,"games":{"b-game":{"editions":[],"tester":true},)"
                R"("a-game":{"editions":["base","deluxe"],"tester":false}},"notice":null})"));
  // Order is checked on the unsorted value: b-game was sent first, though a-game sorts before it.
  EXPECT_EQ(account_status_json(*status)["games"].begin().key(), "b-game") << "order kept";

  // One member of the wrong type refuses the whole record, even deep inside a game.
  for (const char* unreadable : {R"({"username":5})", R"({"games":[]})",
                                 R"({"games":{"g":{"tester":"yes"}}})", "null", "{"}) {
    EXPECT_FALSE(read_me(unreadable)) << unreadable;
  }
}

TEST(AccountStatus, MembersInTheirOrder) {
  // Offline still counts as signed in, only with nothing known about the account.
  auto status = offline_status();
  status.notice = "error.signin.otherPc";
  EXPECT_EQ(account_status_json(status).dump(),
            R"({"signedIn":true,"edition":null,"membership":null,"username":null,)"
            R"("offline":true,"games":{},"notice":"error.signin.otherPc"})");
  EXPECT_EQ(account_status_json(signed_out_status()).dump(),
            R"({"signedIn":false,"edition":null,"membership":null,"username":null,)"
            R"("offline":false,"games":{},"notice":null})");
}

}  // namespace
}  // namespace corvane
