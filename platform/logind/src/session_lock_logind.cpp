// The session's lock hint from logind over sd-bus.

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "vesk_platform/session_lock.h"

namespace vesk_platform::session_lock {

namespace {

// The main loop asks every turn: an answer later than this counts as no session.
constexpr std::uint64_t kCallTimeoutUs = 500'000;

// Flushes any queued outgoing messages before closing and dropping the connection.
struct BusUnref {
  void operator()(sd_bus* bus) const noexcept { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;

struct MessageUnref {
  void operator()(sd_bus_message* m) const noexcept { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// Frees any error text a failed call leaves behind, on every return path of current_session.
struct ErrorGuard {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~ErrorGuard() { sd_bus_error_free(&error); }
};

// Returns null on any failure. An empty address opens the system bus; any other address gets a
// client connection, and `pending` frees the half-built bus if a setup step fails. Each method
// call on the result gives up after kCallTimeoutUs.
Bus open_bus(const std::string& address) {
  sd_bus* raw = nullptr;
  if (address.empty()) {
    if (sd_bus_open_system(&raw) < 0) return nullptr;
  } else {
    if (sd_bus_new(&raw) < 0) return nullptr;
    Bus pending(raw);
    if (sd_bus_set_address(raw, address.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 ||
        sd_bus_start(raw) < 0) {
      return nullptr;
    }
    // Ownership passes to `bus` below; releasing here keeps the connection from being freed twice.
    pending.release();
  }
  Bus bus(raw);
  sd_bus_set_method_call_timeout(raw, kCallTimeoutUs);
  return bus;
}

class LogindSessionLock final : public SessionLock {
 public:
  explicit LogindSessionLock(std::string address) : address_(std::move(address)) {}

  std::optional<Session> current_session() override {
    std::lock_guard lock(mutex_);
    // Connects on first use and again after a reset, so the same object keeps working across bus
    // failures.
    if (!bus_) bus_ = open_bus(address_);
    if (!bus_) return std::nullopt;

    ErrorGuard error;
    sd_bus_message* raw = nullptr;
    const int r = sd_bus_call_method(bus_.get(), kLogindService, kAutoSessionPath, "org.freedesktop.DBus.Properties",
                                     "Get", &error.error, &raw, "ss", kSessionInterface, "LockedHint");
    Message reply(raw);
    // Every failure reads as no session. The connection is dropped only when the bus itself is in
    // doubt.
    if (r < 0) {
      // A refused call leaves the connection usable; a broken or timed-out one is opened afresh.
      if (!sd_bus_error_is_set(&error.error) || sd_bus_error_has_name(&error.error, SD_BUS_ERROR_TIMEOUT) ||
          sd_bus_error_has_name(&error.error, SD_BUS_ERROR_NO_REPLY) || !sd_bus_is_open(bus_.get())) {
        bus_.reset();
      }
      return std::nullopt;
    }

    const char* contents = nullptr;
    char type = 0;
    // The variant must hold exactly a boolean ("b"). Any other type, such as a string, is a
    // session that does not say.
    if (sd_bus_message_peek_type(reply.get(), &type, &contents) <= 0 || type != SD_BUS_TYPE_VARIANT ||
        contents == nullptr || std::strcmp(contents, "b") != 0) {
      return Session{std::nullopt};
    }
    int locked = 0;
    if (sd_bus_message_enter_container(reply.get(), SD_BUS_TYPE_VARIANT, "b") < 0 ||
        sd_bus_message_read_basic(reply.get(), SD_BUS_TYPE_BOOLEAN, &locked) < 0) {
      return Session{std::nullopt};
    }
    // sd-bus reads a D-Bus boolean into an int; any nonzero value counts as locked.
    return Session{locked != 0};
  }

 private:
  // Guards bus_: the main loop and a connection thread may ask at once.
  std::mutex mutex_;
  std::string address_;
  Bus bus_;
};

}  // namespace

std::unique_ptr<SessionLock> logind_session_lock(std::string bus_address) {
  return std::make_unique<LogindSessionLock>(std::move(bus_address));
}

}  // namespace vesk_platform::session_lock
