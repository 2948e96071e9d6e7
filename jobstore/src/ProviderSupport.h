#pragma once

// What the table providers share: writing a row's columns in order,
// running a query description with its trace lines, reading cells.

#include "DataProviders.h"
#include "DatabaseInterface.h"

#include <deque>
#include <string>
#include <vector>

class Logger;

// Writes columns of one row, each only when its value is set. In the
// StopAtFailure mode a write runs only while all before it succeeded; in
// the WriteAll mode every set column is written. Result(): false when a
// write failed, or (without a starting result) when nothing was written.
// In the InsertAtOnce mode the set columns are kept (values copied) and
// InsertRow() adds the key's row with all of them in one statement.
class CColumnWriter
{
public:
    enum Mode { StopAtFailure, WriteAll, InsertAtOnce };

    CColumnWriter(dl_MainInterface* database, int table, const void* key, int keyKind, Mode mode);
    // Starts from the result of an earlier step (the insert of the row).
    CColumnWriter& After(bool result);

    CColumnWriter& Text(const char* column, const std::wstring& value, int kind = QV_TEXT);
    CColumnWriter& Int(const char* column, int32_t value, bool set);
    CColumnWriter& Int(const char* column, int32_t value) { return Int(column, value, value != -1); }
    CColumnWriter& Stamp(const char* column, const TimeStamp& value);

    bool Result() const { return m_decided && m_result; }
    // InsertAtOnce: inserts the row with the kept columns; its result.
    bool InsertRow();

private:
    void Write(const char* column, const void* value, int kind);

    dl_MainInterface* m_database;
    int m_table;
    const void* m_key;
    int m_keyKind;
    Mode m_mode;
    bool m_decided = false; // a write ran or a starting result was given
    bool m_result = false;
    // InsertAtOnce: the kept columns, and copies of their values.
    std::vector<dl_MainInterface::SColumnValue> m_columns;
    std::deque<std::wstring> m_texts;
    std::deque<int32_t> m_ints;
    std::deque<TimeStamp> m_stamps;
};

// The statements of one operation on a row as one transaction: they take
// effect together at Finish(true), or not at all.
class CRowTransaction
{
public:
    explicit CRowTransaction(dl_MainInterface* database)
        : m_database(database), m_open(database->BeginTransaction())
    {
    }
    ~CRowTransaction();
    CRowTransaction(const CRowTransaction&) = delete;
    CRowTransaction& operator=(const CRowTransaction&) = delete;

    // Whether it began: write nothing otherwise.
    bool IsOpen() const { return m_open; }
    // Commits when the operation succeeded, else undoes it; true when the
    // operation's statements stay.
    bool Finish(bool succeeded);

private:
    dl_MainInterface* m_database;
    bool m_open;
};

// Runs a query between the trace lines "Before ExecuteQuery() from <where>"
// and "Returned from ExecuteQuery() <after>"; false when it could not run.
bool RunQuery(dl_MainInterface* database, Logger* logger, dl_MultiValue& query, const std::wstring& before,
              const std::wstring& after);

// Runs the query between the lines "Before ExecuteQuery() from <name>" and
// "Returned from ExecuteQuery() Inside <name>"; Read and the row when
// exactly one row came back, Failed when the query did not run.
ERowRead ReadSingleRow(dl_MainInterface* database, Logger* logger, dl_MultiValue& query, const std::wstring& name,
                       Tuplist& row);
// As ReadSingleRow; true when the row was read.
bool RunSingleRowQuery(dl_MainInterface* database, Logger* logger, dl_MultiValue& query, const std::wstring& name,
                       Tuplist& row);

// Selects allColumns ("TABLE.*") of the table where ( keyColumn = key ),
// as ReadSingleRow.
ERowRead ReadRowByKey(dl_MainInterface* database, Logger* logger, dl_MultiValue& query, int table,
                      const char* allColumns, const char* keyColumn, int keyKind, const void* key,
                      const std::wstring& name, Tuplist& row);
// As ReadRowByKey; true when the row was read.
bool SelectRowByKey(dl_MainInterface* database, Logger* logger, dl_MultiValue& query, int table,
                    const char* allColumns, const char* keyColumn, int keyKind, const void* key,
                    const std::wstring& name, Tuplist& row);

// Cells of a result row; a cell without a value gives the fallback.
std::wstring CellText(const Tuplist& row, const char* column);
int32_t CellInt(const Tuplist& row, const char* column, int32_t fallback = -1);
TimeStamp CellStamp(const Tuplist& row, const char* column);

// The key of a text-keyed row as the SQL interface takes it.
inline const void* TextKey(const std::wstring& id)
{
    return id.c_str();
}
