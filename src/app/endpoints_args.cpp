#include "app/endpoints_args.hpp"

#include <string>

#include "common/io/files.hpp"

namespace bm {

namespace {

constexpr const char* kUsage = "usage: ";
constexpr const char* kUnreadable = "cannot read endpoints file: ";
constexpr const char* kNotJson = "endpoints file is not JSON: ";

}  // namespace

Result<Endpoints> endpoints_from_args(int argc, char** argv, std::string_view usage) {
  Endpoints endpoints = default_endpoints();
  for (int i = 1; i < argc; ++i) {
    // An unknown argument, or a final --endpoints with no path after it, answers the usage text.
    if (std::string_view(argv[i]) != "--endpoints" || i + 1 >= argc) return fail(kUsage + std::string(usage));
    // The increment consumes the path, so the loop continues after it.
    auto text = files::read_all(argv[++i]);
    if (!text) return fail(kUnreadable + text.error());
    auto v = json::parse_lenient(*text);
    if (!v) return fail(kNotJson + v.error());
    BM_TRY_ASSIGN(endpoints, endpoints_from_json(*v));
  }
  return endpoints;
}

}  // namespace bm
