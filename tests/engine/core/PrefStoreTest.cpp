// Preference store: persistence, the type-mismatch rule, transactions,
// surviving SIGKILL, recovery from damaged files, and the data folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/DataDir.h"
#include "engine/core/Log.h"
#include "engine/core/PrefStore.h"

namespace fs = std::filesystem;
using eng::PrefStore;
using eng::PrefStoreError;

namespace {

// A fresh folder per test under $DRIFT_TEST_TMP (set by ctest) or the system
// temp folder, removed afterwards.
class TempFolder {
public:
    // The process id keeps test processes that run side by side apart, and the counter keeps apart
    // several folders made by one test, as in the loop over damaged files. Outside a running test
    // the name ends in "x".
    TempFolder() {
        const char* base = std::getenv("DRIFT_TEST_TMP");
        const fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
        static std::atomic<int> counter{0};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("prefstore-") + std::to_string(::getpid()) + "-" +
                           std::to_string(counter++) + "-" + (info ? info->name() : "x");
        // A parameterised test's name holds '/', which would turn the one folder name into nested
        // folders.
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        path_ = root / name;
        // Process ids get reused, so a folder left by a run that was killed may have this very
        // name; it goes first so the test starts empty.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    // The error_code overload keeps a failed removal from throwing, since an exception leaving a
    // destructor would end the whole test run.
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Reads in binary and whole, so two results can be compared byte for byte. A file that can't be
// opened gives an empty string, not an error.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content. The stream closes on return, so the bytes are in the file before the
// caller opens it again.
void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Lists the damaged stores that were moved away, one entry per store: "-wal" and "-shm" companions
// are skipped, so the size of the result can be compared with the number of recoveries.
std::vector<fs::path> asideFiles(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".corrupt-") != std::string::npos && name.find("-wal") == std::string::npos &&
            name.find("-shm") == std::string::npos) {
            out.push_back(entry.path());
        }
    }
    return out;
}

// Mixes multi-byte UTF-8 with braces and a bar, and serves both as key and as value, so any step
// that escapes, splits or re-encodes text shows up as a mismatch.
const std::string kChinese = "漂移之王 {车|库} 「AE86」";

}  // namespace

// ---- persistence ---------------------------------------------------------

