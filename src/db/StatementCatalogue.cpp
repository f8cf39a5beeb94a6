/*
 * Collects the program's statements under unique names. Each folder's section registers itself
 * from a static initialiser into a process-wide list. BuildStatementCatalogue sorts that list by
 * folder and calls each section in turn, setting m_section first so that every add() stamps its
 * entries with the folder. Names are checked against all entries added so far, across sections.
 */
#include "db/StatementCatalogue.h"

#include "app/AppError.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

struct RegisteredSection
{
    QString folder;
    CatalogueSection add;
};

std::vector<RegisteredSection> &sections()
{
    // A function-local static is built on first use, so sections may register from static
    // initialisers of other files in any order.
    static std::vector<RegisteredSection> registered;
    return registered;
}

} // namespace

QString CatalogueEntry::builder() const
{
    // The earliest mark ends the name: "StayListStatement/in hospital" gives "StayListStatement",
    // "Save #2" gives "Save"; a name with neither mark is its own builder.
    qsizetype end = name.size();
    for (const QString &mark : {QStringLiteral("/"), QStringLiteral(" #")}) {
        const qsizetype at = name.indexOf(mark);
        if (at >= 0)
            end = std::min(end, at);
    }
    return name.left(end);
}

bool CatalogueEntry::isDefinition() const
{
    // Only a keyword at the start of the text, after whitespace, counts; \b rejects "created…",
    // and a text starting with "with" or a comment does not match.
    static const QRegularExpression ddl(
        QStringLiteral(R"(^\s*(create|alter|drop|truncate|grant|revoke|rename|comment)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return ddl.match(statement.text()).hasMatch();
}

StatementCatalogue::StatementCatalogue(const SqlDialect &dialect, CatalogueSettings settings)
    : m_dialect(&dialect), m_settings(std::move(settings))
{}

void StatementCatalogue::add(const QString &name, const Statement &statement)
{
    // A linear scan over every entry; names match with case, and a name of only spaces is refused
    // as unnamed.
    const bool taken = std::any_of(m_entries.begin(), m_entries.end(),
                                   [&](const CatalogueEntry &e) { return e.name == name; });
    if (taken || name.trimmed().isEmpty())
        throw AppError(QStringLiteral("Catalogue entry named twice or unnamed: '%1'").arg(name));
    m_entries.append({m_section, name, statement});
}

void StatementCatalogue::add(const QString &name, const QList<Statement> &statements)
{
    // Numbering starts at 1; an empty list adds nothing, and each numbered name is still checked
    // for uniqueness.
    for (qsizetype i = 0; i < statements.size(); ++i)
        add(name + QStringLiteral(" #") + QString::number(i + 1), statements.at(i));
}

QList<CatalogueEntry> StatementCatalogue::entriesOf(const QString &builder) const
{
    QList<CatalogueEntry> found;
    for (const CatalogueEntry &e : m_entries) {
        if (e.builder() == builder)
            found.append(e);
    }
    return found;
}

bool RegisterCatalogueSection(const char *folder, CatalogueSection section)
{
    // The list's order follows static initialisation, which differs between builds, hence the
    // sorting below.
    sections().push_back({QString::fromUtf8(folder), section});
    return true;
}

QStringList CatalogueSections()
{
    QStringList folders;
    for (const RegisteredSection &s : sections())
        folders << s.folder;
    // Sorted for the same reason; a folder registered twice is listed twice.
    folders.sort();
    return folders;
}

StatementCatalogue BuildStatementCatalogue(const SqlDialect &dialect,
                                           const CatalogueSettings &settings)
{
    std::vector<RegisteredSection> ordered = sections();
    // A stable sort keeps two sections of the same folder in registration order.
    std::stable_sort(
        ordered.begin(), ordered.end(),
        [](const RegisteredSection &a, const RegisteredSection &b) { return a.folder < b.folder; });
    StatementCatalogue catalogue(dialect, settings);
    for (const RegisteredSection &s : ordered) {
        catalogue.m_section = s.folder;
        s.add(catalogue);
    }
    // Entries added after the build, outside any section, carry an empty section.
    catalogue.m_section.clear();
    return catalogue;
}
