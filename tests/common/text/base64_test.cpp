#include <gtest/gtest.h>

#include "common/text/base64.hpp"

using namespace bm;

TEST(Base64, BothAlphabetsAndStrictDecoding) {
  const std::string bytes("\xfb\xff\x00\x10 ok", 7);
  EXPECT_EQ(base64::encode(bytes), "+/8AECBvaw==");
  EXPECT_EQ(base64::encode_url_nopad(bytes), "-_8AECBvaw");
  EXPECT_EQ(base64::encode(""), "");
  auto back = base64::decode("+/8AECBvaw==");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, bytes);
  for (const char* bad : {"+/8AECBvaw", "-_8AECBvaw==", "+/8A ECBvaw==", "a===", "+/8AECBvaw==x"}) {
    EXPECT_FALSE(base64::decode(bad)) << bad;
  }
}
