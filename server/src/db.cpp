#include "db.h"

#include <stdexcept>

namespace quillora::server {

namespace {
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw std::runtime_error(what + ": " + sqlite3_errmsg(db));
}
}  // namespace

Statement& Statement::bind(int index, const Value& value) {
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
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(sqlite3_db_handle(stmt_), "step");
}

std::string Statement::text(int column) const {
  auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return data ? std::string(data, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
              : std::string();
}

std::string_view Statement::view(int column) const {
  auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return data ? std::string_view(data, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
              : std::string_view();
}

Connection::Connection(const std::filesystem::path& file) {
  // Before SQLite's first use: no global lock around every allocation for statistics nobody reads.
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
  if (sqlite3_open_v2(file.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open database: " + message);
  }
  sqlite3_busy_timeout(db_, 5000);
  script(
      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"
      "PRAGMA temp_store=MEMORY; PRAGMA mmap_size=268435456;");
}

Connection::~Connection() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

Statement Connection::query(const char* sql, const std::vector<Value>& values) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
      fail(db_, std::string("prepare ") + sql);
    }
    it = cache_.emplace(sql, stmt).first;
  }
  Statement statement(it->second);
  for (size_t i = 0; i < values.size(); ++i) statement.bind(static_cast<int>(i + 1), values[i]);
  return statement;
}

void Connection::exec(const char* sql, const std::vector<Value>& values) {
  auto statement = query(sql, values);
  while (statement.step()) {
  }
}

std::optional<int64_t> Connection::integer(const char* sql, const std::vector<Value>& values) {
  auto statement = query(sql, values);
  if (!statement.step() || statement.isNull(0)) return std::nullopt;
  return statement.integer(0);
}

void Connection::script(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown";
    sqlite3_free(error);
    throw std::runtime_error("sql: " + message);
  }
}

Transaction::Transaction(Connection& db) : db_(db) {
  db_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (!done_) {
    try {
      db_.exec("ROLLBACK");
    } catch (...) {
      // The connection rolls back by itself when the statement failed mid-way.
    }
  }
}

void Transaction::commit() {
  db_.exec("COMMIT");
  done_ = true;
}

Database::Database(std::filesystem::path file) : file_(std::move(file)) {}

Database::~Database() = default;

Database::Lease Database::lease() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(connection));
    }
  }
  return Lease(*this, std::make_unique<Connection>(file_));
}

Database::Lease::~Lease() {
  if (!connection_) return;
  std::lock_guard lock(owner_->mutex_);
  owner_->idle_.push_back(std::move(connection_));
}

}  // namespace quillora::server
