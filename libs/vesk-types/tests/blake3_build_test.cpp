// The BLAKE3 build against the published test vectors and Debian's b3sum.

#include <blake3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string hex_of(const uint8_t* bytes, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

std::string blake3_hex(const std::vector<uint8_t>& input) {
  blake3_hasher h;
  blake3_hasher_init(&h);
  blake3_hasher_update(&h, input.data(), input.size());
  uint8_t out[BLAKE3_OUT_LEN];
  blake3_hasher_finalize(&h, out, sizeof out);
  return hex_of(out, sizeof out);
}

// The published vectors hash the repeating byte pattern 0, 1, ..., 250.
std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i % 251);
  return v;
}

TEST(Blake3, PublishedVectors) {
  struct Case {
    size_t len;
    const char* hash;
  };
  const Case cases[] = {
      {0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
      {1, "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213"},
      {1024, "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7"},
  };
  for (const auto& c : cases) EXPECT_EQ(blake3_hex(pattern(c.len)), c.hash) << "length " << c.len;
}

// b3sum is a separate implementation: sizes around the chunk (1024) and SIMD batch boundaries
// exercise the dispatcher's wide paths, which short inputs never reach.
TEST(Blake3, AgreesWithB3sum) {
  if (std::system("command -v b3sum >/dev/null 2>&1") != 0) GTEST_SKIP() << "b3sum not installed";
  auto dir = std::filesystem::temp_directory_path() / ("vesk-b3-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (size_t len : {63u, 64u, 65u, 1023u, 1025u, 2048u, 4097u, 16385u, 65537u, 1000003u}) {
    auto input = pattern(len);
    auto file = dir / "input";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(input.data()), input.size());
    std::string cmd = "b3sum --no-names '" + file.string() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[128] = {};
    ASSERT_NE(fgets(buf, sizeof buf, p), nullptr);
    pclose(p);
    std::string expected(buf);
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == ' ')) expected.pop_back();
    EXPECT_EQ(blake3_hex(input), expected) << "length " << len;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
