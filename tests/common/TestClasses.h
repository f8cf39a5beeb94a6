#pragma once

#include <QByteArray>
#include <QMetaMethod>
#include <QObject>
#include <QTest>

#include <initializer_list>

// Runs the test classes of one executable in turn (a class without the database beside a
// class with it, say). Test functions named on the command line go to the classes that have
// them; a class with none of them is left out.
inline int RunTestClasses(int argc, char **argv, std::initializer_list<QObject *> classes)
{
    QList<QByteArray> named;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (!arg.startsWith('-') && (i == 1 || QByteArray(argv[i - 1]) != "-o"))
            named << arg.left(arg.indexOf(':') < 0 ? arg.size() : arg.indexOf(':'));
    }
    int failed = 0;
    for (QObject *test : classes) {
        bool hasNamed = named.isEmpty();
        const QMetaObject *meta = test->metaObject();
        for (int m = meta->methodOffset(); m < meta->methodCount() && !hasNamed; ++m)
            hasNamed = named.contains(meta->method(m).name());
        if (hasNamed)
            failed += QTest::qExec(test, argc, argv);
    }
    return failed;
}
