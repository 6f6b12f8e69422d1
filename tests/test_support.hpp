#pragma once
// Helpers shared by the C++ tests.
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <string>

namespace bm::test {

// A fresh folder under the system temp folder, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A FIFO made at `path` for as long as the object lives. Should a call block
// on it, the other end is opened after `patience`, so the test ends (and
// fails on the time it took) instead of hanging.
class FifoTrap {
 public:
  explicit FifoTrap(std::filesystem::path path, std::chrono::milliseconds patience = std::chrono::seconds(3));
  ~FifoTrap();
  FifoTrap(const FifoTrap&) = delete;
  FifoTrap& operator=(const FifoTrap&) = delete;

 private:
  std::filesystem::path path_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread guard_;
};

// How long `step` takes.
template <class F>
std::chrono::steady_clock::duration time_of(F&& step) {
  auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::steady_clock::now() - start;
}

void write_file(const std::filesystem::path& p, const std::string& bytes);
std::string read_file(const std::filesystem::path& p);

// The time now in milliseconds since 1970, and a time like that as UTC
// "2026-12-26T12:00:00Z".
int64_t now_unix_ms();
std::string utc_timestamp(int64_t unix_ms);
// Runs a shell command; its exit status (-1 when it did not exit) and what it
// wrote to standard output.
struct CommandOutput {
  int status = -1;
  std::string out;
};
CommandOutput run_command(const std::string& command);

}  // namespace bm::test
