/*
 * Reads one INI section into an object's published properties, converting each key by the
 * property's type.
 */
#include "records/IniSerializer.h"

#include <stdexcept>

#include "core/IniFile.h"
#include "records/PersistentEx.h"

bool TIniSerializer::ReadObject(const std::string& fileName, TPersistentEx* obj, const std::string& section)
{
    if (fileName.empty())
        throw std::invalid_argument("FileName is null");
    if (section.empty())
        throw std::invalid_argument("Section is null");
    if (obj == nullptr)
        throw std::invalid_argument("obj is null");
    // An object that publishes nothing returns false before the file is opened; otherwise every
    // property is overwritten, a missing key setting 0, false or the empty string.
    const TPropertyList& props = obj->Properties();
    if (props.Count() == 0)
        return false;
    const TIniFile ini(fileName);
    for (const TPropInfo& p : props) {
        switch (p.Type) {
        case TPropType::Int8:
        case TPropType::Int16:
        case TPropType::Int32:
        case TPropType::Int64:
            // Integers pass through SetInteger, which narrows to the field's width, so 300 read
            // into an Int8 property stores 44.
            obj->SetInteger(p, ini.ReadInteger(section, p.Name, 0));
            break;
        case TPropType::Bool:
            obj->FieldRef<bool>(p) = ini.ReadBool(section, p.Name, false);
            break;
        case TPropType::Single:
        case TPropType::Double:
        case TPropType::DateTime:
            obj->SetFloat(p, ini.ReadFloat(section, p.Name, 0));
            break;
        case TPropType::String:
            obj->FieldRef<std::string>(p) = ini.ReadString(section, p.Name, "");
            break;
        case TPropType::WideString:
            break; // no wide text in our INI files
        }
    }
    return true;
}
