// The members area's answers: tokens, a refusal's reason, the account.
#include "auth/members_area.h"
#include "fuzz/target.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(fuzz::as_text(data, size));
  std::string problem;
  auto tokens = read_token_response(body, problem);
  fuzz::require(tokens.has_value() || !problem.empty(), "an unusable token answer says why");
  (void)read_refusal(body);
  (void)read_me(body);
  return 0;
}
