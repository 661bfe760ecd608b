// Installed applications from the XDG desktop entries.
#include "vesk_app/desktop_entries.h"

#include <QFile>
#include <QLocale>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <system_error>

#include "vesk_app/symbols.h"
#include "vesk_types/app_identifier.h"

namespace vesk_app {
namespace {

namespace fs = std::filesystem;

// A desktop entry is small; anything longer is not one worth reading.
constexpr qint64 kMaxEntryBytes = 256 * 1024;

// The keys of the [Desktop Entry] group; later groups (actions) are not read.
std::map<QString, QString> entry_keys(const fs::path& file) {
  // Parsing is line by line: blank lines and '#' comments are skipped, the first group header
  // decides whether later key lines count, and the next header after [Desktop Entry] stops the
  // scan. A file that cannot be opened yields an empty map, which callers read as having no Type
  // and so reject.
  std::map<QString, QString> keys;
  QFile f(QString::fromStdString(file.string()));
  if (!f.open(QIODevice::ReadOnly)) return keys;
  // Only the first kMaxEntryBytes are read, so a key placed beyond 256 KiB is never seen.
  const QString text = QString::fromUtf8(f.read(kMaxEntryBytes));
  bool in_entry = false;
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      // The group ends at the next header; actions and other groups after it are never merged into
      // the keys.
      if (in_entry) break;
      in_entry = line == QStringLiteral("[Desktop Entry]");
      continue;
    }
    if (!in_entry) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // A line with no '=' (eq == -1) or with an empty key ("=x", eq == 0) is ignored.
    if (eq <= 0) continue;
    keys.emplace(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());  // the first of a repeated key
  }
  return keys;
}

// A missing key and a key with an empty value both give an empty string, so callers cannot tell
// them apart.
QString value(const std::map<QString, QString>& keys, const QString& key) {
  auto it = keys.find(key);
  return it == keys.end() ? QString() : it->second;
}

// Name[ll_CC], then Name[ll], then Name.
QString localised_name(const std::map<QString, QString>& keys) {
  // For "pt_BR" the keys tried are Name[pt_BR], Name[pt], Name. For a locale name with no '_',
  // section() returns the whole name, so the second key repeats the first.
  const QString locale = QLocale::system().name();  // "de_DE"
  for (const QString& key : {QStringLiteral("Name[%1]").arg(locale),
                             QStringLiteral("Name[%1]").arg(locale.section(QLatin1Char('_'), 0, 0)),
                             QStringLiteral("Name")}) {
    // An empty localised value falls through to the next, less specific key.
    const QString v = value(keys, key);
    if (!v.isEmpty()) return v;
  }
  return {};
}

fs::path env_path(const char* name) {
  const char* v = std::getenv(name);
  // Unset or relative values give an empty path, which callers treat as "not set".
  return v != nullptr && v[0] == '/' ? fs::path(v) : fs::path();
}

}  // namespace

QString InstalledApplication::question_name() const {
  if (!name.isEmpty()) return name;
  // Falls back to the file's stem, e.g. "org.example.Editor.desktop" gives "org.example.Editor".
  return QString::fromStdString(file.stem().string());
}

QString InstalledApplication::row_name() const {
  if (!name.isEmpty()) return name;
  // Unlike question_name, the fallback keeps the ".desktop" extension.
  return QString::fromStdString(file.filename().string());
}

QString bundle_id_for(const QString& desktop_id, const QString& startup_wm_class) {
  QString id = desktop_id;
  // A dotted desktop id such as "org.example.Editor" is kept; an undotted one like "editor" is
  // replaced by StartupWMClass when that is set. The result goes through
  // vesk_types::rule_identifier, and that form is what find_application matches against.
  if (!desktop_id.contains(QLatin1Char('.')) && !startup_wm_class.isEmpty()) id = startup_wm_class;
  return QString::fromStdString(vesk_types::rule_identifier(id.toStdString()));
}

// Order sets precedence in installed_applications: the user's data folder comes first, then
// XDG_DATA_DIRS in the order listed.
std::vector<fs::path> application_folders() {
  std::vector<fs::path> folders;
  fs::path home = env_path("XDG_DATA_HOME");
  if (home.empty()) {
    const fs::path user = env_path("HOME");
    if (!user.empty()) home = user / ".local" / "share";
  }
  if (!home.empty()) folders.push_back(home / "applications");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  // An unset or empty XDG_DATA_DIRS falls back to /usr/local/share then /usr/share.
  const QString list = dirs != nullptr && dirs[0] != '\0' ? QString::fromLocal8Bit(dirs)
                                                          : QStringLiteral("/usr/local/share:/usr/share");
  // Relative entries and empty segments such as "::" are dropped.
  for (const QString& d : list.split(QLatin1Char(':'), Qt::SkipEmptyParts))
    if (d.startsWith(QLatin1Char('/'))) folders.push_back(fs::path(d.toStdString()) / "applications");
  return folders;
}

