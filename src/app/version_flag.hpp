#pragma once
// `--version` on the command line of either binary: prints the launcher's
// version and ends, before any window, file or thread is touched. The
// self-update starts a downloaded executable this way before installing it.
#include <ostream>

namespace bm {

// True when the arguments are exactly `--version`; the version and a line end
// are then written to `out`.
bool print_version_if_asked(int argc, char** argv, std::ostream& out);

}  // namespace bm
