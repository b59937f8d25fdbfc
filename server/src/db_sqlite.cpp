// SQLite: a file in WAL mode, one connection per leased thread, so SQLite's own locking of each
// call is turned off. Each connection keeps its statements prepared.
#include <sqlite3.h>

#include <unordered_map>

#include "db.h"

namespace quillora::server {

namespace {
// Reads the connection's latest error, so call it before another SQLite call on that connection
// replaces the message. It always throws, which lets step() end without a return.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw std::runtime_error(what + ": " + sqlite3_errmsg(db));
}

// One prepared statement, reset when the caller is done with its rows.
class SqliteRows final : public Rows {
 public:
  // Takes ownership of the statement; the destructor finalizes it.
  explicit SqliteRows(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~SqliteRows() { sqlite3_finalize(stmt_); }

  // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy text and blobs, so the caller's
  // values may be gone before the first step().
  void bind(int index, const Value& value) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
      rc = sqlite3_bind_null(stmt_, index);
    } else if (auto* n = std::get_if<int64_t>(&value)) {
      rc = sqlite3_bind_int64(stmt_, index, *n);
    } else if (auto* blob = std::get_if<Blob>(&value)) {
      rc = sqlite3_bind_blob(stmt_, index, blob->bytes.data(), static_cast<int>(blob->bytes.size()),
                             SQLITE_TRANSIENT);
    } else {
      const auto& s = std::get<std::string>(value);
      rc = sqlite3_bind_text(stmt_, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) fail(sqlite3_db_handle(stmt_), "bind");
  }

  bool step() override {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(sqlite3_db_handle(stmt_), "step");
  }
  int64_t integer(int column) const override { return sqlite3_column_int64(stmt_, column); }
  std::string text(int column) const override { return std::string(view(column)); }
  // The view points into SQLite's own memory and ends with the next step() or release(); text()
  // copies it. sqlite3_column_text must come before sqlite3_column_bytes, so that the length is
  // that of the text form. NULL gives an empty view, which only isNull() tells from an empty
  // string.
  std::string_view view(int column) const override {
    auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return data ? std::string_view(data, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string_view();
  }
  bool isNull(int column) const override {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
  }
  // A reset makes the statement ready to run again but keeps its bindings, so these are cleared
  // separately.
  void release() override {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

 private:
  sqlite3_stmt* stmt_;
};

class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(const std::filesystem::path& file) {
    // Before SQLite's first use: no global lock around every allocation for statistics nobody
    // reads.
    static const bool configured = [] {
      sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
      return true;
    }();
    (void)configured;
    if (sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      // A failed open can still leave a handle that holds the error. The message is copied before
      // the close frees it, and the close is needed here because no destructor runs when a
      // constructor throws.
      std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error("cannot open database: " + message);
    }
    // Waits up to five seconds for another connection's lock before a call fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    script(
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"
        "PRAGMA temp_store=MEMORY; PRAGMA mmap_size=268435456;");
  }

  ~SqliteConnection() override {
    cache_.clear();  // finalizes every statement before the connection closes
    sqlite3_close(db_);
  }

  Engine engine() const override { return Engine::Sqlite; }

  // The cache compares the pointer, not the text: sql must be a string whose address and content
  // stay put, such as a literal. The same literal must not be queried again while its earlier rows
  // are still being read, since both share one statement.
  Statement query(const char* sql, const std::vector<Value>& values) override {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
          SQLITE_OK) {
        fail(db_, std::string("prepare ") + sql);
      }
      it = cache_.emplace(sql, std::make_unique<SqliteRows>(stmt)).first;
    }
    auto* rows = it->second.get();
    Statement statement(rows);
    // SQLite's first parameter is 1, so values[0] goes to ?1.
    for (size_t i = 0; i < values.size(); ++i) rows->bind(static_cast<int>(i + 1), values[i]);
    return statement;
  }

  void script(const std::string& sql) override {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      // The message is SQLite's allocation: copied, then freed, before the throw.
      std::string message = error ? error : "unknown";
      sqlite3_free(error);
      throw std::runtime_error("sql: " + message);
    }
  }

  int changes() override { return sqlite3_changes(db_); }
  int64_t lastInsertId() override { return sqlite3_last_insert_rowid(db_); }

 protected:
  // The write lock is taken at once: transactions run one after the other, never conflicting.
  void begin(Isolation) override { exec("BEGIN IMMEDIATE"); }
  void commit() override { exec("COMMIT"); }
  void rollback() override { exec("ROLLBACK"); }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, std::unique_ptr<SqliteRows>> cache_;
};
}  // namespace

std::unique_ptr<Connection> openSqlite(const std::filesystem::path& file) {
  return std::make_unique<SqliteConnection>(file);
}

}  // namespace quillora::server
