#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class TCollectionEx;
class TPersistentEx;
class TPropertyList;

// The server's SQLite database. Each record class lives in a table of its own
// whose columns are the class's published properties, so that the records the
// server sends are stored exactly as they travel; strings are kept as blobs to
// preserve the GBK bytes.
class TRecordStore
{
public:
    using TValue = std::variant<int64_t, double, std::string>;

    TRecordStore() = default;
    ~TRecordStore();
    TRecordStore(const TRecordStore&) = delete;
    TRecordStore& operator=(const TRecordStore&) = delete;

    // Opens (creating when missing) the database file; ":memory:" keeps it in memory.
    // The file is private to this user and held exclusively until closed, so that no
    // other process can make a write wait.
    bool Open(const std::string& fileName);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    const std::string& LastError() const { return m_lastError; }

    // Creates the table of a record class when missing; keys are column names
    // separated by ",", forming the primary key. With an owner column, a save
    // replaces a row with the same key only when the owner column matches too.
    bool DefineTable(const std::string& table, const TPropertyList& props, const std::string& keys,
                     const std::string& owner = {});
    // Inserts the record or replaces the row with the same key; false when the
    // row belongs to another owner.
    bool Save(const std::string& table, const TPersistentEx& record);
    // Appends to the collection every row matching the condition (an SQL
    // expression over the columns with "?" for the values; empty for all rows).
    bool Load(const std::string& table, TCollectionEx& into, const std::string& where = {},
              const std::vector<TValue>& values = {}, const std::string& orderBy = {});
    // Reads the first matching row into the record; false when there is none.
    bool LoadOne(const std::string& table, TPersistentEx& record, const std::string& where,
                 const std::vector<TValue>& values);
    bool Exists(const std::string& table, const std::string& where, const std::vector<TValue>& values);

    // Batches writes; nested calls join the outer transaction. The outermost
    // Commit stores everything or, when a write inside failed (or Abort was
    // called), rolls all of it back and returns false.
    bool Begin();
    bool Commit();
    // Makes the current transaction fail at its commit.
    void Abort(const std::string& why);

    // Small named counters and settings.
    int64_t GetMeta(const std::string& name, int64_t def);
    bool SetMeta(const std::string& name, int64_t value);

    bool Exec(const std::string& sql);

private:
    struct TTable
    {
        const TPropertyList* Props = nullptr;
        sqlite3_stmt* Insert = nullptr;
        bool Guarded = false; // replaces only rows of the same owner
    };

    sqlite3_stmt* Prepare(const std::string& sql);
    bool Bind(sqlite3_stmt* stmt, int first, const std::vector<TValue>& values);
    void ReadRow(sqlite3_stmt* stmt, const TPropertyList& props, TPersistentEx& record);
    bool Fail(const std::string& what);

    sqlite3* m_db = nullptr;
    std::map<std::string, TTable> m_tables;
    std::map<std::string, sqlite3_stmt*> m_cache; // prepared statements by text
    int m_depth = 0;
    bool m_failed = false; // a write of the current transaction failed
    std::string m_lastError;
};
