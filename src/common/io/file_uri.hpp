#pragma once
#include <filesystem>
#include <string>

namespace bm {

// A "file://" URI of the absolute form of `path`, percent-encoded UTF-8.
std::string file_uri(const std::filesystem::path& path);

}  // namespace bm
