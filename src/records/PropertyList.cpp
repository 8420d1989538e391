/*
 * Builds a class's property table. It sorts the published fields into wire order with the
 * case-folded name comparison, rejects names that fold together, and precomputes the encoder's
 * plan: each field's wire position relative to the last variable-length field, the fixed byte
 * count, and where the strings sit. A second, backward pass widens 4-byte copies to 8-byte ones
 * where that is allowed. Lookup by name is a linear, case-insensitive scan.
 */
#include "records/PropertyList.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "core/TextUtils.h"

int ComparePropNames(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Folding clears bit 5 of each byte, so 'a' (0x61) becomes 0x41 ('A'). The first differing
        // folded byte decides.
        const int ca = static_cast<unsigned char>(a[i]) & 0xDF;
        const int cb = static_cast<unsigned char>(b[i]) & 0xDF;
        if (ca != cb)
            return ca - cb;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

TPropertyList::TPropertyList(std::string className, std::vector<TPropInfo> props, std::size_t objectSize)
    : m_className(std::move(className)),
      m_props(std::move(props))
{
    std::stable_sort(m_props.begin(), m_props.end(),
                     [](const TPropInfo& x, const TPropInfo& y) { return ComparePropNames(x.Name, y.Name) < 0; });
    // Two names that fold to the same bytes would make the wire order ambiguous.
    for (std::size_t i = 1; i < m_props.size(); ++i) {
        // Equal folded names end up next to each other after sorting, so checking neighbours finds
        // every duplicate.
        if (ComparePropNames(m_props[i - 1].Name, m_props[i].Name) == 0)
            throw std::logic_error(m_className + ": property \"" + m_props[i].Name + "\" is published twice");
    }
    m_plan.reserve(m_props.size());
    // Example: Int32 A, String S and Double D give A At 0 and S At 4, then D At 0 counted from the
    // end of S's body. FixedSize is 16 and PlanTail is 8.
    uint32_t at = 0;
    for (const TPropInfo& p : m_props) {
        TEncodeKind kind = TEncodeKind::Other;
        uint32_t bytes = 4; // on the wire; for strings their length prefix
        bool variable = false;
        switch (p.Type) {
        case TPropType::Int8:
            bytes = 1;
            break;
        case TPropType::Int16:
            bytes = 2;
            break;
        case TPropType::Int32:
        case TPropType::Single:
            kind = TEncodeKind::Copy4;
            break;
        case TPropType::Bool:
            // One byte in memory, four on the wire.
            break;
        case TPropType::Int64:
        case TPropType::Double:
        case TPropType::DateTime:
            bytes = 8;
            kind = TEncodeKind::Wide8;
            break;
        case TPropType::String:
            m_stringOffsets.push_back(p.Offset);
            kind = TEncodeKind::String;
            variable = true;
            break;
        case TPropType::WideString:
            m_wideOffsets.push_back(p.Offset);
            variable = true;
            break;
        }
        // A string's 4-byte length prefix counts as fixed; the encoder adds its body per object.
        m_fixedSize += bytes;
        m_plan.push_back({p.Offset, at, kind});
        m_hasOther = m_hasOther || kind == TEncodeKind::Other;
        at = variable ? 0 : at + bytes;
    }
    m_planTail = at;
    // A 4-byte field may go as 8 when the read stays inside the object and at least
    // 4 fixed wire bytes follow it, all written later in wire order.
    std::size_t fixedAfter = 0;
    // Walks backward, so fixedAfter holds the wire bytes of every field after this one. A string
    // counts its 4-byte prefix, which is written later in wire order.
    for (std::size_t i = m_plan.size(); i-- > 0;) {
        TEncodeStep& step = m_plan[i];
        // Little-endian only, so the field's own 4 bytes come first and the 4 read past it are the
        // ones later fields overwrite.
        if (std::endian::native == std::endian::little && step.Kind == TEncodeKind::Copy4 && fixedAfter >= 4 &&
            step.Offset + 8 <= objectSize)
            step.Kind = TEncodeKind::Wide8;
        switch (m_props[i].Type) {
        case TPropType::Int8:
            fixedAfter += 1;
            break;
        case TPropType::Int16:
            fixedAfter += 2;
            break;
        case TPropType::Int64:
        case TPropType::Double:
        case TPropType::DateTime:
            fixedAfter += 8;
            break;
        default:
            fixedAfter += 4;
            break;
        }
    }
}

int TPropertyList::IndexOf(std::string_view name) const
{
    for (std::size_t i = 0; i < m_props.size(); ++i) {
        if (SameText(m_props[i].Name, name))
            return static_cast<int>(i);
    }
    return -1;
}

const TPropInfo* TPropertyList::Find(std::string_view name) const
{
    const int i = IndexOf(name);
    // The pointer points into this list and is valid as long as the list lives.
    return i < 0 ? nullptr : &m_props[static_cast<std::size_t>(i)];
}