TEST(PrefStorePersist, ValuesSurviveReopen) {
    TempFolder tmp;
    const fs::path file = tmp / "sub/folder/prefs.sqlite";  // folders made on open
    {
        auto store = PrefStore::open(file);
        EXPECT_EQ(store->path(), file);
        store->setInt("coins", 1250);
        // The smallest int32 is written as a subtraction because 2147483648 alone doesn't fit an
        // int, so negating it would give a wider type.
        store->setInt("negative", -2147483647 - 1);
        store->setString("name", kChinese);
        store->setString(kChinese, "键也可以是中文");
        store->setString("{json|like}", "{\"a\":1}|'quote'");
        store->setString("empty", "");
        store->setInt("overwritten", 1);
        store->setString("overwritten", "now text");
        store->setInt("gone", 5);
        store->deleteKey("gone");
        store->deleteKey("never-existed");
        // The lengths are passed because a plain literal would end at the first NUL. "nul\0key" is
        // 3 + 1 + 3 = 7 bytes; a store that cut it there would hold the key "nul", which the check
        // after reopening rules out.
        store->setString(std::string("nul\0key", 7), std::string("a\0b", 3));
    }
    // The first store was closed at the end of its scope, so from here on the values can come only
    // from the file.
    auto store = PrefStore::open(file);
    EXPECT_EQ(store->getInt("coins"), 1250);
    EXPECT_EQ(store->getInt("negative"), -2147483647 - 1);
    EXPECT_EQ(store->getString("name"), kChinese);
    EXPECT_EQ(store->getString(kChinese), "键也可以是中文");
    EXPECT_EQ(store->getString("{json|like}"), "{\"a\":1}|'quote'");
    EXPECT_TRUE(store->hasKey("empty"));
    // A stored empty string is a value, not an absent key, so the fallback must not be returned.
    EXPECT_EQ(store->getString("empty", "fallback"), "");
    EXPECT_EQ(store->getString("overwritten"), "now text");
    // The later setString replaced the number and its type. "now text" is no decimal, so the
    // integer read gives the fallback rather than the old 1.
    EXPECT_EQ(store->getInt("overwritten", -1), -1);
    EXPECT_FALSE(store->hasKey("gone"));
    EXPECT_EQ(store->getInt("gone", 77), 77);
    EXPECT_EQ(store->getString(std::string("nul\0key", 7)), std::string("a\0b", 3));
    EXPECT_FALSE(store->hasKey("nul"));

    // keys() has to return byte order, as std::sort on strings does: the ASCII keys come first and
    // the Chinese one last, since its lead byte is above '{'. The deleted "gone" must not be
    // listed.
    std::vector<std::string> expected = {"coins", "negative", "name", kChinese, "{json|like}",
                                         "empty", "overwritten", std::string("nul\0key", 7)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(store->keys(), expected);

    store->deleteAll();
    EXPECT_TRUE(store->keys().empty());
    // The new store is opened before the assignment destroys the old one, so for a moment two
    // connections share the file, and the second must already see the deletion.
    store = PrefStore::open(file);
    EXPECT_TRUE(store->keys().empty());
}

// ---- type-mismatch rule --------------------------------------------------

TEST(PrefStoreTypes, IntReadOfTextParsesStrictDecimal) {
    struct Case {
        std::string text;
        int32_t expected;  // kFallback when the text is not an int32
    };
    // Differs from every number the table expects, so a fallback can't be mistaken for a parsed
    // value.
    constexpr int32_t kFallback = -99;
    const Case cases[] = {
        {"42", 42},           {"-7", -7},
        {"+7", 7},            {"007", 7},
        {"0", 0},             {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", kFallback},   {"-2147483649", kFallback},
        {"99999999999999999999", kFallback},
        {"", kFallback},      {"-", kFallback},
        {"+", kFallback},     {" 5", kFallback},
        {"5 ", kFallback},    {"1.5", kFallback},
        {"0x10", kFallback},  {"1e3", kFallback},
        {"--1", kFallback},   {"１２", kFallback},  // full-width digits
        {"12abc", kFallback}, {kChinese, kFallback},
    };
    auto store = PrefStore::openInMemory();
    EXPECT_TRUE(store->path().empty());
    for (const Case& c : cases) {
        // One key is reused for all cases, so each round also overwrites the text of the round
        // before.
        store->setString("k", c.text);
        EXPECT_EQ(store->getInt("k", kFallback), c.expected) << "text \"" << c.text << "\"";
        // Reading as an integer must not rewrite the row: after "007" was read as 7, the text is
        // still "007".
        EXPECT_EQ(store->getString("k", "fb"), c.text);
    }
}

// The reverse direction: an integer read as text gives its plain decimal form, down to both ends
// of the int32 range, and the row stays an integer. Absent keys give the caller's fallback, or 0
// and "" when none is passed.
TEST(PrefStoreTypes, TextReadOfIntAndAbsentKeys) {
    auto store = PrefStore::openInMemory();
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"}, {-12, "-12"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
    for (const auto& [value, text] : cases) {
        store->setInt("k", value);
        EXPECT_TRUE(store->hasKey("k"));
        EXPECT_EQ(store->getString("k", "fb"), text);
        EXPECT_EQ(store->getInt("k", 5), value);
    }
    EXPECT_FALSE(store->hasKey("absent"));
    EXPECT_EQ(store->getInt("absent"), 0);
    EXPECT_EQ(store->getInt("absent", 31), 31);
    EXPECT_EQ(store->getString("absent"), "");
    EXPECT_EQ(store->getString("absent", kChinese), kChinese);
}

// ---- transactions --------------------------------------------------------

TEST(PrefStoreTransaction, CommitPublishesOnlyAtTheEnd) {
    TempFolder tmp;
    const fs::path file = tmp / "prefs.sqlite";
    auto writer = PrefStore::open(file);
    auto reader = PrefStore::open(file);  // a second connection: what another process would see
    {
        // While tx is open, writes show on the writer's own connection only. The reader is checked
        // before and after commit() to pin the moment at which they become visible to others.
        PrefStore::Transaction tx(*writer);
        EXPECT_TRUE(writer->inTransaction());
        writer->setInt("a", 1);
        writer->setString("b", kChinese);
        EXPECT_EQ(writer->getInt("a"), 1);  // own writes are visible at once
        EXPECT_FALSE(reader->hasKey("a"));
        EXPECT_FALSE(reader->hasKey("b"));
        tx.commit();
        EXPECT_FALSE(writer->inTransaction());
        EXPECT_EQ(reader->getInt("a"), 1);
        // A transaction can be committed once; a second call throws rather than passing silently
        // as an empty commit.
        EXPECT_THROW(tx.commit(), PrefStoreError);
    }
    writer->setInt("after", 2);  // autocommit again once the transaction is done
    EXPECT_EQ(reader->getInt("after"), 2);
    // Closing the writer and reading through a third connection shows that the value is in the
    // file and not just in the writer's memory.
    writer.reset();
    EXPECT_EQ(PrefStore::open(file)->getString("b"), kChinese);
}

// Covers the two ways a batch is given up: the Transaction leaves its scope without commit(), or
// an exception from a write unwinds past it. Either way its destructor rolls back, and the final
// reopen checks that the file agrees.
TEST(PrefStoreTransaction, AbandonedOrFailedBatchLeavesNothing) {
    TempFolder tmp;
    const fs::path file = tmp / "prefs.sqlite";
    {
        auto store = PrefStore::open(file);
        store->setInt("kept", 1);
        {
            // The batch overwrites, adds and then deletes everything, so the rollback has to undo
            // all three kinds of change: "kept" goes back from deleted to 1, not to 2.
            PrefStore::Transaction tx(*store);
            store->setInt("kept", 2);
            store->setInt("dropped", 3);
            store->deleteAll();
        }  // destroyed without commit
        EXPECT_EQ(store->getInt("kept"), 1);
        EXPECT_FALSE(store->hasKey("dropped"));

        // The hook gets the key before the write happens, so throwing from it stands in for a
        // write that fails at a chosen point.
        store->beforeWrite = [](std::string_view key) {
            if (key == "third") throw std::runtime_error("simulated failure at third");
        };
        // "first" and "second" succeed and "third" throws, so commit() is never reached and the
        // unwinding destroys tx. Neither of the two earlier keys may be left.
        EXPECT_THROW(
            {
                PrefStore::Transaction tx(*store);
                store->setInt("first", 1);
                store->setString("second", "2");
                store->setInt("third", 3);
                tx.commit();
            },
            std::runtime_error);
        EXPECT_FALSE(store->inTransaction());
        // Outside a transaction a failing write changes nothing, and the
        // writes before it stay.
        store->setInt("solo", 1);
        // Here there is no batch to roll back. "solo" was committed on its own and shows up in the
        // reopened file, while "third" doesn't.
        EXPECT_THROW(store->setInt("third", 9), std::runtime_error);
        store->beforeWrite = nullptr;
    }
    auto store = PrefStore::open(file);
    EXPECT_EQ(store->keys(), (std::vector<std::string>{"kept", "solo"}));
    EXPECT_EQ(store->getInt("kept"), 1);
}

// A real disk failure inside a batch (here the file size limit, which the
// kernel enforces like a full disk) ends the transaction in SQLite itself. A
// caller that catches that error and writes on must not get the later write
// committed alone while commit() reports the batch rolled back. Run in a
// child process, as the limit holds for the whole process.
TEST(PrefStoreTransaction, WriteAfterADiskFailureInABatchIsRefused) {
    TempFolder tmp;
    const fs::path file = tmp / "prefs.sqlite";
    // The temporary store closes at the end of this statement, before the fork: an SQLite
    // connection must not be carried into a child process.
    PrefStore::open(file)->setInt("kept", 1);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of killing the process
        // Collects what threw as bits, because the exit status is the child's only way to report:
        // 1 the big write, 2 the write after it, 4 the commit, 16 the commit's message, 8 an
        // exception from anywhere else.
        int threw = 0;
        try {
            // Opened before the limit is set, so opening and its set-up can't be what fails.
            auto store = PrefStore::open(file);
            const rlimit limit{64 * 1024, 64 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            PrefStore::Transaction tx(*store);
            store->setInt("before", 1);
            // Larger than SQLite's page cache, so it spills into the file
            // inside the batch, and that fails.
            try {
                // 8 << 20 is 8 MiB against a file limit of 64 KiB, so the value can't fit whatever
                // else the file holds.
                store->setString("big", std::string(8 << 20, 'x'));
            } catch (const PrefStoreError&) {
                threw |= 1;
            }
            try {
                store->setInt("after", 1);
            } catch (const PrefStoreError&) {
                threw |= 2;
            }
            try {
                tx.commit();
            } catch (const PrefStoreError& e) {
                threw |= 4;
                // The commit's error names the failed write, not an inner
                // Transaction that never existed.
                if (std::string(e.what()).find("a failed write inside it ended it") != std::string::npos) threw |= 16;
            }
        } catch (...) {
            threw |= 8;
        }
        ::_exit(threw);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // 1 + 2 + 4 + 16 = 23. Any missing throw, or the 8 of an unexpected exception, gives another
    // number.
    EXPECT_EQ(WEXITSTATUS(status), 1 | 2 | 4 | 16)
        << "the big write, the write after it and the commit all throw, the commit naming the failed write";
    // The parent's own limits never changed, so it can open the file normally and see what the
    // child left: just the key written before the fork.
    EXPECT_EQ(PrefStore::open(file)->keys(), (std::vector<std::string>{"kept"})) << "nothing of the batch is kept";
}

// One store, nested transactions: an inner one has no commit of its own to the file but joins the
// outer. Its commit() leaves the decision to the outer one, while dropping it uncommitted makes
// the whole batch fail, including writes made before and after it.
TEST(PrefStoreTransaction, InnerJoinsOuterAndAbandonedInnerDoomsBatch) {
    TempFolder tmp;
    const fs::path file = tmp / "prefs.sqlite";
    auto store = PrefStore::open(file);
    auto reader = PrefStore::open(file);
    {
        PrefStore::Transaction outer(*store);
        store->setInt("outer", 1);
        {
            PrefStore::Transaction inner(*store);
            EXPECT_FALSE(inner.outermost());
            store->setInt("inner", 2);
            inner.commit();
        }
        EXPECT_FALSE(reader->hasKey("inner"));  // inner commit alone publishes nothing
        outer.commit();
    }
    EXPECT_EQ(reader->getInt("inner"), 2);

    {
        PrefStore::Transaction outer(*store);
        store->setInt("batch-a", 1);
        { PrefStore::Transaction inner(*store); store->setInt("batch-b", 2); }  // no commit
        // This write is still accepted although the batch is already lost; the caller learns of it
        // from outer.commit(), which throws.
        store->setInt("batch-c", 3);
        EXPECT_THROW(outer.commit(), PrefStoreError);
    }
    EXPECT_FALSE(store->inTransaction());
    // Checked on both connections: the store that wrote must have dropped its own view of the
    // batch, and the reader must never have seen it.
    for (const char* key : {"batch-a", "batch-b", "batch-c"}) {
        EXPECT_FALSE(store->hasKey(key)) << key;
        EXPECT_FALSE(reader->hasKey(key)) << key;
    }
    // The store is usable after a doomed batch.
    store->setInt("later", 4);
    EXPECT_EQ(reader->getInt("later"), 4);
}

// ---- surviving SIGKILL -----------------------------------------------------

namespace {

// Child: writes keys one by one and reports each write that returned.
[[noreturn]] void writeUntilKilled(const fs::path& file, int round, int reportFd) {
    eng::log::setEchoToStderr(false);
    try {
        auto store = PrefStore::open(file);
        // The bound lies far above the 3000 iterations the parent waits for at most, so the child
        // is still writing when the kill comes.
        for (int32_t i = 0; i < 10'000'000; ++i) {
            // The round is part of the key, as in "i2/15", so a later round can't cover up a write
            // that an earlier one lost.
            const std::string tag = std::to_string(round) + "/" + std::to_string(i);
            store->setInt("i" + tag, i * 7);
            store->setString("s" + tag, kChinese + tag);
            // Sent only after both setters returned, so each number in the pipe vouches for two
            // finished writes. Four bytes go into a pipe in one piece, so the kill can't leave
            // half a number.
            if (::write(reportFd, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(2);
        }
    } catch (...) {
        _exit(3);
    }
    _exit(0);
}

}  // namespace

// Each round forks a child that writes, kills it in the middle of its work, then opens the file
// and looks for every write the child had reported. A write that was under way at the kill is not
// checked, as it never returned to its caller.
TEST(PrefStoreDurability, EveryReturnedWriteSurvivesSigkill) {
    TempFolder tmp;
    const fs::path file = tmp / "prefs.sqlite";
    // Empties the recorded log lines so that the count at the end covers this test alone.
    eng::log::clearLines();
    // Several rounds on the same file: recovery after one kill must also
    // leave a file that survives the next.
    const int killAfter[] = {1, 300, 3000};
    for (int round = 0; round < 3; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            writeUntilKilled(file, round, fds[1]);
        }
        ::close(fds[1]);
        // last + 1 is the number of finished iterations, as they count from 0: for a limit of 1
        // the loop stops after reading report 0. The child runs on until the kill, so reports
        // still in the pipe are drained afterwards and count too. End of file comes only because
        // the parent closed its own copy of the write end.
        int32_t last = -1, report = 0;
        while (last + 1 < killAfter[round] && ::read(fds[0], &report, sizeof report) == sizeof report) last = report;
        ::kill(pid, SIGKILL);
        while (::read(fds[0], &report, sizeof report) == sizeof report) last = report;  // drain to EOF
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child that exited with 2, 3 or 0 ran into an error or finished, so the round would
        // prove nothing about a kill.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended by itself, status " << status;
        // Also catches a pipe that ended early, which would leave the loop below with few or no
        // writes to check.
        ASSERT_GE(last + 1, killAfter[round]);

        auto store = PrefStore::open(file);
        for (int32_t i = 0; i <= last; ++i) {
            const std::string tag = std::to_string(round) + "/" + std::to_string(i);
            // The fallback -1 can't equal i * 7 for i from 0 up, so a lost key is never taken for
            // a stored one.
            ASSERT_EQ(store->getInt("i" + tag, -1), i * 7) << "lost write " << tag << " of " << last;
            ASSERT_EQ(store->getString("s" + tag), kChinese + tag);
        }
    }
    // The store must have recovered in place. Moving the file aside or logging an error about it
    // would mean that a mere kill was treated as damage.
    EXPECT_TRUE(asideFiles(tmp.path()).empty());
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "prefs.sqlite"), 0u);
}

// ---- damaged files ---------------------------------------------------------

namespace {

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
void makeGarbage(const fs::path& file) {
    std::mt19937 rng(1234);
    std::string bytes(8192, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    writeBytes(file, bytes);
}

// 400 values of over 200 bytes make more than 80,000 bytes, enough pages for the helpers below to
// cut or overwrite some. One transaction spares 400 separate commits.
void makeRealStore(const fs::path& file) {
    auto store = PrefStore::open(file);
    PrefStore::Transaction tx(*store);
    for (int i = 0; i < 400; ++i) store->setString("key" + std::to_string(i), std::string(200, 'x') + kChinese);
    tx.commit();
}

void makeTruncated(const fs::path& file) {
    makeRealStore(file);  // closing checkpoints the WAL into the main file
    // With a WAL left beside it, halving the main file would not damage all of the data. An ASSERT
    // returns from this helper only, so the caller has to check for the failure itself.
    ASSERT_FALSE(fs::exists(file.string() + "-wal"));
    fs::resize_file(file, fs::file_size(file) / 2);
}

void makeTruncatedHeader(const fs::path& file) {
    makeRealStore(file);
    // SQLite's header is 100 bytes long, so 60 bytes end inside it.
    fs::resize_file(file, 60);
}

// Page 1 (the schema) stays intact, so only a check of the data pages at open
// finds this; otherwise the first read of an affected key would fail mid-game.
void makeScribbledDataPage(const fs::path& file) {
    makeRealStore(file);
    std::string bytes = readBytes(file);
    // The loop overwrites bytes 16384 to 20479, the fifth page of 4096. Demanding more than six
    // pages keeps that inside the file, so its size stays the same and only the content is wrong.
    ASSERT_GT(bytes.size(), 6u * 4096);
    std::mt19937 rng(99);
    for (std::size_t i = 4 * 4096; i < 5 * 4096; ++i) bytes[i] = static_cast<char>(rng());
    writeBytes(file, bytes);
}

void makeWrongSchema(const fs::path& file) {
    makeRealStore(file);
    // A `prefs` table from some other program: integer keys, no type column.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
    const int rc = sqlite3_exec(db, "DROP TABLE prefs; CREATE TABLE prefs(id INTEGER PRIMARY KEY, blob BLOB);",
                                nullptr, nullptr, nullptr);
    // Closed before the result is asserted, since a failing ASSERT returns at once and would leave
    // the connection open.
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK);
}

}  // namespace

// For each kind of damage, opening must give an empty, working store, keep the old file unchanged
// under another name and log the move. The second open then shows that the replacement is itself
// accepted.
TEST(PrefStoreRecovery, DamagedFileIsMovedAsideAndFreshStoreStarts) {
    struct Case {
        const char* name;
        void (*damage)(const fs::path&);
    };
    const Case cases[] = {
        {"random bytes", makeGarbage},
        {"truncated to half", makeTruncated},
        {"truncated inside the header", makeTruncatedHeader},
        {"a data page overwritten", makeScribbledDataPage},
        {"prefs table of another shape", makeWrongSchema},
    };
    eng::log::setEchoToStderr(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the count of files moved aside starts at zero every time.
        TempFolder tmp;
        const fs::path file = tmp / "prefs.sqlite";
        c.damage(file);
        // The damage helpers use ASSERT, which stops only the helper; without this check the test
        // would go on with a file that was never damaged.
        if (HasFatalFailure()) return;
        // Read before the store is opened, because opening moves the file away.
        const std::string damaged = readBytes(file);
        eng::log::clearLines();

        auto store = PrefStore::open(file);
        EXPECT_TRUE(store->keys().empty());
        store->setString("fresh", kChinese);
        EXPECT_EQ(store->getString("fresh"), kChinese);

        const auto aside = asideFiles(tmp.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readBytes(aside[0]), damaged) << "the damaged file must be kept byte for byte";
        // Each path must appear in exactly one error line, so the log tells both which file was
        // damaged and where it went.
        EXPECT_EQ(eng::log::count(eng::LogLevel::Error, file.string()), 1u);
        EXPECT_EQ(eng::log::count(eng::LogLevel::Error, aside[0].string()), 1u);

        store.reset();  // the fresh store is a normal store from now on
        EXPECT_EQ(PrefStore::open(file)->getString("fresh"), kChinese);
        // Still one: reopening the fresh store must not move anything aside again.
        EXPECT_EQ(asideFiles(tmp.path()).size(), 1u);
    }
    eng::log::setEchoToStderr(true);
}

// A hand edit that gives a row a type word the table does not allow breaks
// only a constraint: every row still reads, so the save stays where it is
// instead of being moved aside for a fresh one.
TEST(PrefStoreRecovery, RowsBreakingOnlyConstraintsKeepTheSave) {
    TempFolder tmp;
    const fs::path file = tmp / "prefs.sqlite";
    {
        auto store = PrefStore::open(file);
        store->setString("CURRENTCAR", "kept");
        store->setInt("Volume", 35);
    }
    // The store's own setters write only its own type words, so the bad rows go in through a raw
    // connection, with SQLite's CHECK enforcement switched off for it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
    const int rc = sqlite3_exec(db,
                                "PRAGMA ignore_check_constraints=1;"
                                "INSERT INTO prefs VALUES ('Gyro', 'real', 250), ('MULT', 'number', '2');",
                                nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK);

    eng::log::setEchoToStderr(false);
    eng::log::clearLines();
    auto store = PrefStore::open(file);
    eng::log::setEchoToStderr(true);
    EXPECT_TRUE(asideFiles(tmp.path()).empty());
    // Two is the number of inserted rows; the two written through the store are not counted.
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "2 row(s) breaking its constraints"), 1u);
    EXPECT_EQ(store->getString("CURRENTCAR"), "kept");
    EXPECT_EQ(store->getInt("Volume"), 35);
    EXPECT_EQ(store->getInt("Gyro", -1), 250) << "read as text";
    EXPECT_EQ(store->getString("MULT"), "2");
    // Setting a key replaces the row's type word along with its value, which is what brings both
    // rows back within the constraint.
    store->setInt("Gyro", 300);
    store->setInt("MULT", 1);
    store.reset();
    // The first open logged the broken rows, so the lines are cleared to let the last check see
    // only what the second open reports.
    eng::log::clearLines();
    EXPECT_EQ(PrefStore::open(file)->getInt("Gyro"), 300);
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "constraints"), 0u) << "the writes put the rows right";
}

