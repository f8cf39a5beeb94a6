#pragma once

#include "db/Connections.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

// Many workstations at once on one database: each session is a thread with its own
// connection that, until the time is up, audits stays (the inpatient save) and visits (the
// outpatient save), reads the stay list and runs the insured-income report (statistics
// procedure, rows read by run number and removed), in turn. Several sessions audit the same
// stays and visits and every abnormal result names one of a few shared reasons, so that saves
// meet on the same rows.
//
// A save's results are derived from its serial number (unique across sessions): the deducted
// amount of every item is serial / 100 and each item's result follows from serial + its
// place, so that what a stay holds afterwards tells which save wrote it, and whether every
// row of the stay came from that one save.

struct LoadOptions
{
    int sessions = 20;
    int seconds = 20;
    int stays = 30;   // stays of the fixture
    int hotStays = 6; // the stays every session audits now and then
};

struct LoadSave
{
    bool visit = false; // an outpatient visit, else a stay
    qint64 stay = 0;    // the stay or visit
    qint64 serial = 0;
    int abnormalRows = 0;
};

struct LoadOutcome
{
    QMap<QString, std::vector<double>>
        millis;         // per path: "save", "visit save", "stay list", "report"
    QStringList errors; // "session n, path: message"
    QList<LoadSave> committedSaves;
    QList<qint64> runNumbers;
    QList<int> rowsPerRun; // rows each report run read under its number
};

// Statements that fill the fixture (run as the superuser on a copy of the hospital schema).
QStringList LoadFixture(int stays);

// Runs the sessions; returns what they did. Each session opens its connection with
// `settings` in its own thread.
LoadOutcome RunLoad(const ConnectionSettings &settings, const LoadOptions &options);

// What a stay's rows must hold after `save` wrote them last, for the checks.
struct LoadExpectedLine
{
    qint64 item = 0;
    int kind = 1; // 1 charge item, 0 drug
    QString result;
    double deducted = 0;
};
QList<LoadExpectedLine> LoadSaveLines(qint64 serial);
QString LoadStayResult(qint64 serial);
// The shared reasons an abnormal result names.
QStringList LoadReasons();

// The p-th percentile (0..100) of `values` in ms; 0 for none.
double Percentile(std::vector<double> values, double p);
