#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A small in-memory table for the account reports: named, typed and sized fields,
// rows appended or edited through a current-row buffer and posted.

enum class TFieldType
{
    String,
    Integer,
    Float,
    DateTime,
    Boolean,
};

enum class TDataSetState
{
    Inactive,
    Browse,
    Edit,
    Insert,
};

class TDataSet;

class TField
{
public:
    TField(TDataSet& owner, int index, std::string name, TFieldType type, int size);

    const std::string& FieldName() const { return m_name; }
    TFieldType DataType() const { return m_type; }
    // Maximum bytes of a text field; 0 means unlimited.
    int Size() const { return m_size; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }

    // Values of the current row (the edit buffer while editing or inserting).
    bool IsNull() const;
    std::string AsString() const;
    int64_t AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;

    // Each converts to the field's type; false when the data set is not editing
    // or inserting, or the field is read-only.
    bool SetString(std::string_view value);
    bool SetInteger(int64_t value);
    bool SetFloat(double value);
    bool SetBoolean(bool value);
    bool SetNull();

private:
    friend class TDataSet;

    TDataSet& m_owner;
    int m_index;
    std::string m_name;
    TFieldType m_type;
    int m_size;
    bool m_readOnly = false;
};

class TDataSet
{
public:
    struct Value
    {
        bool null = true;
        int64_t i = 0; // Integer, Boolean
        double f = 0;  // Float, DateTime
        std::string s; // String
    };

    explicit TDataSet(std::string name = {});
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    const std::string& Name() const { return m_name; }

    // Fields are defined while the data set is closed.
    TField* AddField(std::string name, TFieldType type, int size = 0);
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    TField* Field(int index) const { return m_fields[static_cast<std::size_t>(index)].get(); }
    // Case-insensitive; nullptr when absent.
    TField* FindField(std::string_view name) const;

    void Open();
    void Close();
    bool Active() const { return m_state != TDataSetState::Inactive; }
    TDataSetState State() const { return m_state; }
    void EmptyTable();

    // Starts a new row at the end; false when closed.
    bool Append();
    // Starts editing the current row; false without one.
    bool Edit();
    // Stores the edit buffer; false when not editing or inserting.
    bool Post();
    void Cancel();

    int RecordCount() const { return static_cast<int>(m_rows.size()); }
    int RecNo() const { return m_recNo; } // 0-based; -1 without rows
    void First();
    void Next();
    bool Eof() const;
    void MoveTo(int recNo);

private:
    friend class TField;

    const Value* Current(int fieldIndex) const;
    Value* Buffer(int fieldIndex);

    std::string m_name;
    std::vector<std::unique_ptr<TField>> m_fields;
    std::vector<std::vector<Value>> m_rows;
    std::vector<Value> m_buffer;
    TDataSetState m_state = TDataSetState::Inactive;
    int m_recNo = -1;
    bool m_eof = true;
};
