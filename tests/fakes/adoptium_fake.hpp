#pragma once
// AdoptiumFake: a loopback stand-in for the Adoptium API, built on FileServer.
//
//   GET /v3/binary/latest/8/ga/linux/x64/jre/hotspot/normal/eclipse
//       302 to /releases/<package name> (the file server's own address)
//   GET /releases/<package name>
//       the runtime archive (Range honoured, like any FileServer file)
//   GET /v3/assets/latest/8/hotspot?...
//       the asset listing: one linux/x64 JRE whose package has `link` (the
//       redirect target), `name`, `size` and `checksum` (SHA-256 of the archive)
//
// The default archive is a small tar.gz with a top folder, like a real
// release: jdk8u999-b01-jre/bin/java is an executable shell script that
// prints a version line (and its arguments) and exits 0; there is also a lib
// file and a symbolic link. set_archive() replaces it and republishes the
// checksum; publish_checksum() publishes a wrong one on purpose (both reset
// the three endpoints, so stage faults after them). Any endpoint
// can be scripted with faults through server().script(...), e.g.
//   fake.server().script(AdoptiumFake::kBinaryPath, {{.status = 503}});
#include <string>

#include "fakes/file_server.hpp"

namespace bm::test {

class AdoptiumFake {
 public:
  static constexpr const char* kBinaryPath = "/v3/binary/latest/8/ga/linux/x64/jre/hotspot/normal/eclipse";
  static constexpr const char* kAssetsPath = "/v3/assets/latest/8/hotspot";
  static constexpr const char* kPackageName = "OpenJDK8U-jre_x64_linux_hotspot_8u999b01.tar.gz";
  static constexpr const char* kJavaPath = "jdk8u999-b01-jre/bin/java";  // inside the archive

  AdoptiumFake();

  // For Endpoints::adoptiumApiBase.
  std::string base_url() const { return server_.url(); }
  FileServer& server() { return server_; }

  void set_archive(std::string bytes);
  void publish_checksum(std::string sha256_hex);
  const std::string& archive() const { return archive_; }
  std::string package_url() const;

  static std::string default_archive();

 private:
  void publish();
  FileServer server_;
  std::string archive_;
  std::string checksum_;
};

}  // namespace bm::test
