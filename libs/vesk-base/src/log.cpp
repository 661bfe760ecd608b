/*
 * Keeps one process-wide subscriber as a shared pointer behind a mutex. emit copies that pointer
 * under the lock and calls it outside the lock, so a subscriber replaced meanwhile stays alive for
 * a call already under way. Capture installs a subscriber that appends records to shared state,
 * and puts the previous subscriber back when it is destroyed.
 */
#include "vesk_base/log.h"

#include <memory>
#include <mutex>
#include <utility>

namespace vesk_base::log {
namespace {

std::mutex& subscriber_mutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<const Subscriber>& current() {
  static std::shared_ptr<const Subscriber> s;
  return s;
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::error: return "error";
    case Level::warn: return "warn";
    case Level::info: return "info";
    case Level::debug: return "debug";
  }
  // Reached only for a value outside the enumeration, which is then named as debug.
  return "debug";
}

Subscriber set_subscriber(Subscriber subscriber) {
  // An empty function is stored as a null pointer, so emit returns early without calling anything.
  auto next = subscriber ? std::make_shared<const Subscriber>(std::move(subscriber)) : nullptr;
  std::lock_guard lock(subscriber_mutex());
  auto previous = std::exchange(current(), std::move(next));
  return previous ? *previous : Subscriber{};
}

void emit(Level level, std::string_view message, std::initializer_list<Field> fields) {
  std::shared_ptr<const Subscriber> subscriber;
  {
    std::lock_guard lock(subscriber_mutex());
    subscriber = current();
  }
  if (!subscriber) return;
  // The subscriber runs outside the lock so that it may log or replace itself.
  std::vector<Field> owned(fields);
  (*subscriber)(Event{level, message, owned});
}

struct Capture::State {
  mutable std::mutex mutex;
  std::vector<Record> records;
};

const std::string* Capture::Record::field(std::string_view name) const {
  for (const auto& f : fields)
    if (f.name == name) return &f.value;
  return nullptr;
}

Capture::Capture() : state_(std::make_shared<State>()) {
  // The lambda holds its own copy of the shared state, so the records stay valid even if a call in
  // progress outlives this Capture.
  previous_ = set_subscriber([state = state_](const Event& e) {
    std::lock_guard lock(state->mutex);
    state->records.push_back(Record{e.level, std::string(e.message), e.fields});
  });
}

Capture::~Capture() { set_subscriber(std::move(previous_)); }

std::vector<Capture::Record> Capture::records() const {
  std::lock_guard lock(state_->mutex);
  return state_->records;
}

}  // namespace vesk_base::log
