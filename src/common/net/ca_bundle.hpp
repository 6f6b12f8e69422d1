#pragma once
// The trusted TLS roots, built into the binary from the system's Mozilla list
// (see cmake/modules/ca_bundle.cmake).
#include <string_view>

namespace bm::http {

// PEM text of every trusted root certificate.
std::string_view ca_bundle_pem();

}  // namespace bm::http
