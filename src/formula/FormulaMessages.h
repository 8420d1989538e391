#pragma once

#include <string>
#include <string_view>

// The formula engine's messages to the user. The program puts them into the reader's
// language once (SetFormulaMessages); "%1" and "%2" stand for a line number, a name or
// a function, as each message says.
struct TFormulaMessages
{
    std::string DataOverflow = "数据长度大于 15000 溢出!";
    std::string BracketMismatch = "第 %1 行:括号不配匹";        // line
    std::string UnsupportedAtLine = "第%1行 函数:%2 尚不支持!"; // line, function
    std::string OperatorMismatch = "第 %1 行:运算符不配匹!";    // line
    std::string FileMissing = "公式文件: %1 不存在!";           // file
    std::string EmptyProgram = "程序长度不能为空!";
    std::string ErrorAtLine = "第%1行发现错误:%2"; // line, its text
    std::string Undefined = "%1未定义!";           // name
    std::string NotDefined = "%1没有定义!";        // name
    std::string NoDateData = "没有Date原始数据,不能使用:REFDATE!";
    std::string ExistWindow = "EXIST(X,N) N不能小于1!";
    std::string Unsupported = "尚不支持: %1函数 !"; // function
};

const TFormulaMessages& FormulaMessages();
void SetFormulaMessages(const TFormulaMessages& messages);
// The message with %1 and %2 replaced in one pass (a replacement is not scanned again).
std::string FormatMessage(std::string_view message, std::string_view arg1, std::string_view arg2 = {});
