/*
 * Stores record objects in a SQLite database, one table per record class, with columns that follow
 * the class's property list. DefineTable must run before Save, Load or LoadOne for a table. It
 * creates the table, prepares that table's insert statement once and keeps the property list,
 * which Load and LoadOne use to build their SELECT and to read the columns back in the same order.
 * Query statements are prepared on demand and cached by their exact SQL text until Close. Errors
 * pass through Abort, which logs the message and, inside a Begin/Commit pair, marks the
 * transaction so that the outermost Commit rolls back.
 */
#include "server/RecordStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/SysDebugLog.h"
#include "records/CollectionEx.h"
#include "records/PersistentEx.h"

namespace {

// Puts double quotes around the name so SQL reads it as an identifier, even when it matches a
// keyword; the name itself is inserted unchanged.
std::string Quote(const std::string& name)
{
    return "\"" + name + "\"";
}

// Joins the quoted names with commas in list order, so properties A and B give "A","B"; Save binds
// and ReadRow reads by position in this same order.
std::string ColumnList(const TPropertyList& props)
{
    std::string s;
    for (const TPropInfo& p : props) {
        if (!s.empty())
            s += ",";
        s += Quote(p.Name);
    }
    return s;
}

// Integers and booleans map to INTEGER, floating types to REAL, and everything else, strings
// included, to BLOB, the same split Save uses when binding.
const char* ColumnType(const TPropInfo& p)
{
    if (p.IsInteger() || p.Type == TPropType::Bool)
        return "INTEGER";
    if (p.IsFloat())
        return "REAL";
    return "BLOB";
}

// Creates the file readable by this user only and takes group and world access
// away from an older file and its journals.
bool MakePrivate(const std::string& fileName)
{
    // O_CREAT makes the file exist before SQLite opens it, so a new file gets mode 0600 (the umask
    // can only remove bits).
    const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // fchmod covers a file that already existed, whose mode O_CREAT leaves as it was; only this
    // result decides the return value.
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    // The journal files may not exist, so these chmod results are ignored.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        ::chmod((fileName + suffix).c_str(), 0600);
    return ok;
}

} // namespace

// Close finalizes every statement before it closes the connection.
TRecordStore::~TRecordStore()
{
    Close();
}

bool TRecordStore::Open(const std::string& fileName)
{
    // Releases any earlier connection, its statements and its transaction state, so Open can be
    // called again on the same object.
    Close();
    // ":memory:" names no file, so it skips the permission step.
    if (fileName != ":memory:" && !MakePrivate(fileName)) {
        m_lastError = "open " + fileName + ": cannot create the file with private access";
        WriteLog("TRecordStore " + m_lastError);
        return false;
    }
    // sqlite3_open_v2 can hand back a handle even when it fails, so Close runs to free it and
    // reset m_db.
    if (sqlite3_open_v2(fileName.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        Fail("open " + fileName);
        Close();
        return false;
    }
    // The server runs on one thread: a write that waited for another process
    // would stall every client. The database is held exclusively from here on,
    // so no other process can take a lock, and nothing ever waits for one.
    sqlite3_busy_timeout(m_db, 0);
    Exec("PRAGMA locking_mode=EXCLUSIVE");
    // A crash may lose the last moments but never corrupts the file.
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    // An empty exclusive transaction takes the lock now rather than on the first write; with a
    // zero busy timeout, a file held by another process makes this fail at once, and Open closes
    // and returns false.
    if (!Exec("BEGIN EXCLUSIVE") || !Exec("COMMIT")) {
        Close();
        return false;
    }
    // The meta table backs GetMeta and SetMeta; creating it gives Open its result.
    return Exec("CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value INTEGER)");
}

// Statements must be finalized before sqlite3_close, or the connection stays open; both the cached
// queries and each table's insert are finalized here.
void TRecordStore::Close()
{
    for (auto& [text, stmt] : m_cache)
        sqlite3_finalize(stmt);
    m_cache.clear();
    for (auto& [name, table] : m_tables)
        sqlite3_finalize(table.Insert);
    m_tables.clear();
    if (m_db != nullptr)
        sqlite3_close(m_db);
    m_db = nullptr;
    // Resets the nesting count and failure flag so that a reopened store starts outside any
    // transaction.
    m_depth = 0;
    m_failed = false;
}

// Adds SQLite's latest error text to the description and always returns false, so callers can
// write return Fail(...).
bool TRecordStore::Fail(const std::string& what)
{
    Abort(what + ": " + (m_db ? sqlite3_errmsg(m_db) : "no database"));
    return false;
}

// At depth 0 the message is only kept and logged; inside a transaction m_failed also makes the
// outermost Commit roll back.
void TRecordStore::Abort(const std::string& why)
{
    if (m_depth > 0)
        m_failed = true;
    m_lastError = why;
    WriteLog("TRecordStore " + m_lastError);
}

// Runs one or more statements without reading rows; the error text from sqlite3_exec goes to Abort
// and is then released with sqlite3_free.
bool TRecordStore::Exec(const std::string& sql)
{
    if (m_db == nullptr)
        return false;
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        Abort(sql + ": " + (err ? err : "?"));
        sqlite3_free(err);
        return false;
    }
    return true;
}

