#pragma once

// The SQL interface of the job database as the table providers see it.

#include "QueryDescription.h"

#include <cstdint>
#include <string>
#include <vector>

// Tables by number.
enum TICKET_TYPE_QV
{
    TT_JDFTICKET = 1,
    TT_CONTENT = 2,
    TT_DEVICEJOB = 3,
    TT_STATSSUBS = 4,
    TT_SERVER = 5,
    TT_DEVICE = 6,
    TT_LOG = 7,
    TT_MAXID = 8
};

// A long text read from the database.
class _BLOB
{
public:
    _BLOB() = default;
    explicit _BLOB(const wchar_t* text) : m_hasText(text != nullptr), m_text(text ? text : L"") {}

    bool HasText() const { return m_hasText; }
    const std::wstring& GetText() const { return m_text; }
    void SetText(std::wstring text)
    {
        m_text = std::move(text);
        m_hasText = true;
    }

private:
    bool m_hasText = false;
    std::wstring m_text;
};

// Keys, values and results travel as untyped pointers with a PARAM_TYPE_QV
// kind: 1, 2, 5 point at an int32_t, 3 at an int64_t, 4 at a double, 9 at a
// TimeStamp; a key or value of kind 6 to 8 is a NUL-terminated wide text.
// A text result (GetParameter kinds 6, 7) is a std::wstring, a long text
// result (kind 8) a _BLOB; a new text id (GenerateNewID kind 6) a
// std::wstring. Column names are qualified ("TABLE.COLUMN"); only the part
// after the first "." is used.
//
// The writing operations return false when their statement could not run
// (no connection, an error from the server); a statement that ran and
// matched no row is a success.
class dl_MainInterface
{
public:
    virtual ~dl_MainInterface() = default;
    // Writes a new key for the table into id (int32_t or std::wstring);
    // leaves id unchanged when none could be made. The caller inserts the
    // row with AddNewTicket.
    virtual void GenerateNewID(int table, void* id, int keyKind) = 0;
    virtual bool AddNewTicket(int table, const void* key, int keyKind) = 0;
    // One column value of a new row, as AddParameter takes it.
    struct SColumnValue
    {
        const char* column;
        const void* value;
        int kind;
    };
    // Inserts the key's row with these columns set (the others NULL) in
    // one statement: no reader ever sees a part of it.
    virtual bool AddNewRow(int table, const void* key, int keyKind, const std::vector<SColumnValue>& columns) = 0;
    // Sets the column to NULL in the key's row.
    virtual bool DeleteParameter(int table, const void* key, int keyKind, const char* column, int kind) = 0;
    // Writes one column of the key's row; a zero TimeStamp is written as NULL.
    virtual bool AddParameter(int table, const void* key, int keyKind, const char* column, const void* value,
                              int kind) = 0;
    // Reads one column of the key's row into result; true when the
    // statement ran, result unchanged when there is no row or the column is
    // NULL.
    virtual bool GetParameter(int table, const void* key, int keyKind, const char* column, void* result,
                              int kind) = 0;
    virtual bool DeleteTicket(int table, const void* key, int keyKind) = 0;
    // Inside a transaction: locks the key's row until the transaction
    // ends, so that what the transaction reads of it afterwards stays as
    // read until it writes; found tells whether there is a row.
    virtual bool LockRow(int table, const void* key, int keyKind, bool& found) = 0;
    // One int column change of a row: to the value, or to another column's
    // value when fromColumn is given.
    struct SIntChange
    {
        const char* column;
        const char* fromColumn;
        int32_t value;
    };
    // Makes the changes in the key's row in one statement, in order (a
    // change sees the columns the earlier ones set), only while testColumn
    // holds expected and every fromColumn holds a value; changed tells
    // whether the row was written.
    virtual bool ChangeIntsIf(int table, const void* key, int keyKind, const std::vector<SIntChange>& changes,
                              const char* testColumn, int32_t expected, bool& changed) = 0;
    // One column change of a row: to another column's value when
    // fromColumn is given, else to the value of the kind (as AddParameter
    // takes it).
    struct SColumnChange
    {
        const char* column;
        const char* fromColumn;
        const void* value;
        int kind;
    };
    // Makes the changes in the key's row in one statement, in order (a
    // change sees the columns the earlier ones set), unless the int
    // testColumn holds one of the refused values (NULL refuses none);
    // matched is true when the row was there to change and was not
    // refused. An UPDATE that would leave every value as it was may count
    // as not matched.
    virtual bool ChangeColumnsUnless(int table, const void* key, int keyKind, const std::vector<SColumnChange>& changes,
                                     const char* testColumn, const std::vector<int32_t>& refused, bool& matched) = 0;
    // The values an int column must hold for a change to be made.
    struct SIntOneOf
    {
        const char* column;
        std::vector<int32_t> values;
    };
    // Makes the changes in the key's row in one statement, only while the
    // text testColumn holds expected, compared byte for byte (case and
    // trailing spaces count), and, when oneOf is given, its column holds one
    // of its values; changed tells whether the row was written, false also
    // when every column held its value already.
    virtual bool ChangeColumnsIfText(int table, const void* key, int keyKind,
                                     const std::vector<SColumnChange>& changes, const char* testColumn,
                                     const std::wstring& expected, const SIntOneOf* oneOf, bool& changed) = 0;
    // Runs the description; its rows receive the result. False when the
    // statement could not run or the description names an unknown table,
    // column or operator.
    virtual bool ExecuteQuery(dl_MultiValue& query) = 0;

    // The statements this thread runs from BeginTransaction to
    // CommitTransaction or RollbackTransaction go through one connection
    // and take effect together or not at all; other threads never see a
    // part of them. A transaction begun inside another joins it: only the
    // outermost commits, and a rollback at any depth undoes the whole.
    // Ids are generated before a transaction begins.
    virtual bool BeginTransaction() = 0;
    // Keeps the statements of the transaction that ran; false when nothing
    // of it stays (its connection was lost, it was rolled back, or the
    // commit failed).
    virtual bool CommitTransaction() = 0;
    virtual void RollbackTransaction() = 0;

    // How many writes of the table this process has made (a transaction's
    // once it ended): a read that follows the same count saw them all.
    // False when there is no count, and inside a transaction of this
    // thread, whose reads see its writes before they count.
    virtual bool GetChangeCount(int /*table*/, uint64_t& /*count*/) { return false; }
};

class CDatabaseFactory
{
public:
    // The process-wide SQL interface.
    dl_MainInterface* GetDatabaseInterface();
};
