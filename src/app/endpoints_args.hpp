#pragma once
// `--endpoints FILE` on the command line of either binary: a JSON object whose
// keys override built-in addresses (tests and the local demo world).
#include <string_view>

#include "common/net/endpoints.hpp"
#include "common/result.hpp"

namespace bm {

// The defaults without arguments; any other argument fails with "usage: {usage}".
Result<Endpoints> endpoints_from_args(int argc, char** argv, std::string_view usage);

}  // namespace bm