std::optional<InstalledApplication> read_desktop_entry(const fs::path& file, const QString& desktop_id) {
  const auto keys = entry_keys(file);
  // Anything other than an Application entry, or one with Hidden=true, is rejected here.
  if (value(keys, QStringLiteral("Type")) != QStringLiteral("Application")) return std::nullopt;
  if (value(keys, QStringLiteral("Hidden")) == QStringLiteral("true")) return std::nullopt;
  InstalledApplication app;
  app.desktop_id = desktop_id;
  app.name = localised_name(keys);
  app.icon = value(keys, QStringLiteral("Icon"));
  app.bundle_id = bundle_id_for(desktop_id, value(keys, QStringLiteral("StartupWMClass")));
  // NoDisplay=true still returns the entry, marked unlisted, so it can be found by bundle id but
  // flagged as not for menus.
  app.listed = value(keys, QStringLiteral("NoDisplay")) != QStringLiteral("true");
  app.file = file;
  return app;
}

std::vector<InstalledApplication> installed_applications() {
  std::map<QString, InstalledApplication> by_id;
  for (const fs::path& folder : application_folders()) {
    std::error_code ec;
    // skip_permission_denied plus the error_code form means an unreadable or missing folder ends
    // only that folder's scan; the next folder is still visited.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const fs::path& file = it->path();
      if (file.extension() != ".desktop" || !it->is_regular_file(ec)) continue;
      // The desktop id is the path under the folder with '/' turned into '-', so
      // "kde/org.example.Tool.desktop" gives "kde-org.example.Tool".
      QString id = QString::fromStdString(file.lexically_relative(folder).replace_extension().string());
      id.replace(QLatin1Char('/'), QLatin1Char('-'));
      if (by_id.contains(id)) continue;  // an earlier folder's entry shadows this one, hidden or not
      auto app = read_desktop_entry(file, id);
      // A rejected entry is stored as a placeholder with an empty file, so it still shadows
      // same-id entries in later folders; the placeholder is dropped below.
      by_id.emplace(id, app.value_or(InstalledApplication{.desktop_id = id, .listed = false}));
    }
  }
  std::vector<InstalledApplication> apps;
  for (auto& [id, app] : by_id)
    if (!app.file.empty()) apps.push_back(std::move(app));
  // The map's id order is replaced by a case-insensitive sort on the row name.
  std::sort(apps.begin(), apps.end(), [](const InstalledApplication& a, const InstalledApplication& b) {
    return a.row_name().compare(b.row_name(), Qt::CaseInsensitive) < 0;
  });
  return apps;
}

const InstalledApplication* find_application(const std::vector<InstalledApplication>& applications,
                                             std::string_view bundle_id) {
  // Bundle ids compare case-insensitively, and the first match in the list's order wins. The
  // returned pointer aims into `applications` and is valid only while that vector lives unchanged.
  const QString wanted = QString::fromUtf8(bundle_id.data(), static_cast<qsizetype>(bundle_id.size()));
  for (const InstalledApplication& app : applications)
    if (app.bundle_id.compare(wanted, Qt::CaseInsensitive) == 0) return &app;
  return nullptr;
}

std::optional<InstalledApplication> installed_application(std::string_view bundle_id) {
  // Every call rescans all folders; the match is copied out before the local list is destroyed.
  const auto applications = installed_applications();
  const InstalledApplication* app = find_application(applications, bundle_id);
  if (app == nullptr) return std::nullopt;
  return *app;
}

QIcon application_icon(const InstalledApplication& application) {
  QIcon icon;
  // An absolute icon path is used only if the file exists; any other non-empty value is looked up
  // as a theme icon name.
  if (application.icon.startsWith(QLatin1Char('/'))) {
    if (QFile::exists(application.icon)) icon = QIcon(application.icon);
  } else if (!application.icon.isEmpty()) {
    icon = QIcon::fromTheme(application.icon);
  }
  // A missing, empty or unresolved icon falls back to the generic application symbol.
  if (icon.isNull()) icon = symbols::application();
  return icon;
}

}  // namespace vesk_app
