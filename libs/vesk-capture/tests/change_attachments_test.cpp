#include "vesk_capture/change_attachments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk_capture::change::imp {
namespace {

using stream::imp::AttachmentDictionary;
using stream::imp::Rect;
using stream::imp::SampleBuffer;

SampleBuffer with(std::optional<std::vector<AttachmentDictionary>> attachments) {
  return SampleBuffer{nullptr, {}, std::move(attachments)};
}

const std::string kDirty(stream::imp::kDirtyRectsKey);
const std::string kStatus(stream::imp::kFrameStatusKey);

TEST(ChangeAttachments, DirtyArea) {
  using Rects = std::vector<std::optional<Rect>>;
  struct Case {
    const char* name;
    std::optional<std::vector<AttachmentDictionary>> attachments;
    std::optional<double> area;
  };
  const std::vector<Case> cases = {
      {"no attachment array", std::nullopt, std::nullopt},
      {"empty attachment array", std::vector<AttachmentDictionary>{}, std::nullopt},
      {"no such key", std::vector<AttachmentDictionary>{{{kStatus, std::int64_t{0}}}}, std::nullopt},
      {"empty rectangle array", std::vector<AttachmentDictionary>{{{kDirty, Rects{}}}}, 0.0},
      {"nothing converts", std::vector<AttachmentDictionary>{{{kDirty, Rects{std::nullopt}}}}, 0.0},
      {"sum of the readable ones",
       std::vector<AttachmentDictionary>{
           {{kDirty, Rects{Rect{0, 0, 10, 20}, std::nullopt, Rect{100, 100, 0.5, 4}}}}},
       202.0},
      {"a value that is not an array", std::vector<AttachmentDictionary>{{{kDirty, std::string("x")}}},
       std::nullopt},
      {"only the first dictionary counts",
       std::vector<AttachmentDictionary>{{}, {{kDirty, Rects{Rect{0, 0, 1, 1}}}}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dirty_area(with(c.attachments)), c.area) << c.name;
}

TEST(ChangeAttachments, FrameStatus) {
  struct Case {
    const char* name;
    std::optional<std::vector<AttachmentDictionary>> attachments;
    std::uint8_t status;
  };
  auto status_of = [](stream::imp::AttachmentValue v) {
    return std::vector<AttachmentDictionary>{{{kStatus, std::move(v)}}};
  };
  const std::vector<Case> cases = {
      {"no attachments", std::nullopt, 0},
      {"no key", std::vector<AttachmentDictionary>{{}}, 0},
      {"unreadable value", status_of(std::string("complete")), 0},
      {"complete", status_of(std::int64_t{0}), 0},
      {"idle", status_of(std::int64_t{1}), 1},
      {"blank", status_of(std::int64_t{2}), 2},
      {"suspended", status_of(std::int64_t{3}), 3},
      {"started", status_of(std::int64_t{4}), 3},
      {"stopped", status_of(std::int64_t{5}), 3},
      {"negative", status_of(std::int64_t{-2}), 3},
  };
  for (const auto& c : cases) EXPECT_EQ(frame_status(with(c.attachments)), c.status) << c.name;
}

TEST(ChangeAttachments, KeysOfTheFirstDictionaryInOrder) {
  EXPECT_TRUE(attachment_keys(with(std::nullopt)).empty());
  EXPECT_TRUE(attachment_keys(with(std::vector<AttachmentDictionary>{})).empty());
  auto keys = attachment_keys(with(std::vector<AttachmentDictionary>{
      {{"b", std::int64_t{1}}, {"a", std::int64_t{2}}}, {{"c", std::int64_t{3}}}}));
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a"}));
}

}  // namespace
}  // namespace vesk_capture::change::imp
