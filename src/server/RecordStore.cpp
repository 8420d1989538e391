#include "server/RecordStore.h"

#include <sqlite3.h>

#include "core/SysDebugLog.h"
#include "records/CollectionEx.h"
#include "records/PersistentEx.h"

namespace {

std::string Quote(const std::string& name)
{
    return "\"" + name + "\"";
}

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

const char* ColumnType(const TPropInfo& p)
{
    if (p.IsInteger() || p.Type == TPropType::Bool)
        return "INTEGER";
    if (p.IsFloat())
        return "REAL";
    return "BLOB";
}

} // namespace

TRecordStore::~TRecordStore()
{
    Close();
}

bool TRecordStore::Open(const std::string& fileName)
{
    Close();
    if (sqlite3_open_v2(fileName.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        Fail("open " + fileName);
        Close();
        return false;
    }
    sqlite3_busy_timeout(m_db, 2000);
    // A crash may lose the last moments but never corrupts the file.
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    return Exec("CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value INTEGER)");
}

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
    m_depth = 0;
}

bool TRecordStore::Fail(const std::string& what)
{
    m_lastError = what + ": " + (m_db ? sqlite3_errmsg(m_db) : "no database");
    WriteLog("TRecordStore " + m_lastError);
    return false;
}

bool TRecordStore::Exec(const std::string& sql)
{
    if (m_db == nullptr)
        return false;
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        m_lastError = sql + ": " + (err ? err : "?");
        sqlite3_free(err);
        WriteLog("TRecordStore " + m_lastError);
        return false;
    }
    return true;
}

sqlite3_stmt* TRecordStore::Prepare(const std::string& sql)
{
    auto it = m_cache.find(sql);
    if (it != m_cache.end()) {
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

bool TRecordStore::DefineTable(const std::string& table, const TPropertyList& props, const std::string& keys)
{
    if (m_db == nullptr)
        return false;
    std::string sql = "CREATE TABLE IF NOT EXISTS " + Quote(table) + " (";
    for (const TPropInfo& p : props)
        sql += Quote(p.Name) + " " + ColumnType(p) + ",";
    std::string keyList;
    std::size_t start = 0;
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

    std::string insert = "INSERT OR REPLACE INTO " + Quote(table) + " (" + ColumnList(props) + ") VALUES (";
    for (std::size_t i = 0; i < props.Count(); ++i)
        insert += i ? ",?" : "?";
    insert += ")";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, insert.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return Fail("prepare " + insert);
    TTable& t = m_tables[table];
    sqlite3_finalize(t.Insert);
    t.Props = &props;
    t.Insert = stmt;
    return true;
}

bool TRecordStore::Save(const std::string& table, const TPersistentEx& record)
{
    auto it = m_tables.find(table);
    if (it == m_tables.end())
        return false;
    sqlite3_stmt* stmt = it->second.Insert;
    sqlite3_reset(stmt);
    const TPropertyList& props = record.Properties();
    int col = 1;
    for (const TPropInfo& p : props) {
        if (p.Type == TPropType::String) {
            const std::string& s = record.FieldRef<std::string>(p);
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
            sqlite3_bind_null(stmt, col);
        }
        ++col;
    }
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE || Fail("save " + table);
}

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

void TRecordStore::ReadRow(sqlite3_stmt* stmt, const TPropertyList& props, TPersistentEx& record)
{
    int col = 0;
    for (const TPropInfo& p : props) {
        const int type = sqlite3_column_type(stmt, col);
        if (p.Type == TPropType::String) {
            const void* data = sqlite3_column_blob(stmt, col);
            const int len = sqlite3_column_bytes(stmt, col);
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
    const TPropertyList& props = *it->second.Props;
    std::string sql = "SELECT " + ColumnList(props) + " FROM " + Quote(table);
    if (!where.empty())
        sql += " WHERE " + where;
    if (!orderBy.empty())
        sql += " ORDER BY " + orderBy;
    sqlite3_stmt* stmt = Prepare(sql);
    if (stmt == nullptr || !Bind(stmt, 1, values))
        return false;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        ReadRow(stmt, props, *into.AddItemEx());
    sqlite3_reset(stmt);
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
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    if (found)
        ReadRow(stmt, props, record);
    sqlite3_reset(stmt);
    return found;
}

bool TRecordStore::Exists(const std::string& table, const std::string& where, const std::vector<TValue>& values)
{
    sqlite3_stmt* stmt = Prepare("SELECT 1 FROM " + Quote(table) + " WHERE " + where + " LIMIT 1");
    if (stmt == nullptr || !Bind(stmt, 1, values))
        return false;
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_reset(stmt);
    return found;
}

bool TRecordStore::Begin()
{
    if (m_depth++ > 0)
        return true;
    return Exec("BEGIN");
}

bool TRecordStore::Commit()
{
    if (m_depth == 0)
        return false;
    if (--m_depth > 0)
        return true;
    return Exec("COMMIT");
}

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
    sqlite3_stmt* stmt = Prepare("INSERT OR REPLACE INTO meta (name, value) VALUES (?, ?)");
    if (stmt == nullptr)
        return false;
    sqlite3_bind_text(stmt, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, 2, value);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE || Fail("meta " + name);
}
