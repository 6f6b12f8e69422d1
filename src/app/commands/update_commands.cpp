// Self-update: check_update and install_update.
#include "app/commands/commands.hpp"

namespace bm::commands {

CommandResult check_update(App&, const Args&) { return not_available_yet("check_update"); }
CommandResult install_update(App&, const Args&) { return not_available_yet("install_update"); }

}  // namespace bm::commands
