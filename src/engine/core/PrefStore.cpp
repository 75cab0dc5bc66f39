#include "engine/core/PrefStore.h"

#include <sqlite3.h>

#include <climits>
#include <ctime>
#include <limits>
#include <system_error>

#include "engine/core/Log.h"

namespace eng {
namespace {

// Thrown inside connect() when the file is there but is not a store we can
// use; open() answers it by moving the file aside, never by failing.
struct UnusableFile {
    std::string reason;
};

constexpr int kBusyWaitMs = 5000;
constexpr const char* kTypeInt = "int";
constexpr const char* kTypeText = "text";

const char* const kStmtSql[] = {
    "SELECT type, value FROM prefs WHERE key = ?1",
    "SELECT 1 FROM prefs WHERE key = ?1",
    ("INSERT INTO prefs(key, type, value) VALUES (?1, ?2, ?3) "
     "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"),
    "DELETE FROM prefs WHERE key = ?1",
    "DELETE FROM prefs",
    "SELECT key FROM prefs ORDER BY key",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
};

// `value` has no declared type so it keeps what was bound: a column with
// numeric affinity would turn the text "007" into the integer 7.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type TEXT NOT NULL CHECK (type IN ('int', 'text')),"
    " value NOT NULL"
    ") WITHOUT ROWID";

bool isDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string fixFor(int rc) {
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "; fix: another process (a second copy of the game?) holds the store, close it and retry";
    case SQLITE_FULL:
        return "; fix: free some disk space";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
        return "; fix: make the file and its folder writable by this user, or choose another data folder "
               "with --data-dir DIR or DRIFT_DATA_DIR";
    case SQLITE_IOERR:
        return "; fix: check the disk holding the data folder";
    default:
        return "";
    }
}

std::string describe(const std::filesystem::path& path) {
    return path.empty() ? std::string("(in memory)") : path.string();
}

// SQLite reads a null pointer as SQL NULL, so an empty view must still point
// at something.
void bindText(sqlite3_stmt* s, int index, std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) throw PrefStoreError("preference key or value too long");
    sqlite3_bind_text(s, index, text.data() ? text.data() : "", static_cast<int>(text.size()), SQLITE_STATIC);
}

std::string_view columnText(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
                : std::string_view();
}

// Resets a cached statement on every way out so the next use starts clean and
// no bound pointer outlives the call that bound it.
struct StmtUse {
    sqlite3_stmt* s;
    ~StmtUse() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

// Decimal int32 with an optional sign and nothing else (no blanks, no "0x").
bool parseInt32(std::string_view text, int32_t& out) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    int64_t magnitude = 0;
    for (char c : text) {
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > int64_t{1} << 31) return false;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(value);
    return true;
}

std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

std::filesystem::path withSuffix(const std::filesystem::path& p, const std::string& suffix) {
    return std::filesystem::path(p.string() + suffix);
}

// Renames the damaged file (and the WAL pair that belongs with it: a stale
// -wal left beside a fresh database would be replayed into it) to a name no
// earlier rescue used. Returns the new name of the main file.
std::filesystem::path moveAside(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    const std::string base = file.string() + ".corrupt-" + utcStamp();
    fs::path aside = base;
    for (int n = 2; fs::exists(aside) || fs::exists(withSuffix(aside, "-wal")); ++n) {
        aside = base + "-" + std::to_string(n);
    }
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec) {
        throw PrefStoreError("cannot move damaged preference store " + file.string() + " aside to " + aside.string() +
                             ": " + ec.message() + "; fix: move or delete " + file.string() + " by hand");
    }
    for (const char* side : {"-wal", "-shm"}) {
        const fs::path from = withSuffix(file, side);
        if (fs::exists(from, ec)) fs::rename(from, withSuffix(aside, side), ec);
        if (ec) fs::remove(from, ec);
    }
    return aside;
}

std::unique_ptr<PrefStore>& currentSlot() {
    static std::unique_ptr<PrefStore> slot;
    return slot;
}

}  // namespace

// ---- opening -------------------------------------------------------------

