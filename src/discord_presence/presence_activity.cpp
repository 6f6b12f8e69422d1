#include "discord_presence/presence_activity.hpp"

#include "common/text/text.hpp"

namespace bm {

std::string presence_state_line(const std::optional<std::string>& nickname, std::optional<uint32_t> players_online,
                                std::optional<uint32_t> players_max) {
  // The optionals are tested before *players_max is read. Nobody online still counts: 0 of 100 is
  // shown as "0/100", while 5 of 0 is dropped.
  bool counts = players_online && players_max && *players_max != 0;
  // Not trimmed: a nickname of spaces is still a nickname.
  bool named = nickname && !nickname->empty();
  if (counts && named) return fmt("Онлайн {}/{} · {}", *players_online, *players_max, *nickname);
  if (counts) return fmt("Онлайн {}/{}", *players_online, *players_max);
  if (named) return fmt("Игрок: {}", *nickname);
  return "Minecraft 1.7.10 · Приватный сервер";
}

json::Json presence_activity(std::string_view web_address, const std::string& state_line, uint64_t started_at) {
  // Copied because + does not join a string_view to a literal.
  std::string web(web_address);
  return {
      {"assets",
       {{"large_image", web + "/yggdrasil/textures/icon/clockthorne.png"}, {"large_text", kPresenceServerName}}},
      {"buttons",
       json::Json::array({{{"label", "Карта мира"}, {"url", web + "/map/"}}, {{"label", "Портал сервера"}, {"url", web}}})},
      {"details", std::string("Играет на ") + kPresenceServerName},
      {"state", state_line},
      {"timestamps", {{"start", started_at}}},
      {"type", 0},
  };
}

}  // namespace bm
