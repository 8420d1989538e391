/*
 * Implements an in-memory table: a data set holds rows of typed value slots, and each field reads
 * or writes one slot by its index. Reads go through Current, which shows the edit buffer during
 * Insert or Edit and otherwise the current row, so unposted changes are visible. Writes go through
 * Buffer and so work only after Append or Edit; Post copies the buffer into the rows and Cancel
 * drops it. Fields can only be added while the set is closed, and getters turn values between
 * kinds, giving empty, zero or false when there is no value.
 */
#include "records/DataSet.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "core/TextUtils.h"

namespace {

// Cuts text to size bytes without splitting a two-byte GBK character.
std::string_view TruncateGbk(std::string_view s, int size)
{
    // A size of zero or less means no limit, and text that already fits is returned whole.
    if (size <= 0 || s.size() <= static_cast<std::size_t>(size))
        return s;
    const auto limit = static_cast<std::size_t>(size);
    std::size_t i = 0;
    while (i < limit) {
        const auto c = static_cast<unsigned char>(s[i]);
        // A byte from 0x81 to 0xFE begins a two-byte character unless it is the text's last byte.
        const std::size_t step = (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) ? 2 : 1;
        // A character that would cross the limit is dropped whole: with size 2, the text "A"
        // followed by a two-byte character gives just "A", because the pair would end at byte 3.
        if (i + step > limit)
            break;
        i += step;
    }
    return s.substr(0, i);
}

std::string FloatText(double v)
{
    char text[64];
    // Uses up to 15 significant digits, so 0.1 prints as "0.1" and 1e20 as "1e+20".
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

} // namespace

// The field keeps a reference to its owning data set and its slot index there, so it must not
// outlive that data set.
TField::TField(TDataSet& owner, int index, std::string name, TFieldType type, int size)
    : m_owner(owner),
      m_index(index),
      m_name(std::move(name)),
      m_type(type),
      m_size(size)
{
}

bool TField::IsNull() const
{
    const TDataSet::Value* v = m_owner.Current(m_index);
    // Also null when there is no current value: a closed set, an empty table or no current record.
    return v == nullptr || v->null;
}

std::string TField::AsString() const
{
    const TDataSet::Value* v = m_owner.Current(m_index);
    if (v == nullptr || v->null)
        return {};
    switch (m_type) {
    case TFieldType::String:
        return v->s;
    case TFieldType::Integer:
        return std::to_string(v->i);
    case TFieldType::Boolean:
        // Boolean slots keep their value in the integer member.
        return v->i ? "True" : "False";
    case TFieldType::Float:
    case TFieldType::DateTime:
        // Date-times are stored as plain doubles, so they print as numbers and not as formatted
        // dates.
        return FloatText(v->f);
    }
    return {};
}

int64_t TField::AsInteger() const
{
    const TDataSet::Value* v = m_owner.Current(m_index);
    if (v == nullptr || v->null)
        return 0;
    switch (m_type) {
    case TFieldType::String:
        // Parses a leading base-10 integer, so "12ab" gives 12 and text with no digits gives 0.
        return std::strtoll(v->s.c_str(), nullptr, 10);
    case TFieldType::Integer:
    case TFieldType::Boolean:
        return v->i;
    case TFieldType::Float:
    case TFieldType::DateTime:
        // Rounded with RoundHalfEven and not truncated.
        return static_cast<int64_t>(RoundHalfEven(v->f));
    }
    return 0;
}

double TField::AsFloat() const
{
    const TDataSet::Value* v = m_owner.Current(m_index);
    if (v == nullptr || v->null)
        return 0;
    switch (m_type) {
    case TFieldType::String:
        return std::strtod(v->s.c_str(), nullptr);
    case TFieldType::Integer:
    case TFieldType::Boolean:
        return static_cast<double>(v->i);
    case TFieldType::Float:
    case TFieldType::DateTime:
        return v->f;
    }
    return 0;
}

bool TField::AsBoolean() const
{
    const TDataSet::Value* v = m_owner.Current(m_index);
    if (v == nullptr || v->null)
        return false;
    switch (m_type) {
    case TFieldType::String:
        // Text counts as true only when it matches "True" under SameText or is exactly "1";
        // anything else, "yes" included, is false.
        return SameText(v->s, "True") || v->s == "1";
    case TFieldType::Integer:
    case TFieldType::Boolean:
        return v->i != 0;
    case TFieldType::Float:
    case TFieldType::DateTime:
        return v->f != 0;
    }
    return false;
}

bool TField::SetString(std::string_view value)
{
    // Every setter fails on a read-only field or when there is no edit buffer, that is, unless
    // Append or Edit came first.
    if (m_readOnly)
        return false;
    TDataSet::Value* v = m_owner.Buffer(m_index);
    if (v == nullptr)
        return false;
    // Any successful write clears the null flag, whatever the value.
    v->null = false;
    switch (m_type) {
    case TFieldType::String:
        // Text is cut to the field size without splitting a two-byte character.
        v->s.assign(TruncateGbk(value, m_size));
        break;
    case TFieldType::Integer:
        v->i = std::strtoll(std::string(value).c_str(), nullptr, 10);
        break;
    case TFieldType::Boolean:
        v->i = SameText(value, "True") || value == "1";
        break;
    case TFieldType::Float:
    case TFieldType::DateTime:
        v->f = std::strtod(std::string(value).c_str(), nullptr);
        break;
    }
    return true;
}

bool TField::SetInteger(int64_t value)
{
    if (m_readOnly)
        return false;
    TDataSet::Value* v = m_owner.Buffer(m_index);
    if (v == nullptr)
        return false;
    v->null = false;
    switch (m_type) {
    case TFieldType::String:
        // The digits are cut to the field size too, so 12345 in a three-byte field is stored as
        // "123".
        v->s.assign(TruncateGbk(std::to_string(value), m_size));
        break;
    case TFieldType::Integer:
        v->i = value;
        break;
    case TFieldType::Boolean:
        v->i = value != 0;
        break;
    case TFieldType::Float:
    case TFieldType::DateTime:
        v->f = static_cast<double>(value);
        break;
    }
    return true;
}

bool TField::SetFloat(double value)
{
    if (m_readOnly)
        return false;
    TDataSet::Value* v = m_owner.Buffer(m_index);
    if (v == nullptr)
        return false;
    v->null = false;
    switch (m_type) {
    case TFieldType::String:
        v->s.assign(TruncateGbk(FloatText(value), m_size));
        break;
    case TFieldType::Integer:
        // Non-finite values store 0; others are rounded and not truncated.
        v->i = std::isfinite(value) ? static_cast<int64_t>(RoundHalfEven(value)) : 0;
        break;
    case TFieldType::Boolean:
        v->i = value != 0;
        break;
    case TFieldType::Float:
    case TFieldType::DateTime:
        v->f = value;
        break;
    }
    return true;
}

bool TField::SetBoolean(bool value)
{
    if (m_readOnly)
        return false;
    TDataSet::Value* v = m_owner.Buffer(m_index);
    if (v == nullptr)
        return false;
    v->null = false;
    switch (m_type) {
    case TFieldType::String:
        v->s = value ? "True" : "False";
        break;
    case TFieldType::Integer:
    case TFieldType::Boolean:
        v->i = value ? 1 : 0;
        break;
    case TFieldType::Float:
    case TFieldType::DateTime:
        v->f = value ? 1 : 0;
        break;
    }
    return true;
}

bool TField::SetNull()
{
    if (m_readOnly)
        return false;
    TDataSet::Value* v = m_owner.Buffer(m_index);
    if (v == nullptr)
        return false;
    *v = TDataSet::Value{};
    return true;
}

TDataSet::TDataSet(std::string name)
    : m_name(std::move(name))
{
}

TField* TDataSet::AddField(std::string name, TFieldType type, int size)
{
    // Rows already taken have one slot per existing field, so the field list may only change while
    // the set is closed.
    if (Active())
        throw std::logic_error("Cannot add a field to an open data set");
    // Duplicates are found with SameText, the same match FindField uses for lookups.
    if (FindField(name) != nullptr)
        throw std::logic_error("Duplicate field name \"" + name + "\"");
    // The new field's index is the current field count, so its slot is at that position in each
    // row and in the edit buffer.
    m_fields.push_back(std::make_unique<TField>(*this, FieldCount(), std::move(name), type, size));
    return m_fields.back().get();
}

TField* TDataSet::FindField(std::string_view name) const
{
    for (const auto& f : m_fields) {
        if (SameText(f->FieldName(), name))
            return f.get();
    }
    return nullptr;
}

void TDataSet::Open()
{
    // Opening an active set does nothing, so the current record stays where it is.
    if (Active())
        return;
    m_state = TDataSetState::Browse;
    First();
}

void TDataSet::Close()
{
    m_state = TDataSetState::Inactive;
    // Any unposted Insert or Edit buffer is dropped without being posted; the rows are kept.
    m_buffer.clear();
}

void TDataSet::EmptyTable()
{
    m_rows.clear();
    m_buffer.clear();
    // An active set goes back to Browse and so also drops any unposted edit; a closed set stays
    // closed.
    if (Active())
        m_state = TDataSetState::Browse;
    m_recNo = -1;
    m_eof = true;
}

bool TDataSet::Append()
{
    if (!Active())
        return false;
    // An unposted Insert or Edit is posted first, so starting a new row never discards the one
    // before it.
    if (m_state != TDataSetState::Browse)
        Post();
    // The new row lives only in the buffer, one default slot per field, until Post adds it.
    m_buffer.assign(m_fields.size(), Value{});
    m_state = TDataSetState::Insert;
    return true;
}

bool TDataSet::Edit()
{
    if (!Active() || m_recNo < 0 || m_recNo >= RecordCount())
        return false;
    // Refuses while an inserted row is unposted, so that buffer is not overwritten; calling Edit
    // again while already in Edit recopies the row and discards unposted changes.
    if (m_state == TDataSetState::Insert)
        return false;
    m_buffer = m_rows[static_cast<std::size_t>(m_recNo)];
    m_state = TDataSetState::Edit;
    return true;
}

bool TDataSet::Post()
{
    if (m_state == TDataSetState::Insert) {
        m_rows.push_back(std::move(m_buffer));
        // The appended row becomes the current record.
        m_recNo = RecordCount() - 1;
    } else if (m_state == TDataSetState::Edit) {
        // Writes back to the record Edit copied from, so moving the record number between Edit and
        // Post changes which row is overwritten.
        m_rows[static_cast<std::size_t>(m_recNo)] = std::move(m_buffer);
    } else {
        return false;
    }
    m_buffer.clear();
    m_state = TDataSetState::Browse;
    // After a post there is a current record, even if the table was empty before.
    m_eof = false;
    return true;
}

void TDataSet::Cancel()
{
    // Leaves the rows and the record position as they were; in other states it does nothing.
    if (m_state == TDataSetState::Insert || m_state == TDataSetState::Edit) {
        m_buffer.clear();
        m_state = TDataSetState::Browse;
    }
}

void TDataSet::First()
{
    // An empty table has no current record (-1) and starts at the end.
    m_recNo = m_rows.empty() ? -1 : 0;
    m_eof = m_rows.empty();
}

void TDataSet::Next()
{
    // On the last record Eof becomes true but the record stays put, so a loop of "while not Eof,
    // use the record, then Next" visits each row once.
    if (m_recNo + 1 < RecordCount())
        ++m_recNo;
    else
        m_eof = true;
}

bool TDataSet::Eof() const
{
    return m_eof;
}

void TDataSet::MoveTo(int recNo)
{
    // Numbers out of range are ignored and leave both the record and Eof unchanged.
    if (recNo >= 0 && recNo < RecordCount()) {
        m_recNo = recNo;
        m_eof = false;
    }
}

const TDataSet::Value* TDataSet::Current(int fieldIndex) const
{
    const auto i = static_cast<std::size_t>(fieldIndex);
    // While editing or inserting, getters read the buffer, so they see values not yet posted.
    if (m_state == TDataSetState::Insert || m_state == TDataSetState::Edit)
        return i < m_buffer.size() ? &m_buffer[i] : nullptr;
    if (m_state == TDataSetState::Browse && m_recNo >= 0 && m_recNo < RecordCount())
        return &m_rows[static_cast<std::size_t>(m_recNo)][i];
    return nullptr;
}

TDataSet::Value* TDataSet::Buffer(int fieldIndex)
{
    const auto i = static_cast<std::size_t>(fieldIndex);
    // Only the edit buffer can be written; in Browse there is nowhere to write, so the setters
    // fail.
    if ((m_state == TDataSetState::Insert || m_state == TDataSetState::Edit) && i < m_buffer.size())
        return &m_buffer[i];
    return nullptr;
}
