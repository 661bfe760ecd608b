#pragma once
// The application's user defaults: typed values (boolean, number, text) in one JSON object in
// `com.vesk.app.json` under the user's config folder, read afresh on every use and replaced
// atomically on every change.

#include <QJsonValue>
#include <QString>
#include <filesystem>
#include <optional>

namespace vesk_app {

class UserDefaults {
 public:
  // $XDG_CONFIG_HOME/vesk (when absolute), else HOME/.config/vesk.
  static std::filesystem::path folder();
  static std::filesystem::path file() { return folder() / "com.vesk.app.json"; }

  // A value of another type than asked reads as absent.
  static std::optional<bool> boolean(const QString& key);
  static std::optional<double> number(const QString& key);
  static std::optional<QString> text(const QString& key);
  // The value as stored (undefined when absent), for values of other shapes such as dictionaries.
  static QJsonValue value(const QString& key);
  // False when the file could not be written; the earlier file stays whole.
  static bool set(const QString& key, const QJsonValue& value);
  // Removing an absent key changes nothing and succeeds.
  static bool remove(const QString& key);
};

}  // namespace vesk_app
