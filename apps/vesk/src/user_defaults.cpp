// User defaults in a JSON file, written through a temporary file and a rename.
#include "vesk_app/user_defaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cstdlib>

namespace vesk_app {
namespace {

// Far more than the application stores; a larger file reads as empty.
constexpr qint64 kMaxFileBytes = 1 << 20;

QJsonObject load() {
  QFile file(QString::fromStdString(UserDefaults::file().string()));
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) return {};
  // A damaged file reads as empty rather than stopping the application. Read by its size: a read
  // of the bound itself would take a buffer of the whole bound on every lookup.
  return QJsonDocument::fromJson(file.read(file.size())).object();
}

bool store(const QJsonObject& all) {
  if (!QDir().mkpath(QString::fromStdString(UserDefaults::folder().string()))) return false;
  QSaveFile file(QString::fromStdString(UserDefaults::file().string()));
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QJsonDocument(all).toJson(QJsonDocument::Indented));
  return file.commit();
}

}  // namespace

std::filesystem::path UserDefaults::folder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg) / "vesk";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : "") / ".config" / "vesk";
}

std::optional<bool> UserDefaults::boolean(const QString& key) {
  const QJsonValue v = load().value(key);
  if (!v.isBool()) return std::nullopt;
  return v.toBool();
}

std::optional<double> UserDefaults::number(const QString& key) {
  const QJsonValue v = load().value(key);
  if (!v.isDouble()) return std::nullopt;
  return v.toDouble();
}

std::optional<QString> UserDefaults::text(const QString& key) {
  const QJsonValue v = load().value(key);
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

QJsonValue UserDefaults::value(const QString& key) { return load().value(key); }

bool UserDefaults::remove(const QString& key) {
  QJsonObject all = load();
  if (!all.contains(key)) return true;
  all.remove(key);
  return store(all);
}

bool UserDefaults::set(const QString& key, const QJsonValue& value) {
  QJsonObject all = load();
  all.insert(key, value);
  return store(all);
}

}  // namespace vesk_app
