/*
 * Turns table numbers, key pointers and column names into SQL, runs it on pooled MySQL connections
 * and makes new row ids. The public calls build a CSqlStatement with the Append helpers, bind the
 * values and pass it to Run, which uses the thread's open transaction or else leases a connection.
 * Writes feed two shared states: the change counts that kept reads compare, and the per-table key
 * sets in m_keys, guarded by m_idLock, from which ids are chosen. Inside a transaction the updates
 * of both wait for EndTransaction.
 */
#include "MysqlDatabaseInterface.h"

#include "DatabaseConnection.h"
#include "Logger.h"
#include "StringUtils.h"
#include "TableChangeCounts.h"

#include <cppconn/datatype.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

CMysqlDatabaseInterface* CMysqlDatabaseInterface::mDatabaseInterfaceP = nullptr;

// A thread's open transaction: the interface it belongs to, its connection,
// how deep it is nested, the key changes that wait for its commit and the
// tables it may have changed.
struct CMysqlDatabaseInterface::STransaction
{
    // Tells this interface's transaction from one that another interface opened on the same
    // thread.
    const CMysqlDatabaseInterface* owner = nullptr;
    // Held from begin to end, because a database transaction lives on one connection.
    CDatabaseConnectionPool::CLease lease;
    // Counts the begins not yet matched; only the step down to 0 ends the transaction.
    int depth = 0;
    // Set by a rollback at any depth. From then on statements in the transaction fail and the
    // outermost commit returns false.
    bool rolledBack = false;
    std::vector<SKeyChange> keyChanges;
    std::set<int> changedTables;
};

