// The Secret Service backend against a real gnome-keyring in a private D-Bus session, and the
// refusals when there is no bus, no service, or a service that never answers.
//
// Each test re-runs itself in a child process: the outer run prepares a private HOME and starts
// the bus (dbus-run-session) around the child; the inner run (marked by an environment variable)
// does the checks. Nothing touches the user's own session or keyring.

#include <libsecret/secret.h>

#include <chrono>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "keychain_test_support.h"
#include "vesk_platform/keychain.h"
#include "vesk_platform/keychain_secret_service.h"
#include "vesk_testing/temp_dir.h"
#include "vesk_testing/wait.h"

namespace {

using namespace vesk_platform::keychain;
using namespace keychain_test;
using vesk_testing::TempDir;

std::vector<std::uint8_t> all_byte_values() {
  std::vector<std::uint8_t> v(256);
  std::iota(v.begin(), v.end(), 0);
  return v;
}

// Starts this test in a child: under dbus-run-session with an empty bus (no activatable
// services) when `bus` is set, with gnome-keyring-daemon started and unlocked on it when
// `keyring` is set.
void run_inside(bool bus, bool keyring) {
  if (bus && !have_program("dbus-run-session")) GTEST_SKIP() << "dbus-run-session is not installed";
  if (keyring && !have_program("gnome-keyring-daemon")) GTEST_SKIP() << "gnome-keyring-daemon is not installed";
  TempDir home;
  auto env = isolated_env(home.path());
  std::vector<std::string> argv;
  if (bus) {
    auto busdir = home.path() / "bus";
    std::filesystem::create_directories(busdir);
    argv = {"dbus-run-session", "--config-file=" + write_bus_config(busdir), "--"};
  }
  if (keyring) {
    // In the foreground, so the wrapper knows its process and stops it when the test ends.
    argv.insert(argv.end(), {"sh", "-c",
                             "printf vesk-test | gnome-keyring-daemon --foreground --unlock --components=secrets "
                             ">/dev/null 2>&1 & keyring=$!; \"$0\" \"$@\"; rc=$?; kill $keyring 2>/dev/null; "
                             "wait $keyring 2>/dev/null; exit $rc"});
  }
  argv.push_back(self_exe());
  argv.push_back(current_test_filter());
  auto result = run_child(argv, env);
  ASSERT_EQ(result.status, 0) << result.output;
  if (result.output.find("[  SKIPPED ] 1 test") != std::string::npos) GTEST_SKIP() << result.output;
  // The child must have run this very test, not an empty selection.
  EXPECT_NE(result.output.find("[  PASSED  ] 1 test."), std::string::npos) << result.output;
}

// gnome-keyring-daemon returns from --unlock before it has claimed its bus name.
void wait_for_secret_service() {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  ASSERT_NE(bus, nullptr) << err->message;
  const bool owned = vesk_testing::wait_until([bus] {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        nullptr);
    if (reply == nullptr) return false;
    gboolean has = FALSE;
    g_variant_get(reply, "(b)", &has);
    g_variant_unref(reply);
    return has != FALSE;
  });
  g_object_unref(bus);
  ASSERT_TRUE(owned) << "gnome-keyring-daemon did not appear on the bus";
}

TEST(SecretServiceKeychain, NoSessionBusIsARefusalNamingBothRemedies) {
  if (!is_inner()) return run_inside(false, false);
  SecretServiceKeychain kc;
  auto r = kc.read("vesk.store.user", "vesk");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().status, status::not_available) << r.error().message;
  EXPECT_FALSE(is_asleep(r.error().status));
  EXPECT_NE(r.error().message.find("gnome-keyring"), std::string::npos) << r.error().message;
  EXPECT_NE(r.error().message.find("VESK_KEYCHAIN_DIR"), std::string::npos) << r.error().message;

  const std::uint8_t byte = 1;
  auto w = kc.write("vesk.store.user", "vesk", std::span(&byte, 1));
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().status, status::not_available);
}

TEST(SecretServiceKeychain, NoSecretServiceOnTheBusIsARefusalNamingBothRemedies) {
  if (!is_inner()) return run_inside(true, false);
  SecretServiceKeychain kc;
  auto r = kc.read("vesk.store.user", "vesk");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().status, status::not_available) << r.error().message;
  EXPECT_NE(r.error().message.find("gnome-keyring"), std::string::npos) << r.error().message;
  EXPECT_NE(r.error().message.find("VESK_KEYCHAIN_DIR"), std::string::npos) << r.error().message;
}

