#pragma once
// The installed applications, read from the desktop entries in the XDG data folders
// (applications/*.desktop), with the identifier that capture reports for their windows.

#include <QIcon>
#include <QString>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vesk_app {

struct InstalledApplication {
  QString desktop_id{};  // "org.gnome.Maps"; a file in a subfolder joins the folders with "-"
  QString name{};        // the entry's Name in the user's language; empty when it has none
  QString icon{};        // a theme icon name or an absolute path; may be empty
  QString bundle_id{};   // what capture reports for the application's windows
  bool listed = true;  // false for entries that ask not to be shown (NoDisplay)
  std::filesystem::path file{};

  // The name, else the file name without ".desktop": how the exclusion question names it.
  QString question_name() const;
  // The name, else the file name: how a list row names it.
  QString row_name() const;
};

// The identifier capture reports for the windows of a desktop entry. Toolkits (GTK, Qt, KDE) and
// sandboxes announce a reverse-DNS desktop id on the window itself, so such an id is the one;
// otherwise the window is known by its WM_CLASS class, which StartupWMClass names, else the
// desktop id (capture and the rules compare identifiers ignoring ASCII case). Applications that
// the built-in rules name get the rules' identifier.
QString bundle_id_for(const QString& desktop_id, const QString& startup_wm_class);

// XDG_DATA_HOME (else HOME/.local/share) then each of XDG_DATA_DIRS (else /usr/local/share and
// /usr/share), each with "applications" appended: the earlier folder wins for the same id.
std::vector<std::filesystem::path> application_folders();

// One desktop entry; none when it is not an application or is hidden.
std::optional<InstalledApplication> read_desktop_entry(const std::filesystem::path& file, const QString& desktop_id);

// Every installed application (listed or not), ordered by row name ignoring case.
std::vector<InstalledApplication> installed_applications();
// The application among these whose identifier matches, ignoring ASCII case; none when none does.
const InstalledApplication* find_application(const std::vector<InstalledApplication>& applications,
                                             std::string_view bundle_id);
// The same among the installed applications.
std::optional<InstalledApplication> installed_application(std::string_view bundle_id);

// The entry's icon, else a plain application mark.
QIcon application_icon(const InstalledApplication& application);

}  // namespace vesk_app
