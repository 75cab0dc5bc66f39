#pragma once
// Persistent preference store: integers and texts by key, kept in a SQLite
// database in the player's data folder (see DataDir.h).
//
// File layout. One table, `prefs(key TEXT PRIMARY KEY, type TEXT, value)`,
// one row per key; `type` is 'int' or 'text' and says how `value` was
// written. The database runs in WAL mode.
//
// Durability. Every write outside a Transaction is committed before the call
// returns. We run WAL with synchronous=NORMAL: a commit has been written into
// the -wal file (through write(2), so it sits in the kernel's page cache)
// before sqlite3_step returns, which is all it takes to survive the game being
// killed (SIGKILL, crash, the OS killing a background app). What NORMAL does
// not promise is power loss or a kernel crash: the last few commits before
// the outage may be missing, though the file always reopens consistent.
// FULL would fsync the WAL on every commit, costing a disk flush (milliseconds
// on phones' flash) per setting; for player preferences written one tap at a
// time that trade is not worth it.
//
// Type mismatch. getInt of a key stored as text parses the text as a decimal
// 32-bit integer (an optional '+' or '-', then one or more ASCII digits,
// nothing else, within int32 range) and returns it; any other text gives the
// fallback. getString of a key stored as an integer returns its decimal text
// ("-12"). Absent keys give the fallback for both. hasKey is true for either
// type.
//
// Keys and values are arbitrary byte strings, UTF-8 by convention (Chinese,
// '{', '|', '}', quotes, even NUL are fine): they only ever reach SQLite as
// bound parameters, never as SQL text. keys() sorts by bytes, which for UTF-8
// is code-point order.
//
// Errors. A file that is not a usable store (not a database, damaged, or a
// `prefs` table of another shape) is renamed aside to
// "<file>.corrupt-<UTC yyyymmddThhmmssZ>" (its -wal and -shm files with it)
// so a player's data can still be recovered by hand, an error line names both
// paths, and a fresh store starts. Rows that only break the table's
// constraints (a `type` other than 'int' or 'text') do not make a file
// unusable: an error line says so, the store opens with them, reads take
// them as text and the next write of each key replaces it. A store that cannot be opened at all
// (folder not creatable, no permission, read-only) throws PrefStoreError
// naming the path and the fix. A read or write that SQLite refuses later (disk
// full, another process holding the lock past the 5 s busy wait) throws
// PrefStoreError too; a write that throws has changed nothing. Inside a
// Transaction such a failure may end the batch in SQLite itself: every later
// write of that Transaction then throws without writing, and commit() throws.
//
// Threads. A store is used from one thread at a time (the main thread in the
// game); its cached statements are not shared safely between threads.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

class PrefStoreError : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

class PrefStore {
public:
    // Opens or creates `file` (its folder is created when missing). See the
    // file comment for what happens to an unusable file.
    static std::unique_ptr<PrefStore> open(const std::filesystem::path& file);
    // A private store that lives as long as the object; path() is empty.
    static std::unique_ptr<PrefStore> openInMemory();
    // Closes the connection; an open transaction is rolled back. Every
    // Transaction on this store must be gone first.
    ~PrefStore();

    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    bool hasKey(std::string_view key) const;
    int32_t getInt(std::string_view key, int32_t fallback = 0) const;
    std::string getString(std::string_view key, std::string_view fallback = "") const;
    // Setting a key replaces its value and its type.
    void setInt(std::string_view key, int32_t value);
    void setString(std::string_view key, std::string_view value);
    // Deleting an absent key is not an error.
    void deleteKey(std::string_view key);
    // Removes every key (tests, the "reset save" tool). beforeWrite sees "".
    void deleteAll();
    std::vector<std::string> keys() const;  // sorted by bytes
    const std::filesystem::path& path() const { return path_; }

    // True while a Transaction is open on this store.
    bool inTransaction() const { return txDepth_ > 0; }

    // Scoped transaction. Writes inside it are seen by this store at once but
    // reach the file (other connections, a later reopen) only at the
    // outermost commit(), all together. Destroying it without commit() rolls
    // every write since it began back.
    //
    // Nesting: a Transaction created while another is open on the same store
    // joins it rather than starting its own; its commit() only marks it done,
    // and the outermost commit() makes the lot durable. An inner Transaction
    // destroyed without commit() (usually an exception on its way out) dooms
    // the whole batch: the outermost commit() then rolls everything back and
    // throws PrefStoreError, so a batch is never half written. Transactions
    // must end in reverse order of creation.
    class Transaction {
    public:
        explicit Transaction(PrefStore& store);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        // Throws PrefStoreError when called twice, when the batch was doomed
        // by an inner Transaction, or when SQLite refuses the commit (the
        // batch is then rolled back).
        void commit();
        bool outermost() const { return outermost_; }

    private:
        // Ends this Transaction without committing: the outermost rolls back,
        // an inner one dooms the batch.
        void abandon();

        PrefStore& store_;
        bool outermost_;
        bool finished_ = false;
    };

    // Test hook, called with the key before every set/delete (before any
    // SQL runs); throwing from it simulates a failure at that write.
    std::function<void(std::string_view key)> beforeWrite;

    // The process-wide store that game code reads (player data, settings).
    // Main thread only. current() throws when none was set.
    static PrefStore& current();
    static bool hasCurrent();
    // Replaces (and so closes) the old one; nullptr just closes it.
    static void setCurrent(std::unique_ptr<PrefStore> store);
    static std::unique_ptr<PrefStore> releaseCurrent();

private:
    enum Stmt { kGet, kHas, kSet, kDelete, kDeleteAll, kKeys, kBegin, kCommit, kRollback, kStmtCount };

    PrefStore() = default;
    void connect(const std::filesystem::path& file, bool inMemory);
    void close();
    sqlite3_stmt* stmt(Stmt which) const { return stmts_[which]; }
    void runWrite(std::string_view key, Stmt which, const std::function<void(sqlite3_stmt*)>& bind);
    void runControl(Stmt which, const char* what);
    [[noreturn]] void fail(const std::string& what) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmts_[kStmtCount] = {};
    std::filesystem::path path_;
    int txDepth_ = 0;
    bool txDoomed_ = false;
};

}  // namespace eng