namespace
{
std::mutex g_instanceLock;

struct STableInfo
{
    int number;
    const char* name;
    const char* key;
};

// Names and keys from here go into the SQL text as they stand. MAXID has a counter column named
// after the table it counts for, so its key entry is the counter column of JDFTICKET.
const STableInfo TABLES[] = {
    {TT_JDFTICKET, "JDFTICKET", "QENTRYID"}, {TT_CONTENT, "CONTENT", "CONTENTID"},
    {TT_DEVICEJOB, "DEVICEJOB", "TRACKID"},  {TT_STATSSUBS, "STATSSUBS", "ID"},
    {TT_SERVER, "SERVER", "SERVERID"},       {TT_DEVICE, "DEVICE", "DEVICEID"},
    {TT_LOG, "LOG", "LOGID"},                {TT_MAXID, "MAXID", "JDFTICKET"},
};

const STableInfo* FindTable(int number)
{
    for (const STableInfo& table : TABLES)
    {
        if (table.number == number)
            return &table;
    }
    return nullptr;
}

// The comparison is exact, so a table name in lower case is not found.
const STableInfo* FindTableByName(const std::string& name)
{
    for (const STableInfo& table : TABLES)
    {
        if (name == table.name)
            return &table;
    }
    return nullptr;
}

// Columns whose values never show in a trace: passwords, and content URLs,
// which may carry a user name and password.
bool IsSecretColumn(const std::string& column)
{
    // Expects the bare column name, so callers strip the table with ColumnOfQualified first.
    return column == "LOGINPWD" || column == "REMOTEURL" || column == "PREVIEWREMOTEURL";
}

// Identifiers cannot be bound as parameters and become part of the SQL text. Limiting them to
// ASCII letters, digits and the underscore means that none can contain the backquote that ends a
// quoted name.
bool IsIdentifier(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Escapes nothing, so the name must come from TABLES or have passed IsIdentifier.
std::string Quoted(const std::string& identifier)
{
    return "`" + identifier + "`";
}

// "DEVICE.DEVICEID" gives "DEVICEID". A null pointer or a name without a dot gives an empty
// string, which IsIdentifier then refuses.
std::string ColumnOfQualified(const char* qualified)
{
    const char* dot = qualified ? std::strchr(qualified, '.') : nullptr;
    return dot ? dot + 1 : "";
}

// "TABLE.COLUMN" (or "TABLE.*" when star is allowed) with a known table, as
// quoted SQL text; empty when the name is not of that form.
std::string QualifiedColumn(const std::string& qualified, bool starAllowed)
{
    const size_t dot = qualified.find('.');
    if (dot == std::string::npos || !FindTableByName(qualified.substr(0, dot)))
        return "";
    const std::string column = qualified.substr(dot + 1);
    if (starAllowed && column == "*")
        return Quoted(qualified.substr(0, dot)) + ".*";
    // A second dot ends up in the column part and is refused here: "DEVICE.A.B" leaves "A.B".
    if (!IsIdentifier(column))
        return "";
    return Quoted(qualified.substr(0, dot)) + "." + Quoted(column);
}

bool IsAllowedOperator(const std::string& text)
{
    // Whole tokens are compared, case included, so "IS NULL" has to arrive as one token with one
    // space.
    static const char* const OPERATORS[] = {"=", "<>", "!=", "<", ">", "<=", ">=", "AND", "OR", "NOT",
                                            "IS NULL", "IS NOT NULL", "LIKE"};
    for (const char* allowed : OPERATORS)
    {
        if (text == allowed)
            return true;
    }
    return false;
}

// The value a pointer of a kind stands for, as a bound parameter; false
// for an unknown kind.
bool MakeValue(int kind, const void* value, CSqlValue& out)
{
    // A null pointer is refused and does not stand for SQL NULL; DeleteParameter is the call that
    // clears a column.
    if (!value)
        return false;
    // The kind alone decides how the pointer is read, for example as 4 bytes for QV_INT, as 8 for
    // QV_INT64 and as a wide string up to its terminator for the text kinds. Kind and pointer must
    // therefore match.
    switch (kind)
    {
    case QV_INT:
    case QV_INT_2:
    case QV_INT_5:
        out = CSqlValue::Int(*static_cast<const int32_t*>(value));
        return true;
    case QV_INT64:
        out = CSqlValue::Int64(*static_cast<const int64_t*>(value));
        return true;
    case QV_DOUBLE:
        out = CSqlValue::Double(*static_cast<const double*>(value));
        return true;
    case QV_TEXT:
    case QV_TEXT_7:
    case QV_LONG_TEXT:
        out = CSqlValue::Text(StringUtils::UTF8FromUni(static_cast<const wchar_t*>(value)));
        return true;
    case QV_TIMESTAMP: {
        const TimeStamp& stamp = *static_cast<const TimeStamp*>(value);
        // A zero time stamp is stored as NULL.
        out = stamp.IsZero() ? CSqlValue::Null() : CSqlValue::DateTime(stamp.ToSqlText());
        return true;
    }
    default:
        return false;
    }
}

// The same for a condition value.
bool MakeValue(const TupElement& element, CSqlValue& out)
{
    switch (element.GetType())
    {
    case QV_INT:
    case QV_INT_2:
    case QV_INT_5: {
        // Copied to a local so that its address can go to the overload above, which keeps the
        // conversion rules in one place.
        const int32_t value = element.GetInt();
        return MakeValue(element.GetType(), &value, out);
    }
    case QV_INT64: {
        const int64_t value = element.GetInt64();
        return MakeValue(QV_INT64, &value, out);
    }
    case QV_DOUBLE: {
        const double value = element.GetDouble();
        return MakeValue(QV_DOUBLE, &value, out);
    }
    case QV_TEXT:
    case QV_TEXT_7:
    case QV_LONG_TEXT:
        return MakeValue(element.GetType(), element.GetText().c_str(), out);
    case QV_TIMESTAMP: {
        const TimeStamp value = element.GetTimeStamp();
        return MakeValue(QV_TIMESTAMP, &value, out);
    }
    default:
        return false;
    }
}

int64_t LeadingNumber(const std::string& text)
{
    // Reading stops at the first character that is no digit: "12-A" gives 12, while "abc" and an
    // empty text give 0. Values beyond 64 bits are clamped to the nearest limit.
    return std::strtoll(text.c_str(), nullptr, 10);
}

// A key and the number it stands for: a text key counts by its leading
// digits.
CTableKeys::SKey KeyOf(const CSqlValue& key)
{
    // The integer 7 and the text "7" give the same key. The text is kept beside the number because
    // different keys can share a number, as "7" and "007" do.
    switch (key.GetKind())
    {
    case CSqlValue::SV_INT:
        return {std::to_string(key.GetInt()), key.GetInt()};
    case CSqlValue::SV_INT64:
        return {std::to_string(key.GetInt64()), key.GetInt64()};
    case CSqlValue::SV_TEXT:
        return {key.GetText(), LeadingNumber(key.GetText())};
    default:
        return {std::string(), 0};
    }
}

// Stores a column value read as text into a result of the kind.
bool StoreValue(const std::optional<std::string>& text, int kind, void* result)
{
    // Handled before the null check, because a long text turns NULL into an empty text while the
    // other kinds leave the result alone.
    if (kind == QV_LONG_TEXT)
    {
        static_cast<_BLOB*>(result)->SetText(text ? StringUtils::UniFromUTF8(*text) : std::wstring());
        return true;
    }
    // NULL counts as success and leaves the caller's variable unchanged, so the caller has to set
    // its default before the read.
    if (!text)
        return true;
    switch (kind)
    {
    case QV_INT:
    case QV_INT_2:
    case QV_INT_5:
        *static_cast<int32_t*>(result) = static_cast<int32_t>(LeadingNumber(*text));
        return true;
    case QV_INT64:
        *static_cast<int64_t*>(result) = LeadingNumber(*text);
        return true;
    case QV_DOUBLE:
        *static_cast<double*>(result) = std::strtod(text->c_str(), nullptr);
        return true;
    case QV_TEXT:
    case QV_TEXT_7:
        *static_cast<std::wstring*>(result) = StringUtils::UniFromUTF8(*text);
        return true;
    case QV_TIMESTAMP:
        TimeStamp::FromSqlText(*text, *static_cast<TimeStamp*>(result));
        return true;
    default:
        return false;
    }
}

// A result cell of a query description from a column's type and text.
TupElement MakeCell(const std::string& name, int type, const std::optional<std::string>& text)
{
    TupElement cell;
    switch (type)
    {
    case sql::DataType::INTEGER: {
        const int32_t value = text ? static_cast<int32_t>(LeadingNumber(*text)) : 0;
        // A NULL column passes a null pointer, so the cell still gets its name and kind.
        cell.InsertTupValue(QV_INT, name.c_str(), text ? &value : nullptr);
        break;
    }
    case sql::DataType::VARCHAR:
    case sql::DataType::LONGVARCHAR: {
        const std::wstring value = text ? StringUtils::UniFromUTF8(*text) : std::wstring();
        cell.InsertTupValue(QV_TEXT, name.c_str(), text ? value.c_str() : nullptr);
        break;
    }
    case sql::DataType::TIMESTAMP: {
        TimeStamp value;
        const bool read = text && TimeStamp::FromSqlText(*text, value);
        cell.InsertTupValue(QV_TIMESTAMP, name.c_str(), read ? &value : nullptr);
        break;
    }
    // Any other column type, such as BIGINT or DOUBLE, yields a cell of kind QV_NONE that is given
    // its name but not the text read.
    default:
        cell.InsertTupValue(QV_NONE, name.c_str(), nullptr);
        break;
    }
    return cell;
}
// The values as a bound list, "(a, b)".
void AppendIntList(CSqlStatement& statement, const std::vector<int32_t>& values)
{
    // The first separator opens the list and the later ones are commas. An empty list would leave
    // only the closing bracket, so both callers check for values first.
    const char* separator = "(";
    for (int32_t value : values)
    {
        statement << separator;
        separator = ", ";
        statement.Bind(CSqlValue::Int(value));
    }
    statement << ")";
}
} // namespace

namespace utility
{
void LogCSqlQuery(int level, Logger* logger, const std::string& sql)
{
    logger->Log(level, L"%ls", sql);
}
} // namespace utility

CMysqlDatabaseInterface* CMysqlDatabaseInterface::GetInstance()
{
    {
        // The lock ends with this block because CreateInstance takes it again and std::mutex is
        // not recursive. Two threads may both get past the block; the second check in
        // CreateInstance still leaves one instance.
        std::lock_guard<std::mutex> lock(g_instanceLock);
        if (mDatabaseInterfaceP)
            return mDatabaseInterfaceP;
    }
    return CreateInstance(ReadDatabaseSettings());
}

CMysqlDatabaseInterface* CMysqlDatabaseInterface::CreateInstance(const SDatabaseSettings& settings)
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    // The first caller's settings win: a later call gets the existing object and its own settings
    // are ignored.
    if (!mDatabaseInterfaceP)
        mDatabaseInterfaceP = new CMysqlDatabaseInterface(settings);
    return mDatabaseInterfaceP;
}

dl_MainInterface* CDatabaseFactory::GetDatabaseInterface()
{
    return CMysqlDatabaseInterface::GetInstance();
}

CMysqlDatabaseInterface::CMysqlDatabaseInterface(const SDatabaseSettings& settings)
    : m_pool(std::make_unique<CDatabaseConnectionPool>(settings.host, settings.user, settings.password,
                                                       settings.connections))
    , m_logger(Logger::Initialise())
{
    m_logger->Log(5, L"Creating a singleton object for dl_DatabaseInterface");
    Construct(settings);
}

