#pragma once

#include "common/TestDatabase.h"

#include <QString>

// Installs the optional audit trail into a test database with the install file itself,
// through psql as the superuser (the file uses psql's variables), for the template's schema
// owner vm_Hospital.
bool InstallTrail(const TestDatabase &database, QString *error);

// Removes the trail again (as a site without it).
bool RemoveTrail(const TestDatabase &database, QString *error);
