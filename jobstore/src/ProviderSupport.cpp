/*
 * Carries the steps the table providers share: writing the set columns of a row, ending a
 * transaction, and running a query and reading its cells. A provider typically opens a
 * CRowTransaction, passes values through a CColumnWriter and gives the writer's result to Finish.
 * The read helpers build on one another down to RunQuery, and differ in how much of the outcome
 * they report.
 */
#include "ProviderSupport.h"

#include "Logger.h"

CColumnWriter::CColumnWriter(dl_MainInterface* database, int table, const void* key, int keyKind, Mode mode)
    : m_database(database), m_table(table), m_key(key), m_keyKind(keyKind), m_mode(mode)
{
}

CColumnWriter& CColumnWriter::After(bool result)
{
    m_decided = true;
    m_result = result;
    return *this;
}

void CColumnWriter::Write(const char* column, const void* value, int kind)
{
    if (m_mode == InsertAtOnce)
    {
        m_columns.push_back({column, value, kind});
        return;
    }
    // With After(false), as when the row's insert failed, this skips every column and the result
    // stays false.
    if (m_mode == StopAtFailure && m_decided && !m_result)
        return;
    const bool done = m_database->AddParameter(m_table, m_key, m_keyKind, column, value, kind);
    // StopAtFailure gets here only if all before succeeded, so the newest outcome is the result.
    // WriteAll accumulates: outcomes true, false, true give true, then false, and false again.
    m_result = m_mode == StopAtFailure || !m_decided ? done : m_result && done;
    m_decided = true;
}

CColumnWriter& CColumnWriter::Text(const char* column, const std::wstring& value, int kind)
{
    // An empty text is skipped, so this writer cannot clear a column. The kept copies are in a
    // deque because m_columns holds pointers to them: growing a deque at its end leaves its
    // elements in place, where a vector could move them.
    if (!value.empty())
        Write(column, m_mode == InsertAtOnce ? m_texts.emplace_back(value).c_str() : value.c_str(), kind);
    return *this;
}

CColumnWriter& CColumnWriter::Int(const char* column, int32_t value, bool set)
{
    if (set)
        Write(column, m_mode == InsertAtOnce ? &m_ints.emplace_back(value) : &value, QV_INT);
    return *this;
}

CColumnWriter& CColumnWriter::Stamp(const char* column, const TimeStamp& value)
{
    if (!value.IsZero())
        Write(column, m_mode == InsertAtOnce ? &m_stamps.emplace_back(value) : &value, QV_TIMESTAMP);
    return *this;
}

bool CColumnWriter::InsertRow()
{
    m_decided = true;
    // In the other modes this inserts nothing and gives false.
    m_result = m_mode == InsertAtOnce && m_database->AddNewRow(m_table, m_key, m_keyKind, m_columns);
    return m_result;
}

CRowTransaction::~CRowTransaction()
{
    // Covers an early return or an exception between the beginning and Finish.
    if (m_open)
        m_database->RollbackTransaction();
}

bool CRowTransaction::Finish(bool succeeded)
{
    if (!m_open)
        return false;
    // Cleared before the commit or rollback so that the destructor does not end the transaction a
    // second time. A second Finish gives false.
    m_open = false;
    if (succeeded)
        return m_database->CommitTransaction();
    m_database->RollbackTransaction();
    return false;
}

bool RunQuery(dl_MainInterface* database, Logger* logger, dl_MultiValue& query, const std::wstring& before,
              const std::wstring& after)
{
    // The text goes in as an argument, so a "%" in it is not taken as a format.
    logger->Log(5, L"%ls", L"Before ExecuteQuery() from " + before);
    const bool ran = database->ExecuteQuery(query);
    logger->Log(5, L"%ls", L"Returned from ExecuteQuery() " + after);
    return ran;
}

ERowRead ReadSingleRow(dl_MainInterface* database, Logger* logger, dl_MultiValue& query, const std::wstring& name,
                       Tuplist& row)
{
    if (!RunQuery(database, logger, query, name, L"Inside " + name))
        return ERowRead::Failed;
    // Two or more rows count as Missing, just like none. The row holds pointers into the query's
    // results, so the query must outlive it.
    return query.GetRecordCount() == 1 && query.GetRecord(0, row) ? ERowRead::Read : ERowRead::Missing;
}

bool RunSingleRowQuery(dl_MainInterface* database, Logger* logger, dl_MultiValue& query, const std::wstring& name,
                       Tuplist& row)
{
    return ReadSingleRow(database, logger, query, name, row) == ERowRead::Read;
}

ERowRead ReadRowByKey(dl_MainInterface* database, Logger* logger, dl_MultiValue& query, int table,
                      const char* allColumns, const char* keyColumn, int keyKind, const void* key,
                      const std::wstring& name, Tuplist& row)
{
    query.InsertTickettype(1, table);
    query.InsertKeys(1, allColumns);
    query.m_conditions.PushTerm(keyColumn, keyKind, key);
    return ReadSingleRow(database, logger, query, name, row);
}

bool SelectRowByKey(dl_MainInterface* database, Logger* logger, dl_MultiValue& query, int table,
                    const char* allColumns, const char* keyColumn, int keyKind, const void* key,
                    const std::wstring& name, Tuplist& row)
{
    return ReadRowByKey(database, logger, query, table, allColumns, keyColumn, keyKind, key, name, row)
           == ERowRead::Read;
}

std::wstring CellText(const Tuplist& row, const char* column)
{
    return row[column].GetText();
}

int32_t CellInt(const Tuplist& row, const char* column, int32_t fallback)
{
    // The fallback also comes back when the column is absent from the row or its cell holds no
    // 32-bit integer.
    return row[column].GetInt(fallback);
}

TimeStamp CellStamp(const Tuplist& row, const char* column)
{
    return row[column].GetTimeStamp();
}