CMysqlDatabaseInterface::CMysqlDatabaseInterface(const SDatabaseSettings& settings, CDatabaseConnection& connection)
    : m_pool(std::make_unique<CDatabaseConnectionPool>(connection)), m_logger(Logger::Initialise())
{
    m_logger->Log(5, L"Creating a singleton object for dl_DatabaseInterface");
    Construct(settings);
}

CMysqlDatabaseInterface::~CMysqlDatabaseInterface()
{
    // A transaction this thread left open ends with the interface.
    if (STransaction* transaction = OpenTransaction())
        EndTransaction(*transaction, false);
}

void CMysqlDatabaseInterface::Construct(const SDatabaseSettings& settings)
{
    // Decides in MakeId whether free ids are used again or ids are counted upwards.
    m_gapFilling = settings.gapFilling;
    m_logger->Log(5, L"Creation a singleton object for dl_DatabaseInterface has been done");
}

void CMysqlDatabaseInterface::LogException(const char* operation, bool unknown)
{
    m_logger->Log(5, L"*****Exception at %s*****", operation);
    if (unknown)
        m_logger->Log(5, L"%ls", L"Unknown Exception occur");
}

// Gives the table's name in SQL. An unknown number gives an empty string, which AppendTable turns
// into a refusal.
std::string CMysqlDatabaseInterface::GetTicketType(int table)
{
    const STableInfo* info = FindTable(table);
    if (!info)
    {
        m_logger->Log(5, L"CMysqlDatabaseInterface::GetTicketType() : TICKET_TYPE_QV:UNKNOWN");
        return "";
    }
    return info->name;
}

std::string CMysqlDatabaseInterface::GetPrimaryKey(int table)
{
    const STableInfo* info = FindTable(table);
    return info ? info->key : "";
}

// One pointer per thread, so it needs no lock. All interfaces on the thread share it, which is why
// OpenTransaction compares the owner.
thread_local CMysqlDatabaseInterface::STransaction* CMysqlDatabaseInterface::t_transaction = nullptr;

CMysqlDatabaseInterface::STransaction* CMysqlDatabaseInterface::OpenTransaction() const
{
    return t_transaction && t_transaction->owner == this ? t_transaction : nullptr;
}

bool CMysqlDatabaseInterface::Run(const CSqlStatement& statement, CSqlRows* rows)
{
    return RunTogether({{&statement, rows}});
}

// Runs the statements in order on one connection, which StepCounter relies on because
// LAST_INSERT_ID() belongs to the connection. It stops at the first failure; outside a
// transaction, the statements that ran before it are not undone here.
bool CMysqlDatabaseInterface::RunTogether(const std::vector<SStatementRun>& statements)
{
    STransaction* transaction = OpenTransaction();
    CDatabaseConnectionPool::CLease lease;
    if (!transaction)
        lease = m_pool->Acquire();
    CDatabaseConnection& connection = transaction ? *transaction->lease : *lease;
    for (const SStatementRun& run : statements)
    {
        // Describe builds the whole text, so it is called only when the trace is wanted.
        if (m_logger->IsEnabled(5))
            utility::LogCSqlQuery(5, m_logger, run.statement->Describe());
        // After an inner rollback the database transaction is gone, and a later write on the
        // connection could take effect by itself. So everything fails until the outermost call
        // ends the transaction.
        const bool ran =
            !(transaction && transaction->rolledBack) && connection.ExecuteSqlQuery(*run.statement, run.rows);
        // Also when it failed: a statement whose answer was lost may have run.
        if (!run.statement->IsRead())
            NoteTableChanges(transaction, run.statement->GetTables());
        if (!ran)
            return false;
    }
    return true;
}

void CMysqlDatabaseInterface::NoteTableChanges(STransaction* transaction, const std::vector<int>& tables)
{
    // A statement that names no table by number may have changed any.
    const std::vector<int> all(1, TableChangeCounts::ALL_TABLES);
    for (int table : tables.empty() ? all : tables)
    {
        // Counting at once would let another thread read the old rows and keep them under the new
        // count. The table is therefore only noted, and EndTransaction counts it.
        if (transaction)
            transaction->changedTables.insert(table);
        else
            TableChangeCounts::Count(table);
    }
}

// False makes CKeptReads go to the table and keep nothing of what it read.
bool CMysqlDatabaseInterface::GetChangeCount(int table, uint64_t& count)
{
    // A transaction of any interface on this thread may read its own writes.
    if (t_transaction)
        return false;
    count = TableChangeCounts::Get(table);
    return true;
}

bool CMysqlDatabaseInterface::BeginTransaction()
{
    if (STransaction* transaction = OpenTransaction())
    {
        // A nested begin sends nothing to the database and sets no savepoint, so an inner part
        // cannot be undone alone.
        ++transaction->depth;
        return true;
    }
    // One transaction per thread: another interface's stays alone.
    if (t_transaction)
        return false;
    auto transaction = std::make_unique<STransaction>();
    transaction->owner = this;
    transaction->lease = m_pool->Acquire();
    transaction->depth = 1;
    // On failure the unique_ptr frees the transaction with its lease, and t_transaction stays
    // null.
    if (!transaction->lease->BeginTransaction())
        return false;
    // Ownership passes to the thread's pointer until EndTransaction takes it back.
    t_transaction = transaction.release();
    return true;
}

bool CMysqlDatabaseInterface::CommitTransaction()
{
    STransaction* transaction = OpenTransaction();
    if (!transaction)
        return false;
    // With two begins, the first commit lowers the depth to 1 and sends nothing; its true means
    // only that no rollback has happened so far. The second reaches 0 and really commits.
    if (--transaction->depth > 0)
        return !transaction->rolledBack;
    const bool committed = !transaction->rolledBack && transaction->lease->CommitTransaction();
    EndTransaction(*transaction, committed);
    return committed;
}

void CMysqlDatabaseInterface::RollbackTransaction()
{
    STransaction* transaction = OpenTransaction();
    if (!transaction)
        return;
    // The first rollback undoes the whole transaction at once, whatever the depth; later ones only
    // lower the depth. After begin, begin, rollback, the outer commit finds rolledBack set and
    // returns false.
    if (!transaction->rolledBack)
        transaction->lease->RollbackTransaction();
    transaction->rolledBack = true;
    if (--transaction->depth == 0)
        EndTransaction(*transaction, false);
}

