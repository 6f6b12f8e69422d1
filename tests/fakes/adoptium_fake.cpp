#include "fakes/adoptium_fake.hpp"

#include <nlohmann/json.hpp>

#include "common/io/hash.hpp"
#include "fakes/archive_builder.hpp"

namespace bm::test {

AdoptiumFake::AdoptiumFake() {
  archive_ = default_archive();
  checksum_ = hash::sha256_hex(archive_);
  publish();
}

std::string AdoptiumFake::default_archive() {
  using Kind = ArchiveItem::Kind;
  return make_tar_gz({
      {.name = "jdk8u999-b01-jre/", .mode = 0755, .kind = Kind::dir},
      {.name = "jdk8u999-b01-jre/bin/", .mode = 0755, .kind = Kind::dir},
      {.name = kJavaPath, .content = "#!/bin/sh\necho 'openjdk version \"1.8.0_999\"'\necho \"$@\"\nexit 0\n", .mode = 0755},
      {.name = "jdk8u999-b01-jre/lib/rt.jar", .content = "PK fake classes"},
      {.name = "jdk8u999-b01-jre/lib/jre.jar", .kind = Kind::symlink, .link_target = "rt.jar"},
  });
}

std::string AdoptiumFake::package_url() const { return server_.url(std::string("/releases/") + kPackageName); }

void AdoptiumFake::set_archive(std::string bytes) {
  archive_ = std::move(bytes);
  // Also replaces a wrong checksum published earlier, so the new archive verifies again.
  checksum_ = hash::sha256_hex(archive_);
  publish();
}

void AdoptiumFake::publish_checksum(std::string sha256_hex) {
  // Leaves the archive and its size alone, so a download is complete and fails on the hash alone.
  checksum_ = std::move(sha256_hex);
  publish();
}

void AdoptiumFake::publish() {
  server_.script(kBinaryPath, {FileReply{.status = 302, .location = package_url()}});
  server_.serve(std::string("/releases/") + kPackageName, archive_);
  nlohmann::json listing = nlohmann::json::array();
  // The size is measured from the current bytes, but the checksum comes from the stored field,
  // which is what lets the two disagree on purpose.
  listing.push_back({{"binary",
                      {{"architecture", "x64"},
                       {"os", "linux"},
                       {"image_type", "jre"},
                       {"jvm_impl", "hotspot"},
                       {"heap_size", "normal"},
                       {"package",
                        {{"name", kPackageName},
                         {"link", package_url()},
                         {"size", archive_.size()},
                         {"checksum", checksum_}}}}},
                     {"release_name", "jdk8u999-b01"},
                     {"vendor", "eclipse"}});
  server_.serve(kAssetsPath, listing.dump());
}

}  // namespace bm::test
