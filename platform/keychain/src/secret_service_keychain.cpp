// The Secret Service backend over libsecret, with a deadline on every operation.
#include "vesk_platform/keychain_secret_service.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "vesk_base/try.h"
#include "vesk_base/unicode.h"

namespace vesk_platform::keychain {
namespace {

// One static schema serves every search and store, so items are keyed by exactly the service and
// account attributes. The entry with a null name ends the attribute list, and SECRET_SCHEMA_NONE
// leaves libsecret matching on the schema name as well.
const SecretSchema& schema() {
  static const SecretSchema s = {
      "com.vesk.GenericPassword",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
  };
  return s;
}

// Appended to each refusal that means no Secret Service can be reached, so the message names both
// ways out: run a service, or switch to the file store.
constexpr const char* kRemedies =
    "start a Secret Service such as gnome-keyring-daemon, or set VESK_KEYCHAIN_DIR to a directory "
    "for a file-based store";

// ItemListFree unrefs every item as well as freeing the list, since a search result owns both.
struct GObjectUnref {
  void operator()(gpointer p) const noexcept { g_object_unref(p); }
};
struct GErrorFree {
  void operator()(GError* e) const noexcept { g_error_free(e); }
};
struct HashTableUnref {
  void operator()(GHashTable* t) const noexcept { g_hash_table_unref(t); }
};
struct ValueUnref {
  void operator()(SecretValue* v) const noexcept { secret_value_unref(v); }
};
struct ItemListFree {
  void operator()(GList* l) const noexcept { g_list_free_full(l, g_object_unref); }
};

template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using ItemList = std::unique_ptr<GList, ItemListFree>;

// A cancellable that a watchdog thread cancels when the operation outlives the timeout. The
// synchronous libsecret calls give up with G_IO_ERROR_CANCELLED at that point.
class Deadline {
 public:
  // The watchdog thread starts in the member initializers. It uses cancellable_, mutex_, cv_,
  // done_ and expired_, which are declared before watchdog_ and so are already built when it runs.
  explicit Deadline(std::chrono::milliseconds timeout)
      : cancellable_(g_cancellable_new()), watchdog_([this, timeout] {
          std::unique_lock lock(mutex_);
          // wait_for returns false only when the timeout passes with done_ still false. If the
          // destructor sets done_ first, the thread wakes early and cancels nothing; a spurious
          // wakeup just re-checks the predicate.
          if (!cv_.wait_for(lock, timeout, [this] { return done_; })) {
            expired_ = true;
            g_cancellable_cancel(cancellable_.get());
          }
        }) {}
  // done_ is set under the lock before notifying, so the watchdog either sees it in its predicate
  // or is woken by the notify. join() then waits for the thread, so it can never cancel after the
  // Deadline is destroyed.
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    watchdog_.join();
  }
  GCancellable* cancellable() const noexcept { return cancellable_.get(); }
  bool expired() {
    std::lock_guard lock(mutex_);
    return expired_;
  }

 private:
  GPtr<GCancellable> cancellable_;
  // Guards done_ and expired_, shared by the caller and the watchdog.
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  bool expired_ = false;
  std::thread watchdog_;
};

std::unexpected<Failure> refused(std::int32_t code, std::string message) {
  return std::unexpected(Failure{code, std::move(message)});
}

// A cancellation counts as a timeout because the only cancellable passed in this file is the
// Deadline's, and only its watchdog cancels it. D-Bus timeouts and a missing reply are grouped
// with it.
bool is_timeout(const GError* e) {
  return g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED) || g_error_matches(e, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT) ||
         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY);
}

// True only for D-Bus errors saying no process owns the name or none could be started for it; an
// error of any other domain gives false.
bool is_missing_service(const GError* e) {
  if (e->domain != G_DBUS_ERROR) return false;
  switch (e->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
    case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
    case G_DBUS_ERROR_SPAWN_NO_MEMORY:
      return true;
    default:
      return false;
  }
}

bool any_locked(GList* items) {
  for (GList* l = items; l != nullptr; l = l->next)
    if (secret_item_get_locked(SECRET_ITEM(l->data))) return true;
  return false;
}

// A locked store is reported as interaction_not_allowed, the status for a store that may answer
// later, and never as a missing item.
std::unexpected<Failure> locked() {
  return refused(status::interaction_not_allowed, "the Secret Service collection holding the item is locked");
}

// One keychain request: every libsecret call it makes passes the same cancellable, so a single
// timeout bounds the whole sequence (bus, session, search, load) rather than each call.
class Operation {
 public:
  explicit Operation(std::chrono::milliseconds timeout) : timeout_(timeout), deadline_(timeout) {}

  GCancellable* cancellable() const noexcept { return deadline_.cancellable(); }

