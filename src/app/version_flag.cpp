#include "app/version_flag.hpp"

#include <string_view>

#include "build_config.hpp"

namespace bm {

bool print_version_if_asked(int argc, char** argv, std::ostream& out) {
  if (argc != 2 || std::string_view(argv[1]) != "--version") return false;
  out << build::app_version << '\n';
  out.flush();
  return true;
}

}  // namespace bm
