#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/OrderResult.h"
#include "records/Products.h"
#include "tools/cli/CliArgs.h"

class TAppDM;
class TCustBillItem;

// orvo-cli's work: logs in through the data module, loads the session, runs one
// command and prints its result as text or as one JSON object per line.
class TCliClient
{
public:
    static constexpr int kExitOk = 0;
    static constexpr int kExitFailed = 1;
    static constexpr int kExitUsage = 2;

    explicit TCliClient(TCliArgs args);
    ~TCliClient();

    int Run();

private:
    using TFields = std::vector<std::pair<std::string, std::string>>;

    bool Connect();
    int Register();
    int Account();
    int Products();
    int Bills(bool pending);
    int History();
    int Funds();
    int Statement();
    int Quotes();
    int MarketOrder(int side);
    int PendingOrder();
    int Close();
    int Modify();
    int Cancel();
    int CloseAll();
    int Password();

    // A product with prices fresh from the feed (waits briefly for a tick).
    // A copy: the list may be refilled while later waits run the event loop.
    std::optional<TProductItem> LiveProduct(const std::string& symbol);
    // Sends through the order desk (send returns the order's ticket) and waits for its result.
    bool AwaitResult(const std::function<int(std::string&)>& send, std::string& errText);
    bool ParseDate(const std::string& option, double& t);

    // Output: a record of fields (text: key=value pairs; JSON: one object).
    void Emit(const TFields& fields);
    // Result text (GBK) of a command, printed as the dialog shows it.
    void EmitText(const std::string& gbk, const TFields& extra = {});
    int Fail(const std::string& gbkText);
    int Usage(const std::string& message);

    TCliArgs m_args;
    std::unique_ptr<TAppDM> m_dm;
    TOrderResult m_result;
};
