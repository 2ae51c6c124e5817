// The icons and the drag pointer are compiled into the program and handed to the desktop, so
// each must be a PNG of the size its user expects. Reads only the PNG header.

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct PngHeader {
  bool ok = false;
  uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
};

uint32_t BigEndian32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

PngHeader ReadPngHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<unsigned char, 26> head{};
  in.read(reinterpret_cast<char*>(head.data()), head.size());
  PngHeader h;
  const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!in || !std::equal(signature, signature + 8, head.begin())) return h;
  if (std::string(head.begin() + 12, head.begin() + 16) != "IHDR") return h;
  h.ok = true;
  h.width = BigEndian32(&head[16]);
  h.height = BigEndian32(&head[20]);
  h.bit_depth = head[24];
  h.colour_type = head[25];
  return h;
}

TEST(ResourceImages, AreRgbaPngsOfTheirSize) {
  struct Row {
    const char* file;
    uint32_t size;
  };
  const Row rows[] = {
      {"icons/100.png", 32},
      {"icons/200.png", 32},
      {"icons/300.png", 32},
      {"icons/400.png", 32},
      {"icons/500.png", 32},
      {"icons/600.png", 32},
      {"icons/700.png", 32},
      {"pointers/10000.png", 32},
      {"icons/app/devodid-16.png", 16},
      {"icons/app/devodid-24.png", 24},
      {"icons/app/devodid-32.png", 32},
      {"icons/app/devodid-48.png", 48},
      {"icons/app/devodid-64.png", 64},
      {"icons/app/devodid-128.png", 128},
      {"icons/app/devodid-256.png", 256},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    PngHeader h = ReadPngHeader(std::string(DEVODID_RESOURCES) + "/" + row.file);
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(h.width, row.size);
    EXPECT_EQ(h.height, row.size);
    EXPECT_EQ(h.bit_depth, 8);
    EXPECT_EQ(h.colour_type, 6);  // RGBA: the icons have transparent surroundings
  }
}

}  // namespace
