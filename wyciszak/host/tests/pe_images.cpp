// Writes the files the loading tests offer the host as plug-ins, into the folder given: an
// empty file, a text file, a PE file cut short (the start of the real DLL given), a 64-bit
// DLL's headers, a 16-bit DLL's and a 32-bit DLL that Windows refuses for its layout.
//   pe_images <folder> <a 32-bit DLL>
#include "wyciszak/host/tests/pe_images.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool write(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pe_images <folder> <a 32-bit DLL>\n");
    return 1;
  }
  const std::string folder = std::string(argv[1]) + "/";
  std::ifstream dll(argv[2], std::ios::binary);
  const std::string real((std::istreambuf_iterator<char>(dll)), std::istreambuf_iterator<char>());
  TestImage win64;
  win64.machine = PE_MACHINE_AMD64;
  win64.magic = PE_MAGIC_PE64;
  // Headers the probe passes and Windows refuses: sections aligned closer than in the file.
  std::string misaligned = testImage();
  const uint32_t alignment = 0x100;
  putRecord(misaligned, kTestOptionalOffset + offsetof(OptionalHeader32, sectionAlignment),
            alignment);
  const bool ok = real.size() > 1024 && write(folder + "empty.dll", "") &&
                  write(folder + "text.dll", "contact ala 1 100\n") &&
                  write(folder + "truncated.dll", real.substr(0, 1024)) &&
                  write(folder + "win64.dll", testImage(win64)) &&
                  write(folder + "misaligned.dll", misaligned) &&
                  write(folder + "ne16.dll", testNeImage(NE_LIBRARY));
  if (!ok) std::fprintf(stderr, "pe_images: cannot write the files into %s\n", argv[1]);
  return ok ? 0 : 1;
}
