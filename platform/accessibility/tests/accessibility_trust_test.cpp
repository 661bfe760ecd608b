// The AT-SPI trust check against a stand-in accessibility bus service on a private message bus.

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <string>

#include "vesk_platform/accessibility.h"
#include "vesk_testing/private_bus.h"
#include "vesk_testing/scoped_env.h"

namespace vesk_platform::accessibility {
namespace {

using vesk_testing::BusConnection;
using vesk_testing::PrivateBus;

// Serves org.a11y.Status.IsEnabled under org.a11y.Bus, as at-spi-bus-launcher does.
class FakeA11yBus {
 public:
  // If the connection fails, ok_ stays false and the test's ASSERT stops it. The object is
  // registered before the name is claimed, so any caller that finds the name also finds the
  // property. `typed_boolean` picks the vtable whose IsEnabled is a boolean rather than a string.
  FakeA11yBus(const std::string& address, bool typed_boolean) : connection_(address) {
    if (!connection_.connected()) return;
    sd_bus_add_object_vtable(connection_.get(), nullptr, "/org/a11y/bus", "org.a11y.Status",
                             typed_boolean ? kBooleanVtable : kTextVtable, this);
    // With flags 0 the name is neither queued nor taken over, so ok_ is true only when this
    // connection actually owns org.a11y.Bus.
    ok_ = sd_bus_request_name(connection_.get(), "org.a11y.Bus", 0) >= 0;
    connection_.serve();
  }
  bool ok() const { return ok_; }
  void set_enabled(bool enabled) { enabled_ = enabled; }

 private:
  static int get_bool(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                      sd_bus_error*) {
    // enabled_ is atomic because this getter runs on the connection's serving thread while the
    // test thread calls set_enabled.
    const int value = static_cast<FakeA11yBus*>(self)->enabled_ ? 1 : 0;
    return sd_bus_message_append_basic(reply, 'b', &value);
  }
  // Answers the string "true", so the trust check is shown to reject a value that is not a boolean
  // even when its text reads as true.
  static int get_text(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append_basic(reply, 's', "true");
  }
  static constexpr sd_bus_vtable kBooleanVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("IsEnabled", "b", get_bool, 0, 0),
      SD_BUS_VTABLE_END,
  };
  static constexpr sd_bus_vtable kTextVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("IsEnabled", "s", get_text, 0, 0),
      SD_BUS_VTABLE_END,
  };

  std::atomic<bool> enabled_{true};
  bool ok_ = false;
  BusConnection connection_;  // last: its thread stops before the rest goes
};

// Every case expects an answer to come back; a missing answer fails the test and is also counted
// as not trusted.
bool trusted() {
  auto answer = atspi_accessibility().is_process_trusted();
  EXPECT_TRUE(answer.has_value());
  return answer.value_or(false);
}

// Steps through no service, a service switched on and off, the service gone, a string-typed value,
// and the bus itself stopped; each step expects the answer that state gives.
TEST(AccessibilityTrust, FollowsTheAccessibilityBusSwitch) {
  PrivateBus bus;
  if (!bus.running()) GTEST_SKIP() << "dbus-daemon could not be started";
  vesk_testing::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", bus.address());

  EXPECT_FALSE(trusted()) << "no accessibility bus service";
  {
    FakeA11yBus a11y(bus.address(), true);
    ASSERT_TRUE(a11y.ok());
    EXPECT_TRUE(trusted());
    a11y.set_enabled(false);
    EXPECT_FALSE(trusted());
    a11y.set_enabled(true);
    EXPECT_TRUE(trusted());
  }
  // The service left but the bus is still there, so the answer is false without the bus itself
  // being lost.
  EXPECT_FALSE(trusted()) << "service gone";
  {
    FakeA11yBus a11y(bus.address(), false);
    ASSERT_TRUE(a11y.ok());
    EXPECT_FALSE(trusted()) << "a value that is not a boolean";
  }
  // Once the daemon stops, the held connection can no longer answer. The second call has to try a
  // fresh connection, which must also come back false.
  bus.stop();
  EXPECT_FALSE(trusted()) << "bus gone";
  EXPECT_FALSE(trusted()) << "still gone, on a fresh connection attempt";
}

// The address names no socket, so no connection can be made and the answer must be false.
TEST(AccessibilityTrust, NoSessionBusIsNotTrusted) {
  vesk_testing::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vesk-no-bus");
  EXPECT_FALSE(trusted());
}

}  // namespace
}  // namespace vesk_platform::accessibility