std::unique_ptr<PrefStore> PrefStore::open(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    if (file.empty()) throw PrefStoreError("preference store path is empty; fix: pass the file to use, e.g. <data folder>/prefs.sqlite");
    if (file.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        if (ec || !fs::is_directory(file.parent_path())) {
            throw PrefStoreError("cannot create the folder of preference store " + file.string() + ": " +
                                 (ec ? ec.message() : std::string("a file is in the way")) +
                                 "; fix: make " + file.parent_path().string() +
                                 " a writable folder, or choose another data folder with --data-dir DIR or DRIFT_DATA_DIR");
        }
    }
    // SQLite says only "unable to open database file" here, which reads as a
    // permissions problem.
    if (std::error_code ec; fs::is_directory(file, ec)) {
        throw PrefStoreError("preference store " + file.string() + " is a folder, not a file; fix: move that folder "
                             "away, or choose another data folder with --data-dir DIR or DRIFT_DATA_DIR");
    }
    std::unique_ptr<PrefStore> store(new PrefStore);
    try {
        store->connect(file, false);
        return store;
    } catch (const UnusableFile& bad) {
        store->close();
        const fs::path aside = moveAside(file);
        log::error("preference store " + file.string() + " is not usable (" + bad.reason + "); moved it to " +
                   aside.string() + " for recovery and started a fresh store");
    }
    try {
        store->connect(file, false);
    } catch (const UnusableFile& bad) {
        throw PrefStoreError("fresh preference store " + file.string() + " is not usable either (" + bad.reason +
                             "); fix: check the disk holding the data folder");
    }
    return store;
}

std::unique_ptr<PrefStore> PrefStore::openInMemory() {
    std::unique_ptr<PrefStore> store(new PrefStore);
    try {
        store->connect({}, true);
    } catch (const UnusableFile& bad) {
        throw PrefStoreError("in-memory preference store failed: " + bad.reason);
    }
    return store;
}

PrefStore::~PrefStore() {
    if (txDepth_ > 0) log::error("preference store " + describe(path_) + " closed inside a Transaction; rolled it back");
    close();
}

void PrefStore::close() {
    for (sqlite3_stmt*& s : stmts_) {
        sqlite3_finalize(s);
        s = nullptr;
    }
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    txDepth_ = 0;
    txDoomed_ = false;
}

// Runs `sql` and returns the first column of every row; damage is reported as
// UnusableFile, anything else as PrefStoreError.
static std::vector<std::string> queryColumn(sqlite3* db, const std::filesystem::path& path, const char* sql) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    std::vector<std::string> rows;
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) rows.emplace_back(columnText(s, 0));
    }
    sqlite3_finalize(s);
    if (rc == SQLITE_DONE) return rows;
    const std::string msg = sqlite3_errmsg(db);
    if (isDamage(rc)) throw UnusableFile{msg};
    throw PrefStoreError("cannot use preference store " + describe(path) + " (" + sql + "): " + msg + fixFor(rc));
}

// The statements below depend on these columns; a `prefs` table without them
// (or with affinities that would rewrite values) is not ours.
static void checkSchema(sqlite3* db, const std::filesystem::path& path) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, type, pk FROM pragma_table_info('prefs')", -1, &s, nullptr) != SQLITE_OK) {
        throw PrefStoreError("cannot read the layout of preference store " + describe(path) + ": " + sqlite3_errmsg(db));
    }
    bool key = false, type = false, value = false;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const std::string_view name = columnText(s, 0);
        const std::string_view decl = columnText(s, 1);
        if (name == "key") key = sqlite3_column_int(s, 2) == 1 && (decl == "TEXT" || decl == "text");
        if (name == "type") type = true;
        if (name == "value") value = decl.empty() || decl == "BLOB" || decl == "blob";
    }
    sqlite3_finalize(s);
    if (!key || !type || !value) {
        throw UnusableFile{"its prefs table has another layout: it needs key TEXT PRIMARY KEY, type, value"};
    }
}

// quick_check reports broken pages and constraint breaks alike. A row that
// breaks a constraint (a hand edit giving `type` another word than 'int' or
// 'text') is still a readable row: the reads take any type but 'int' as text
// and the next write of its key puts it right. Moving the whole save aside
// for it would throw away every other entry the player has, so only the
// first kind makes the file unusable.
static void checkIntegrity(sqlite3* db, const std::filesystem::path& path) {
    const auto check = queryColumn(db, path, "PRAGMA quick_check");
    if (check.empty()) throw UnusableFile{"quick_check failed"};
    if (check.size() == 1 && check[0] == "ok") return;
    for (const std::string& line : check) {
        const bool constraint = line.rfind("CHECK constraint failed in prefs", 0) == 0 ||
                                line.rfind("NULL value in prefs.", 0) == 0;
        if (!constraint) throw UnusableFile{line};
    }
    log::error("preference store " + path.string() + " has " + std::to_string(check.size()) +
               " row(s) breaking its constraints (" + check[0] +
               "); kept them: they read as text, and the next write of each key puts it right");
}