  // Maps a libsecret or D-Bus error onto a status. Only a store that cannot answer now is asleep.
  std::unexpected<Failure> fail(GError* raw) {
    ErrorPtr e(raw);
    // Expiry is checked first, because once the watchdog has cancelled, the failing call may
    // report a cancellation or some other error, and the deadline is the cause either way. Then
    // come a locked collection and a missing service; anything else is auth_failed.
    if (deadline_.expired() || is_timeout(e.get()))
      return refused(status::interaction_not_allowed,
                     fmt::format("the Secret Service did not answer within {} ms", timeout_.count()));
    if (g_error_matches(e.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
      return refused(status::interaction_not_allowed, "the Secret Service collection is locked");
    if (is_missing_service(e.get()))
      return refused(status::not_available,
                     fmt::format("no Secret Service on the session bus ({}); {}", e->message, kRemedies));
    return refused(status::auth_failed, fmt::format("the Secret Service refused the request: {}", e->message));
  }

  // Connects to the session bus and opens a Secret Service session.
  Result<GPtr<SecretService>> open() {
    GError* err = nullptr;
    GPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable(), &err));
    // A failure here is a timeout only if the deadline expired. Any other error getting the
    // session bus is reported as not_available with the remedies. release() hands the error to
    // fail(), which takes ownership.
    if (!bus) {
      ErrorPtr e(err);
      if (deadline_.expired()) return fail(e.release());
      return refused(status::not_available, fmt::format("no D-Bus session bus ({}); {}", e->message, kRemedies));
    }
    // The shared connection would otherwise end the whole process when the bus goes away.
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    // g_bus_get_sync hands back the shared connection, which may already be closed when this
    // request runs.
    if (g_dbus_connection_is_closed(bus.get()))
      return refused(status::not_available, fmt::format("the D-Bus session bus connection is closed; {}", kRemedies));

    GPtr<SecretService> service(
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, cancellable(), &err));
    if (!service) return fail(err);
    return service;
  }

  // Whether the default collection exists and is locked.
  Result<bool> default_collection_locked(SecretService* service) {
    GError* err = nullptr;
    GPtr<SecretCollection> collection(secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                       SECRET_COLLECTION_NONE, cancellable(), &err));
    // A failed lookup is an error. A missing default collection comes back as null with no error
    // and counts as not locked.
    if (err != nullptr) return fail(err);
    return collection && secret_collection_get_locked(collection.get());
  }

  // Every item of ours with this service and account, locked ones included.
  Result<ItemList> search(SecretService* service, const std::string& svc, const std::string& account) {
    // Matching on both attributes selects exactly this service and account. SECRET_SEARCH_ALL
    // returns every match, locked items included, without unlocking anything or loading secrets.
    AttributesPtr attributes(secret_attributes_build(&schema(), "service", svc.c_str(), "account",
                                                     account.c_str(), nullptr));
    GError* err = nullptr;
    ItemList items(secret_service_search_sync(service, &schema(), attributes.get(), SECRET_SEARCH_ALL,
                                              cancellable(), &err));
    // No match gives a null list and no error, so only err marks a failure.
    if (err != nullptr) return fail(err);
    return items;
  }

  // Where a write of the item goes: its existing items, or else the default collection. Never
  // prompts to unlock: a locked item or collection is waited out by the caller; a service without
  // a default collection cannot take a new item at all.
  Result<std::variant<ItemList, GPtr<SecretCollection>>> write_target(SecretService* service, const std::string& svc,
                                                                      const std::string& account) {
    // Existing items take precedence, so a write replaces the item in whichever collection holds
    // it. One locked match refuses the whole write, since every match would be replaced.
    auto items = VESK_TRY(search(service, svc, account));
    if (items.get() != nullptr) {
      if (any_locked(items.get())) return locked();
      return items;
    }
    GError* err = nullptr;
    GPtr<SecretCollection> collection(secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                       SECRET_COLLECTION_NONE, cancellable(), &err));
    if (err != nullptr) return fail(err);
    // A null collection without an error means the service has no default alias at all.
    if (!collection)
      return refused(status::not_available,
                     "the Secret Service has no default collection to store the item in; make a keyring its default (a "
                     "\"login\" keyring, as a desktop session creates), or set VESK_KEYCHAIN_DIR to a directory for a "
                     "file-based store");
    if (secret_collection_get_locked(collection.get())) return locked();
    return collection;
  }

 private:
  std::chrono::milliseconds timeout_;
  Deadline deadline_;
};

// D-Bus carries attribute values as NUL-terminated UTF-8; anything else cannot name an item.
Result<void> check_text(std::string_view what, std::string_view text) {
  // The raw bytes are checked before anything is sent. c_str() would cut "a\0b" short at the NUL
  // and name the item "a", and "\xff" is not UTF-8; both give status::param.
  if (text.find('\0') != std::string_view::npos || !vesk_base::unicode::is_valid_utf8(text))
    return refused(status::param, fmt::format("the {} is not valid UTF-8 text without NUL characters", what));
  return {};
}

Result<void> check_names(std::string_view service, std::string_view account) {
  VESK_TRY(check_text("service", service));
  return check_text("account", account);
}

std::unexpected<Failure> not_found() { return refused(status::item_not_found, status_text(status::item_not_found)); }

}  // namespace