void CMysqlDatabaseInterface::EndTransaction(STransaction& transaction, bool committed)
{
    // Takes ownership back, so the transaction is freed on every way out. The reference stays
    // valid until the method returns.
    std::unique_ptr<STransaction> ending(&transaction);
    t_transaction = nullptr;
    // Reached after a failed commit or from the destructor; an earlier rollback is not sent again.
    if (!committed && !transaction.rolledBack)
        transaction.lease->RollbackTransaction();
    // The connection goes back first: an id being made may wait for it
    // while holding the id lock.
    transaction.lease.Release();
    // Counted once the transaction's writes show to others, or are undone.
    for (int table : transaction.changedTables)
        TableChangeCounts::Count(table);
    std::lock_guard<mutex> guard(m_idLock);
    ApplyKeyChanges(transaction.keyChanges, committed);
}

// Without a transaction the statement has already taken effect, so the change applies at once.
// Inside one it must wait, since a rollback would leave the key set wrong.
void CMysqlDatabaseInterface::NoteKeyChange(const SKeyChange& change)
{
    if (STransaction* transaction = OpenTransaction())
    {
        transaction->keyChanges.push_back(change);
        return;
    }
    std::lock_guard<mutex> guard(m_idLock);
    ApplyKeyChanges({change}, true);
}

// The caller must hold m_idLock, because m_keys is shared by all threads.
void CMysqlDatabaseInterface::ApplyKeyChanges(const std::vector<SKeyChange>& changes, bool committed)
{
    for (const SKeyChange& change : changes)
    {
        CTableKeys& keys = m_keys[change.table];
        switch (change.kind)
        {
        case SKeyChange::INSERTED:
            if (committed)
                keys.Inserted(change.key);
            break;
        case SKeyChange::DELETED:
            // After a rollback the row is still there, so its key has to stay in the set.
            if (committed)
                keys.Deleted(change.key);
            break;
        // Applies after a rollback too: the caller's insert is over either way, and the promise
        // must not hold the id any longer.
        case SKeyChange::SETTLED:
            keys.Settle(change.key.number);
            break;
        }
    }
}

// Besides adding the name it records the table number, from which NoteTableChanges learns what a
// write touched. A write built without that number counts as a change of all tables.
bool CMysqlDatabaseInterface::AppendTable(CSqlStatement& statement, int table)
{
    const std::string name = GetTicketType(table);
    if (name.empty())
        return false;
    statement << Quoted(name);
    statement.Names(table);
    return true;
}

// When the table is unknown, or the key is null or of an unknown kind, it returns false and adds
// no text. The caller must then not run the statement: without its WHERE clause an UPDATE or
// DELETE would hit every row.
bool CMysqlDatabaseInterface::AppendKeyCondition(CSqlStatement& statement, int table, const void* key, int keyKind)
{
    const std::string keyColumn = GetPrimaryKey(table);
    CSqlValue value = CSqlValue::Null();
    if (keyColumn.empty() || !MakeValue(keyKind, key, value))
        return false;
    statement << " WHERE " << Quoted(keyColumn) << " = ";
    statement.Bind(value);
    return true;
}

// Takes a name such as "DEVICE.DEVICEID" and uses only the part after the dot; the table comes
// from the statement.
bool CMysqlDatabaseInterface::AppendColumn(CSqlStatement& statement, const char* column)
{
    const std::string name = ColumnOfQualified(column);
    if (!IsIdentifier(name))
        return false;
    statement << Quoted(name);
    return true;
}

// Inserts a row with nothing but its key, so the other columns get their defaults until
// AddParameter fills them. AddNewRow writes key and columns in one statement.
bool CMysqlDatabaseInterface::AddNewTicket(int table, const void* key, int keyKind)
{
    m_logger->Log(5, L"Inside CMysqlDatabaseInterface::AddNewTicket()");
    bool done = false;
    try
    {
        CSqlStatement statement("INSERT INTO ");
        CSqlValue value = CSqlValue::Null();
        if (AppendTable(statement, table) && MakeValue(keyKind, key, value))
        {
            statement << "(" << Quoted(GetPrimaryKey(table)) << ") VALUES(";
            statement.Bind(value) << ")";
            done = RunInsert(statement, table, value);
        }
    }
    catch (...)
    {
        LogException("bool dl_DatabaseInterface::AddNewTicket", true);
        return false;
    }
    m_logger->Log(5, L"Returning from CMysqlDatabaseInterface::AddNewTicket()");
    return done;
}

bool CMysqlDatabaseInterface::AddNewRow(int table, const void* key, int keyKind,
                                        const std::vector<SColumnValue>& columns)
{
    m_logger->Log(5, L"Inside CMysqlDatabaseInterface::AddNewRow()");
    bool done = false;
    try
    {
        CSqlStatement statement("INSERT INTO ");
        CSqlValue keyValue = CSqlValue::Null();
        if (!AppendTable(statement, table) || !MakeValue(keyKind, key, keyValue))
            return false;
        statement << " (" << Quoted(GetPrimaryKey(table));
        std::vector<CSqlValue> values;
        values.reserve(columns.size());
        bool built = true;
        for (const SColumnValue& column : columns)
        {
            CSqlValue value = CSqlValue::Null();
            statement << ", ";
            // Once a column has failed the rest are skipped, but the loop goes on and the
            // statement is refused only after it has been put together.
            built = built && AppendColumn(statement, column.column) && MakeValue(column.kind, column.value, value);
            // Pushed even after a failure, so that values[i] keeps belonging to columns[i] in the
            // loop below.
            values.push_back(std::move(value));
        }
        statement << ") VALUES (";
        statement.Bind(keyValue);
        for (size_t i = 0; i < values.size(); ++i)
        {
            statement << ", ";
            // The second argument marks passwords and content URLs, whose values must not show in
            // the trace.
            statement.Bind(std::move(values[i]), IsSecretColumn(ColumnOfQualified(columns[i].column)));
        }
        statement << ")";
        if (!built)
        {
            m_logger->Log(5, L"CMysqlDatabaseInterface::AddNewRow() : a column name or value kind is unknown");
            // The promised id is free again.
            NoteKeyChange({table, KeyOf(keyValue), SKeyChange::SETTLED});
            return false;
        }
        done = RunInsert(statement, table, keyValue);
    }
    catch (...)
    {
        LogException("bool CMysqlDatabaseInterface::AddNewRow", true);
        return false;
    }
    m_logger->Log(5, L"Returning from CMysqlDatabaseInterface::AddNewRow()");
    return done;
}

// INSERTED is noted before SETTLED. Outside a transaction each note takes the id lock separately,
// and in the other order another thread could find the id neither promised nor present and choose
// it again. A failed insert only ends the promise.
bool CMysqlDatabaseInterface::RunInsert(const CSqlStatement& statement, int table, const CSqlValue& key)
{
    const bool done = Run(statement);
    const CTableKeys::SKey inserted = KeyOf(key);
    if (done)
        NoteKeyChange({table, inserted, SKeyChange::INSERTED});
    // The id is no longer only promised.
    NoteKeyChange({table, inserted, SKeyChange::SETTLED});
    return done;
}

