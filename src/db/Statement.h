#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

// One SQL statement ready to run: its text with ":name" placeholders and the values bound to
// them, kept in the order they were first bound.
class Statement
{
public:
    using Bind = std::pair<QString, QVariant>;

    Statement() = default;
    explicit Statement(QString text) : m_text(std::move(text)) {}
    Statement(QString text, QList<Bind> binds);

    const QString &text() const { return m_text; }
    const QList<Bind> &binds() const { return m_binds; }

    // Binds `value` to ":name" (the name without its colon); a second bind of the same name
    // replaces the value and keeps the first position.
    Statement &bind(const QString &name, const QVariant &value);
    bool hasBind(const QString &name) const;
    QVariant boundValue(const QString &name) const;

    friend bool operator==(const Statement &, const Statement &) = default;

private:
    QString m_text;
    QList<Bind> m_binds;
};