// The cache owns each statement until Close, so callers must not finalize it. Only identical text
// is shared: "a=?" and "a = ?" give two statements.
sqlite3_stmt* TRecordStore::Prepare(const std::string& sql)
{
    auto it = m_cache.find(sql);
    if (it != m_cache.end()) {
        // A cached statement comes back reset and with no bindings, so each caller binds from
        // scratch.
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt* stmt = nullptr;
    if (m_db == nullptr || sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        Fail("prepare " + sql);
        return nullptr;
    }
    m_cache.emplace(sql, stmt);
    return stmt;
}

bool TRecordStore::DefineTable(const std::string& table, const TPropertyList& props, const std::string& keys,
                               const std::string& owner)
{
    if (m_db == nullptr)
        return false;
    std::string sql = "CREATE TABLE IF NOT EXISTS " + Quote(table) + " (";
    for (const TPropInfo& p : props)
        sql += Quote(p.Name) + " " + ColumnType(p) + ",";
    std::string keyList;
    std::size_t start = 0;
    // Splits keys on commas; the condition start <= size also takes the name after the last comma,
    // so "Login,Id" yields "Login","Id".
    while (start <= keys.size()) {
        std::size_t comma = keys.find(',', start);
        if (comma == std::string::npos)
            comma = keys.size();
        if (!keyList.empty())
            keyList += ",";
        keyList += Quote(keys.substr(start, comma - start));
        start = comma + 1;
    }
    sql += "PRIMARY KEY(" + keyList + "))";
    if (!Exec(sql))
        return false;

    // Without an owner, a row with the same key is replaced whole; with one, a plain INSERT gets
    // an upsert clause below.
    std::string insert = (owner.empty() ? "INSERT OR REPLACE INTO " : "INSERT INTO ") + Quote(table) + " (" +
                         ColumnList(props) + ") VALUES (";
    for (std::size_t i = 0; i < props.Count(); ++i)
        insert += i ? ",?" : "?";
    insert += ")";
    if (!owner.empty()) {
        // A row with the key is updated only when it is the same owner's.
        insert += " ON CONFLICT(" + keyList + ") DO UPDATE SET ";
        for (std::size_t i = 0; i < props.Count(); ++i)
            insert += (i ? "," : "") + Quote(props[i].Name) + "=excluded." + Quote(props[i].Name);
        // When the owners differ, this WHERE makes the upsert change nothing, and Save detects
        // that because sqlite3_changes is zero.
        insert += " WHERE " + Quote(owner) + "=excluded." + Quote(owner);
    }
    sqlite3_stmt* stmt = nullptr;
    // The new statement is prepared before the table entry is touched, so a failed redefinition
    // leaves the earlier insert in place.
    if (sqlite3_prepare_v2(m_db, insert.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return Fail("prepare " + insert);
    TTable& t = m_tables[table];
    // Redefining a table finalizes its old insert; on the first definition the pointer is null,
    // which sqlite3_finalize ignores.
    sqlite3_finalize(t.Insert);
    // Only a pointer is kept, so the property list must outlive the store's use of this table.
    t.Props = &props;
    t.Insert = stmt;
    t.Guarded = !owner.empty();
    return true;
}

bool TRecordStore::Save(const std::string& table, const TPersistentEx& record)
{
    auto it = m_tables.find(table);
    if (it == m_tables.end())
        return false;
    sqlite3_stmt* stmt = it->second.Insert;
    sqlite3_reset(stmt);
    // Binds the record's own properties by position, so they must match the defined list in count
    // and order.
    const TPropertyList& props = record.Properties();
    int col = 1;
    for (const TPropInfo& p : props) {
        if (p.Type == TPropType::String) {
            const std::string& s = record.FieldRef<std::string>(p);
            // SQLITE_STATIC binds without copying; the bytes live in the record, which outlives
            // the step, and the bindings are cleared right after it.
            sqlite3_bind_blob(stmt, col, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
        } else if (p.IsFloat()) {
            double v = 0;
            record.GetFloat(p, v);
            sqlite3_bind_double(stmt, col, v);
        } else if (p.IsInteger() || p.Type == TPropType::Bool) {
            int64_t v = 0;
            record.GetInteger(p, v);
            sqlite3_bind_int64(stmt, col, v);
        } else {
            // Property types other than string, number and boolean are stored as NULL.
            sqlite3_bind_null(stmt, col);
        }
        ++col;
    }
    const int rc = sqlite3_step(stmt);
    // Resets and clears the bindings at once so that no pointer into the record stays bound after
    // Save returns.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_DONE)
        return Fail("save " + table);
    // For a guarded table, SQLITE_DONE with no changed rows means the upsert's WHERE refused the
    // row; SQLite reported no error, so Abort is called rather than Fail.
    if (it->second.Guarded && sqlite3_changes(m_db) == 0) {
        Abort("save " + table + ": the key belongs to another row");
        return false;
    }
    return true;
}

// Binds the values to consecutive parameters from first, counted from 1 as SQLite does; strings
// are copied because the vector may be gone before the step. A rejected bind, such as more values
// than parameters, goes through Fail.
bool TRecordStore::Bind(sqlite3_stmt* stmt, int first, const std::vector<TValue>& values)
{
    int col = first;
    for (const TValue& v : values) {
        int rc = SQLITE_OK;
        if (const auto* i = std::get_if<int64_t>(&v))
            rc = sqlite3_bind_int64(stmt, col, *i);
        else if (const auto* d = std::get_if<double>(&v))
            rc = sqlite3_bind_double(stmt, col, *d);
        else {
            const std::string& s = std::get<std::string>(v);
            rc = sqlite3_bind_blob(stmt, col, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            return Fail("bind");
        ++col;
    }
    return true;
}

// Reads the columns by index in property-list order, which matches the SELECT built from
// ColumnList. A NULL number reads as 0.
void TRecordStore::ReadRow(sqlite3_stmt* stmt, const TPropertyList& props, TPersistentEx& record)
{
    int col = 0;
    for (const TPropInfo& p : props) {
        // The type is taken before any reading call, since those calls can convert the stored
        // value.
        const int type = sqlite3_column_type(stmt, col);
        if (p.Type == TPropType::String) {
            const void* data = sqlite3_column_blob(stmt, col);
            const int len = sqlite3_column_bytes(stmt, col);
            // A NULL or empty blob gives a null pointer, and the length is then ignored, so the
            // string becomes empty.
            record.FieldRef<std::string>(p).assign(static_cast<const char*>(data),
                                                   data ? static_cast<std::size_t>(len) : 0);
        } else if (p.IsFloat()) {
            record.SetFloat(p, type == SQLITE_NULL ? 0.0 : sqlite3_column_double(stmt, col));
        } else if (p.IsInteger() || p.Type == TPropType::Bool) {
            record.SetInteger(p, type == SQLITE_NULL ? 0 : sqlite3_column_int64(stmt, col));
        }
        ++col;
    }
}

bool TRecordStore::Load(const std::string& table, TCollectionEx& into, const std::string& where,
                        const std::vector<TValue>& values, const std::string& orderBy)
{
    auto it = m_tables.find(table);
    if (it == m_tables.end())
        return false;
    // The columns come from the list given to DefineTable, not from the collection's items.
    const TPropertyList& props = *it->second.Props;
    std::string sql = "SELECT " + ColumnList(props) + " FROM " + Quote(table);
    if (!where.empty())
        sql += " WHERE " + where;
    if (!orderBy.empty())
        sql += " ORDER BY " + orderBy;
    // The text includes where and orderBy, so each distinct condition gets its own cached
    // statement.
    sqlite3_stmt* stmt = Prepare(sql);
    if (stmt == nullptr || !Bind(stmt, 1, values))
        return false;
    int rc;
    // Each row fills a new item appended through AddItemEx; items already in the collection stay.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        ReadRow(stmt, props, *into.AddItemEx());
    sqlite3_reset(stmt);
    // Ending on anything other than SQLITE_DONE is reported through Fail, and rows read before
    // that stay in the collection.
    return rc == SQLITE_DONE || Fail("load " + table);
}

bool TRecordStore::LoadOne(const std::string& table, TPersistentEx& record, const std::string& where,
                           const std::vector<TValue>& values)
{
    auto it = m_tables.find(table);
    if (it == m_tables.end())
        return false;
    const TPropertyList& props = *it->second.Props;
    sqlite3_stmt* stmt =
        Prepare("SELECT " + ColumnList(props) + " FROM " + Quote(table) + " WHERE " + where + " LIMIT 1");
    if (stmt == nullptr || !Bind(stmt, 1, values))
        return false;
    // Any step result that is not a row, including an error, counts as not found and is not
    // logged.
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    if (found)
        ReadRow(stmt, props, record);
    sqlite3_reset(stmt);
    return found;
}

bool TRecordStore::Exists(const std::string& table, const std::string& where, const std::vector<TValue>& values)
{
    // Selects only a constant, so unlike Load this needs no DefineTable for the table.
    sqlite3_stmt* stmt = Prepare("SELECT 1 FROM " + Quote(table) + " WHERE " + where + " LIMIT 1");
    if (stmt == nullptr || !Bind(stmt, 1, values))
        return false;
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_reset(stmt);
    return found;
}

bool TRecordStore::Begin()
{
    // Only the outermost call issues BEGIN and clears the failure flag; for Begin, Begin, Commit,
    // Commit SQLite sees one BEGIN and one COMMIT.
    if (m_depth++ > 0)
        return true;
    m_failed = false;
    return Exec("BEGIN");
}

bool TRecordStore::Commit()
{
    // Commit without a matching Begin returns false; inner Commits return true even after a failed
    // write, which shows only at the outermost one.
    if (m_depth == 0)
        return false;
    if (--m_depth > 0)
        return true;
    const bool failed = m_failed;
    m_failed = false;
    if (!failed && Exec("COMMIT"))
        return true;
    // The rollback runs only while SQLite is still in a transaction, since a failed COMMIT may
    // already have ended it; its result is ignored.
    if (m_db != nullptr && sqlite3_get_autocommit(m_db) == 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

// A missing name or a failed prepare returns def.
int64_t TRecordStore::GetMeta(const std::string& name, int64_t def)
{
    sqlite3_stmt* stmt = Prepare("SELECT value FROM meta WHERE name = ?");
    if (stmt == nullptr)
        return def;
    sqlite3_bind_text(stmt, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    int64_t v = def;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        v = sqlite3_column_int64(stmt, 0);
    sqlite3_reset(stmt);
    return v;
}

bool TRecordStore::SetMeta(const std::string& name, int64_t value)
{
    // INSERT OR REPLACE is keyed on name, so setting a name twice keeps only the last value.
    sqlite3_stmt* stmt = Prepare("INSERT OR REPLACE INTO meta (name, value) VALUES (?, ?)");
    if (stmt == nullptr)
        return false;
    sqlite3_bind_text(stmt, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, 2, value);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE || Fail("meta " + name);
}