bool CMysqlDatabaseInterface::DeleteTicket(int table, const void* key, int keyKind)
{
    m_logger->Log(5, L"Inside CMysqlDatabaseInterface::DeleteTicket()");
    bool done = false;
    try
    {
        CSqlStatement statement("DELETE FROM ");
        CSqlValue value = CSqlValue::Null();
        CSqlRows rows;
        if (AppendTable(statement, table) && AppendKeyCondition(statement, table, key, keyKind) &&
            MakeValue(keyKind, key, value))
        {
            done = Run(statement, &rows);
            // Deleting a key that has no row still returns true, but it changes no key set.
            if (done && rows.updateCount > 0)
                NoteKeyChange({table, KeyOf(value), SKeyChange::DELETED});
        }
    }
    catch (...)
    {
        LogException("bool dl_DatabaseInterface::DeleteTicket", true);
        return false;
    }
    m_logger->Log(5, L"Returning from CMysqlDatabaseInterface::DeleteTicket()");
    return done;
}

// FOR UPDATE holds the row until the transaction ends, so the call is of use only between
// BeginTransaction and the commit; alone, the lock goes with the statement. A missing row is no
// failure: the result is true and found is false.
bool CMysqlDatabaseInterface::LockRow(int table, const void* key, int keyKind, bool& found)
{
    m_logger->Log(5, L"Inside CMysqlDatabaseInterface::LockRow()");
    found = false;
    try
    {
        CSqlStatement statement("SELECT ");
        CSqlRows rows;
        statement << Quoted(GetPrimaryKey(table)) << " FROM ";
        if (!AppendTable(statement, table) || !AppendKeyCondition(statement, table, key, keyKind))
            return false;
        statement << " FOR UPDATE";
        if (!Run(statement, &rows) || !rows.hasResultSet)
            return false;
        found = !rows.rows.empty();
    }
    catch (...)
    {
        LogException("bool CMysqlDatabaseInterface::LockRow", true);
        return false;
    }
    m_logger->Log(5, L"Returning from CMysqlDatabaseInterface::LockRow()");
    return true;
}

bool CMysqlDatabaseInterface::AddParameter(int table, const void* key, int keyKind, const char* column,
                                           const void* value, int kind)
{
    m_logger->Log(5, L"Inside CMysqlDatabaseInterface::AddParameter()");
    bool done = false;
    try
    {
        CSqlValue bound = CSqlValue::Null();
        // The value is converted before any SQL is built, so a null value or unknown kind ends
        // here.
        if (!MakeValue(kind, value, bound))
        {
            m_logger->Log(5, L"CMysqlDatabaseInterface::SendValueToCursor() : Unknown and UnHandled Type send to database");
            return false;
        }
        CSqlStatement statement("UPDATE ");
        // The comma operator adds " SET " and then lets AppendColumn decide the condition.
        // DeleteParameter and GetParameter chain their parts the same way.
        if (AppendTable(statement, table) && (statement << " SET ", AppendColumn(statement, column)))
        {
            statement << " = ";
            statement.Bind(bound, IsSecretColumn(ColumnOfQualified(column)));
            if (AppendKeyCondition(statement, table, key, keyKind))
                done = Run(statement);
        }
    }
    catch (...)
    {
        LogException("bool CMysqlDatabaseInterface::AddParameter", true);
        return false;
    }
    m_logger->Log(5, L"Returning from CMysqlDatabaseInterface::AddParameter()");
    return done;
}

// Builds the UPDATE up to its SET list, and the caller adds the WHERE clause. On false the text
// may be incomplete and must not run. An empty list of changes is refused too, as SET needs at
// least one column.
bool CMysqlDatabaseInterface::AppendChanges(CSqlStatement& statement, int table,
                                            const std::vector<SColumnChange>& changes)
{
    statement << "UPDATE ";
    bool built = AppendTable(statement, table) && !changes.empty();
    const char* separator = " SET ";
    for (const SColumnChange& change : changes)
    {
        statement << separator;
        separator = ", ";
        built = built && AppendColumn(statement, change.column);
        statement << " = ";
        CSqlValue bound = CSqlValue::Null();
        // Copies another column of the same row. MySQL works through the SET list from left to
        // right, so a copy has to stand before the change of its source if it is to get the old
        // value.
        if (change.fromColumn)
            built = built && AppendColumn(statement, change.fromColumn);
        else if (MakeValue(change.kind, change.value, bound))
            statement.Bind(bound, IsSecretColumn(ColumnOfQualified(change.column)));
        else
            built = false;
    }
    return built;
}

// Test and change are one statement, so no other connection can change the row between them. The
// return value tells whether the statement ran, and changed whether the row passed the test.
bool CMysqlDatabaseInterface::ChangeIntsIf(int table, const void* key, int keyKind,
                                           const std::vector<SIntChange>& changes, const char* testColumn,
                                           int32_t expected, bool& changed)
{
    m_logger->Log(5, L"Inside CMysqlDatabaseInterface::ChangeIntsIf()");
    changed = false;
    try
    {
        std::vector<SColumnChange> columns;
        // The loop variable must be a reference: the stored address then points into changes,
        // which lives until the statement has been built.
        for (const SIntChange& change : changes)
            columns.push_back({change.column, change.fromColumn, &change.value, QV_INT});
        CSqlStatement statement;
        bool built = AppendChanges(statement, table, columns) && AppendKeyCondition(statement, table, key, keyKind);
        statement << " AND ";
        built = built && AppendColumn(statement, testColumn);
        statement << " = ";
        statement.Bind(CSqlValue::Int(expected));
        // A copy from a NULL column stops the whole change: no row matches, changed stays false
        // and the call still returns true.
        for (const SIntChange& change : changes)
        {
            if (!change.fromColumn)
                continue;
            statement << " AND ";
            built = built && AppendColumn(statement, change.fromColumn);
            statement << " IS NOT NULL";
        }
        CSqlRows rows;
        if (!built || !Run(statement, &rows))
            return false;
        changed = rows.updateCount > 0;
    }
    catch (...)
    {
        LogException("bool CMysqlDatabaseInterface::ChangeIntsIf", true);
        return false;
    }
    m_logger->Log(5, L"Returning from CMysqlDatabaseInterface::ChangeIntsIf()");
    return true;
}

