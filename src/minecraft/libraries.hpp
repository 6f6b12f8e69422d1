#pragma once
// The pieces of the Minecraft step that need no network: the built-in Forge
// library rows, Maven paths, the version file's library rules for this
// platform, and the ordered class path.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/json/json_strict.hpp"

namespace bm::minecraft {

namespace fs = std::filesystem;

// The OS name the version file's rules and natives are matched against, and
// the value of "${arch}" in a natives classifier.
inline constexpr std::string_view kLibraryOsName = "linux";
inline constexpr std::string_view kNativesArch = "64";
// Class-path separator of the Java command line on this platform.
inline constexpr char kClassPathSeparator = ':';

enum class Repository { ForgeMaven, MinecraftLibraries, MavenCentral };

struct ForgeLibrary {
  std::string_view coordinate;
  Repository repository;
};

// The 18 Forge, launch-wrapper and Scala jars, in class-path order.
std::span<const ForgeLibrary> forge_libraries();

// The repository bases (Endpoints forgeMavenBase, minecraftLibrariesBase,
// mavenCentralBase; Maven Central's with "/maven2").
struct LibraryBases {
  std::string forgeMaven;
  std::string minecraftLibraries;
  std::string mavenCentral;
};
const std::string& repository_base(const LibraryBases& bases, Repository repository);

// "a.b:c:1" -> "a/b/c/1/c-1.jar"; "a.b:c:1:x" -> "a/b/c/1/c-1-x.jar"; fewer
// than three parts give nothing.
std::optional<std::string> maven_path(std::string_view coordinate);

// Whether a library applies to this platform. `rules` is the entry's `rules`
// when that is an array, else nullptr. The last rule that applies decides.
bool library_allowed(const json::Json* rules);

// The entry's `natives`.linux with every "${arch}" replaced, if a string.
std::optional<std::string> native_classifier(const json::Json& entry);

// Guava and commons-lang3 come from the Forge rows; the version file's own
// copies of them are left out entirely.
bool replaced_by_forge_rows(std::string_view artifact_path);

// One download of the version file: `path` and `url`, with the `sha1` and
// `size` that its publisher gives, when it gives them.
struct VersionDownload {
  std::string path;
  std::string url;
  std::optional<std::string> sha1;
  std::optional<uint64_t> size;
};
// Needs an object with a string `url`, and a string `path` unless
// `path_needed` is false (the client jar has none).
std::optional<VersionDownload> version_download(const json::Json* v, bool path_needed = true);

// The member `key` of an object, or nullptr (also when `v` is not an object).
const json::Json* json_member(const json::Json* v, const char* key);
// The same when it is a string.
const std::string* json_string_member(const json::Json* v, const char* key);

// The first element of `versions` that is an object whose `id` is `version`.
const json::Json* find_version_entry(const json::Json& versions, std::string_view version);

// The class path: each file once, at its first addition.
struct ClassPath {
  std::vector<fs::path> entries;
  std::unordered_set<std::string> seen;
};
void add_class_path_entry(ClassPath& class_path, const fs::path& file);
std::string join_class_path(const std::vector<fs::path>& entries);

}  // namespace bm::minecraft