SecretServiceKeychain::SecretServiceKeychain(std::chrono::milliseconds timeout) noexcept : timeout_(timeout) {}

Result<std::vector<std::uint8_t>> SecretServiceKeychain::read(std::string_view service, std::string_view account) {
  VESK_TRY(check_names(service, account));
  Operation op(timeout_);
  const auto secret_service = VESK_TRY(op.open());
  const auto items = VESK_TRY(op.search(secret_service.get(), std::string(service), std::string(account)));

  SecretItem* item = nullptr;
  bool saw_locked = false;
  // Takes the first unlocked match in search order and only notes the locked ones, so a locked
  // duplicate does not block reading an unlocked item.
  for (GList* l = items.get(); l != nullptr; l = l->next) {
    if (secret_item_get_locked(SECRET_ITEM(l->data))) {
      saw_locked = true;
    } else if (item == nullptr) {
      item = SECRET_ITEM(l->data);
    }
  }
  if (item == nullptr) {
    if (saw_locked) return locked();
    // While the default collection is locked its contents cannot be trusted to be complete, and a
    // caller that took "not found" at face value would create a second key beside the real one.
    return VESK_TRY(op.default_collection_locked(secret_service.get())) ? locked() : not_found();
  }

  GError* err = nullptr;
  // The search did not load secrets, so the value is fetched here through the session opened in
  // open(), under the same deadline.
  if (!secret_item_load_secret_sync(item, op.cancellable(), &err)) return op.fail(err);
  ValuePtr value(secret_item_get_secret(item));
  if (!value) return refused(status::auth_failed, "the Secret Service gave no data for the item");
  gsize length = 0;
  // The length comes from the value, not from a terminator, so NUL bytes survive. All 256 byte
  // values read back as 256 bytes, and an empty value gives an empty vector.
  const gchar* bytes = secret_value_get(value.get(), &length);
  const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
  return std::vector<std::uint8_t>(begin, begin + length);
}

Result<void> SecretServiceKeychain::write(std::string_view service, std::string_view account,
                                          std::span<const std::uint8_t> data) {
  VESK_TRY(check_names(service, account));
  // Owned copies, because the names are passed on through c_str(), and a string_view has no
  // terminator to give.
  const std::string svc(service), acct(account);
  Operation op(timeout_);
  const auto secret_service = VESK_TRY(op.open());
  const auto target = VESK_TRY(op.write_target(secret_service.get(), svc, acct));

  // The explicit length carries binary data with NUL bytes. A size of 0 gives an empty value,
  // which is still stored as an item.
  ValuePtr value(secret_value_new(reinterpret_cast<const gchar*>(data.data()), static_cast<gssize>(data.size()),
                                  "application/octet-stream"));
  GError* err = nullptr;
  // When several items match, each gets the same value; the first failure returns at once, after
  // the earlier items have already been set.
  if (const auto* items = std::get_if<ItemList>(&target)) {
    // Replace the data of the existing item(s) in place, whichever collection holds them.
    for (GList* l = items->get(); l != nullptr; l = l->next)
      if (!secret_item_set_secret_sync(SECRET_ITEM(l->data), value.get(), op.cancellable(), &err)) return op.fail(err);
    return {};
  }

  const auto& collection = std::get<GPtr<SecretCollection>>(target);
  AttributesPtr attributes(
      secret_attributes_build(&schema(), "service", svc.c_str(), "account", acct.c_str(), nullptr));
  const std::string label = fmt::format("{} ({})", svc, acct);
  // The collection is named by its object path, so the store goes into the same default collection
  // that write_target found unlocked.
  const char* path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get()));
  if (!secret_service_store_sync(secret_service.get(), &schema(), attributes.get(), path, label.c_str(), value.get(),
                                 op.cancellable(), &err))
    return op.fail(err);
  return {};
}

// Runs write up to choosing the target and stops, so it refuses in the same cases (bad names, no
// service, a locked match or collection, no default collection) and stores nothing.
Result<void> SecretServiceKeychain::can_write(std::string_view service, std::string_view account) {
  VESK_TRY(check_names(service, account));
  Operation op(timeout_);
  const auto secret_service = VESK_TRY(op.open());
  VESK_TRY(op.write_target(secret_service.get(), std::string(service), std::string(account)));
  return {};
}

Result<void> SecretServiceKeychain::remove(std::string_view service, std::string_view account) {
  VESK_TRY(check_names(service, account));
  Operation op(timeout_);
  const auto secret_service = VESK_TRY(op.open());
  const auto items = VESK_TRY(op.search(secret_service.get(), std::string(service), std::string(account)));
  // No match is item_not_found even while the default collection is locked, unlike in read.
  if (items.get() == nullptr) return not_found();
  // The lock check covers every match before any of them is deleted.
  if (any_locked(items.get())) return locked();
  GError* err = nullptr;
  for (GList* l = items.get(); l != nullptr; l = l->next)
    if (!secret_item_delete_sync(SECRET_ITEM(l->data), op.cancellable(), &err)) return op.fail(err);
  return {};
}

}  // namespace vesk_platform::keychain