bool CMysqlDatabaseInterface::ChangeColumnsUnless(int table, const void* key, int keyKind,
                                                  const std::vector<SColumnChange>& changes, const char* testColumn,
                                                  const std::vector<int32_t>& refused, bool& matched)
{
    m_logger->Log(5, L"Inside CMysqlDatabaseInterface::ChangeColumnsUnless()");
    matched = false;
    try
    {
        CSqlStatement statement;
        bool built = AppendChanges(statement, table, changes) && AppendKeyCondition(statement, table, key, keyKind);
        // Without refused values the test is left out, and the key alone picks the row.
        if (!refused.empty())
        {
            // The brackets are needed because AND binds tighter than OR; without them the second
            // test would apply to rows with other keys. IS NULL is spelled out since NULL NOT IN
            // (4, 5) is not true in SQL. With 4 and 5 refused, a row holding 3 or NULL is changed
            // and one holding 4 is not.
            statement << " AND (";
            built = built && AppendColumn(statement, testColumn);
            statement << " IS NULL OR ";
            built = built && AppendColumn(statement, testColumn);
            statement << " NOT IN ";
            AppendIntList(statement, refused);
            statement << ")";
        }
        CSqlRows rows;
        if (!built || !Run(statement, &rows))
            return false;
        matched = rows.updateCount > 0;
    }
    catch (...)
    {
        LogException("bool CMysqlDatabaseInterface::ChangeColumnsUnless", true);
        return false;
    }
    m_logger->Log(5, L"Returning from CMysqlDatabaseInterface::ChangeColumnsUnless()");
    return true;
}

bool CMysqlDatabaseInterface::ChangeColumnsIfText(int table, const void* key, int keyKind,
                                                  const std::vector<SColumnChange>& changes, const char* testColumn,
                                                  const std::wstring& expected, const SIntOneOf* oneOf, bool& changed)
{
    m_logger->Log(5, L"Inside CMysqlDatabaseInterface::ChangeColumnsIfText()");
    changed = false;
    try
    {
        CSqlStatement statement;
        bool built = AppendChanges(statement, table, changes) && AppendKeyCondition(statement, table, key, keyKind);
        // Bytes, not the column's collation, which ignores trailing spaces.
        statement << " AND CAST(";
        built = built && AppendColumn(statement, testColumn);
        statement << " AS BINARY) = CAST(";
        statement.Bind(CSqlValue::Text(StringUtils::UTF8FromUni(expected.c_str())));
        statement << " AS BINARY)";
        // A null pointer or an empty list drops this extra test, as IN needs at least one value.
        if (oneOf && !oneOf->values.empty())
        {
            statement << " AND ";
            built = built && AppendColumn(statement, oneOf->column);
            statement << " IN ";
            AppendIntList(statement, oneOf->values);
        }
        CSqlRows rows;
        if (!built || !Run(statement, &rows))
            return false;
        changed = rows.updateCount > 0;
    }
    catch (...)
    {
        LogException("bool CMysqlDatabaseInterface::ChangeColumnsIfText", true);
        return false;
    }
    m_logger->Log(5, L"Returning from CMysqlDatabaseInterface::ChangeColumnsIfText()");
    return true;
}

// Sets the column to NULL and keeps the row. The unnamed last argument has no effect.
bool CMysqlDatabaseInterface::DeleteParameter(int table, const void* key, int keyKind, const char* column, int)
{
    m_logger->Log(5, L"Inside CMysqlDatabaseInterface::DeleteParameter()");
    bool done = false;
    try
    {
        CSqlStatement statement("UPDATE ");
        if (AppendTable(statement, table) && (statement << " SET ", AppendColumn(statement, column)))
        {
            statement << " = NULL";
            if (AppendKeyCondition(statement, table, key, keyKind))
                done = Run(statement);
        }
    }
    catch (...)
    {
        LogException("bool CMysqlDatabaseInterface::DeleteParameter", true);
        return false;
    }
    m_logger->Log(5, L"Returning from CMysqlDatabaseInterface::DeleteParameter()");
    return done;
}

bool CMysqlDatabaseInterface::GetParameter(int table, const void* key, int keyKind, const char* column, void* result,
                                           int kind)
{
    m_logger->Log(5, L"Inside CMysqlDatabaseInterface::GetParameter()");
    if (!result)
        return false;
    try
    {
        CSqlStatement statement("SELECT ");
        CSqlRows rows;
        if (!AppendColumn(statement, column) || !(statement << " FROM ", AppendTable(statement, table)) ||
            !AppendKeyCondition(statement, table, key, keyKind) || !Run(statement, &rows) || !rows.hasResultSet)
        {
            m_logger->Log(5, kind == QV_LONG_TEXT
                                 ? L"Exiting CMysqlDatabaseInterface::GetBlob() : Failed Execution."
                                 : L"Returning from CMysqlDatabaseInterface::GetParameter() : Failed Execution");
            return false;
        }
        // A missing row is treated like a NULL column: a long text becomes empty, other kinds keep
        // the caller's value, and the call returns true. LockRow is the call that tells whether
        // the row is there.
        const std::optional<std::string> noRow;
        if (!StoreValue(rows.rows.empty() ? noRow : rows.rows.front().front(), kind, result))
            return false;
    }
    catch (...)
    {
        LogException("bool CMysqlDatabaseInterface::GetParameter", true);
        return false;
    }
    m_logger->Log(5, L"Returning from CMysqlDatabaseInterface::GetParameter()");
    return true;
}

// Reads the counter column named after the table. No row or a NULL gives 0; with several rows the
// last one read counts.
bool CMysqlDatabaseInterface::GetMaxId(int table, int& counter)
{
    CSqlStatement statement("SELECT ");
    CSqlRows rows;
    statement << Quoted(GetTicketType(table)) << " FROM " << Quoted("MAXID");
    if (!Run(statement, &rows) || !rows.hasResultSet)
    {
        LogException("int CMysqlDatabaseInterface::GetMaxID", true);
        return false;
    }
    counter = 0;
    for (const auto& row : rows.rows)
        counter = row.front() ? static_cast<int>(LeadingNumber(*row.front())) : 0;
    return true;
}

// Reads the key column of the whole table, which is why LoadKeys keeps the result. NULL keys are
// skipped.
bool CMysqlDatabaseInterface::ReadKeys(int table, std::vector<CTableKeys::SKey>& keys)
{
    CSqlStatement statement("SELECT ");
    statement << Quoted(GetPrimaryKey(table)) << " FROM " << Quoted(GetTicketType(table));
    CSqlRows rows;
    if (!Run(statement, &rows) || !rows.hasResultSet)
        return false;
    keys.reserve(rows.rows.size());
    for (const auto& row : rows.rows)
    {
        if (row.front())
            keys.push_back({*row.front(), LeadingNumber(*row.front())});
    }
    return true;
}

