#pragma once
// Routes a call from the page to its command: synchronous commands run at once
// on the calling (GUI) thread, asynchronous ones as futures on their own thread.
#include <functional>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/args.hpp"
#include "common/json/json_strict.hpp"
#include "common/result.hpp"

namespace bm {

using CommandResult = Result<json::Ordered>;

struct Call {
  std::string name;
  std::optional<json::Json> args;  // empty: the call carried a raw byte body
  // Accepts exactly one answer: a JSON value, or an error text.
  std::function<void(CommandResult)> respond;
};

enum class CommandKind { Sync, Async };
using CommandFn = CommandResult (*)(App&, const Args&);

struct CommandSpec {
  std::string_view name;
  CommandKind kind;
  CommandFn body;
};

// The command of this exact (case-sensitive) name, or nullptr.
const CommandSpec* find_command(std::string_view name);
std::span<const CommandSpec> command_table();

// False when the name matches no command; the call is then left unanswered.
bool dispatch_command(App& app, Call call);

// dispatch_command, answering "Command {} not found" for an unknown name.
void handle_call(App& app, Call call);

}  // namespace bm
