#pragma once

#include "db/SqlDialect.h"
#include "db/Statement.h"

// The statements of the database layer itself, in the words of the dialect.

// The scrambled schema password of a user: the active row of XT_DBMS00 whose user name
// matches without regard to case (the name is bound upper-cased).
Statement SchemaPasswordStatement(const SqlDialect &dialect, const QString &userName);
// The next value of a sequence as field "Val". A name that is not an identifier raises
// AppError (it is pasted into the text).
Statement NextSequenceStatement(const SqlDialect &dialect, const QString &sequenceName);
// The server's date and time as field "SYSDATE".
Statement ServerTimeStatement(const SqlDialect &dialect);
