/*
 * Scans an Oracle SQL or PL/SQL text for constructs that PostgreSQL accepts but Oracle rejects,
 * using a tokenizer rather than a parser. tokenize() splits the text into words, binds, numbers,
 * literals, quoted names and symbols, and tags each token with its parenthesis depth.
 * CheckOracleText() walks the tokens once. It applies per-token rules and tracks, for each depth,
 * whether it is inside a FROM clause. It then compares the placeholders it found with the
 * statement's bound names. The reserved-word set is built once on first use, in upper case.
 */
#include "common/OracleTextChecks.h"

#include <QSet>
#include <QStringList>

#include <vector>

namespace {

// Oracle's SQL reserved words, and the PL/SQL reserved words a block adds.
const QSet<QString> &reservedWords()
{
    // A function-local static, so the list is split and hashed only on the first call. Entries are
    // upper case, and IsOracleReservedWord upper-cases its input to match.
    static const QSet<QString> words = [] {
        const QStringList list =
            QStringLiteral(
                // SQL
                "ACCESS ADD ALL ALTER AND ANY AS ASC AUDIT BETWEEN BY CHAR CHECK CLUSTER COLUMN "
                "COLUMN_VALUE COMMENT COMPRESS CONNECT CREATE CURRENT DATE DECIMAL DEFAULT DELETE "
                "DESC DISTINCT DROP ELSE EXCLUSIVE EXISTS FILE FLOAT FOR FROM GRANT GROUP HAVING "
                "IDENTIFIED IMMEDIATE IN INCREMENT INDEX INITIAL INSERT INTEGER INTERSECT INTO IS "
                "LEVEL LIKE LOCK LONG MAXEXTENTS MINUS MLSLABEL MODE MODIFY NESTED_TABLE_ID "
                "NOAUDIT "
                "NOCOMPRESS NOT NOWAIT NULL NUMBER OF OFFLINE ON ONLINE OPTION OR ORDER PCTFREE "
                "PRIOR PUBLIC RAW RENAME RESOURCE REVOKE ROW ROWID ROWNUM ROWS SELECT SESSION SET "
                "SHARE SIZE SMALLINT START SUCCESSFUL SYNONYM SYSDATE TABLE THEN TO TRIGGER UID "
                "UNION UNIQUE UPDATE USER VALIDATE VALUES VARCHAR VARCHAR2 VIEW WHENEVER WHERE "
                "WITH "
                // PL/SQL
                "AT BEGIN CASE CLOSE COLUMNS COMMIT CURSOR DECLARE END FUNCTION IF INDEXES OPEN "
                "OVERLAPS PACKAGE PRIVILEGES PROCEDURE RETURN ROLLBACK SAVEPOINT TYPE USE WHEN")
                .split(u' ', Qt::SkipEmptyParts);
        return QSet<QString>(list.begin(), list.end());
    }();
    return words;
}

enum class Kind
{
    Word,
    Bind,
    Number,
    Literal,
    QuotedName,
    Symbol
};

struct Token
{
    Kind kind;
    QString text; // a word or bind without its colon, a symbol; literals hold their content
    // A "(" records the depth before it opens and a ")" the depth after it closes, so a matching
    // pair shares one depth and the tokens between them are one deeper. For example, in "in (1,
    // 2)" the parentheses are 0 and "1", "," and "2" are 1.
    int depth;    // parentheses open around the token
};

bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

// "$" and "#" may continue a word but cannot start one, so a bare "$1" becomes the symbol "$"
// followed by a number.
bool isWordPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

std::vector<Token> tokenize(const QString &text)
{
    std::vector<Token> tokens;
    int depth = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && text.at(i + 1) == u'-') {
            while (i < n && text.at(i) != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && text.at(i + 1) == u'*') {
            // An unterminated block comment swallows the rest of the text.
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            QString content;
            while (j < n) {
                // A doubled quote stands for one quote character inside the content, so 'it''s'
                // holds it's. An unterminated quote runs to the end, and i = n + 1 ends the loop.
                if (text.at(j) == c) {
                    if (j + 1 < n && text.at(j + 1) == c) {
                        content += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                content += text.at(j++);
            }
            tokens.push_back({c == u'\'' ? Kind::Literal : Kind::QuotedName, content, depth});
            i = j + 1;
        } else if (c == u':' && i + 1 < n && isWordStart(text.at(i + 1)) &&
                   (i == 0 || text.at(i - 1) != u':')) {
            // A colon that follows another colon does not start a bind. Bind names take only
            // letters, digits and "_", unlike words, which also take "$" and "#".
            qsizetype j = i + 1;
            while (j < n && (text.at(j).isLetterOrNumber() || text.at(j) == u'_'))
                ++j;
            tokens.push_back({Kind::Bind, text.mid(i + 1, j - i - 1), depth});
            i = j;
        } else if (isWordStart(c)) {
            qsizetype j = i;
            while (j < n && isWordPart(text.at(j)))
                ++j;
            tokens.push_back({Kind::Word, text.mid(i, j - i), depth});
            i = j;
        } else if (c.isDigit()) {
            qsizetype j = i;
            // Digits and dots are taken together, so "1.5" is one Number token.
            while (j < n && (text.at(j).isDigit() || text.at(j) == u'.'))
                ++j;
            tokens.push_back({Kind::Number, text.mid(i, j - i), depth});
            i = j;
        } else {
            QString symbol(c);
            if (i + 1 < n) {
                const QString two = text.mid(i, 2);
                // Two-character operators are tried before single characters, so "::" and ":=" are
                // one symbol each.
                if (two == u"::" || two == u":=" || two == u"=>" || two == u"<=" || two == u">=" ||
                    two == u"<>" || two == u"!=" || two == u"||")
                    symbol = two;
            }
            // A ")" with no matching "(" can drive depth below 0. CheckOracleText clamps that
            // depth to 0.
            if (symbol == u"(")
                tokens.push_back({Kind::Symbol, symbol, depth++});
            else if (symbol == u")")
                tokens.push_back({Kind::Symbol, symbol, --depth});
            else
                tokens.push_back({Kind::Symbol, symbol, depth});
            i += symbol.size();
        }
    }
    return tokens;
}

bool isWord(const Token &t, const char *word)
{
    // Matches only Word tokens, case-insensitively, so a quoted "LIMIT" is never treated as the
    // keyword.
    return t.kind == Kind::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Words that end a FROM clause at its level.
bool endsFromClause(const Token &t)
{
    // "on" and "using" end the clause, so a join condition is not read as an alias position. A
    // later "join" sets the flag again.
    for (const char *w : {"where", "group", "order", "having", "connect", "start", "union", "minus",
                          "intersect", "on", "using", "set", "values", "select"}) {
        if (isWord(t, w))
            return true;
    }
    return false;
}

} // namespace

bool IsOracleReservedWord(const QString &word)
{
    return reservedWords().contains(word.toUpper());
}

// Problems are appended in the order they are found. Placeholder checks follow the token walk, so
// their findings come last.
QList<OracleTextProblem> CheckOracleText(const Statement &statement)
{
    QList<OracleTextProblem> problems;
    const auto report = [&](const QString &rule, const QString &detail) {
        problems.append({rule, detail});
    };
    const std::vector<Token> tokens = tokenize(statement.text());

    QSet<QString> placeholders;
    std::vector<bool> inFrom(1, false); // per parenthesis level: inside a FROM clause
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const Token &t = tokens[k];
        const Token *next = k + 1 < tokens.size() ? &tokens[k + 1] : nullptr;
        const Token *prev = k > 0 ? &tokens[k - 1] : nullptr;
        const std::size_t level = std::size_t(std::max(t.depth, 0));
        // Grows the vector so that inFrom[level + 1] exists, because a "(" writes the flag for the
        // level inside it.
        if (inFrom.size() <= level + 1)
            inFrom.resize(level + 2, false);

        switch (t.kind) {
        case Kind::Bind:
            // Names are upper-cased, so :Id and :ID count as one placeholder when compared with
            // the bound names.
            placeholders.insert(t.text.toUpper());
            if (IsOracleReservedWord(t.text))
                report(OracleRule::ReservedBindName, u':' + t.text);
            // Bind length counts characters, but word length below counts UTF-8 bytes. A name of
            // 20 Chinese characters is 60 bytes and is reported as a word, but would pass as a
            // bind.
            if (t.text.size() > 30)
                report(OracleRule::LongIdentifier, u':' + t.text);
            break;
        case Kind::Word:
        case Kind::QuotedName:
            if (t.text.toUtf8().size() > 30)
                report(OracleRule::LongIdentifier, t.text);
            break;
        case Kind::Symbol:
            // Reported together with the token that follows, for example "::text".
            if (t.text == u"::")
                report(OracleRule::PostgresCast,
                       QStringLiteral("::") + (next ? next->text : QString()));
            if (t.text == u"$" && next && next->kind == Kind::Number)
                report(OracleRule::PositionalParameter, u'$' + next->text);
            break;
        case Kind::Number:
        case Kind::Literal:
            break;
        }

        if (t.kind == Kind::Word) {
            // LIMIT is reported only before a number, a bind or ALL, so a column named limit
            // followed by anything else passes.
            if (isWord(t, "limit") && next &&
                (next->kind == Kind::Number || next->kind == Kind::Bind || isWord(*next, "all")))
                report(OracleRule::Limit, QStringLiteral("limit ") + next->text);
            if (isWord(t, "ilike"))
                report(OracleRule::Ilike, t.text);
            if (isWord(t, "true") || isWord(t, "false"))
                report(OracleRule::BooleanLiteral, t.text);
            // Needs the "(" after the word, so Oracle's seq.nextval (seq, ".", nextval) is not
            // reported.
            if (isWord(t, "nextval") && next && next->text == u"(")
                report(OracleRule::Nextval, t.text);
            // "from" and "join" set the flag at this depth and the words of endsFromClause clear
            // it. As a result, "from orders as o" is reported as "orders as o", while "select x as
            // y" is not.
            if (isWord(t, "from") || isWord(t, "join"))
                inFrom[level] = true;
            else if (endsFromClause(t))
                inFrom[level] = false;
            // A table (or a subquery's closing parenthesis) followed by AS in a FROM clause
            if (isWord(t, "as") && inFrom[level] && prev &&
                (prev->kind == Kind::Word || prev->kind == Kind::QuotedName ||
                 (prev->kind == Kind::Symbol && prev->text == u")")) &&
                next && (next->kind == Kind::Word || next->kind == Kind::QuotedName))
                report(OracleRule::AsBeforeTableAlias,
                       prev->text + QStringLiteral(" as ") + next->text);
        }
        // A "(" clears the flag one level in, so a subquery starts outside a FROM until it reaches
        // its own FROM.
        if (t.kind == Kind::Symbol && t.text == u"(") {
            inFrom[level + 1] = false;
            // IN ( value, ... ): count the values at the list's own level
            if (prev && isWord(*prev, "in") && next && !isWord(*next, "select")) {
                // The count starts at 1 because n commas separate n + 1 values. Only commas
                // exactly one level deeper are counted, so the one in nvl(a, b) is skipped. The
                // scan stops at the ")" at the opening depth. For example, 1000 commas give 1001
                // values, which is reported.
                int values = 1;
                for (std::size_t j = k + 1; j < tokens.size(); ++j) {
                    if (tokens[j].depth == t.depth && tokens[j].text == u")")
                        break;
                    if (tokens[j].depth == t.depth + 1 && tokens[j].kind == Kind::Symbol &&
                        tokens[j].text == u",")
                        ++values;
                }
                if (values > 1000)
                    report(OracleRule::LongInList,
                           QString::number(values) + QStringLiteral(" values"));
            }
        }
    }

    // Each bound name that no placeholder uses is reported, once per occurrence in binds(). Each
    // placeholder without a bound value is reported once, because placeholders is a set.
    QSet<QString> bound;
    for (const auto &[name, value] : statement.binds()) {
        bound.insert(name.toUpper());
        if (!placeholders.contains(name.toUpper()))
            report(OracleRule::UnusedBind, u':' + name);
    }
    for (const QString &p : std::as_const(placeholders)) {
        if (!bound.contains(p))
            report(OracleRule::UnboundPlaceholder, u':' + p);
    }
    return problems;
}

// Joined without a trailing newline, so an empty list gives an empty string.
QString DescribeProblems(const QList<OracleTextProblem> &problems)
{
    QStringList lines;
    for (const OracleTextProblem &p : problems)
        lines << p.rule + QStringLiteral(": ") + p.detail;
    return lines.join(u'\n');
}
