#include "visual_pack_files.hpp"

#include "common/io/hash.hpp"
#include "fakes/archive_builder.hpp"

namespace bm::demo {

namespace {

// Lines that do not compress away, so the archive keeps its size.
std::string filler(const std::string& seed, int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "// " + hash::sha256_hex(seed + std::to_string(i)) + "\n";
  return text;
}

}  // namespace

std::string visual_pack_zip(const minecraft::VisualPack& pack) {
  const std::string name(pack.file);
  if (pack.kind == "resourcepack") {
    return test::make_zip({
        {.name = "pack.mcmeta",
         .content = R"({"pack": {"pack_format": 1, "description": "Демо: )" + name + R"("}})" "\n"},
        {.name = "assets/minecraft/demo.txt", .content = filler(name, 40)},
    });
  }
  return test::make_zip({
      {.name = "shaders/shaders.properties", .content = "# Демо: " + name + "\nsun=true\n"},
      {.name = "shaders/final.vsh",
       .content = "#version 120\nvarying vec4 texcoord;\nvoid main() {\n  gl_Position = ftransform();\n"
                  "  texcoord = gl_MultiTexCoord0;\n}\n"},
      {.name = "shaders/final.fsh",
       .content = "#version 120\nuniform sampler2D gcolor;\nvarying vec4 texcoord;\nvoid main() {\n"
                  "  gl_FragColor = texture2D(gcolor, texcoord.st);\n}\n" + filler(name, 40)},
  });
}

}  // namespace bm::demo
