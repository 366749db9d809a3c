// The members area's download plan answer: any bytes give a plan or a text,
// and every text of a plan can be written on as JSON.
#include <nlohmann/json.hpp>

#include "fuzz/target.h"
#include "install/download_plan.h"

using namespace corvane;

namespace {

nlohmann::json link_json(const PlanLink& link) {
  return {{"url", link.url}, {"sha256", link.sha256}, {"signature", link.signature}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto plan = read_plan_answer(fuzz::as_text(data, size));
  if (!plan) return 0;
  nlohmann::json out = {{"upToDate", plan->up_to_date}, {"packs", plan->packs}};
  if (plan->release) {
    out["release"] = {plan->release->edition, plan->release->label, plan->release->status,
                      plan->release->release_version};
  }
  if (plan->manifest) out["manifest"] = link_json(*plan->manifest);
  if (plan->installed) {
    out["installed"] = {plan->installed->label, link_json(plan->installed->manifest)};
  }
  for (const ReleaseNote& note : plan->notes) {
    out["notes"].push_back({note.version, note.label, note.text});
  }
  (void)out.dump();
  return 0;
}