void PrefStore::connect(const std::filesystem::path& file, bool inMemory) {
    path_ = file;
    const std::string name = inMemory ? ":memory:" : file.string();
    int rc = sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        close();
        throw PrefStoreError("cannot open preference store " + describe(file) + ": " + msg + fixFor(rc));
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyWaitMs);
    if (!inMemory && sqlite3_db_readonly(db_, "main") == 1) {
        close();
        throw PrefStoreError("preference store " + file.string() + " is read-only" + fixFor(SQLITE_READONLY));
    }
    if (!inMemory) {
        // The first statement is the first read of the file, so garbage shows
        // up here as SQLITE_NOTADB.
        const auto mode = queryColumn(db_, file, "PRAGMA journal_mode=WAL");
        if (mode.empty() || mode[0] != "wal") {
            log::error("preference store " + file.string() + " could not switch to WAL mode (journal mode " +
                       (mode.empty() ? std::string("unknown") : mode[0]) + "); writes stay durable but slower");
        }
        queryColumn(db_, file, "PRAGMA synchronous=NORMAL");
        checkIntegrity(db_, file);
    }
    queryColumn(db_, file, kCreateTable);
    checkSchema(db_, file);
    for (int i = 0; i < kStmtCount; ++i) {
        rc = sqlite3_prepare_v3(db_, kStmtSql[i], -1, SQLITE_PREPARE_PERSISTENT, &stmts_[i], nullptr);
        if (rc == SQLITE_OK) continue;
        const std::string msg = sqlite3_errmsg(db_);
        if (isDamage(rc) || (rc & 0xff) == SQLITE_ERROR) throw UnusableFile{msg};
        throw PrefStoreError("cannot prepare statements on preference store " + describe(file) + ": " + msg + fixFor(rc));
    }
}

// ---- reads and writes ----------------------------------------------------

void PrefStore::fail(const std::string& what) const {
    const int rc = sqlite3_extended_errcode(db_);
    throw PrefStoreError(what + " failed in preference store " + describe(path_) + ": " + sqlite3_errmsg(db_) +
                         fixFor(rc));
}

bool PrefStore::hasKey(std::string_view key) const {
    sqlite3_stmt* s = stmt(kHas);
    StmtUse use{s};
    bindText(s, 1, key);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail("hasKey(" + std::string(key) + ")");
}

int32_t PrefStore::getInt(std::string_view key, int32_t fallback) const {
    sqlite3_stmt* s = stmt(kGet);
    StmtUse use{s};
    bindText(s, 1, key);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return fallback;
    if (rc != SQLITE_ROW) fail("getInt(" + std::string(key) + ")");
    if (columnText(s, 0) == kTypeInt) {
        const int64_t v = sqlite3_column_int64(s, 1);
        const bool fits = v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
        return fits ? static_cast<int32_t>(v) : fallback;
    }
    int32_t parsed = 0;
    return parseInt32(columnText(s, 1), parsed) ? parsed : fallback;
}

std::string PrefStore::getString(std::string_view key, std::string_view fallback) const {
    sqlite3_stmt* s = stmt(kGet);
    StmtUse use{s};
    bindText(s, 1, key);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return std::string(fallback);
    if (rc != SQLITE_ROW) fail("getString(" + std::string(key) + ")");
    if (columnText(s, 0) == kTypeInt) return std::to_string(sqlite3_column_int64(s, 1));
    return std::string(columnText(s, 1));
}

std::vector<std::string> PrefStore::keys() const {
    sqlite3_stmt* s = stmt(kKeys);
    StmtUse use{s};
    std::vector<std::string> out;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) out.emplace_back(columnText(s, 0));
    if (rc != SQLITE_DONE) fail("keys()");
    return out;
}

void PrefStore::runWrite(std::string_view key, Stmt which, const std::function<void(sqlite3_stmt*)>& bind) {
    if (beforeWrite) beforeWrite(key);
    // SQLite ends a transaction itself on some failures (disk full, I/O
    // error). A write made after that, by a caller that caught the error and
    // went on, would be committed alone at once while the Transaction's
    // commit() reports the batch rolled back: refuse it, so the batch stays
    // all or nothing. SQLite's own state already makes commit() fail, and
    // say why; txDoomed_ is the mark of an inner Transaction left open.
    if (txDepth_ > 0 && sqlite3_get_autocommit(db_)) {
        throw PrefStoreError("writing key \"" + std::string(key) + "\" refused in preference store " +
                             describe(path_) + ": a failed write already ended its Transaction; fix: let that "
                             "error end the Transaction and write the batch again");
    }
    sqlite3_stmt* s = stmt(which);
    StmtUse use{s};
    bind(s);
    // Outside a transaction this step is a whole commit: when it returns
    // SQLITE_DONE the change is in the WAL (see the durability note).
    if (sqlite3_step(s) != SQLITE_DONE) fail("writing key \"" + std::string(key) + "\"");
}

