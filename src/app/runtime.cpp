#include "app/runtime.hpp"

namespace bm {

CommandRuntime::~CommandRuntime() { wait_idle(kEndWait); }

}  // namespace bm