// Something that isn't a damaged store stands in the way, so there is nothing to move aside: open
// must throw, naming the path and what to do about it. The last two checks make sure that it left
// the obstacles as they were.
TEST(PrefStoreRecovery, UnopenablePathThrowsNamingIt) {
    TempFolder tmp;
    writeBytes(tmp / "not-a-folder", "plain file");
    fs::create_directories(tmp / "a-folder.sqlite");
    struct Case {
        fs::path file;
        const char* fix;
    };
    const Case cases[] = {
        {tmp / "not-a-folder" / "prefs.sqlite", "fix: make "},  // parent is a regular file
        {tmp / "not-a-folder" / "x" / "prefs.sqlite", "fix: make "},
        {tmp / "a-folder.sqlite", "fix: move that folder away"},  // the store path is a folder
    };
    for (const Case& c : cases) {
        // A plain try is used instead of EXPECT_THROW because the message has to be examined.
        try {
            PrefStore::open(c.file);
            ADD_FAILURE() << "opened " << c.file;
        } catch (const PrefStoreError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(c.file.string()), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.fix), std::string::npos) << msg;
        }
    }
    EXPECT_EQ(readBytes(tmp / "not-a-folder"), "plain file");
    EXPECT_TRUE(fs::is_directory(tmp / "a-folder.sqlite"));
}

