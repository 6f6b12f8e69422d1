/*
 * Builds one JSON status object from fixed demo data, so two calls with the same arguments give
 * the same result. Player names come from a single array that both the sample and the leaderboard
 * index, while warps and events spell theirs out. Event and history times are offsets back from
 * `now_ms`, in milliseconds.
 */
#include "server_status.hpp"

#include <cmath>

namespace bm::demo {

using Json = nlohmann::json;

Json server_status(int64_t now_ms, int ping_port, const std::string& skin_url) {
  constexpr int64_t kHour = 3'600'000;
  const char* names[] = {"Steve_CT", "Alex_Forge", "Mira_Stone", "Kolya_Miner", "Redstone_Anya", "Tim_Builder"};
  Json sample = Json::array();
  for (int i = 0; i < 6; ++i) {
    // Tier follows the index: 1 is the admin, 2 is premium, and the other four are plain players.
    sample.push_back({{"name", names[i]}, {"tier", i == 1 ? "admin" : i == 2 ? "premium" : "player"}, {"skinUrl", skin_url}});
  }
  Json leaderboard = Json::array();
  const int hours[] = {412, 388, 301, 276, 190};
  const char* activities[] = {"Строитель", "Шахтёр", "Фермер", "Исследователь", "Инженер"};
  for (int i = 0; i < 5; ++i) {
    // The offset of one starts the board at Alex_Forge and ends it at Tim_Builder, leaving out
    // Steve_CT. The figures below fall linearly with rank, so blocksMined goes from 90000 to 38000
    // at i = 4; many more rows would turn them negative.
    leaderboard.push_back({{"name", names[(i + 1) % 6]},
                           {"playtimeSeconds", hours[i] * 3600},
                           {"online", i % 2 == 0},
                           {"skinUrl", skin_url},
                           {"favoriteActivity", activities[i]},
                           {"blocksMined", 90000 - i * 13000},
                           {"distanceKm", 1200 - i * 170},
                           {"mobKills", 5400 - i * 800},
                           {"deaths", 30 + i * 7}});
  }
  Json warps = Json::array({
      {{"name", "spawn"}, {"description", "Площадь у вокзала"}, {"ownerName", "Alex_Forge"}},
      {{"name", "market"}, {"description", "Рынок и обменники"}, {"ownerName", "Mira_Stone"}},
      {{"name", "farm"}, {"description", ""}, {"ownerName", "Kolya_Miner"}},
  });
  Json events = Json::array({
      {{"actorName", "Redstone_Anya"}, {"title", "построила часовую башню"}, {"ts", now_ms - 12 * 60'000}},
      {{"actorName", "Kolya_Miner"}, {"title", "нашёл алмазную жилу"}, {"ts", now_ms - 47 * 60'000}},
      {{"actorName", "Tim_Builder"}, {"title", "открыл новый варп /warp farm"}, {"ts", now_ms - 3 * kHour}},
  });
  Json history = Json::array();
  // Counting down puts the oldest point first: 24 entries, from 23 hours ago to `now_ms` itself.
  for (int h = 23; h >= 0; --h) {
    // Adding 24 keeps the left side of % positive; at h = 23, 20 - 23 would be -3, but 21 comes
    // out.
    const int hour_of_day = (24 + 20 - h) % 24;  // the evening peak is "now"
    const int players = static_cast<int>(std::lround(3 + 9 * std::pow(std::sin(hour_of_day * M_PI / 24), 2)));
    history.push_back({{"ts", now_ms - h * kHour}, {"players", players}, {"tps", 19.2 + (h % 4) * 0.2}});
  }
  return {{"online", true},
          {"host", "127.0.0.1"},
          {"port", ping_port},
          {"serverName", "Brindlemoor Clockthorne #1"},
          {"playersOnline", 6},
          {"playersMax", 40},
          {"tps", 19.8},
          {"playerSample", sample},
          {"leaderboard", leaderboard},
          {"warps", warps},
          {"events", events},
          {"history24h", history}};
}

}  // namespace bm::demo
