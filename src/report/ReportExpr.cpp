/*
 * Parses a report expression into a tree of TReportExpr nodes by recursive descent. Precedence
 * runs from Comparison, which takes at most one comparison, through Sum and Product to Unary and
 * Primary, so "1+2*3<7" becomes Lt(Add(1, Mul(2, 3)), 7). A single position moves forward through
 * the text, and only the first error is kept. ParseAll turns any error into a null result plus the
 * message.
 */
#include "report/ReportExpr.h"

#include <cctype>
#include <cstdlib>

#include "core/TextUtils.h"

namespace {

using TExprPtr = std::unique_ptr<TReportExpr>;

class TParser
{
public:
    explicit TParser(std::string_view text)
        : m_text(text)
    {
    }

    TExprPtr ParseAll(std::string& error)
    {
        TExprPtr e = Comparison();
        Skip();
        // The whole text must be used up. In "a<b<c" only one comparison is taken, so "<c" is left
        // over and reported as unexpected.
        if (e && m_pos < m_text.size())
            Fail("unexpected \"" + std::string(m_text.substr(m_pos)) + "\"");
        if (!m_error.empty()) {
            error = m_error;
            return nullptr;
        }
        return e;
    }

private:
    void Fail(const std::string& message)
    {
        // Keeps only the first message.
        if (m_error.empty())
            m_error = message;
    }

    void Skip()
    {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }

    bool Eat(std::string_view token)
    {
        // Skips whitespace before every token, so spacing between tokens never matters; on a
        // mismatch the position still moves past that whitespace.
        Skip();
        if (m_text.substr(m_pos, token.size()) != token)
            return false;
        m_pos += token.size();
        return true;
    }

    static TExprPtr Binary(TReportExpr::TOp op, TExprPtr a, TExprPtr b)
    {
        auto e = std::make_unique<TReportExpr>();
        e->Op = op;
        e->Args.push_back(std::move(a));
        e->Args.push_back(std::move(b));
        return e;
    }

    TExprPtr Comparison()
    {
        TExprPtr left = Sum();
        using O = TReportExpr::TOp;
        // Two-character operators first.
        static const std::pair<const char*, O> kOps[] = {{"<=", O::Le}, {">=", O::Ge}, {"<>", O::Ne},
                                                         {"=", O::Eq},  {"<", O::Lt},  {">", O::Gt}};
        // Operators are tried in order, so "<=" wins over "<", and "<>" is not read as "<" then
        // ">".
        for (const auto& [token, op] : kOps) {
            if (Eat(token))
                return Binary(op, std::move(left), Sum());
        }
        return left;
    }

    TExprPtr Sum()
    {
        TExprPtr left = Product();
        // The loop makes + and - left-associative: "8-3-2" is Sub(Sub(8, 3), 2), which is 3.
        for (;;) {
            if (Eat("+"))
                left = Binary(TReportExpr::TOp::Add, std::move(left), Product());
            else if (Eat("-"))
                left = Binary(TReportExpr::TOp::Sub, std::move(left), Product());
            else
                return left;
        }
    }

    TExprPtr Product()
    {
        TExprPtr left = Unary();
        for (;;) {
            if (Eat("*"))
                left = Binary(TReportExpr::TOp::Mul, std::move(left), Unary());
            else if (Eat("/"))
                left = Binary(TReportExpr::TOp::Div, std::move(left), Unary());
            else
                return left;
        }
    }

    TExprPtr Unary()
    {
        // Minus binds tighter than * and /, and it can repeat: "--5" is Neg(Neg(5)).
        if (Eat("-")) {
            auto e = std::make_unique<TReportExpr>();
            e->Op = TReportExpr::TOp::Neg;
            e->Args.push_back(Unary());
            return e;
        }
        return Primary();
    }

    TExprPtr Primary()
    {
        Skip();
        auto e = std::make_unique<TReportExpr>();
        // At the end of the text, an empty node is returned along with the error.
        if (m_pos >= m_text.size()) {
            Fail("expression ends early");
            return e;
        }
        const char c = m_text[m_pos];
        if (Eat("(")) {
            // The parenthesised node replaces the empty one.
            e = Comparison();
            if (!Eat(")"))
                Fail("missing \")\"");
            return e;
        }
        if (c == '"') {
            // Text literals have no escapes and end at the next double quote.
            const std::size_t end = m_text.find('"', m_pos + 1);
            if (end == std::string_view::npos) {
                Fail("unterminated text");
                m_pos = m_text.size();
                return e;
            }
            e->Op = TReportExpr::TOp::Text;
            e->Text = std::string(m_text.substr(m_pos + 1, end - m_pos - 1));
            m_pos = end + 1;
            return e;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            // strtod needs a NUL-terminated string, which a string_view is not, so the rest of the
            // text is copied first; exponents such as "1e3" are read too.
            const std::string rest(m_text.substr(m_pos));
            char* end = nullptr;
            e->Number = std::strtod(rest.c_str(), &end);
            m_pos += static_cast<std::size_t>(end - rest.c_str());
            return e;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t end = m_pos;
            // Dots are allowed inside names, so a.b stays one Name.
            while (end < m_text.size() &&
                   (std::isalnum(static_cast<unsigned char>(m_text[end])) || m_text[end] == '_' || m_text[end] == '.'))
                ++end;
            e->Op = TReportExpr::TOp::Name;
            e->Text = std::string(m_text.substr(m_pos, end - m_pos));
            m_pos = end;
            if (Eat("(")) {
                e->Op = TReportExpr::TOp::Call;
                // Calls are stored under the upper-cased name, so sum(x) and SUM(x) are the same
                // call. "f()" has no arguments; otherwise each comma-separated argument is a full
                // comparison.
                e->Text = UpperCase(e->Text);
                if (!Eat(")")) {
                    do
                        e->Args.push_back(Comparison());
                    while (Eat(","));
                    if (!Eat(")"))
                        Fail("missing \")\" after the arguments of " + e->Text);
                }
            }
            return e;
        }
        Fail(std::string("unexpected \"") + c + "\"");
        // Jumping to the end stops every caller from reading any further.
        m_pos = m_text.size();
        return e;
    }

    // A view into the caller's text, so the parser must not outlive that text.
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::string m_error;
};

} // namespace

std::unique_ptr<TReportExpr> TReportExpr::Parse(std::string_view text, std::string& error)
{
    TParser parser(text);
    return parser.ParseAll(error);
}
