// Pictures as rows of the `pictures` table (PostgreSQL): one row per picture with its three
// versions, written and deleted in the same transaction as the rows naming it, so that no row
// ever names a picture that is not there, whichever instance asks.
#include "picture_store.h"

namespace quillora::server {

namespace {
class TablePictures final : public PictureStore {
 public:
  std::string keep(Connection& db, const PictureVersions& versions, bool drawing,
                   const std::function<void(const std::string&)>& record) override {
    const std::string folder = newPictureFolder(drawing);
    const std::string link = folder + "/" + pictureName(drawing);
    const Value social =
        drawing && !versions.social.empty() ? Value(Blob{versions.social}) : Value(nullptr);
    transaction(db, [&] {
      db.exec("INSERT INTO pictures(folder, picture, thumb, social) VALUES (?1, ?2, ?3, ?4)",
              {folder, Blob{versions.picture}, Blob{versions.thumb}, social});
      record(link);
    });
    return link;
  }

  std::optional<std::string> remove(
      Connection& db, const std::function<std::optional<std::string>()>& record) override {
    std::optional<std::string> link;
    transaction(db, [&] {
      link = record();
      const auto parsed = link ? parsePictureLink(*link) : std::nullopt;
      if (parsed && parsed->folder != "uploads/test") {
        db.exec("DELETE FROM pictures WHERE folder = ?1", {parsed->folder});
      }
    });
    return link;
  }

  std::optional<std::string> read(Connection& db, const std::string& link) override {
    const auto parsed = parsePictureLink(link);
    if (!parsed) return std::nullopt;
    // Drawings only have a social version; a NULL one is the picture itself.
    auto row = parsed->version == "thumbs"
                   ? db.query("SELECT thumb FROM pictures WHERE folder = ?1", {parsed->folder})
               : parsed->version == "social"
                   ? db.query("SELECT coalesce(social, picture) FROM pictures WHERE folder = ?1",
                              {parsed->folder})
                   : db.query("SELECT picture FROM pictures WHERE folder = ?1", {parsed->folder});
    if (!row.step() || row.view(0).empty()) return std::nullopt;
    return row.text(0);
  }

  void prepare(Connection& db) override {
    // The placeholder goes in once, by whichever instance starts first.
    if (db.integer("SELECT 1 FROM pictures WHERE folder = 'uploads/test'")) return;
    const auto placeholder = placeholderVersions();
    db.exec(
        "INSERT INTO pictures(folder, picture, thumb) VALUES ('uploads/test', ?1, ?2) "
        "ON CONFLICT DO NOTHING",
        {Blob{placeholder.picture}, Blob{placeholder.thumb}});
  }
};
}  // namespace

std::unique_ptr<PictureStore> tablePictures() {
  return std::make_unique<TablePictures>();
}

}  // namespace quillora::server
