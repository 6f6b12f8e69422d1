#include "minecraft/libraries.hpp"

#include "common/io/files.hpp"
#include "common/text/text.hpp"

namespace bm::minecraft {

namespace {
using enum Repository;
// The row order is the class-path order, so moving a row changes which jar Java searches first
// when two hold the same class.
constexpr ForgeLibrary kForgeLibraries[] = {
    {"net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10:universal", ForgeMaven},
    {"net.minecraft:launchwrapper:1.12", MinecraftLibraries},
    {"org.ow2.asm:asm-all:5.0.3", MinecraftLibraries},
    {"lzma:lzma:0.0.1", MinecraftLibraries},
    {"net.sf.jopt-simple:jopt-simple:4.5", MinecraftLibraries},
    {"com.google.guava:guava:17.0", MavenCentral},
    {"org.apache.commons:commons-lang3:3.3.2", MavenCentral},
    {"com.typesafe.akka:akka-actor_2.11:2.3.3", MavenCentral},
    {"com.typesafe:config:1.2.1", MavenCentral},
    {"org.scala-lang:scala-actors-migration_2.11:1.1.0", MavenCentral},
    {"org.scala-lang:scala-compiler:2.11.1", MavenCentral},
    {"org.scala-lang.plugins:scala-continuations-library_2.11:1.0.2", MavenCentral},
    {"org.scala-lang.plugins:scala-continuations-plugin_2.11.1:1.0.2", MavenCentral},
    {"org.scala-lang:scala-library:2.11.1", MavenCentral},
    {"org.scala-lang:scala-parser-combinators_2.11:1.0.1", ForgeMaven},
    {"org.scala-lang:scala-reflect:2.11.1", MavenCentral},
    {"org.scala-lang:scala-swing_2.11:1.0.1", ForgeMaven},
    {"org.scala-lang:scala-xml_2.11:1.0.2", ForgeMaven},
};

const auto member = json_member;
const auto string_member = json_string_member;
}  // namespace

// Accepting null lets lookups nest: when a rule has no "os", the inner call gives nullptr and the
// outer one passes it on. The result points into the given document and is valid only while that
// stays alive and unchanged.
const json::Json* json_member(const json::Json* v, const char* key) {
  if (!v || !v->is_object()) return nullptr;
  auto it = v->find(key);
  return it == v->end() ? nullptr : &*it;
}

const std::string* json_string_member(const json::Json* v, const char* key) {
  const json::Json* m = json_member(v, key);
  return m && m->is_string() ? m->get_ptr<const std::string*>() : nullptr;
}

std::span<const ForgeLibrary> forge_libraries() { return kForgeLibraries; }

const std::string& repository_base(const LibraryBases& bases, Repository repository) {
  switch (repository) {
    case ForgeMaven: return bases.forgeMaven;
    case MinecraftLibraries: return bases.minecraftLibraries;
    case MavenCentral: break;
  }
  return bases.mavenCentral;
}

// Only the group's dots become slashes; those of the version stay.
// "net.minecraft:launchwrapper:1.12" gives
// "net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar". A fourth part becomes a suffix of the
// file name, and parts after it are ignored.
std::optional<std::string> maven_path(std::string_view coordinate) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t colon = coordinate.find(':', start);
    parts.push_back(coordinate.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 3) return std::nullopt;
  std::string group(parts[0]);
  for (char& c : group)
    if (c == '.') c = '/';
  std::string file = parts.size() == 3 ? fmt("{}-{}.jar", parts[1], parts[2])
                                       : fmt("{}-{}-{}.jar", parts[1], parts[2], parts[3]);
  return fmt("{}/{}/{}/{}", group, parts[1], parts[2], file);
}

// Starts from refusal, so an empty list, or one where no rule matches this system, excludes the
// library. With an allow for everyone followed by a disallow for "osx", the second rule is skipped
// on Linux and the library stays. A missing action counts as allow, and a text other than "allow"
// as a refusal.
bool library_allowed(const json::Json* rules) {
  if (!rules) return true;
  bool allowed = false;
  for (const auto& rule : *rules) {
    const std::string* action = string_member(&rule, "action");
    bool allow = !action || *action == "allow";
    const std::string* os = string_member(member(&rule, "os"), "name");
    if (!os || *os == kLibraryOsName) allowed = allow;
  }
  return allowed;
}

std::optional<std::string> native_classifier(const json::Json& entry) {
  const std::string* name = string_member(member(&entry, "natives"), std::string(kLibraryOsName).c_str());
  if (!name) return std::nullopt;
  std::string out;
  std::string_view rest = *name;
  // The 7 is the length of "${arch}", so each round drops the text already copied together with
  // the placeholder: "natives-linux-${arch}" becomes "natives-linux-64". A name without a
  // placeholder is copied whole after the loop.
  for (size_t at; (at = rest.find("${arch}")) != std::string_view::npos; rest.remove_prefix(at + 7)) {
    out.append(rest.substr(0, at));
    out.append(kNativesArch);
  }
  out.append(rest);
  return out;
}

// The closing slash limits the match to exactly these artifacts; a neighbour such as
// "com/google/guava/guava-testlib/" is kept.
bool replaced_by_forge_rows(std::string_view artifact_path) {
  return starts_with(artifact_path, "com/google/guava/guava/") ||
         starts_with(artifact_path, "org/apache/commons/commons-lang3/");
}

// Only the url and a needed path decide success. A sha1 that is not a string, or a size that is
// negative or fractional, is treated as not given.
std::optional<VersionDownload> version_download(const json::Json* v, bool path_needed) {
  const std::string* path = string_member(v, "path");
  const std::string* url = string_member(v, "url");
  if ((path_needed && !path) || !url) return std::nullopt;
  VersionDownload out{path ? *path : std::string(), *url, std::nullopt, std::nullopt};
  if (const std::string* sha1 = string_member(v, "sha1")) out.sha1 = *sha1;
  if (const json::Json* size = member(v, "size"); size && size->is_number_unsigned())
    out.size = size->get<uint64_t>();
  return out;
}

const json::Json* find_version_entry(const json::Json& versions, std::string_view version) {
  if (!versions.is_array()) return nullptr;
  for (const auto& v : versions) {
    const std::string* id = string_member(&v, "id");
    if (id && *id == version) return &v;
  }
  return nullptr;
}

// Duplicates are recognised by path text alone, so two spellings of one file count as two. Adding
// through here keeps the set and the ordered list in step.
void add_class_path_entry(ClassPath& class_path, const fs::path& file) {
  if (class_path.seen.insert(file.string()).second) class_path.entries.push_back(file);
}

std::string join_class_path(const std::vector<fs::path>& entries) {
  std::string out;
  for (size_t i = 0; i < entries.size(); ++i) {
    // The separator goes between entries only, since Java reads an empty class-path element as the
    // current folder.
    if (i > 0) out.push_back(kClassPathSeparator);
    out.append(files::path_text(entries[i]));
  }
  return out;
}

}  // namespace bm::minecraft
