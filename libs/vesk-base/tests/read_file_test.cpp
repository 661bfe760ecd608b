// Reading a whole regular file: what is read, and what is refused without waiting.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "vesk_base/read_file.h"
#include "vesk_testing/temp_dir.h"

namespace vesk_base {
namespace {

TEST(ReadRegularFile, ReadsARegularFileWithinItsBoundAndRefusesEverythingElse) {
  vesk_testing::TempDir dir;
  std::ofstream(dir / "small") << "abc";
  std::ofstream(dir / "large") << "abcd";
  // No writer ever opens it: a blocking open would wait for ever.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

  EXPECT_EQ(read_regular_file(dir / "small", 3).value(), "abc");
  struct Case {
    const char* name;
    std::string text;
  };
  for (const Case& c : {Case{"large", "larger than 3 bytes"}, Case{"fifo", "not a regular file"},
                        Case{"missing", "No such file or directory"}, Case{".", "Is a directory"}}) {
    const auto read = read_regular_file(dir / c.name, 3);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().text(), c.text) << c.name;
  }
}

}  // namespace
}  // namespace vesk_base
