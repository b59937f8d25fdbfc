/*
 * Reads topics and their celebrities from a JSON file and upserts both in one transaction. Each
 * list is numbered from 1 in file order. Rows no longer in the file stay in the database.
 */
#include "content.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace quillora::server {

void loadContent(Connection& db, const std::filesystem::path& categoriesFile) {
  std::ifstream in(categoriesFile);
  if (!in) throw std::runtime_error("cannot read content file " + categoriesFile.string());
  auto data = nlohmann::json::parse(in);
  // The file is parsed before this, so malformed JSON changes nothing. The counter starts inside
  // the lambda because a Conflict runs it again.
  transaction(db, [&] {
    int64_t sort = 0;
    for (const auto& category : data.at("categories")) {
      const int64_t id = category.at("id").get<int64_t>();
      db.exec(
          "INSERT INTO categories(id, name, sold, sort) VALUES (?1,?2,?3,?4) ON CONFLICT(id) DO "
          "UPDATE SET name = excluded.name, sold = excluded.sold, sort = excluded.sort",
          {id, category.at("name").get<std::string>(),
           int64_t{category.value("sold", false) ? 1 : 0}, ++sort});
      int64_t order = 0;
      for (const auto& name : category.at("celebrities")) {
        db.exec(
            "INSERT INTO questions(category_id, value, sort) VALUES (?1,?2,?3) "
            "ON CONFLICT(category_id, value) DO UPDATE SET sort = excluded.sort",
            {id, name.get<std::string>(), ++order});
      }
    }
  });
}

}  // namespace quillora::server
