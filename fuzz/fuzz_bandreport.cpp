// The integrated reports' stored layout (band report XML): any bytes read to a definition
// without throwing; the same bytes read the same; a definition without pages says why; and a
// definition whose bands fit their page lays out over a few rows with every unknown object
// named once.
#include "templates/BandReport.h"

#include "FuzzInput.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>

namespace {

// Bands that a page can hold, in numbers the layout goes through quickly: the layout itself
// is not what this target times.
bool fitsItsPages(const BandReportDefinition &report)
{
    if (report.pages.size() > 4)
        return false;
    for (const BandPage &page : report.pages) {
        if (page.bands.size() > 16 || page.paperWidth < 50 || page.paperHeight < 50 ||
            page.paperWidth > 1000 || page.paperHeight > 1000)
            return false;
        for (const Band &band : page.bands) {
            if (!(band.height >= 4 && band.height <= 200) || band.objects.size() > 32)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const BandReportDefinition report = ReadBandReport(bytes);
    FUZZ_CHECK(report.valid() || !report.problems.isEmpty());
    const BandReportDefinition again = ReadBandReport(bytes);
    FUZZ_CHECK(again.pages.size() == report.pages.size());
    FUZZ_CHECK(again.problems == report.problems);
    if (!report.valid() || !fitsItsPages(report))
        return 0;

    BandReportData rows;
    rows.main = TemplateRows({QStringLiteral("KS"), QStringLiteral("XM"), QStringLiteral("JE")});
    for (int i = 0; i < 5; ++i)
        rows.main.appendRow({QStringLiteral("内科"), QStringLiteral("病人%1").arg(i), 10.5 * i});
    rows.params = TemplateRows({QStringLiteral("ksrq")});
    rows.params.appendRow({QStringLiteral("2026.01.01")});
    QStringList unknown;
    const TemplateDocument document =
        LayoutBandReport(report, rows, &unknown, QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
    FUZZ_CHECK(!document.pages.isEmpty());
    FUZZ_CHECK(unknown.removeDuplicates() == 0); // each unknown object reported once
    return 0;
}
