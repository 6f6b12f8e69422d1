#include "app/dispatcher.hpp"

#include <memory>

#include "app/runtime.hpp"
#include "common/text/text.hpp"

namespace bm {

namespace {
// Runs a command body so that every call is answered exactly once.
void run_body(App& app, const CommandSpec& spec, const Call& call) {
  call.respond(run_blocking([&] {
    Args args(spec.name, &call.args);
    return spec.body(app, args);
  }));
}
}  // namespace

bool dispatch_command(App& app, Call call) {
  const CommandSpec* spec = find_command(call.name);
  if (!spec) return false;
  if (spec->kind == CommandKind::Sync) {
    run_body(app, *spec, call);
  } else {
    // Shared ownership keeps the call alive for the thread and still lets a failed start be
    // answered below.
    auto shared = std::make_shared<Call>(std::move(call));
    auto started = app.runtime.spawn([&app, spec, shared] { run_body(app, *spec, *shared); });
    if (!started) shared->respond(fail(task_join_error(started.error())));
  }
  return true;
}

void handle_call(App& app, Call call) {
  auto respond = call.respond;
  std::string name = call.name;
  // A page may send any name: the answer quotes only its start.
  if (!dispatch_command(app, std::move(call)))
    respond(fail(fmt("Command {} not found", short_start(name, json::kQuotedValueBytes))));
}

}  // namespace bm
