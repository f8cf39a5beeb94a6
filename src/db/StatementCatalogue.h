#pragma once

#include "db/SqlDialect.h"
#include "db/Statement.h"

#include <QList>
#include <QString>

// The statement catalogue: every statement the program sends, made by its own builder, in
// representative instances (typical conditions and each edge that changes the text).
//
// Production is Oracle, which refuses what the PostgreSQL stand-in lets through: a bind
// named like a reserved word (":user" gives ORA-01745 at parse, while QPSQL and QODBC rename
// binds to positions), PostgreSQL-only syntax, IN lists over 1000 values, identifiers over
// 30 characters. No run on the stand-in sees these, so the tests go over the whole
// catalogue instead: the Oracle text of every entry against its golden text, static checks
// of what Oracle rejects, an independent Oracle grammar, and the PostgreSQL text run live;
// and the site preflight (rarizirovu-check) asks the hospital's own database to parse every
// entry before the first auditor signs in.
//
// Every statement builder registers here, and new windows add their statements as they are
// built: each folder of src/ has a section (<Folder>Catalogue.cpp, declared in its
// CMakeLists.txt with rz_add_catalogue) that calls add() for every builder of the folder,
// once per text-changing condition. An entry is named after its builder, optionally
// followed by "/" and the instance ("StayListStatement/in hospital"). The tests fail for a
// builder of src/ without an entry and for an entry without golden Oracle text
// (tests/<folder>/catalogue.golden).
//
// Entries are built with outside values as binds, as the program builds them; where a value
// reaches the text itself (the schema user of the bootstrap insert, the program code), the
// catalogue's settings give it, so that the preflight can use the site's own.

// Values that builders paste into the text.
struct CatalogueSettings
{
    QString schemaUser = QStringLiteral("vm_Hospital");
    QString systemCode = QStringLiteral("Q");
};

struct CatalogueEntry
{
    QString section; // the folder of src/ whose builders made it ("db", "audit", ...)
    QString name;    // builder name, optionally "/" and the instance
    Statement statement;

    // The builder's name: the entry's name up to "/" or " #".
    QString builder() const;
    // True for DDL ("create", "alter", "drop", ...): parsing it on Oracle would run it.
    bool isDefinition() const;
};

class StatementCatalogue
{
public:
    StatementCatalogue(const SqlDialect &dialect, CatalogueSettings settings = {});

    const SqlDialect &dialect() const { return *m_dialect; }
    const CatalogueSettings &settings() const { return m_settings; }

    // Adds one statement. A name used before raises AppError.
    void add(const QString &name, const Statement &statement);
    // Adds statements that run together (a save) as "name #1", "name #2", ...
    void add(const QString &name, const QList<Statement> &statements);

    const QList<CatalogueEntry> &entries() const { return m_entries; }
    // The entries of one builder (every instance).
    QList<CatalogueEntry> entriesOf(const QString &builder) const;

private:
    friend StatementCatalogue BuildStatementCatalogue(const SqlDialect &,
                                                      const CatalogueSettings &);

    const SqlDialect *m_dialect;
    CatalogueSettings m_settings;
    QString m_section;
    QList<CatalogueEntry> m_entries;
};

// A folder's part of the catalogue: adds the statements of that folder's builders.
using CatalogueSection = void (*)(StatementCatalogue &);
// Registers a folder's section; called from a static initialiser in a file that is linked
// as an object (rz_add_catalogue), so that no linker drops it. Returns true.
bool RegisterCatalogueSection(const char *folder, CatalogueSection section);
// The folders whose sections are linked in.
QStringList CatalogueSections();
// The whole catalogue in the words of `dialect`: every registered section, sections in
// folder order, entries in the order their section adds them.
StatementCatalogue BuildStatementCatalogue(const SqlDialect &dialect,
                                           const CatalogueSettings &settings = {});
