/*
 * Keeps the localized text table: items keyed by a group and a key, seeded with built-in messages
 * that are converted to GBK once. Lookups ignore case and scan the list under the collection's
 * recursive mutex. A text that is asked for but missing is added with the caller's default and its
 * key is recorded, so a saved table grows to cover every key the program used. LoadFromFile
 * replaces the contents from the language file, re-adds any built-in messages the file lacks, and
 * sorts.
 */
#include "records/SysResources.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "core/TextUtils.h"
#include "core/ToolsUtils.h"

namespace {

struct DefaultText
{
    const char* key;
    const char* text; // UTF-8 here, GBK in the table
};

// In registration order.
constexpr DefaultText kDefaultTexts[] = {
    {"PRACTICE", "模拟账户"},
    {"LIVE", "真实账户"},
    {"Bid", "卖价"},
    {"Ask", "买价"},
    {"Sell", "卖出"},
    {"Buy", "买入"},
    {"SellES", "卖出止损"},
    {"SellEL", "卖出限价"},
    {"BuyES", "买入止损"},
    {"BuyEL", "买入限价"},
    {"MarketBill", "市价订单"},
    {"PendingBill", "委托交易"},
    {"MarketClose", "市价平仓"},
    {"StopLimit", "止损止盈"},
    {"Low", "最低"},
    {"High", "最高"},
    {"Open", "开"},
    {"Close", "收"},
    {"Date", "时间"},
    {"SymbolCloseAll", "平仓所有开仓"},
    {"ConfirmSymbolCloseAll2", "平仓所有开仓%s%s仓位?"},
    {"ChangePasswordSucc", "修改密码成功。"},
    {"ResSigoffSysConfirmMessage", "你确定退出 %s ?"},
    {"AccountSimpleInfoShow",
     "账户 <B>%s</B>  余额 <B>%s</B> 净值 <B>%s</B> 浮动盈亏 <B>%s</B> 可用保证金 <B>%s</B> 风险率 <B>%s</B>"},
    {"Pricepanel", "交易面板-报价交易"},
    {"MarketCharting", "行情图表"},
    {"AccInfo", "账户信息"},
    {"RegistCustFailed", "注册账户失败,请稍后再试."},
    {"RegistCustSuccess", "注册账户成功, 登录名: %s  密码: %s"},
    {"10001", "未知的错误."},
    {"10002", kNetworkErrorText},
    {"10003", "对象序列化错误"},
    {"20002", "帐号为空，操作失败."},
    {"20003", "帐号不存在,操作失败"},
    {"20004", "帐号被禁用或过期,登录失败"},
    {"20005", "密码错误,登录失败"},
    {"20006", "修改密码失败"},
    {"20007", "设置账户规则失败。"},
    {"20100", "新建账户未知错误."},
    {"20101", "客户名称不能为空."},
    {"20102", "归属代理不能为空."},
    {"20103", "不允许注册模拟账户."},
    {"20104", "新建账户重复."},
    {"30000", "交易发生未知错误."},
    {"30001", "停止交易，操作不能完成."},
    {"30002", "未知的交易类型，操作失败."},
    {"30003", "未知的错误，交易无法进行."},
    {"30004", "订单号为空，操作失败."},
    {"30005", "无效的商品品种."},
    {"30006", "无效的交易帐号."},
    {"30007", "无效的交易数量."},
    {"30008", "交易保证金不足，交易失败."},
    {"30009", "无效的订单，操作失败."},
    {"30010", "无效的订单号，订单已经被平仓."},
    {"30011", "无效的订单号，订单已经被取消或生效."},
    {"30012", "该订单不能被取消."},
    {"30013", "操作被拒绝."},
    {"30014", "该订单不能被删除."},
    {"30030", "超过交易限制"},
    {"30051", "Account Register failed, please check AccountId."},
    {"40000", "Stop Trading"},
    {"40001", "System error."},
    {"30015", "价格已发生改变,操作失败."},
    {"50001", "拒绝操作"},
    {"50002", "系统拒绝登录"},
    {"60001", "价格发生变化,操作失败."},
    {"60002", "60002"},
    {"60003", "60003"},
    {"60004", "60004"},
    {"60005", "60005"},
    {"60006", "60006"},
    {"60007", "60007"},
    {"60008", "60008"},
    {"60009", "60009"},
};

// The defaults converted once.
const std::vector<std::pair<std::string, std::string>>& GbkDefaults()
{
    // The lambda runs only on the first call, so Utf8ToGbk runs once per entry and every later
    // caller shares the converted list.
    static const std::vector<std::pair<std::string, std::string>> texts = [] {
        std::vector<std::pair<std::string, std::string>> v;
        v.reserve(std::size(kDefaultTexts));
        for (const DefaultText& d : kDefaultTexts)
            v.emplace_back(d.key, Utf8ToGbk(d.text));
        return v;
    }();
    return texts;
}

// For example, "C:\app\English.lng" and "app/English.lng" both give "English.lng"; a path without
// a separator is returned whole.
std::string FileNameOnly(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

const TPropertyList& TResItem::ClassProperties()
{
    static const TPropertyList list = TPropertyBuilder<TResItem>("TResItem")
                                          .String("ClassId", &TResItem::ClassId)
                                          .String("ResID", &TResItem::ResID)
                                          .String("Resource", &TResItem::Resource)
                                          .Finish();
    return list;
}

const TPropertyList& TResItem::Properties() const
{
    return ClassProperties();
}

TSYSResources::TSYSResources()
{
    // The table is empty: the defaults go in without looking each one up.
    for (const auto& [key, text] : GbkDefaults()) {
        // Items added here keep an empty ClassId, which is the group the built-in messages live
        // in.
        TResItem* item = Add();
        item->ResID = key;
        item->Resource = text;
    }
}

std::string TSYSResources::ClassName() const
{
    return "TSYSResources";
}

std::string TSYSResources::LanguageFileName(const std::string& language)
{
    return CombinePath({GetAppPath(), language + ".lng"});
}

// A linear scan that compares both parts with SameText and returns the first match or null. It
// does not take the mutex, so callers must already hold it.
TResItem* TSYSResources::FindUnlocked(const std::string& classId, const std::string& resId) const
{
    for (int i = 0; i < Count(); ++i) {
        TResItem* item = GetItem(i);
        if (SameText(item->ResID, resId) && SameText(item->ClassId, classId))
            return item;
    }
    return nullptr;
}

void TSYSResources::GetText(const std::string& classId, const std::string& resId, std::string& text,
                            const std::string& def)
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    if (const TResItem* item = FindUnlocked(classId, resId)) {
        text = item->Resource;
        return;
    }
    // A missing key is stored with def as its text and recorded in m_learned. The next call for
    // the same key finds this item, so each key is learned only once per load.
    TResItem* item = Add();
    item->ClassId = classId;
    item->ResID = resId;
    item->Resource = def;
    text = def;
    m_learned.emplace_back(classId, resId);
}

std::string TSYSResources::GetText(const std::string& classId, const std::string& resId, const std::string& def)
{
    std::string text;
    GetText(classId, resId, text, def);
    return text;
}

// The id becomes its decimal text, so id 10002 with an empty classId finds the built-in message
// keyed "10002".
void TSYSResources::GetTextById(const std::string& classId, int id, std::string& text, const std::string& def)
{
    GetText(classId, std::to_string(id), text, def);
}

std::string TSYSResources::GetTextById(const std::string& classId, int id, const std::string& def)
{
    return GetText(classId, std::to_string(id), def);
}

void TSYSResources::AddText(const std::string& classId, const std::string& resId, bool replace, const std::string& text)
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    // An existing item keeps its text unless replace is set; unlike GetText, adding here never
    // records a learned key.
    if (TResItem* item = FindUnlocked(classId, resId)) {
        if (replace)
            item->Resource = text;
        return;
    }
    TResItem* item = Add();
    item->ClassId = classId;
    item->ResID = resId;
    item->Resource = text;
}

