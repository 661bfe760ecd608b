// The exclusion tests the daemon builds from its privacy rules.

#include <gtest/gtest.h>

#include "vesk_capture/exclusion.h"

namespace vesk_capture::exclusion {
namespace {

using vesk_store::blocklist::Blocklist;
using vesk_store::blocklist::Rule;
using vesk_store::blocklist::RuleKind;

std::shared_ptr<const Blocklist> rules() {
  return std::make_shared<const Blocklist>(std::vector<Rule>{
      {.pattern = "com.bitwarden.desktop", .allow = false, .builtin = true, .kind = RuleKind::bundle_id},
      {.pattern = "password", .allow = false, .builtin = true, .kind = RuleKind::window_title_substr},
      {.pattern = "banking", .allow = false, .builtin = false, .kind = RuleKind::app_name_substr},
  });
}

TEST(BundleTest, ExcludesOnlyWhatTheIdentifierAloneBlocks) {
  const BundleTest test = bundle_test(rules());
  EXPECT_TRUE(test("com.bitwarden.desktop"));
  EXPECT_TRUE(test("COM.Bitwarden.Desktop"));
  EXPECT_FALSE(test("org.gnome.Maps"));
  // A window without an application has nothing the rules could match at start.
  EXPECT_FALSE(test(std::nullopt));
  EXPECT_FALSE(bundle_test(nullptr)("org.gnome.Maps"));
}

TEST(WindowTest, UsesIdentifierNameAndTitleAndFailsClosedOnMissingData) {
  const WindowTest test = window_test(rules());
  auto window = [](std::optional<std::string> bundle, std::optional<std::string> name,
                   std::optional<std::string> title) {
    windows::WindowInfo w;
    w.bundle_id = std::move(bundle);
    w.owner_name = std::move(name);
    w.title = std::move(title);
    if (!w.title) w.unavailable.push_back(windows::Unavailable::Title);
    if (!w.bundle_id) w.unavailable.push_back(windows::Unavailable::BundleId);
    return w;
  };
  EXPECT_FALSE(test(window("org.gnome.Maps", "Maps", "Berlin")));
  EXPECT_TRUE(test(window("com.bitwarden.desktop", "Bitwarden", "Vault")));
  EXPECT_TRUE(test(window("org.gnome.Maps", "Maps", "Reset Password")));
  EXPECT_TRUE(test(window("org.example.Bank", "MyBanking", "Home")));
  EXPECT_TRUE(test(window("org.gnome.Maps", "Maps", std::nullopt)));  // a title rule exists
  EXPECT_TRUE(test(window(std::nullopt, "Maps", "Berlin")));
  // Without title rules a missing title is no reason to leave the window out.
  const WindowTest lenient = window_test(std::make_shared<const Blocklist>());
  EXPECT_FALSE(lenient(window("org.gnome.Maps", "Maps", std::nullopt)));
}

}  // namespace
}  // namespace vesk_capture::exclusion
