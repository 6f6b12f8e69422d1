// The headless host's input: bounded lines from a pipe and the command each asks for.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/headless/command_lines.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fds[2];
  if (::pipe(fds) != 0) return 0;
  std::thread writer([&] {
    for (size_t done = 0; done < size;) {
      ssize_t n = ::write(fds[1], data + done, size - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fds[1]);
  });
  // A small bound, so that inputs reach it.
  bm::LineReader reader(fds[0], 4096);
  std::string line;
  for (bm::LineReader::Got got; (got = reader.next(line)) != bm::LineReader::Got::end;)
    if (got == bm::LineReader::Got::line) (void)bm::read_command_line(line);
  writer.join();
  ::close(fds[0]);
  return 0;
}
