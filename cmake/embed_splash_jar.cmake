# cmake -DIN=file -DOUT=file.cpp -P embed_splash_jar.cmake: writes the bytes of IN as
# bm::minecraft::splash_jar_data / splash_jar_size.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.\n#include <cstddef>\nnamespace bm::minecraft {\nextern const unsigned char splash_jar_data[] = {\n${bytes}\n};\nextern const std::size_t splash_jar_size = ${size};\n}\n")
