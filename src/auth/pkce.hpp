#pragma once
// The values of one PKCE sign-in: code verifier, S256 challenge and state.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace bm::auth {

// Uniform integer in [0, upper): the generator a verifier is drawn with.
using UniformRandom = std::function<uint32_t(uint32_t upper)>;

// A secure generator seeded from the operating system; fails when the
// random source cannot be set up (a sign-in is then abandoned).
Result<UniformRandom> secure_random();

// `length` characters drawn from "A-Za-z0-9-._~".
std::string generate_code_verifier(const UniformRandom& random, size_t length);

// Base64url (no fill) of SHA-256 of the verifier: 43 characters.
std::string code_challenge(std::string_view verifier);

// 32 bytes from the operating system's random source, Base64url: 43 characters.
Result<std::string> random_state();

// application/x-www-form-urlencoded: letters, digits, "*-._" stay, space is "+".
std::string form_encode(std::string_view text);
// Its reverse: "+" is space, "%XX" a byte; a bad escape stays as it is.
std::string form_decode(std::string_view text);

}  // namespace bm::auth
