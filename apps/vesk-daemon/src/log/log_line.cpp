// One log event as one "[veskd] " line: message first, then name=value fields, trailing blanks cut.
#include "vesk_base/unicode.h"
#include "vesk_daemon/log_subscriber.h"

namespace vesk_daemon {

std::optional<std::string> log_line(const vesk_base::log::Event& event) {
  using vesk_base::log::Level;
  if (event.level == Level::debug) return std::nullopt;

  std::string text;
  // The facade carries the message apart from the fields, as the event's first field; an empty
  // one stands for an event without a message.
  if (!event.message.empty()) text.append(event.message).push_back(' ');
  for (const auto& field : event.fields) {
    if (field.name == "message") {
      text.append(field.value).push_back(' ');
    } else {
      text.append(field.name).push_back('=');
      text.append(field.value).push_back(' ');
    }
  }
  text.resize(vesk_base::unicode::trim_end(text).size());

  std::string line = "[veskd] ";
  line.append(vesk_base::log::level_name(event.level)).append(": ").append(text).push_back('\n');
  return line;
}

}  // namespace vesk_daemon
