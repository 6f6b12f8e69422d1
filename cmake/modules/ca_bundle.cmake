# Builds the system's Mozilla root list into the binary, so TLS verification
# never depends on what the player's machine has installed.
#
# Included from the top CMakeLists: adds a build step that regenerates
# ca_bundle.cpp whenever the system list changes. Run with -P (script mode):
# turns IN (a PEM file) into OUT (a C++ source defining bm::http::ca_bundle_pem).
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${IN}" pem HEX)
  string(LENGTH "${pem}" hex_len)
  if(hex_len EQUAL 0)
    message(FATAL_ERROR "CA bundle ${IN} is empty")
  endif()
  math(EXPR byte_len "${hex_len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${pem}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  file(WRITE "${OUT}.tmp"
    "// Generated at build time from ${IN}; do not edit.\n"
    "#include \"common/net/ca_bundle.hpp\"\n\n"
    "namespace bm::http {\nnamespace {\nconst unsigned char kBundle[] = {\n${bytes}0x00};\n}  // namespace\n\n"
    "std::string_view ca_bundle_pem() {\n"
    "  return std::string_view(reinterpret_cast<const char*>(kBundle), ${byte_len});\n}\n\n"
    "}  // namespace bm::http\n")
  file(RENAME "${OUT}.tmp" "${OUT}")
  return()
endif()

set(BRINDLEMOOR_CA_BUNDLE "/etc/ssl/certs/ca-certificates.crt" CACHE FILEPATH
    "PEM list of trusted roots built into the binary (Debian package ca-certificates)")
if(NOT EXISTS "${BRINDLEMOOR_CA_BUNDLE}")
  message(FATAL_ERROR "CA bundle ${BRINDLEMOOR_CA_BUNDLE} not found: install ca-certificates")
endif()
set(ca_bundle_source "${CMAKE_BINARY_DIR}/generated/ca_bundle.cpp")
add_custom_command(
  OUTPUT "${ca_bundle_source}"
  COMMAND ${CMAKE_COMMAND} -DIN=${BRINDLEMOOR_CA_BUNDLE} -DOUT=${ca_bundle_source}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS "${BRINDLEMOOR_CA_BUNDLE}" "${CMAKE_CURRENT_LIST_FILE}"
  COMMENT "Embedding the CA bundle"
  VERBATIM)
target_sources(brindlemoor_common PRIVATE "${ca_bundle_source}")