// Asks the database itself, since the kept keys do not show rows that other programs inserted. On
// a failed read free is left as it was.
bool CMysqlDatabaseInterface::KeyIsFree(int table, int64_t id, bool integerKey, bool& free)
{
    const std::string key = Quoted(GetPrimaryKey(table));
    CSqlStatement statement("SELECT ");
    statement << key << " FROM " << Quoted(GetTicketType(table)) << " WHERE " << key << " = ";
    // The bound type follows the column. MySQL compares a text column with a number as numbers, so
    // 12 would also match the key "12-A".
    statement.Bind(integerKey ? CSqlValue::Int64(id) : CSqlValue::Text(std::to_string(id)));
    CSqlRows rows;
    if (!Run(statement, &rows) || !rows.hasResultSet)
        return false;
    free = rows.rows.empty();
    return true;
}

// Needs m_idLock, which MakeId holds, because it reads and resets the shared key set.
bool CMysqlDatabaseInterface::ChooseId(int table, bool integerKey, int counter, int64_t& id)
{
    CTableKeys& keys = m_keys[table];
    // The kept keys miss only rows that others inserted: a chosen id that
    // such a row holds makes them read again.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (!LoadKeys(table, integerKey))
            return false;
        if (m_gapFilling)
            id = keys.LowestFree();
        else
            id = std::max<int64_t>(counter, keys.Largest().value_or(counter)) + 1;
        bool free = false;
        if (!KeyIsFree(table, id, integerKey, free))
            return false;
        if (free)
            return true;
        // Makes the next LoadKeys read the table again. When the second choice is taken as well,
        // the call gives up.
        keys.Forget();
    }
    return false;
}

// Reads the table only when the set is not loaded, that is at first use and after Forget. The
// caller must hold m_idLock.
bool CMysqlDatabaseInterface::LoadKeys(int table, bool integerKey)
{
    CTableKeys& keys = m_keys[table];
    if (keys.IsLoaded())
        return true;
    std::vector<CTableKeys::SKey> read;
    if (!ReadKeys(table, read))
    {
        m_logger->Log(5, integerKey ? L"CMysqlDatabaseInterface::GenerateIntID : ResultSet is NULL"
                                    : L"CMysqlDatabaseInterface::GenerateStringID : ResultSet is NULL");
        return false;
    }
    keys.Load(read);
    return true;
}

// Sets the counter to the larger of its value plus step and atLeast. With step 1 and atLeast 10, a
// counter of 7 becomes 10 and one of 12 becomes 13. COALESCE is needed because GREATEST gives NULL
// as soon as one argument is NULL. With keepValue, LAST_INSERT_ID(...) also stores the new value
// for this connection.
CSqlStatement CMysqlDatabaseInterface::RaiseCounter(int table, int step, int64_t atLeast, bool keepValue)
{
    const std::string column = Quoted(GetTicketType(table));
    CSqlStatement statement("UPDATE ");
    statement << Quoted("MAXID") << " SET " << column << " = " << (keepValue ? "LAST_INSERT_ID(" : "")
              << "GREATEST(COALESCE(" << column << ", 0) + " << std::to_string(step) << ", ";
    // The table name is written as plain text here, so its number has to be added by hand for the
    // change counts.
    statement.Names(TT_MAXID);
    statement.Bind(CSqlValue::Int64(atLeast));
    statement << (keepValue ? "))" : ")");
    return statement;
}

void CMysqlDatabaseInterface::UpdateMaxId(int table, int counter)
{
    // Never lowered: ids counted meanwhile may have raised it further.
    if (!Run(RaiseCounter(table, 0, counter, false)))
        LogException("void CMysqlDatabaseInterface::UpdateMaxId", false);
}

// Gives one row of two values: the number the counter step stored, and 1 or 0 for whether a row
// already has it as key. It must run on the connection of that step, directly after it. The cast
// makes text keys compare as text.
CSqlStatement CMysqlDatabaseInterface::TakenCounterValue(int table, bool integerKey)
{
    const std::string key = Quoted(GetPrimaryKey(table));
    CSqlStatement statement("SELECT LAST_INSERT_ID(), EXISTS(SELECT 1 FROM ");
    statement << Quoted(GetTicketType(table)) << " WHERE " << key << " = "
              << (integerKey ? "LAST_INSERT_ID()" : "CAST(LAST_INSERT_ID() AS CHAR)") << ")";
    return statement;
}

bool CMysqlDatabaseInterface::StepCounter(int table, bool integerKey, int64_t largest, int64_t& id, bool& counted,
                                          bool& free)
{
    // One statement raises the counter and keeps the value it took for this
    // connection, so that no other id maker can come between; the next
    // reads that value and whether a row holds it in one go.
    const CSqlStatement step = RaiseCounter(table, 1, largest + 1, true);
    const CSqlStatement taken = TakenCounterValue(table, integerKey);
    CSqlRows stepped;
    CSqlRows value;
    if (!RunTogether({{&step, &stepped}, {&taken, &value}}) || !value.hasResultSet || value.rows.empty() ||
        value.rows.front().size() < 2 || !value.rows.front()[0] || !value.rows.front()[1])
        return false;
    // The step raises the value by at least 1, so an existing counter row counts as updated. 0
    // therefore means that MAXID has no row, and the id read below has no meaning.
    counted = stepped.updateCount > 0;
    id = LeadingNumber(*value.rows.front()[0]);
    free = LeadingNumber(*value.rows.front()[1]) == 0;
    // 0: the connection was made anew between the two statements.
    return !counted || id > 0;
}

// The id lock covers only the key set, not the counter step, so threads do not queue for the
// database; the UPDATE itself gives each a different number. False means failure, while true with
// counted false sends MakeId to its other way.
bool CMysqlDatabaseInterface::CountId(int table, bool integerKey, int64_t& id, bool& counted)
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        int64_t largest = 0;
        {
            std::lock_guard<mutex> guard(m_idLock);
            if (!LoadKeys(table, integerKey))
                return false;
            // An empty table gives 0, so the first id is at least 1.
            largest = m_keys[table].Largest().value_or(0);
        }
        bool free = false;
        if (!StepCounter(table, integerKey, largest, id, counted, free))
            return false;
        if (!counted)
            return true;
        std::lock_guard<mutex> guard(m_idLock);
        // Say counter and highest kept key are 5 and another program has inserted 6. The step
        // takes 6, the check finds it held and the keys are forgotten. The second round reads 6 as
        // the highest key and takes 7.
        if (free)
        {
            m_keys[table].Promise(id);
            return true;
        }
        // A row another program inserted holds it: read the keys again.
        m_keys[table].Forget();
    }
    return false;
}