// ---- process-wide store ----------------------------------------------------

TEST(PrefStoreCurrent, SetReplaceRelease) {
    // The current store belongs to the whole process, so whatever is set is taken out here and put
    // back at the end for the tests that follow.
    auto saved = PrefStore::releaseCurrent();
    EXPECT_FALSE(PrefStore::hasCurrent());
    try {
        PrefStore::current();
        ADD_FAILURE() << "current() without a store";
    } catch (const PrefStoreError& e) {
        EXPECT_STREQ(e.what(), "no preference store is open: call PrefStore::setCurrent at start-up");
    }
    PrefStore::setCurrent(PrefStore::openInMemory());
    PrefStore::current().setInt("a", 1);
    PrefStore::setCurrent(PrefStore::openInMemory());
    // "a" went into the first store; its absence shows that the second one took over rather than
    // being merged or ignored.
    EXPECT_FALSE(PrefStore::current().hasKey("a"));
    auto released = PrefStore::releaseCurrent();
    ASSERT_TRUE(released);
    EXPECT_FALSE(PrefStore::hasCurrent());
    PrefStore::setCurrent(std::move(saved));
}

// ---- data folder -----------------------------------------------------------

namespace {

// Sets the variables resolveDataDir reads for one scope, then restores them.
class EnvScope {
public:
    // Unset and empty are kept apart, as nullopt and "", so that the destructor can restore
    // exactly what was there.
    EnvScope() {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    ~EnvScope() {
        // saved_ was filled in the order of kNames, so the same index pairs each name with its old
        // value.
        for (std::size_t i = 0; i < std::size(kNames); ++i) set(kNames[i], saved_[i]);
    }
    static void set(const char* name, const std::optional<std::string>& value) {
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }

private:
    static constexpr const char* kNames[] = {"DRIFT_DATA_DIR", "XDG_DATA_HOME", "HOME"};
    std::vector<std::optional<std::string>> saved_;
};

}  // namespace

TEST(DataDir, ResolutionOrder) {
    TempFolder tmp;
    const std::string root = tmp.path().string();
    using Opt = std::optional<std::string>;
    struct Case {
        const char* name;
        Opt flag, driftEnv, xdg, home;
        std::string expected;  // relative to root
    };
    const Case cases[] = {
        {"flag beats all", root + "/flag", root + "/env", root + "/xdg", root + "/home", "flag"},
        {"env beats xdg", std::nullopt, root + "/env", root + "/xdg", root + "/home", "env"},
        {"xdg beats home", std::nullopt, std::nullopt, root + "/xdg", root + "/home", "xdg/drift"},
        {"home last", std::nullopt, std::nullopt, std::nullopt, root + "/home", "home/.local/share/drift"},
        {"empty env is unset", std::nullopt, "", root + "/xdg", root + "/home", "xdg/drift"},
        {"relative xdg ignored", std::nullopt, std::nullopt, "rel/xdg", root + "/home", "home/.local/share/drift"},
        {"chinese folder", root + "/存档", std::nullopt, std::nullopt, root + "/home", "存档"},
    };
    // Declared before the first change and alive until the end of the test, so the real values
    // return even when a check fails or something throws.
    EnvScope env;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvScope::set("DRIFT_DATA_DIR", c.driftEnv);
        EnvScope::set("XDG_DATA_HOME", c.xdg);
        EnvScope::set("HOME", c.home);
        const fs::path expected = tmp.path() / fs::path(c.expected);
        // Must not exist yet, or the check after the call wouldn't show that resolveDataDir
        // created the folder.
        EXPECT_FALSE(fs::exists(expected));
        EXPECT_EQ(eng::resolveDataDir(c.flag), expected);
        EXPECT_TRUE(fs::is_directory(expected));
        // Several cases expect the same folder, such as "xdg/drift", so it is removed to let the
        // next one start without it.
        fs::remove_all(expected);
    }
    // With no flag and none of the three variables there is nowhere left to look, and that is an
    // error rather than some default folder.
    EnvScope::set("DRIFT_DATA_DIR", std::nullopt);
    EnvScope::set("XDG_DATA_HOME", std::nullopt);
    EnvScope::set("HOME", std::nullopt);
    EXPECT_THROW(eng::resolveDataDir(std::nullopt), PrefStoreError);
}

