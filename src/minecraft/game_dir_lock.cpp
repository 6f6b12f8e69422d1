/*
 * Lets one holder at a time work on a folder within this process, by keeping the keys of held
 * folders in a set under one mutex and making later callers wait until their key is gone.
 */
#include "minecraft/game_dir_lock.hpp"

#include <condition_variable>
#include <mutex>
#include <set>

namespace bm::minecraft {

namespace {

std::mutex g_mutex;
std::condition_variable g_released;
std::set<std::string> g_held;

std::string folder_key(const std::filesystem::path& game_dir) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(game_dir, ec);
  if (ec) absolute = game_dir;
  auto canonical = std::filesystem::weakly_canonical(absolute, ec);
  std::string key = (ec ? absolute.lexically_normal() : canonical).string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

GameDirLock lock_game_dir(const std::filesystem::path& game_dir) {
  GameDirLock lock;
  lock.key_ = folder_key(game_dir);
  std::unique_lock<std::mutex> guard(g_mutex);
  g_released.wait(guard, [&] { return !g_held.contains(lock.key_); });
  g_held.insert(lock.key_);
  lock.held_ = true;
  return lock;
}

void GameDirLock::release() {
  if (!held_) return;
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_held.erase(key_);
  }
  held_ = false;
  // Waiters for different folders share this condition, so waking just one could pick a thread
  // whose folder is still held.
  g_released.notify_all();
}

}  // namespace bm::minecraft
