// The text of the agent context and the titles of its sections.

#include <array>

#include "inject/compile.h"

namespace vesk_graph::inject {

namespace {

constexpr std::array<std::string_view, kSectionCount> kTitles = {
    "### Recent commitment changes", "### Decisions to preserve", "### Still unresolved", "### Active tasks",
    "### Recent work",
};

}  // namespace

// An out-of-range section yields an empty title instead of reading past kTitles.
std::string_view section_title(Section section) noexcept {
  const auto i = static_cast<std::size_t>(section);
  return i < kTitles.size() ? kTitles[i] : std::string_view{};
}

namespace detail {

std::string render(const std::optional<std::string>& profile, const std::vector<Candidate>& items,
                   const std::vector<std::size_t>& included, std::uint64_t withheld) {
  std::string text;
  text.append(kHeading).append(kPreamble);
  if (profile) text.append(kWorkingContextTitle).append(*profile);
  // Sections are written in enum order, whatever the inclusion order; within a section the items
  // keep their inclusion order, and a section with no included item gets no title.
  for (std::size_t s = 0; s < kSectionCount; ++s) {
    bool titled = false;
    for (const std::size_t i : included) {
      const Item& item = items[i].item;
      if (static_cast<std::size_t>(item.section) != s) continue;
      if (!titled) text.append(kTitles[s]).push_back('\n');
      titled = true;
      text.append(item.text).push_back('\n');
    }
  }
  // Either line ends in a line feed, since overflow_line ends with kClosingLine.
  text.append(withheld > 0 ? overflow_line(withheld) : std::string(kClosingLine));
  return text;
}

}  // namespace detail
}  // namespace vesk_graph::inject