bool CMysqlDatabaseInterface::MakeId(int table, bool integerKey, int64_t& id)
{
    if (!m_gapFilling)
    {
        bool counted = false;
        if (!CountId(table, integerKey, id, counted))
            return false;
        if (counted)
            return true;
    }
    // Gap filling, or no counter row to count with: one id at a time from
    // the kept keys.
    std::lock_guard<mutex> guard(m_idLock);
    int counter = 0;
    if (!GetMaxId(table, counter) || !ChooseId(table, integerKey, counter, id))
        return false;
    // Ids promised to callers that have not inserted their rows yet
    // count as taken.
    m_keys[table].Promise(id);
    // A reused gap can lie below the counter, which then stays: id 3 with a counter of 9 changes
    // nothing.
    if (id > counter)
        UpdateMaxId(table, static_cast<int>(id));
    return true;
}

// Returns nothing, and on any failure leaves the caller's variable as it was. A caller that wants
// to notice this must set a value beforehand that cannot be an id.
void CMysqlDatabaseInterface::GenerateNewID(int table, void* id, int keyKind)
{
    m_logger->Log(5, L"Inside CMysqlDatabaseInterface::GenerateNewID()");
    try
    {
        const bool integerKey = keyKind == QV_INT || keyKind == QV_INT_2 || keyKind == QV_INT_5;
        // Only 32-bit integer and short text keys can be made, so QV_INT64 is refused like an
        // unknown kind.
        if (!id || (!integerKey && keyKind != QV_TEXT && keyKind != QV_TEXT_7))
        {
            m_logger->Log(5, L"CMysqlDatabaseInterface::GenerateNewQID() : Unknown Type to generate id");
            return;
        }
        int64_t newId = 0;
        // The name is checked first because the id helpers below put it into their SQL without a
        // check of their own.
        if (GetTicketType(table).empty() || !MakeId(table, integerKey, newId))
            return;
        if (integerKey)
            *static_cast<int32_t*>(id) = static_cast<int32_t>(newId);
        else
            *static_cast<std::wstring*>(id) = std::to_wstring(newId);
    }
    catch (...)
    {
        LogException("unsigned long dl_DatabaseInterface::GenerateNewQID", true);
        return;
    }
    m_logger->Log(5, L"Returning from CMysqlDatabaseInterface::GenerateNewID()");
}

// Writes the query in SQL order, from SELECT to LIMIT. Names must have a known table and a plain
// column, and values are bound and not written into the text. False can leave a half-built
// statement, which ExecuteQuery then does not run.
bool CMysqlDatabaseInterface::RenderQuery(const dl_MultiValue& query, CSqlStatement& statement)
{
    statement << "SELECT ";
    const std::vector<std::string>& keys = query.GetKeys();
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const std::string column = QualifiedColumn(keys[i], true);
        if (column.empty())
            return false;
        statement << (i ? ", " : "") << column;
    }
    statement << " FROM ";
    const std::vector<int>& tables = query.GetTables();
    for (size_t i = 0; i < tables.size(); ++i)
    {
        statement << (i ? ", " : "");
        if (!AppendTable(statement, tables[i]))
            return false;
    }
    // Both loops pass over empty lists without complaint, so a query without columns or tables is
    // caught here.
    if (keys.empty() || tables.empty())
        return false;
    if (!query.m_conditions.empty() && !RenderConditions(query, statement))
        return false;
    if (!query.GetOrderColumn().empty())
    {
        const std::string column = QualifiedColumn(query.GetOrderColumn(), false);
        if (column.empty())
            return false;
        statement << " ORDER BY " << column << (query.IsDescending() ? " DESC" : "");
    }
    // A limit of 0 or less means all rows.
    if (query.GetLimit() > 0)
    {
        statement << " LIMIT ";
        statement.Bind(CSqlValue::Int(query.GetLimit()));
    }
    return true;
}

// Writes the tokens in their given order and checks each by itself, not the grammar between them.
// A column, an "=" and a value give one comparison; tokens in a wrong order are left for MySQL to
// reject.
bool CMysqlDatabaseInterface::RenderConditions(const dl_MultiValue& query, CSqlStatement& statement)
{
    statement << " WHERE";
    for (const condition& token : query.m_conditions)
    {
        if (token.GetKind() != CE_EMPTY)
            statement << " ";
        switch (token.GetKind())
        {
        case CE_PUNCTUATION:
            // Brackets are the only punctuation let through.
            if (token.GetText() != "(" && token.GetText() != ")")
                return false;
            statement << token.GetText();
            break;
        case CE_COLUMN: {
            const std::string column =
                token.GetText() == "CURRENT_TIMESTAMP" ? token.GetText() : QualifiedColumn(token.GetText(), false);
            if (column.empty())
                return false;
            statement << column;
            break;
        }
        case CE_OPERATOR:
            if (!IsAllowedOperator(token.GetText()))
                return false;
            statement << token.GetText();
            break;
        case CE_VALUE: {
            CSqlValue value = CSqlValue::Null();
            if (!MakeValue(token.GetValue(), value))
            {
                m_logger->Log(5, L"CMysqlDatabaseInterface::SendValueToCursor() : Unknown and UnHandled Type send to database");
                return false;
            }
            // The value carries the name of its column, which decides whether it is hidden in the
            // trace.
            statement.Bind(value, IsSecretColumn(ColumnOfQualified(token.GetValue().GetName().c_str())));
            break;
        }
        // An empty token adds nothing, not even the space written above for the others.
        default:
            break;
        }
    }
    return true;
}

// Adds the rows it finds to the query object itself. True with no row added means that nothing
// matched; a refused or failed query returns false.
bool CMysqlDatabaseInterface::ExecuteQuery(dl_MultiValue& query)
{
    m_logger->Log(5, L"Inside CMysqlDatabaseInterface::ExecuteQuery()");
    try
    {
        CSqlStatement statement;
        CSqlRows rows;
        if (!RenderQuery(query, statement))
        {
            m_logger->Log(1, L"CMysqlDatabaseInterface::ExecuteQuery : refused a query naming an unknown table, column or operator");
            return false;
        }
        if (!Run(statement, &rows) || !rows.hasResultSet)
        {
            m_logger->Log(5, L"CMysqlDatabaseInterface::ExecuteQuery : Failed to execute Query.");
            return false;
        }
        for (const auto& values : rows.rows)
        {
            dl_MultiValue::Row row;
            for (size_t i = 0; i < rows.columns.size(); ++i)
            {
                const CSqlRows::Column& column = rows.columns[i];
                // Cells are stored under the column name without its table. When two joined tables
                // both deliver a column of the same name, the one selected first stays.
                if (!row.count(column.name))
                    row.emplace(column.name, MakeCell(column.name, column.type, values[i]));
            }
            if (!row.empty())
                query.AddRow(std::move(row));
        }
    }
    catch (...)
    {
        LogException("void dl_DatabaseInterface::ExecuteQuery", true);
        return false;
    }
    m_logger->Log(5, L"Returning from CMysqlDatabaseInterface::ExecuteQuery()");
    return true;
}
