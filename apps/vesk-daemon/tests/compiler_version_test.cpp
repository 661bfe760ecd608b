// The context compiler's version text against a separate BLAKE3 implementation (Debian's b3sum).

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "vesk_daemon/relations/compiler_version.h"
#include "vesk_testing/temp_dir.h"

namespace {

// The bytes the version is the digest of.
std::string version_input() {
  std::string bytes("vesk-context-compiler-v1", 24);
  bytes.push_back('\0');
  for (const std::uint64_t v : std::array<std::uint64_t, 6>{600, 3'888'000'000, 200, 4, 604'800'000, 64})
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return bytes;
}

TEST(CompilerVersion, IsTheDigestOfTheCompilerParameters) {
  const std::string_view version = vesk_daemon::compiler_version();
  ASSERT_EQ(version.size(), 23u);
  EXPECT_TRUE(version.starts_with("context-v1+"));
  for (const char c : version.substr(11)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;
  // The same text, at the same place, every time it is asked for.
  EXPECT_EQ(vesk_daemon::compiler_version().data(), version.data());

  if (std::system("command -v b3sum >/dev/null 2>&1") != 0) GTEST_SKIP() << "b3sum not installed";
  vesk_testing::TempDir dir;
  const auto file = dir / "input";
  const std::string input = version_input();
  ASSERT_EQ(input.size(), 73u);
  std::ofstream(file, std::ios::binary) << input;
  const std::string cmd = "b3sum --no-names '" + file.string() + "'";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::array<char, 65> hex{};
  const std::size_t got = std::fread(hex.data(), 1, 64, pipe);
  pclose(pipe);
  ASSERT_EQ(got, 64u);
  EXPECT_EQ(version.substr(11), std::string_view(hex.data(), 12));
}

}  // namespace
