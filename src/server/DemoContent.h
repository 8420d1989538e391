#pragma once

#include <string>

class TCompanys;
class TCompParams;
class TCustFunds;
class TCustomers;
class TMails;
class TProducts;
class TSYSParams;

// The content of a new practice database: the root and a member company, the
// system parameters, a product list covering the four quotation kinds, a
// practice and a live account with their opening deposits, and a few mails.
namespace DemoContent {

inline constexpr const char* kRootCompany = "root";
inline constexpr const char* kMemberCompany = "M01";
inline constexpr const char* kPracticeLogin = "demo01";
inline constexpr const char* kLiveLogin = "live01";
inline constexpr const char* kDemoPassword = "123456";
inline constexpr const char* kMemberPassword = "member01";

void FillSysParams(TSYSParams& params);
void FillCompanies(TCompanys& companies);
void FillProducts(TProducts& products);
void FillCompParams(TCompParams& params, const TProducts& products);
// The two accounts and their opening deposits (fund movements without FID).
void FillCustomers(TCustomers& customers, TCustFunds& deposits);
void FillMails(TMails& mails);

// Day-to-day volatility of a product's price (standard deviation of the daily log return).
double DailySigma(const std::string& symbol, int itype);

} // namespace DemoContent
