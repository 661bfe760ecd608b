// schema_objects: the store's schema catalogue in a form two stores can be compared by.
#include <algorithm>
#include <tuple>

#include "vesk_base/try.h"
#include "vesk_store/migrate.h"

namespace vesk_store::migrate {

vesk_sqlite::Result<std::vector<std::string>> schema_objects(vesk_sqlite::Connection& conn) {
  // Automatic indexes have no SQL text and are left out.
  const auto rows = VESK_TRY(conn.query<std::tuple<std::string, std::string>>(
      "SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name"));
  std::vector<std::string> objects;
  objects.reserve(rows.size());
  for (const auto& [name, sql] : rows) {
    std::string entry = name;
    entry += '\x01';
    entry += normalize_sql(sql);
    objects.push_back(std::move(entry));
  }
  // std::string compares its characters as unsigned bytes.
  std::sort(objects.begin(), objects.end());
  return objects;
}

}  // namespace vesk_store::migrate
