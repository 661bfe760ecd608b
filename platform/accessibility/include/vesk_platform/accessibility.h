#pragma once
// The accessibility tree of the running applications, as the capture code reads it.
//
// The seam keeps the shape of the macOS accessibility interface that the capture code is written
// against: elements (the system-wide one for keyboard focus, one per application), attribute values
// copied by name with the framework's status codes, an attribute-name listing, a per-element
// messaging time-out and a trust check. On Linux the tree is AT-SPI 2's, and its roles, states and
// interfaces are presented under the attribute names below. Any exception inside a call is caught at
// the seam and reported as `Raised`, never let through.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace vesk_platform::accessibility {

// Status codes of attribute calls.
inline constexpr int kSuccess = 0;
inline constexpr int kErrorFailure = -25200;
inline constexpr int kErrorInvalidElement = -25202;
inline constexpr int kErrorCannotComplete = -25204;
inline constexpr int kErrorAttributeUnsupported = -25205;
inline constexpr int kErrorNotImplemented = -25208;
inline constexpr int kErrorApiDisabled = -25211;
inline constexpr int kErrorNoValue = -25212;

// Attribute names the Linux tree answers.
inline constexpr const char* kFocusedElement = "AXFocusedUIElement";
inline constexpr const char* kRole = "AXRole";
inline constexpr const char* kSubrole = "AXSubrole";
inline constexpr const char* kRoleDescription = "AXRoleDescription";
inline constexpr const char* kTitle = "AXTitle";
inline constexpr const char* kWindows = "AXWindows";
inline constexpr const char* kPosition = "AXPosition";
inline constexpr const char* kSize = "AXSize";
inline constexpr const char* kMain = "AXMain";
inline constexpr const char* kMinimized = "AXMinimized";
inline constexpr const char* kDocument = "AXDocument";
inline constexpr const char* kUrl = "AXURL";
inline constexpr const char* kIdentifier = "AXIdentifier";
inline constexpr const char* kModal = "AXModal";
inline constexpr const char* kFocused = "AXFocused";

// Role and subrole texts under which a password entry appears.
inline constexpr const char* kTextFieldRole = "AXTextField";
inline constexpr const char* kSecureTextFieldRole = "AXSecureTextField";

struct Point {
  double x = 0.0;
  double y = 0.0;
};
struct Size {
  double width = 0.0;
  double height = 0.0;
};
struct Url {
  std::string text;
};
// A value of a type the reads never use.
struct OtherValue {};

class Element;
using ElementRef = std::shared_ptr<const Element>;

using Value = std::variant<OtherValue, std::string, Url, bool, double, Point, Size, ElementRef, std::vector<ElementRef>>;

// The call raised inside the framework.
struct Raised {};
template <class T>
using Guarded = std::expected<T, Raised>;

struct AttributeReply {
  int status = kSuccess;
  std::optional<Value> value;  // only with kSuccess; none: the attribute has no value
};

struct NamesReply {
  int status = kSuccess;
  std::vector<Value> names;  // normally texts
};

class Element {
 public:
  virtual ~Element() = default;
  virtual Guarded<AttributeReply> copy_attribute_value(std::string_view name) const = 0;
  virtual Guarded<NamesReply> copy_attribute_names() const = 0;
  // How long a call on this element waits for the application to answer; gives a status.
  virtual Guarded<int> set_messaging_timeout(float seconds) const = 0;
};

class Accessibility {
 public:
  virtual ~Accessibility() = default;
  // Whether this process may read the tree; never prompts.
  virtual Guarded<bool> is_process_trusted() = 0;
  // Null when no element could be made.
  virtual Guarded<ElementRef> create_system_wide() = 0;
  virtual Guarded<ElementRef> create_application(pid_t pid) = 0;
};

// AT-SPI 2 over the accessibility bus. Trusted when the session's accessibility bus says it is
// enabled (org.a11y.Status.IsEnabled), since applications only publish their trees then. Calls are
// serialised process-wide (libatspi is not thread-safe); an application element's calls wait at most
// its messaging time-out. A running application that publishes no tree (an X client without a
// toolkit bridge, such as xterm) gets an application element without windows; no element is made
// for a process that does not exist, or while the bus cannot be asked. One instance serves the
// whole process.
Accessibility& atspi_accessibility();

// How long AT-SPI calls wait when an element sets no time-out of its own.
inline constexpr int kAtspiDefaultTimeoutMs = 800;

}  // namespace vesk_platform::accessibility
