#pragma once

// Rendered pages compared with reviewed reference images (tests/templates/reference). With
// RZ_WRITE_REFERENCES set the image is written instead and the check skipped: review the
// picture before committing it.
#include <QDir>
#include <QImage>
#include <QTest>

#include <cstdlib>

inline void compareWithReference(const QImage &rendered, const QString &name)
{
    const QImage image = rendered.convertToFormat(QImage::Format_RGB32);
    const QString reference = QStringLiteral(RZ_TEMPLATE_REFERENCES "/%1.png").arg(name);
    if (qEnvironmentVariableIsSet("RZ_WRITE_REFERENCES")) {
        QDir().mkpath(QStringLiteral(RZ_TEMPLATE_REFERENCES));
        QVERIFY(image.save(reference));
        QSKIP("reference written: review it before committing");
    }
    QImage expected(reference);
    QVERIFY2(!expected.isNull(), qPrintable(reference + QStringLiteral(" is missing")));
    expected = expected.convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), expected.size());
    // anti-aliasing differs between font renderers: a pixel counts as different only when it
    // is far off, and a few of those are allowed along the glyph edges
    qint64 different = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (std::abs(qGray(a[x]) - qGray(b[x])) > 96)
                ++different;
        }
    }
    const double share = double(different) / (double(image.width()) * image.height());
    if (share >= 0.002)
        image.save(QDir::temp().filePath(name + QStringLiteral("-actual.png")));
    QVERIFY2(share < 0.002, qPrintable(QStringLiteral("%1 pixels differ").arg(different)));
}
