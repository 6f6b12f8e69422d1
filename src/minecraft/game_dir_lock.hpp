#pragma once
// File work on one game folder never runs twice at once: the launch's
// preparation, repair, visual packs and graphics presets each hold this lock
// while they write there; a later one waits for the earlier to finish.
#include <filesystem>
#include <string>

namespace bm::minecraft {

class GameDirLock {
 public:
  GameDirLock() = default;
  GameDirLock(GameDirLock&& other) noexcept : key_(std::move(other.key_)), held_(other.held_) { other.held_ = false; }
  GameDirLock& operator=(GameDirLock&&) = delete;
  GameDirLock(const GameDirLock&) = delete;
  ~GameDirLock() { release(); }

  void release();
  bool held() const { return held_; }

 private:
  friend GameDirLock lock_game_dir(const std::filesystem::path& game_dir);
  std::string key_;
  bool held_ = false;
};

// Waits until no other work holds this folder (links and "." resolved as far
// as the folder exists), then holds it until the returned lock goes.
GameDirLock lock_game_dir(const std::filesystem::path& game_dir);

}  // namespace bm::minecraft