TEST(DataDir, CommandLineFlag) {
    TempFolder tmp;
    const std::string root = tmp.path().string();
    EnvScope env;
    // Gives the cases without a usable flag a known place to end up: "env" as the result means
    // that the flag was not recognised.
    EnvScope::set("DRIFT_DATA_DIR", root + "/env");
    struct Case {
        std::vector<std::string> args;
        std::string expected;  // relative to root; empty: throws
    };
    const Case cases[] = {
        {{"drift", "--data-dir", root + "/a"}, "a"},
        {{"drift", "--headless", "--data-dir=" + root + "/b", "--seed", "3"}, "b"},
        {{"drift", "--data-dir", root + "/a", "--data-dir=" + root + "/c"}, "c"},  // last wins
        {{"drift", "--", "--data-dir=" + root + "/d"}, "env"},                   // after "--" is not ours
        {{"drift", "--data-dirx=" + root + "/e"}, "env"},
        {{"drift"}, "env"},
        {{"drift", "--data-dir"}, ""},
        {{"drift", "--data-dir="}, ""},
    };
    for (const Case& c : cases) {
        // The pointers refer to the strings in c.args, which outlive the call. No null pointer is
        // added at the end, so the count alone marks where the arguments stop.
        std::vector<const char*> argv;
        std::string joined;
        for (const auto& a : c.args) {
            argv.push_back(a.c_str());
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        // A flag with its value missing or empty throws. It doesn't fall back to the environment,
        // although that is set here and would work.
        if (c.expected.empty()) {
            EXPECT_THROW(eng::resolveDataDir(static_cast<int>(argv.size()), argv.data()), PrefStoreError);
        } else {
            EXPECT_EQ(eng::resolveDataDir(static_cast<int>(argv.size()), argv.data()), tmp.path() / c.expected);
        }
    }
}

TEST(DataDir, UncreatableFolderThrowsNamingIt) {
    TempFolder tmp;
    // A regular file as the parent makes creating the folder fail for every user, root included,
    // which removing permissions would not.
    writeBytes(tmp / "file", "x");
    const fs::path bad = tmp / "file" / "drift";
    try {
        eng::resolveDataDir(bad.string());
        ADD_FAILURE() << "resolved " << bad;
    } catch (const PrefStoreError& e) {
        EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
    }
}
