// A small SQLite handle for the stand-ins: one connection, serialised by a mutex, WAL mode.
// Values only ever reach SQL through bind parameters.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace quillora::standin {

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t value);
  Statement& bindBlob(int index, std::string_view bytes);
  Statement& bindNull(int index);

  // True while there is a row to read; throws on errors (a constraint, a full disk).
  bool step();
  void run() {
    while (step()) {
    }
  }

  std::string text(int column) const;
  std::int64_t integer(int column) const;
  bool isNull(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteStore {
 public:
  explicit SqliteStore(const std::filesystem::path& file);
  ~SqliteStore();
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  // Fixed SQL only (schema, transactions); never text from a request.
  void exec(const char* sql);
  Statement prepare(std::string_view sql) { return Statement(db_, sql); }
  std::int64_t lastInsertId() const;
  int changes() const;

  // Held by callers for the length of one logical operation.
  std::mutex& mutex() { return mutex_; }

 private:
  sqlite3* db_ = nullptr;
  std::mutex mutex_;
};

// Runs a block of statements as one write transaction; rolls back if it is left by an exception.
class Transaction {
 public:
  explicit Transaction(SqliteStore& store);
  ~Transaction();
  void commit();

 private:
  SqliteStore& store_;
  bool done_ = false;
};

}  // namespace quillora::standin
