// A game manifest as the launcher reads it: one compact JSON object with its
// members in the layout's order, written straight from the records.
#pragma once

#include <string>

#include "update/manifest.h"

namespace corvane::publish {

std::string manifest_text(const update::GameManifest& manifest);

}  // namespace corvane::publish
