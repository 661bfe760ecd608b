// The trust check: is the session's accessibility bus switched on?

#include <gio/gio.h>

#include <mutex>

#include "accessibility_atspi_internal.h"

namespace vesk_platform::accessibility::atspi {

namespace {

// A private connection rather than GLib's shared session bus: that one ends the whole process when
// the bus goes away. Kept between checks and made afresh once it closes or fails.
// Guards connection.
std::mutex connection_mutex;
GDBusConnection* connection = nullptr;

GDBusConnection* session_connection() {
  if (connection != nullptr && !g_dbus_connection_is_closed(connection)) return connection;
  if (connection != nullptr) g_clear_object(&connection);
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) {
    g_clear_error(&error);
    return nullptr;
  }
  connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (connection == nullptr) {
    g_clear_error(&error);
    return nullptr;
  }
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  return connection;
}

}  // namespace

bool accessibility_bus_enabled(int timeout_ms) {
  std::lock_guard lock(connection_mutex);
  GDBusConnection* bus = session_connection();
  if (bus == nullptr) return false;
  GError* error = nullptr;
  // Never starts the bus launcher: a trust check must not change the session.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
      timeout_ms, nullptr, &error);
  if (reply == nullptr) {
    // A vanished service is an answer; a broken connection is made again next time.
    if (!g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) &&
        !g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
      g_clear_object(&connection);
    }
    g_clear_error(&error);
    return false;
  }
  bool enabled = false;
  GVariant* boxed = nullptr;
  g_variant_get(reply, "(v)", &boxed);
  if (boxed != nullptr) {
    if (g_variant_is_of_type(boxed, G_VARIANT_TYPE_BOOLEAN)) enabled = g_variant_get_boolean(boxed) != FALSE;
    g_variant_unref(boxed);
  }
  g_variant_unref(reply);
  return enabled;
}

}  // namespace vesk_platform::accessibility::atspi