void TSYSResources::AddTextById(const std::string& classId, int id, bool replace, const std::string& text)
{
    AddText(classId, std::to_string(id), replace, text);
}

void TSYSResources::RegisterDefaults()
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    // With replace false, texts loaded from the file win over the built-ins. AddText takes the
    // mutex again, which the recursive mutex allows.
    for (const auto& [key, text] : GbkDefaults())
        AddText(std::string(), key, false, text);
}

bool TSYSResources::LoadFromFile()
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    // Clearing drops the constructor's defaults and the learned keys, so nothing from before
    // survives the load.
    Clear();
    m_learned.clear();
    // The result reports only the base load; the defaults are registered and the table is sorted
    // whether or not that load succeeded.
    const bool ok = TCollectionEx::LoadFromFile();
    RegisterDefaults();
    Sort();
    return ok;
}

std::vector<std::pair<std::string, std::string>> TSYSResources::LearnedKeys() const
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    return m_learned;
}

int TSYSResources::LanguageIndex() const
{
    const std::string name = FileNameOnly(FileName);
    // "Simplified" is tested first, so a name holding both words gives 1. The match is
    // case-sensitive and looks only at the file name, so "English.lng" gives 0 and "english.lng"
    // gives 2.
    if (name.find("Simplified") != std::string::npos)
        return 1;
    if (name.find("English") != std::string::npos)
        return 0;
    return 2;
}

void TSYSResources::Sort()
{
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    auto& items = ItemList();
    // Plain std::string comparison is case-sensitive, unlike the lookups, so "Z" sorts before "a"
    // and the empty built-in group comes before every named group. stable_sort keeps items with
    // equal ClassId and ResID in their earlier relative order.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        const auto& x = static_cast<const TResItem&>(*a);
        const auto& y = static_cast<const TResItem&>(*b);
        if (x.ClassId != y.ClassId)
            return x.ClassId < y.ClassId;
        return x.ResID < y.ResID;
    });
}
