// The logind lock probe against a stand-in logind on a private message bus.

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <string>

#include "vesk_testing/private_bus.h"
#include "vesk_platform/session_lock.h"

namespace vesk_platform::session_lock {
namespace {

using namespace std::chrono_literals;
using vesk_testing::BusConnection;

// A stand-in for logind that serves one session object with a LockedHint of the given D-Bus type.
class FakeLogind {
 public:
  // If the connection failed, ok_ stays false. Otherwise it exports the LockedHint object at the
  // auto session path, claims logind's well-known name (which alone sets ok_), and then calls
  // serve.
  FakeLogind(const std::string& address, bool hint_is_boolean) : connection_(address) {
    if (!connection_.connected()) return;
    sd_bus_add_object_vtable(connection_.get(), nullptr, kAutoSessionPath, kSessionInterface,
                             hint_is_boolean ? kBooleanVtable : kTextVtable, this);
    ok_ = sd_bus_request_name(connection_.get(), kLogindService, 0) >= 0;
    connection_.serve();
  }
  bool ok() const { return ok_; }
  void set_locked(bool locked) { locked_ = locked; }

 private:
  // Appends the current locked_ as a boolean, the value the probe reads out of the Get reply's
  // variant.
  static int get_bool(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                      sd_bus_error*) {
    const int value = static_cast<FakeLogind*>(self)->locked_ ? 1 : 0;
    return sd_bus_message_append_basic(reply, 'b', &value);
  }
  // Always answers with a string, so the probe finds a variant of type "s" rather than "b".
  static int get_text(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append_basic(reply, 's', "yes");
  }
  static constexpr sd_bus_vtable kBooleanVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("LockedHint", "b", get_bool, 0, 0),
      SD_BUS_VTABLE_END,
  };
  static constexpr sd_bus_vtable kTextVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("LockedHint", "s", get_text, 0, 0),
      SD_BUS_VTABLE_END,
  };

  // Atomic because the getter runs while serving, and the test changes the value in between.
  std::atomic<bool> locked_{false};
  bool ok_ = false;
  BusConnection connection_;  // last: its thread stops before the rest goes
};

class LogindLock : public vesk_testing::PrivateBusTest {};

// The first read sees the default false. After set_locked(true), the same probe reads true, so
// each call asks logind again rather than reusing an earlier answer.
TEST_F(LogindLock, ReadsTheLockedHintOfTheSession) {
  FakeLogind logind(bus_->address(), true);
  ASSERT_TRUE(logind.ok());
  auto probe = logind_session_lock(bus_->address());
  auto session = probe->current_session();
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->screen_is_locked, false);
  logind.set_locked(true);
  session = probe->current_session();
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->screen_is_locked, true);
}

// With no owner of logind's name the call comes back as an error that has a name, neither a
// timeout nor a lost reply, and the bus stays open. The connection is therefore kept, and the
// later call reuses it.
TEST_F(LogindLock, NoLogindIsNoSession) {
  auto probe = logind_session_lock(bus_->address());
  EXPECT_EQ(probe->current_session(), std::nullopt);
  // Once logind appears, the same probe finds the session on its kept connection.
  FakeLogind logind(bus_->address(), true);
  ASSERT_TRUE(logind.ok());
  logind.set_locked(true);
  auto session = probe->current_session();
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->screen_is_locked, true);
}

// The string-typed hint fails the variant check in current_session, which yields a session whose
// lock value is missing.
TEST_F(LogindLock, AHintOfAnotherTypeIsASessionThatDoesNotSay) {
  FakeLogind logind(bus_->address(), false);
  ASSERT_TRUE(logind.ok());
  auto session = logind_session_lock(bus_->address())->current_session();
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->screen_is_locked, std::nullopt);
}

// Two paths to no session. After the fake logind goes and the bus stops, the kept connection fails
// its call and is dropped. An address that cannot be reached fails in open_bus before any call is
// made.
TEST_F(LogindLock, ALostOrMissingBusIsNoSession) {
  const std::string address = bus_->address();
  auto probe = logind_session_lock(address);
  {
    FakeLogind logind(address, true);
    ASSERT_TRUE(logind.ok());
    ASSERT_TRUE(probe->current_session().has_value());
  }
  bus_->stop();
  EXPECT_EQ(probe->current_session(), std::nullopt);
  EXPECT_EQ(logind_session_lock("unix:path=/nonexistent/vesk/bus")->current_session(), std::nullopt);
}

// A fresh fake starts as an unlocked session. The four current_session calls below are all
// counted, including the one that returns no session.
TEST(FakeSessionLockTest, AnswersWhatWasSetAndCountsCalls) {
  FakeSessionLock fake;
  EXPECT_EQ(fake.current_session()->screen_is_locked, false);
  fake.set_locked(true);
  EXPECT_EQ(fake.current_session()->screen_is_locked, true);
  fake.set_no_hint();
  EXPECT_EQ(fake.current_session()->screen_is_locked, std::nullopt);
  fake.set_no_session();
  EXPECT_EQ(fake.current_session(), std::nullopt);
  EXPECT_EQ(fake.calls(), 4);
}

}  // namespace
}  // namespace vesk_platform::session_lock
