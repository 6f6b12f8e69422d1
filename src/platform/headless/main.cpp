// brindlemoor-headless [--endpoints FILE]: the launcher core without a window,
// driven by JSON lines on standard input. For tests and scripted runs.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "app/command_message.hpp"
#include "app/endpoints_args.hpp"
#include "app/startup.hpp"
#include "app/version_flag.hpp"
#include "platform/headless/command_lines.hpp"
#include "platform/headless/headless_host.hpp"
#include "state/state_file.hpp"

using namespace bm;

namespace {

// One call per line of standard input, until its end.
void read_calls(HeadlessHost& host, const std::function<void(Call)>& on_call) {
  LineReader input(STDIN_FILENO, kMaxCommandMessageBytes);
  std::string line;
  for (LineReader::Got got; (got = input.next(line)) != LineReader::Got::end;) {
    if (got == LineReader::Got::too_long) {
      host.write_line(too_long_reply(input.too_long_id()));
      continue;
    }
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto read = read_command_line(line);
    if (auto* refusal = std::get_if<json::Ordered>(&read)) {
      host.write_line(*refusal);
      continue;
    }
    // As the real window's close ends the application.
    if (std::holds_alternative<CloseWindow>(read)) return;
    auto& command = std::get<CommandLine>(read);
    Call call;
    call.name = std::move(command.cmd);
    call.args = std::move(command.args);
    call.respond = [&host, id = std::move(command.id)](CommandResult r) {
      nlohmann::ordered_json out;
      out["id"] = nlohmann::ordered_json::parse(id.dump());
      out["ok"] = r.has_value();
      if (r) out["value"] = std::move(*r);
      else out["error"] = r.error();
      host.write_line(out);
    };
    on_call(std::move(call));
  }
}

const AssetTable kNoPage{};

}  // namespace

int main(int argc, char** argv) {
  if (print_version_if_asked(argc, argv, std::cout)) return 0;
  auto endpoints = endpoints_from_args(argc, argv, "brindlemoor-headless [--endpoints FILE | --version]");
  if (!endpoints) {
    std::cerr << endpoints.error() << '\n';
    return 2;
  }
  HeadlessHost host(std::cout, read_calls);
  StartupPlatform platform{host, host};
  // End of input: let running commands answer, within a bound; a command
  // still running then is left unanswered, as at any application exit.
  platform.answer_wait = std::chrono::minutes(10);
  int code = run_application(platform, *endpoints, state_file_path(), kNoPage, std::cerr);
  std::cout.flush();
  std::_Exit(code);
}
