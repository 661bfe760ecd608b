// The accessibility reads over a hand-built tree: trust, focus, window matching, documents and the
// mapping of framework failures.

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_capture/accessibility.h"
#include "vesk_platform/accessibility_fake.h"

namespace vesk_capture::ax {
namespace {

namespace p = vesk_platform::accessibility;
using p::FakeAccessibility;
using p::FakeElement;

constexpr pid_t kPid = 4242;

using TextResult = AxResult<std::optional<std::string>>;
TextResult found(const char* text) { return std::optional<std::string>(text); }
TextResult nothing() { return std::optional<std::string>(); }
const Rect kWindow{100, 50, 800, 600};

std::shared_ptr<FakeElement> window_at(const Rect& r) {
  auto w = p::fake_element();
  w->set(p::kPosition, p::Point{r.x, r.y}).set(p::kSize, p::Size{r.width, r.height});
  return w;
}

std::shared_ptr<FakeElement> add_app(FakeAccessibility& ax, std::vector<std::shared_ptr<FakeElement>> windows) {
  auto app = p::fake_element();
  std::vector<p::ElementRef> refs(windows.begin(), windows.end());
  app->set(p::kWindows, refs);
  ax.apps[kPid] = app;
  return app;
}

std::shared_ptr<FakeElement> focus(FakeAccessibility& ax) {
  auto focused = p::fake_element();
  ax.system_wide->set(p::kFocusedElement, p::ElementRef(focused));
  return focused;
}

TEST(AxUnavailable, DebugFormIsTheVariantName) {
  EXPECT_EQ(debug_name(AxUnavailable::NotPermitted), "NotPermitted");
  EXPECT_EQ(debug_name(AxUnavailable::Gone), "Gone");
  EXPECT_EQ(debug_name(AxUnavailable::Raised), "Raised");
  EXPECT_EQ(debug_name(AxUnavailable::NoMatchingWindow), "NoMatchingWindow");
  testing::internal::CaptureStdout();
  std::cout << AxUnavailable::Gone;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Gone");
}

TEST(AxReads, UntrustedProcessNeverTouchesTheTree) {
  for (bool raises : {false, true}) {
    FakeAccessibility ax;
    ax.trusted = false;
    ax.trust_raises = raises;
    add_app(ax, {window_at(kWindow)});
    EXPECT_EQ(secure_field_focused(ax).error(), AxUnavailable::NotPermitted);
    EXPECT_EQ(document_url_at(ax, kPid, kWindow).error(), AxUnavailable::NotPermitted);
    EXPECT_EQ(focused_role(ax).error(), AxUnavailable::NotPermitted);
    EXPECT_EQ(window_frames(ax, kPid).error(), AxUnavailable::NotPermitted);
    EXPECT_EQ(window_vocabulary(ax, kPid).error(), AxUnavailable::NotPermitted);
    EXPECT_EQ(ax.tree_calls, 0);
  }
}

TEST(AxAttr, FrameworkStatusesMapToReasons) {
  struct Case {
    int status;
    std::optional<AxUnavailable> error;  // none: a successful read without a value
  };
  const Case cases[] = {
      {p::kErrorNoValue, std::nullopt},
      {p::kErrorNotImplemented, std::nullopt},
      {p::kErrorAttributeUnsupported, std::nullopt},
      {p::kErrorApiDisabled, AxUnavailable::NotPermitted},
      {p::kErrorInvalidElement, AxUnavailable::Gone},
      {p::kErrorCannotComplete, AxUnavailable::Gone},
      {p::kErrorFailure, AxUnavailable::Gone},
  };
  for (const auto& c : cases) {
    FakeElement element;
    element.set_status("AXThing", c.status);
    auto value = imp::attr(element, "AXThing");
    if (c.error) {
      ASSERT_FALSE(value) << c.status;
      EXPECT_EQ(value.error(), *c.error) << c.status;
    } else {
      ASSERT_TRUE(value) << c.status;
      EXPECT_FALSE(*value) << c.status;
    }
  }
  FakeElement element;
  element.set_raises("AXThing").set_empty("AXNothing").set("AXText", std::string("x"));
  EXPECT_EQ(imp::attr(element, "AXThing").error(), AxUnavailable::Raised);
  EXPECT_FALSE(*imp::attr(element, "AXNothing"));
  EXPECT_EQ(std::get<std::string>(**imp::attr(element, "AXText")), "x");
}

TEST(AxElements, CreationFailuresAndTheAppTimeout) {
  FakeAccessibility ax;
  auto app = add_app(ax, {});
  ASSERT_TRUE(imp::app_element(ax, kPid));
  EXPECT_EQ(app->timeout(), imp::kAppMessagingTimeoutSeconds);
  EXPECT_EQ(imp::app_element(ax, kPid + 1).error(), AxUnavailable::Gone);

  // A time-out that cannot be set does not stop the read.
  app->set_timeout_raises();
  EXPECT_TRUE(imp::app_element(ax, kPid));

  ax.app_raises = true;
  EXPECT_EQ(imp::app_element(ax, kPid).error(), AxUnavailable::Raised);

  ax.system_wide_raises = true;
  EXPECT_EQ(secure_field_focused(ax).error(), AxUnavailable::Raised);
  ax.system_wide_raises = false;
  ax.system_wide = nullptr;
  EXPECT_EQ(secure_field_focused(ax).error(), AxUnavailable::Gone);
  EXPECT_EQ(focused_role(ax).error(), AxUnavailable::Gone);
}

TEST(AxSecureField, RoleOrSubroleMarksASecureField) {
  struct Case {
    std::optional<std::string> role;
    std::optional<std::string> subrole;
    bool secure;
  };
  const Case cases[] = {
      {"AXSecureTextField", std::nullopt, true},
      {"AXTextField", "AXSecureTextField", true},
      {"AXTextField", std::nullopt, false},
      {"AXTextField", "AXSearchField", false},
      {std::nullopt, std::nullopt, false},
      {"axsecuretextfield", std::nullopt, false},
  };
  for (const auto& c : cases) {
    FakeAccessibility ax;
    auto focused = focus(ax);
    if (c.role) focused->set(p::kRole, *c.role);
    if (c.subrole) focused->set(p::kSubrole, *c.subrole);
    auto secure = secure_field_focused(ax);
    ASSERT_TRUE(secure);
    EXPECT_EQ(*secure, c.secure) << c.role.value_or("-") << " " << c.subrole.value_or("-");
  }
}

TEST(AxSecureField, NoFocusAndFailedReads) {
  FakeAccessibility ax;
  ax.system_wide->set_empty(p::kFocusedElement);
  EXPECT_EQ(secure_field_focused(ax), false);
  ax.system_wide->set_status(p::kFocusedElement, p::kErrorNoValue);
  EXPECT_EQ(secure_field_focused(ax), false);
  // A focus value that is not an element is no focus either.
  ax.system_wide->set(p::kFocusedElement, std::string("AXTextField"));
  EXPECT_EQ(secure_field_focused(ax), false);

  ax.system_wide->set_status(p::kFocusedElement, p::kErrorCannotComplete);
  EXPECT_EQ(secure_field_focused(ax).error(), AxUnavailable::Gone);

  auto focused = focus(ax);
  focused->set(p::kRole, std::string("AXSecureTextField")).set_raises(p::kSubrole);
  EXPECT_EQ(secure_field_focused(ax), true);  // the role settles it; the subrole is never read
  focused->set(p::kRole, std::string("AXTextField"));
  EXPECT_EQ(secure_field_focused(ax).error(), AxUnavailable::Raised);
  focused->set_status(p::kRole, p::kErrorApiDisabled);
  EXPECT_EQ(secure_field_focused(ax).error(), AxUnavailable::NotPermitted);
}

TEST(AxFocusedRole, DescribesTextAttributesInOrder) {
  FakeAccessibility ax;
  auto focused = focus(ax);
  focused->set(p::kRole, std::string("AXTextField")).set(p::kRoleDescription, std::string("text field"));
  EXPECT_EQ(focused_role(ax), found("AXRole=AXTextField  AXRoleDescription=text field"));

  focused->set(p::kSubrole, std::string("AXSecureTextField"));
  EXPECT_EQ(focused_role(ax),
            found("AXRole=AXTextField  AXSubrole=AXSecureTextField  AXRoleDescription=text field"));

  auto bare = focus(ax);
  bare->set(p::kRole, true);
  EXPECT_EQ(focused_role(ax), found(""));

  ax.system_wide->set_empty(p::kFocusedElement);
  EXPECT_EQ(focused_role(ax), nothing());

  auto broken = focus(ax);
  broken->set(p::kRole, std::string("AXButton")).set_status(p::kSubrole, p::kErrorInvalidElement);
  EXPECT_EQ(focused_role(ax).error(), AxUnavailable::Gone);
}

TEST(AxDocumentUrl, WindowMatchesWithinTwoPoints) {
  struct Case {
    double offset;
    bool matches;
  };
  for (const Case c : {Case{0.0, true}, Case{2.0, true}, Case{-2.0, true}, Case{2.01, false}, Case{-2.01, false}}) {
    for (int component = 0; component < 4; ++component) {
      Rect r = kWindow;
      double* fields[] = {&r.x, &r.y, &r.width, &r.height};
      *fields[component] += c.offset;
      FakeAccessibility ax;
      auto w = window_at(r);
      w->set(p::kDocument, std::string("file:///tmp/a.txt"));
      add_app(ax, {w});
      auto url = document_url_at(ax, kPid, kWindow);
      if (c.matches) {
        ASSERT_TRUE(url) << c.offset << " in " << component;
        EXPECT_EQ(*url, std::optional<std::string>("file:///tmp/a.txt"));
      } else {
        ASSERT_FALSE(url) << c.offset << " in " << component;
        EXPECT_EQ(url.error(), AxUnavailable::NoMatchingWindow);
      }
    }
  }
  // Every component off by 2.0 at once still matches.
  FakeAccessibility ax;
  auto w = window_at(Rect{102, 48, 802, 598});
  w->set(p::kDocument, std::string("file:///tmp/b.txt"));
  add_app(ax, {w});
  EXPECT_EQ(document_url_at(ax, kPid, kWindow), found("file:///tmp/b.txt"));
}

TEST(AxDocumentUrl, ChoosingAmongWindows) {
  auto doc_window = [](const char* doc) {
    auto w = window_at(kWindow);
    w->set(p::kDocument, std::string(doc));
    return w;
  };
  {  // Minimized windows are passed over; a non-boolean AXMinimized is not minimized.
    FakeAccessibility ax;
    auto hidden = doc_window("file:///hidden");
    hidden->set(p::kMinimized, true);
    auto shown = doc_window("file:///shown");
    shown->set(p::kMinimized, std::string("yes"));
    add_app(ax, {hidden, shown});
    EXPECT_EQ(document_url_at(ax, kPid, kWindow), found("file:///shown"));
  }
  {  // Two candidates, one main.
    FakeAccessibility ax;
    auto a = doc_window("file:///a");
    a->set(p::kMain, false);
    auto b = doc_window("file:///b");
    b->set(p::kMain, true);
    add_app(ax, {a, b});
    EXPECT_EQ(document_url_at(ax, kPid, kWindow), found("file:///b"));
  }
  {  // Two main ones, or none: ambiguous.
    for (bool main : {true, false}) {
      FakeAccessibility ax;
      auto a = doc_window("file:///a");
      auto b = doc_window("file:///b");
      a->set(p::kMain, main);
      b->set(p::kMain, main);
      add_app(ax, {a, b});
      EXPECT_EQ(document_url_at(ax, kPid, kWindow).error(), AxUnavailable::NoMatchingWindow);
    }
  }
  {  // A window elsewhere and one without a rectangle are not candidates.
    FakeAccessibility ax;
    auto elsewhere = window_at(Rect{0, 0, 10, 10});
    auto no_rect = p::fake_element();
    no_rect->set(p::kPosition, p::Point{100, 50});  // no size
    add_app(ax, {elsewhere, no_rect});
    EXPECT_EQ(document_url_at(ax, kPid, kWindow).error(), AxUnavailable::NoMatchingWindow);
  }
  {  // No windows at all.
    FakeAccessibility ax;
    add_app(ax, {});
    EXPECT_EQ(document_url_at(ax, kPid, kWindow).error(), AxUnavailable::NoMatchingWindow);
    ax.apps[kPid]->set_empty(p::kWindows);
    EXPECT_EQ(document_url_at(ax, kPid, kWindow).error(), AxUnavailable::NoMatchingWindow);
  }
  {  // An unknown process.
    FakeAccessibility ax;
    EXPECT_EQ(document_url_at(ax, kPid, kWindow).error(), AxUnavailable::Gone);
  }
}

TEST(AxDocumentUrl, DocumentThenUrl) {
  struct Case {
    std::function<void(FakeElement&)> setup;
    AxResult<std::optional<std::string>> expected;
  };
  const Case cases[] = {
      {[](FakeElement& w) { w.set(p::kDocument, std::string("file:///doc")).set(p::kUrl, p::Url{"https://x"}); },
       std::optional<std::string>("file:///doc")},
      {[](FakeElement& w) { w.set(p::kDocument, std::string("")).set(p::kUrl, p::Url{"https://example.com/a"}); },
       std::optional<std::string>("https://example.com/a")},
      {[](FakeElement& w) { w.set(p::kDocument, p::Url{"file:///as-url"}); }, std::optional<std::string>("file:///as-url")},
      {[](FakeElement& w) { w.set(p::kDocument, 3.0).set(p::kUrl, std::string("https://y")); },
       std::optional<std::string>("https://y")},
      {[](FakeElement& w) { w.set_status(p::kDocument, p::kErrorAttributeUnsupported); }, std::optional<std::string>()},
      {[](FakeElement& w) { w.set(p::kDocument, std::string("")).set(p::kUrl, p::Url{""}); },
       std::optional<std::string>()},
      {[](FakeElement& w) { w.set_status(p::kDocument, p::kErrorCannotComplete); },
       std::unexpected(AxUnavailable::Gone)},
      {[](FakeElement& w) { w.set_empty(p::kDocument).set_raises(p::kUrl); }, std::unexpected(AxUnavailable::Raised)},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    FakeAccessibility ax;
    auto w = window_at(kWindow);
    cases[i].setup(*w);
    add_app(ax, {w});
    EXPECT_EQ(document_url_at(ax, kPid, kWindow), cases[i].expected) << "case " << i;
  }
}

TEST(AxDocumentUrl, ReadErrorsOnTheWayAreReturned) {
  {
    FakeAccessibility ax;
    auto w = window_at(kWindow);
    w->set_status(p::kSize, p::kErrorInvalidElement);
    add_app(ax, {w});
    EXPECT_EQ(document_url_at(ax, kPid, kWindow).error(), AxUnavailable::Gone);
  }
  {
    FakeAccessibility ax;
    auto w = window_at(kWindow);
    w->set_raises(p::kMinimized);
    add_app(ax, {w});
    EXPECT_EQ(document_url_at(ax, kPid, kWindow).error(), AxUnavailable::Raised);
  }
  {
    FakeAccessibility ax;
    auto a = window_at(kWindow);
    auto b = window_at(kWindow);
    a->set_status(p::kMain, p::kErrorApiDisabled);
    add_app(ax, {a, b});
    EXPECT_EQ(document_url_at(ax, kPid, kWindow).error(), AxUnavailable::NotPermitted);
  }
  {
    FakeAccessibility ax;
    add_app(ax, {})->set_status(p::kWindows, p::kErrorCannotComplete);
    EXPECT_EQ(document_url_at(ax, kPid, kWindow).error(), AxUnavailable::Gone);
  }
}

TEST(AxWindowFrames, RectanglesOfWindowsThatHaveThem) {
  FakeAccessibility ax;
  auto no_size = p::fake_element();
  no_size->set(p::kPosition, p::Point{1, 2});
  auto wrong_type = p::fake_element();
  wrong_type->set(p::kPosition, std::string("1,2")).set(p::kSize, p::Size{3, 4});
  add_app(ax, {window_at(Rect{0, 0, 10, 20}), no_size, wrong_type, window_at(Rect{5, 6, 7, 8})});
  EXPECT_EQ(window_frames(ax, kPid), (std::vector<Rect>{{0, 0, 10, 20}, {5, 6, 7, 8}}));

  ax.apps[kPid]->set_empty(p::kWindows);
  EXPECT_EQ(window_frames(ax, kPid), std::vector<Rect>{});

  auto broken = window_at(Rect{0, 0, 1, 1});
  broken->set_raises(p::kPosition);
  add_app(ax, {broken});
  EXPECT_EQ(window_frames(ax, kPid).error(), AxUnavailable::Raised);
  EXPECT_EQ(window_frames(ax, kPid + 1).error(), AxUnavailable::Gone);
}

TEST(AxWindowVocabulary, NamesAndLines) {
  FakeAccessibility ax;
  auto w = window_at(Rect{10, 20, 300, 200});
  w->set_names({std::string("AXRole"), 1.0, std::string("AXMain")})
      .set(p::kRole, std::string("AXWindow"))
      .set(p::kSubrole, std::string("AXStandardWindow"))
      .set(p::kIdentifier, std::string("main-window"))
      .set(p::kModal, false)
      .set(p::kMain, true)
      .set(p::kFocused, false)
      .set(p::kMinimized, std::string("no"));
  auto no_rect = p::fake_element();
  auto quiet = window_at(Rect{0, 0, 5, 5});
  quiet->set_names({std::string("AXRole")}, p::kErrorCannotComplete);
  add_app(ax, {w, no_rect, quiet});

  auto vocabulary = window_vocabulary(ax, kPid);
  ASSERT_TRUE(vocabulary);
  ASSERT_EQ(vocabulary->size(), 2u);
  const auto& first = (*vocabulary)[0];
  EXPECT_EQ(first.frame, (Rect{10, 20, 300, 200}));
  EXPECT_EQ(first.attribute_names, (std::vector<std::string>{"AXRole", "AXMain"}));
  EXPECT_EQ(first.lines, (std::vector<std::string>{"AXRole=AXWindow", "AXSubrole=AXStandardWindow",
                                                   "AXIdentifier=main-window", "AXMain=Some(true)",
                                                   "AXFocused=Some(false)", "AXMinimized=None"}));
  const auto& second = (*vocabulary)[1];
  EXPECT_TRUE(second.attribute_names.empty());  // a framework error lists no names
  EXPECT_EQ(second.lines, (std::vector<std::string>{"AXMain=None", "AXFocused=None", "AXMinimized=None"}));
}

TEST(AxWindowVocabulary, Failures) {
  {
    FakeAccessibility ax;
    auto w = window_at(kWindow);
    w->set_names_raise();
    add_app(ax, {w});
    EXPECT_EQ(window_vocabulary(ax, kPid).error(), AxUnavailable::Raised);
  }
  {
    FakeAccessibility ax;
    auto w = window_at(kWindow);
    w->set_status(p::kFocused, p::kErrorFailure);
    add_app(ax, {w});
    EXPECT_EQ(window_vocabulary(ax, kPid).error(), AxUnavailable::Gone);
  }
  {
    FakeAccessibility ax;
    add_app(ax, {})->set_status(p::kWindows, p::kErrorApiDisabled);
    EXPECT_EQ(window_vocabulary(ax, kPid).error(), AxUnavailable::NotPermitted);
    ax.apps[kPid]->set_empty(p::kWindows);
    EXPECT_EQ(window_vocabulary(ax, kPid), std::vector<WindowVocabulary>{});
  }
}

TEST(AxHelpers, UrlStringsAndRectangles) {
  EXPECT_EQ(imp::as_url_string(p::Value(std::string("a"))), std::optional<std::string>("a"));
  EXPECT_EQ(imp::as_url_string(p::Value(p::Url{"https://b"})), std::optional<std::string>("https://b"));
  EXPECT_EQ(imp::as_url_string(p::Value(true)), std::nullopt);
  EXPECT_EQ(imp::as_url_string(p::Value(p::OtherValue{})), std::nullopt);

  FakeElement element;
  element.set_raises(p::kPosition).set_raises(p::kSize);
  EXPECT_EQ(imp::rect_of(element).error(), AxUnavailable::Raised);
  element.set(p::kPosition, p::Point{1, 2}).set_status(p::kSize, p::kErrorInvalidElement);
  EXPECT_EQ(imp::rect_of(element).error(), AxUnavailable::Gone);
  element.set(p::kSize, p::Size{3, 4});
  EXPECT_EQ(imp::rect_of(element), (AxResult<std::optional<Rect>>(Rect{1, 2, 3, 4})));
}

}  // namespace
}  // namespace vesk_capture::ax
