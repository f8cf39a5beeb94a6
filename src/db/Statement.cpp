/*
 * Keeps one statement's text and its binds, each name at most once, in the order of first binding.
 * The constructor and bind() both replace a repeated name's value in place, so the first position
 * and the last value win.
 */
#include "db/Statement.h"

#include <QHash>

#include <algorithm>

Statement::Statement(QString text, QList<Bind> binds) : m_text(std::move(text))
{
    // one pass with an index: a batch insert carries thousands of binds
    QHash<QString, qsizetype> at;
    at.reserve(binds.size());
    m_binds.reserve(binds.size());
    for (Bind &b : binds) {
        const auto it = at.constFind(b.first);
        if (it != at.constEnd()) {
            // Binds (a,1), (b,2), (a,3) end as (a,3), (b,2).
            m_binds[*it].second = std::move(b.second);
            continue;
        }
        at.insert(b.first, m_binds.size());
        m_binds.append(std::move(b));
    }
}

Statement &Statement::bind(const QString &name, const QVariant &value)
{
    // Names compare with case, unlike the output match of RunStatement; ":A" and ":a" are two
    // binds here.
    const auto it = std::find_if(m_binds.begin(), m_binds.end(),
                                 [&](const Bind &b) { return b.first == name; });
    if (it != m_binds.end())
        it->second = value;
    else
        m_binds.append({name, value});
    return *this;
}

bool Statement::hasBind(const QString &name) const
{
    return std::any_of(m_binds.begin(), m_binds.end(),
                       [&](const Bind &b) { return b.first == name; });
}

QVariant Statement::boundValue(const QString &name) const
{
    for (const Bind &b : m_binds) {
        if (b.first == name)
            return b.second;
    }
    // An unbound name gives an invalid QVariant, which a value bound as invalid also gives;
    // hasBind tells them apart.
    return QVariant();
}
