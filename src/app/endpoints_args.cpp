#include "app/endpoints_args.hpp"

#include <string>

#include "common/files.hpp"

namespace bm {

Result<Endpoints> endpoints_from_args(int argc, char** argv, std::string_view usage) {
  Endpoints endpoints = default_endpoints();
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--endpoints" || i + 1 >= argc) return fail("usage: " + std::string(usage));
    auto text = files::read_all(argv[++i]);
    if (!text) return fail("cannot read endpoints file: " + text.error());
    auto v = json::parse_lenient(*text);
    if (!v) return fail("endpoints file is not JSON: " + v.error());
    BM_TRY_ASSIGN(endpoints, endpoints_from_json(*v));
  }
  return endpoints;
}

}  // namespace bm
