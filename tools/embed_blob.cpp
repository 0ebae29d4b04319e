// Turns a binary file into a C++ source that defines EmbeddedCatalogBlob(),
// so native builds carry the catalog the way tovra.exe carries its resource.
//   embed_blob INPUT OUTPUT.cpp
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: embed_blob INPUT OUTPUT.cpp\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "embed_blob: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out =
      "// Generated from the catalog blob by embed_blob; do not edit.\n"
      "#include \"catalog/embedded_catalog.h\"\n\nnamespace {\n"
      "// A string literal compiles far faster than a brace list of this size.\n"
      "const char kBlob[] =\n\"";
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Three-digit octal escapes can never swallow the character after them.
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\%03o", bytes[i]);
    out += escape;
    if (i % 64 == 63) out += "\"\n\"";
  }
  out +=
      "\";\n}  // namespace\n\nnamespace tovra {\nBlobView EmbeddedCatalogBlob() {\n"
      "  return {reinterpret_cast<const uint8_t*>(kBlob), sizeof(kBlob) - 1};\n}\n}  // namespace tovra\n";
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << out;
  return file ? 0 : 1;
}
