#pragma once
// Structured log facade: a fixed message plus named fields, delivered to one replaceable subscriber.

#include <functional>
#include <memory>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_base::log {

enum class Level { error, warn, info, debug };

std::string_view level_name(Level level);

struct Field {
  std::string name;
  std::string value;
};

struct Event {
  Level level;
  std::string_view message;
  const std::vector<Field>& fields;
};

using Subscriber = std::function<void(const Event&)>;

// Replaces the subscriber for every thread; an empty one drops events. Gives the previous one back.
Subscriber set_subscriber(Subscriber subscriber);

void emit(Level level, std::string_view message, std::initializer_list<Field> fields = {});

inline void error(std::string_view message, std::initializer_list<Field> fields = {}) { emit(Level::error, message, fields); }
inline void warn(std::string_view message, std::initializer_list<Field> fields = {}) { emit(Level::warn, message, fields); }
inline void info(std::string_view message, std::initializer_list<Field> fields = {}) { emit(Level::info, message, fields); }
inline void debug(std::string_view message, std::initializer_list<Field> fields = {}) { emit(Level::debug, message, fields); }

// Keeps every event while alive and restores the previous subscriber afterwards (tests).
class Capture {
 public:
  struct Record {
    Level level;
    std::string message;
    std::vector<Field> fields;
    const std::string* field(std::string_view name) const;
  };
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::vector<Record> records() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  Subscriber previous_;
};

}  // namespace vesk_base::log
