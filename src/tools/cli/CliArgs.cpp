/*
 * Parses the orvo-cli command line in two passes. Global options come first until the first word
 * that is not an option, which becomes the command. That command's row in a static table then
 * limits the options and the number of positional words that may follow. Cross-checks run last:
 * credentials, required dates, the statement output and kind, and the pend side. --help and
 * --version stop parsing at once. Number converts an option value to a double when a command later
 * needs it.
 */
#include "tools/cli/CliArgs.h"

#include <cstdlib>
#include <set>

namespace {

// Accepts only a whole decimal number from 0 to 65535. "8080" gives 8080, while "70000", "-1" and
// "80x" fail.
bool ToInt(const std::string& s, int& value)
{
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0' || v < 0 || v > 65535)
        return false;
    value = static_cast<int>(v);
    return true;
}

// Options each command takes (all with a value), and how many words.
struct TCommandShape
{
    // Options is the set of options this command takes, each followed by one value. MinWords and
    // MaxWords bound the positional words counted after the command.
    std::set<std::string> Options;
    std::size_t MinWords;
    std::size_t MaxWords;
};

const std::map<std::string, TCommandShape>& Commands()
{
    // Built once, on first use. For example, "close" takes BILLID with an optional LOTS (1 to 2
    // words), and "pend" takes side, symbol, lots and price (exactly 4).
    static const std::map<std::string, TCommandShape> commands = {
        {"account", {{}, 0, 0}},
        {"products", {{}, 0, 0}},
        {"positions", {{}, 0, 0}},
        {"pending", {{}, 0, 0}},
        {"history", {{"--from", "--to"}, 0, 0}},
        {"funds", {{"--from", "--to"}, 0, 0}},
        {"statement", {{"--from", "--to", "--out", "--kind"}, 0, 0}},
        {"quotes", {{"--seconds"}, 0, 0}},
        {"buy", {{"--stop", "--limit"}, 2, 2}},
        {"sell", {{"--stop", "--limit"}, 2, 2}},
        {"pend", {{"--stop", "--limit"}, 4, 4}},
        {"close", {{}, 1, 2}},
        {"modify", {{"--stop", "--limit"}, 1, 1}},
        {"cancel", {{}, 1, 1}},
        {"close-all", {{}, 0, 0}},
        {"password", {{}, 1, 1}},
        {"register", {{"--name", "--id", "--area", "--phone", "--mobile", "--email", "--address"}, 0, 0}},
    };
    return commands;
}

} // namespace

std::string TCliArgs::Usage()
{
    return "usage: orvo-cli [--host H] [--trade-port N] [--tick-port N] [--distribution FILE]\n"
           "                --user U --password P [--live] [--json] COMMAND\n"
           "       orvo-cli --help | --version\n"
           "commands:\n"
           "  account | products | positions | pending | close-all\n"
           "  history --from DATE --to DATE | funds --from DATE --to DATE | quotes [--seconds N]\n"
           "  statement --from DATE --to DATE --out FILE.{pdf,html,csv,xlsx,txt,png,jpg} [--kind statement|activity]\n"
           "  buy|sell SYMBOL LOTS [--stop PRICE] [--limit PRICE]\n"
           "  pend buy|sell SYMBOL LOTS PRICE [--stop PRICE] [--limit PRICE]\n"
           "  close BILLID [LOTS] | modify BILLID [--stop PRICE] [--limit PRICE] | cancel BILLID\n"
           "  password NEW\n"
           "  register --name N --id ID --area A --phone P --mobile M --email E --address A\n"
           "DATE is YYYY-MM-DD. Exit code 0 success, 1 refused or failed, 2 usage error.\n";
}

bool TCliArgs::Parse(const std::vector<std::string>& args, std::string& error)
{
    std::size_t i = 0;
    // Takes the next argument as the value even if it starts with "--", and advances i past it.
    auto value = [&](const std::string& name, std::string& out) {
        if (i + 1 >= args.size()) {
            error = name + " needs a value";
            return false;
        }
        out = args[++i];
        return true;
    };
    // The loop stops once a command is set, and its ++i leaves i on the first argument after the
    // command. With "--user u --password p close 42 3", the second loop starts at "42".
    for (; i < args.size() && Command.empty(); ++i) {
        const std::string& a = args[i];
        std::string v;
        if (a == "--help" || a == "-h" || a == "--version") {
            (a == "--version" ? Version : Help) = true;
            return true;
        }
        if (a == "--live") {
            Live = true;
        } else if (a == "--json") {
            Json = true;
        } else if (a == "--host") {
            if (!value(a, Host))
                return false;
        } else if (a == "--distribution") {
            if (!value(a, Distribution))
                return false;
        } else if (a == "--user") {
            if (!value(a, User))
                return false;
        } else if (a == "--password") {
            if (!value(a, Password))
                return false;
        } else if (a == "--trade-port" || a == "--tick-port") {
            if (!value(a, v))
                return false;
            if (!ToInt(v, a == "--trade-port" ? TradePort : TickPort)) {
                error = a;
                error += ": not a port: ";
                error += v;
                return false;
            }
        } else if (a.rfind("--", 0) == 0) {
            error = "unknown option " + a;
            return false;
        } else {
            Command = a;
        }
    }
    if (Command.empty()) {
        error = "no command";
        return false;
    }
    const auto it = Commands().find(Command);
    if (it == Commands().end()) {
        error = "unknown command " + Command;
        return false;
    }
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        // --help after the command sets Help and returns before any check. --version there is
        // treated as an unknown option.
        if (a == "--help") {
            Help = true;
            return true;
        }
        // A bare "--" is only two characters long, so it counts as a positional word. A repeated
        // option keeps its last value.
        if (a.rfind("--", 0) == 0 && a.size() > 2) {
            if (it->second.Options.count(a) == 0) {
                error = Command + ": unknown option " + a;
                return false;
            }
            std::string v;
            if (!value(a, v))
                return false;
            Options[a] = v;
        } else {
            Words.push_back(a);
        }
    }
    if (Words.size() < it->second.MinWords || Words.size() > it->second.MaxWords) {
        error = Command + ": wrong number of arguments";
        return false;
    }
    // register is the only command that runs without --user and --password.
    if (Command != "register" && (User.empty() || Password.empty())) {
        error = "--user and --password are required";
        return false;
    }
    if ((Command == "history" || Command == "funds" || Command == "statement") && (!Has("--from") || !Has("--to"))) {
        error = Command + " needs --from and --to";
        return false;
    }
    if (Command == "statement" && !Has("--out")) {
        error = "statement needs --out FILE";
        return false;
    }
    if (Command == "statement" && Has("--kind") && Options["--kind"] != "statement" &&
        Options["--kind"] != "activity") {
        error = "statement: --kind is statement or activity";
        return false;
    }
    // Words[0] exists here because pend's MinWords of 4 was checked above.
    if (Command == "pend" && Words[0] != "buy" && Words[0] != "sell") {
        error = "pend: the side is buy or sell";
        return false;
    }
    return true;
}

// An absent option returns true and leaves value untouched, so the caller's default stands.
// Otherwise the whole text must parse, so "1.5x" and "" fail.
bool TCliArgs::Number(const std::string& option, double& value, std::string& error) const
{
    const auto it = Options.find(option);
    if (it == Options.end())
        return true;
    char* end = nullptr;
    value = std::strtod(it->second.c_str(), &end);
    if (it->second.empty() || *end != '\0') {
        error = option + ": not a number: " + it->second;
        return false;
    }
    return true;
}
