#pragma once
// A file that receives a streamed HTTP body: opened once (cut to zero or
// appended to), written chunk by chunk, counting what this transfer wrote.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace bm::minecraft {

class BodyFile {
 public:
  BodyFile() = default;
  BodyFile(const BodyFile&) = delete;
  BodyFile& operator=(const BodyFile&) = delete;
  ~BodyFile() { close(); }

  // The error is the system's description.
  Status open(const std::filesystem::path& path, bool append);
  // False after a failed write; write_error() then says why.
  bool write(std::string_view chunk);
  void close();

  uint64_t written() const { return written_; }
  const std::optional<std::string>& write_error() const { return write_error_; }

 private:
  int fd_ = -1;
  uint64_t written_ = 0;
  std::optional<std::string> write_error_;
};

}  // namespace bm::minecraft