// Owns org.freedesktop.secrets on a second connection and never answers: its calls are queued on
// the global default main context, which nothing iterates.
TEST(SecretServiceKeychain, ServiceThatDoesNotAnswerIsAsleep) {
  if (!is_inner()) return run_inside(true, false);
  GError* err = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  ASSERT_NE(address, nullptr) << err->message;
  GDBusConnection* silent = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err);
  g_free(address);
  ASSERT_NE(silent, nullptr) << err->message;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
      "<node><interface name='org.freedesktop.Secret.Service'>"
      "<method name='OpenSession'><arg type='s' direction='in'/><arg type='v' direction='in'/>"
      "<arg type='v' direction='out'/><arg type='o' direction='out'/></method>"
      "</interface></node>",
      &err);
  ASSERT_NE(node, nullptr) << err->message;
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
         GDBusMethodInvocation*, gpointer) {},
      nullptr, nullptr, {}};
  ASSERT_GT(g_dbus_connection_register_object(silent, "/org/freedesktop/secrets", node->interfaces[0], &vtable,
                                              nullptr, nullptr, &err),
            0u);
  GVariant* reply = g_dbus_connection_call_sync(
      silent, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, &err);
  ASSERT_NE(reply, nullptr) << err->message;
  g_variant_unref(reply);

  SecretServiceKeychain kc(std::chrono::milliseconds(300));
  auto started = std::chrono::steady_clock::now();
  auto r = kc.read("vesk.store.user", "vesk");
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().status, status::interaction_not_allowed) << r.error().message;
  EXPECT_TRUE(is_asleep(r.error().status));
  EXPECT_LT(took, std::chrono::seconds(5));

  g_dbus_node_info_unref(node);
  g_dbus_connection_close_sync(silent, nullptr, nullptr);
  g_object_unref(silent);
}

TEST(SecretServiceKeychain, StoresReplacesAndDeletesInGnomeKeyring) {
  if (!is_inner()) return run_inside(true, true);
  ASSERT_NO_FATAL_FAILURE(wait_for_secret_service());
  SecretServiceKeychain kc;

  auto missing = kc.read("vesk.store.user", "vesk");
  ASSERT_FALSE(missing);
  ASSERT_EQ(missing.error().status, status::item_not_found) << missing.error().message;

  // Arbitrary bytes round-trip exactly, NUL and invalid UTF-8 included.
  const auto bytes = all_byte_values();
  ASSERT_TRUE(kc.write("vesk.store.user", "vesk", bytes)) << kc.write("vesk.store.user", "vesk", bytes).error().message;
  auto read = kc.read("vesk.store.user", "vesk");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, bytes);

  // The account is part of the address; another one is another item.
  EXPECT_EQ(kc.read("vesk.store.user", "qiv").error().status, status::item_not_found);
  const std::vector<std::uint8_t> other{'x'};
  ASSERT_TRUE(kc.write("vesk.store.user", "qiv", other));

  // A write replaces the data.
  const std::vector<std::uint8_t> replaced{0, 0, 7};
  ASSERT_TRUE(kc.write("vesk.store.user", "vesk", replaced));
  EXPECT_EQ(kc.read("vesk.store.user", "vesk").value(), replaced);
  EXPECT_EQ(kc.read("vesk.store.user", "qiv").value(), other);

  // Empty data is an item too.
  ASSERT_TRUE(kc.write("vesk.answer.provider", "default", std::span<const std::uint8_t>{}));
  EXPECT_EQ(kc.read("vesk.answer.provider", "default").value(), std::vector<std::uint8_t>{});

  ASSERT_TRUE(kc.remove("vesk.store.user", "vesk"));
  EXPECT_EQ(kc.read("vesk.store.user", "vesk").error().status, status::item_not_found);
  EXPECT_EQ(kc.remove("vesk.store.user", "vesk").error().status, status::item_not_found);
  EXPECT_EQ(kc.read("vesk.store.user", "qiv").value(), other);

  // Texts that D-Bus cannot carry are refused before anything is sent.
  auto bad = kc.read(std::string_view("a\0b", 3), "vesk");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().status, status::param);
  EXPECT_EQ(kc.write("\xff", "vesk", other).error().status, status::param);
}

TEST(SecretServiceKeychain, LockedCollectionIsAsleepAndNeverPrompts) {
  if (!is_inner()) return run_inside(true, true);
  ASSERT_NO_FATAL_FAILURE(wait_for_secret_service());
  SecretServiceKeychain kc;
  const std::vector<std::uint8_t> key(32, 0xAB);
  ASSERT_TRUE(kc.write("vesk.store.user", "vesk", key));

  GError* err = nullptr;
  SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_LOAD_COLLECTIONS,
                                                    nullptr, &err);
  ASSERT_NE(service, nullptr) << err->message;
  GList* collections = secret_service_get_collections(service);
  ASSERT_NE(collections, nullptr);
  ASSERT_GE(secret_service_lock_sync(service, collections, nullptr, nullptr, &err), 1) << (err ? err->message : "");
  g_list_free_full(collections, g_object_unref);

  for (auto* what : {"read", "write", "remove"}) {
    Result<void> r;
    if (std::string_view(what) == "read") {
      auto data = kc.read("vesk.store.user", "vesk");
      ASSERT_FALSE(data) << "read a locked item";
      r = std::unexpected(data.error());
    } else if (std::string_view(what) == "write") {
      r = kc.write("vesk.store.user", "vesk", key);
    } else {
      r = kc.remove("vesk.store.user", "vesk");
    }
    ASSERT_FALSE(r) << what;
    EXPECT_EQ(r.error().status, status::interaction_not_allowed) << what << ": " << r.error().message;
  }
  // A missing item is not reported missing while the default collection is locked.
  auto missing = kc.read("vesk.store.engine", "vesk");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().status, status::interaction_not_allowed) << missing.error().message;
  // A new item cannot go into a locked default collection either.
  auto created = kc.write("vesk.store.engine", "vesk", key);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().status, status::interaction_not_allowed) << created.error().message;
  g_object_unref(service);
}

}  // namespace