void PrefStore::setInt(std::string_view key, int32_t value) {
    runWrite(key, kSet, [&](sqlite3_stmt* s) {
        bindText(s, 1, key);
        sqlite3_bind_text(s, 2, kTypeInt, -1, SQLITE_STATIC);
        sqlite3_bind_int64(s, 3, value);
    });
}

void PrefStore::setString(std::string_view key, std::string_view value) {
    runWrite(key, kSet, [&](sqlite3_stmt* s) {
        bindText(s, 1, key);
        sqlite3_bind_text(s, 2, kTypeText, -1, SQLITE_STATIC);
        bindText(s, 3, value);
    });
}

void PrefStore::deleteKey(std::string_view key) {
    runWrite(key, kDelete, [&](sqlite3_stmt* s) { bindText(s, 1, key); });
}

void PrefStore::deleteAll() {
    runWrite({}, kDeleteAll, [](sqlite3_stmt*) {});
}

// ---- transactions --------------------------------------------------------

void PrefStore::runControl(Stmt which, const char* what) {
    sqlite3_stmt* s = stmt(which);
    StmtUse use{s};
    if (sqlite3_step(s) != SQLITE_DONE) fail(what);
}

PrefStore::Transaction::Transaction(PrefStore& store) : store_(store), outermost_(store.txDepth_ == 0) {
    if (outermost_) {
        store_.runControl(kBegin, "starting a transaction");
        store_.txDoomed_ = false;
    }
    ++store_.txDepth_;
}

PrefStore::Transaction::~Transaction() {
    if (!finished_) abandon();
}

void PrefStore::Transaction::abandon() {
    finished_ = true;
    --store_.txDepth_;
    if (!outermost_) {
        store_.txDoomed_ = true;
        return;
    }
    // A failed write may already have ended the transaction inside SQLite.
    if (!sqlite3_get_autocommit(store_.db_)) {
        sqlite3_stmt* s = store_.stmt(kRollback);
        if (sqlite3_step(s) != SQLITE_DONE) {
            log::error(std::string("preference store rollback failed: ") + sqlite3_errmsg(store_.db_));
        }
        sqlite3_reset(s);
    }
}

void PrefStore::Transaction::commit() {
    if (finished_) throw PrefStoreError("Transaction::commit called twice; fix: commit each Transaction once");
    if (outermost_ && store_.txDepth_ > 1) {
        throw PrefStoreError("outer Transaction committed while an inner one is still open; fix: end the inner one first");
    }
    if (!outermost_) {
        finished_ = true;
        --store_.txDepth_;
        return;
    }
    if (store_.txDoomed_ || sqlite3_get_autocommit(store_.db_)) {
        const std::string why = store_.txDoomed_ ? "an inner Transaction ended without commit()"
                                                 : "a failed write inside it ended it";
        abandon();
        throw PrefStoreError("preference store transaction rolled back: " + why);
    }
    finished_ = true;
    --store_.txDepth_;
    sqlite3_stmt* s = store_.stmt(kCommit);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
        const std::string msg = sqlite3_errmsg(store_.db_);
        if (!sqlite3_get_autocommit(store_.db_)) store_.runControl(kRollback, "rolling back a failed commit");
        throw PrefStoreError("committing to preference store " + describe(store_.path_) + " failed: " + msg +
                             fixFor(rc));
    }
}

// ---- process-wide store --------------------------------------------------

PrefStore& PrefStore::current() {
    if (!currentSlot()) throw PrefStoreError("no preference store is open: call PrefStore::setCurrent at start-up");
    return *currentSlot();
}

bool PrefStore::hasCurrent() { return currentSlot() != nullptr; }

void PrefStore::setCurrent(std::unique_ptr<PrefStore> store) { currentSlot() = std::move(store); }

std::unique_ptr<PrefStore> PrefStore::releaseCurrent() { return std::move(currentSlot()); }

}  // namespace eng
