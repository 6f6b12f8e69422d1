#include <gtest/gtest.h>

#include "common/text/text.hpp"

using namespace bm;

TEST(TrimUnicodeSpace, Table) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"  a b \t\r\n", "a b"},
      {"\xC2\xA0\xE3\x80\x80x\xE2\x80\xA8", "x"},  // NBSP, ideographic space, line separator
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},            // zero-width space is not White_Space
      {"\xFF \xFF", "\xFF \xFF"},                    // invalid bytes count as non-space
      {" \xD0\x96 ", "\xD0\x96"},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode_space(c.in), c.out) << c.in;
}
