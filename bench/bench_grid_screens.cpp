// Shows the grid windows with sample data and saves pictures of them, for a look by eye:
//   xvfb-run -a bench_grid_screens <folder>
// Runs against the throwaway server of scripts/test (the RZ_TEST_PG* variables).
#include "common/ItemLookup.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/DisplayFormat.h"
#include "widgets/DataGrid.h"
#include "widgets/HistoryDialog.h"
#include "widgets/InputEditBDE.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

// Handles pending events first so the windows are painted, then grabs the whole primary screen
// (window id 0) and prints the saved path.
static void snap(const QString &file)
{
    QApplication::processEvents();
    QApplication::primaryScreen()->grabWindow(0).save(file);
    std::printf("%s\n", qPrintable(file));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // With no argument the pictures go to /tmp.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
    TestDatabase database;
    QString error;
    // FY gets 500 rows; in BM_YYSFXM only rows with g%5==0 get PYSM00 'qmspss', the one value that
    // starts with the 'qm' search text used further down. The history query's XMBH00='XM7' matches
    // g=7, 37, ..., 487, which is 17 rows.
    if (!database.create(&error)
        || !database.exec({QStringLiteral("create table rz_test.FY as select g ID0000, '项目名称' || (g % 30) XMMC00, "
                                          "'XM' || (g % 30) XMBH00, ((g % 997) / 10.0)::numeric(12,2) DJ0000, "
                                          "(g % 5 + 1)::numeric(10,2) SL0000, ((g % 997) / 10.0 * (g % 5 + 1))::numeric(14,2) JE0000, "
                                          "to_char(date '2024-01-01' + (g % 366), 'YYYYMMDD') CZRQ00 from generate_series(1, 500) g"),
                           QStringLiteral("insert into BM_YYSFXM (SFXMID,BH0000,XMMC00,XMDJ00,PYSM00,WBSM00) select g, lpad(g::text,4,'0'), "
                                          "(array['青霉素皮试','注射青霉素','血常规','CT检查','尿常规'])[g % 5 + 1] || g, g, "
                                          "(array['qmspss','zsqms','xcg','ctjc','ncg'])[g % 5 + 1], 'wb' || g from generate_series(1, 60) g")},
                          &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    TfrmDB module;
    module.openMain(database.superuser());

    DataSet q;
    q.setSql(QStringLiteral("select * from rz_test.FY order by ID0000"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("数据表格"));
    window.resize(900, 520);
    window.move(20, 20);
    // The layout, the edit and the grid all have the window as parent, so they are destroyed with
    // it.
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new TInputEditBDE(&window);
    layout->addWidget(edit);
    auto *grid = new TDBGridEh(&window);
    layout->addWidget(grid);
    grid->setFooterRowCount(1);
    grid->setTitleButtons(true);
    grid->addColumn(QStringLiteral("ID0000"), QStringLiteral("序号"), 60);
    // addColumn returns the column index; the kept indexes name the footer text, sum and colour
    // columns below.
    const int name = grid->addColumn(QStringLiteral("XMMC00"), QStringLiteral("药品/项目名称"), 150);
    grid->addColumn(QStringLiteral("XMBH00"), QStringLiteral("项目|编号"), 80);
    grid->addColumn(QStringLiteral("DJ0000"), QStringLiteral("项目|单价"), 80);
    const int quantity = grid->addColumn(QStringLiteral("SL0000"), QStringLiteral("费用|数量"), 80);
    const int amount = grid->addColumn(QStringLiteral("JE0000"), QStringLiteral("费用|合计金额"), 120);
    grid->addColumn(QStringLiteral("CZRQ00"), QStringLiteral("费用日期"), 90);
    grid->setFooterText(name, QStringLiteral("合计"));
    grid->setFooterSum(quantity);
    grid->setFooterSum(amount);
    // Gives the amount column its own cell and footer background colours.
    grid->changeColumn(amount, [](GridColumn &c) { c.color = QColor(255, 255, 220); c.footerColor = QColor(255, 240, 200); });
    grid->setDataSet(&q);
    q.open();
    q.setDisplayFormat(QStringLiteral("JE0000"), MoneyFormat);
    // Sorted before the window is shown, so the first picture shows the largest amounts at the
    // top.
    grid->sortByColumn(amount, Qt::DescendingOrder);
    window.show();
    snap(folder + QStringLiteral("/widgets_grid.png"));

    SetUpItemLookup(*edit, svPYM);
    // The edit takes focus before its popup opens with the search text.
    edit->setFocus();
    edit->popup()->setSearchText(QStringLiteral("qm"));
    edit->popup()->showForEdit();
    snap(folder + QStringLiteral("/widgets_lookup.png"));
    // The popup is hidden so it does not appear in the next picture.
    edit->popup()->hide();

    // Declared after the window, so it is destroyed first and leaves its parent's child list
    // before the window is destroyed.
    TfrmYB_FY_OLD history(&window);
    history.setFirstColumn(QStringLiteral("ZYH000"), QStringLiteral("住院号"));
    // The aliases give the statement the field names used by the dialog, ZYH000 among them as set
    // for the first column.
    history.Query_old().setSql(QStringLiteral("select ID0000 ZYH000, XMMC00, SL0000 XMSL00, JE0000 HJJE00, CZRQ00 from rz_test.FY where XMBH00='XM7'"));
    history.Query_old().open();
    history.move(200, 150);
    history.show();
    snap(folder + QStringLiteral("/widgets_history.png"));
    // Returns after the last picture without entering the event loop.
    return 0;
}
