/*
 * Reads the server's command-line switches into the option fields, checks each number against its
 * range, and builds the usage text.
 */
#include "server/ServerOptions.h"

#include <charconv>
#include <cmath>

namespace {

// Succeeds only when from_chars uses up the whole text, so "12x", "" and values outside T's range
// fail; from_chars also rejects leading spaces and a "+" sign.
template <typename T> bool ParseNumber(const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Port 0 is accepted, and the usage text gives it as taking a free port.
bool ParsePort(const std::string& text, int& port)
{
    return ParseNumber(text, port) && port >= 0 && port <= 65535;
}

} // namespace

bool TServerOptions::Parse(const std::vector<std::string>& args, std::string& error, bool& help)
{
    help = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        const std::size_t eq = name.find('=');
        // Only a switch that starts with "--" may carry "=value": "--seed=5" splits into "--seed"
        // and "5".
        const bool inlineValue = name.rfind("--", 0) == 0 && eq != std::string::npos;
        if (inlineValue) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        // --help and --version end parsing at once, whatever follows, and any inline value is
        // ignored.
        if (name == "--help" || name == "-h") {
            help = true;
            return true;
        }
        if (name == "--version") {
            Version = true;
            return true;
        }
        // Otherwise the next argument is the value whatever it looks like, so "--host --seed" sets
        // Host to "--seed".
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                error = "missing value for " + name;
                return false;
            }
            value = args[++i];
        }
        bool ok = true;
        // Text options take any non-empty value, and numeric ones must also fall within range, so
        // --tick-ms 0 fails.
        if (name == "--host")
            ok = !(Host = value).empty();
        else if (name == "--trade-port")
            ok = ParsePort(value, TradePort);
        else if (name == "--tick-port")
            ok = ParsePort(value, TickPort);
        else if (name == "--news-port")
            ok = ParsePort(value, NewsPort);
        else if (name == "--data")
            ok = !(DataDir = value).empty();
        else if (name == "--seed")
            ok = ParseNumber(value, Seed);
        else if (name == "--tick-ms")
            ok = ParseNumber(value, TickMs) && TickMs >= 1 && TickMs <= 60000;
        else if (name == "--login-timeout")
            ok = ParseNumber(value, LoginTimeoutS) && LoginTimeoutS >= 1 && LoginTimeoutS <= 3600;
        else if (name == "--volatility") {
            try {
                std::size_t used = 0;
                // stod allows leading spaces and forms such as "1e2", but used must reach the end,
                // so "2abc" fails; text with no number, or out of the double range, throws.
                Volatility = std::stod(value, &used);
                ok = used == value.size() && std::isfinite(Volatility) && Volatility > 0 && Volatility <= 10000;
            } catch (...) {
                ok = false;
            }
        } else if (name == "--write-distribution")
            ok = !(DistributionFile = value).empty();
        else {
            error = "unknown option " + name;
            return false;
        }
        if (!ok) {
            error = "bad value for " + name;
            error += ": ";
            error += value;
            return false;
        }
    }
    return true;
}

std::string TServerOptions::Usage()
{
    return "usage: orvo-server [--host ADDR] [--trade-port N] [--tick-port N] [--news-port N] [--data DIR]\n"
           "                   [--seed N] [--tick-ms N] [--volatility X] [--login-timeout SECONDS]\n"
           "                   [--write-distribution FILE]\n"
           "       orvo-server --help | --version\n"
           "Port 0 takes a free port. Prints \"listening trade=<port> tick=<port> news=<port>\" when ready.\n";
}
