// Figures for the all-subjects list: gathering 10,000 subjects and rendering the list to a PDF
// file, with the time of each step and the peak resident memory of the process.
#include "BenchSupport.h"
#include "DataFiles.h"
#include "Fonts.h"
#include "ReportDocument.h"
#include "Reports.h"
#include "ResultData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

using namespace Zavo;

int main(int argc, char* argv[])
{
    // Must come before QApplication, whose constructor loads the platform plugin; offscreen lets
    // the program run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerFontSubstitutions();
    const int subjects = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    if (!Bench::openFilledDatabase(dir.path(), subjects))
        return 1;
    // Taken after the fill, so "resident before" already includes what filling and opening the
    // database left in memory.
    const long before = Bench::statusKiB("VmRSS:");

    QElapsedTimer timer;
    timer.start();
    const QList<SubjectResult> rows = ResultData::subjects(SubjectSelection::all());
    const double gatherMs = timer.nsecsElapsed() / 1e6;

    timer.restart();
    // Building the document and writing the PDF are timed together as one step, apart from the
    // gathering above.
    std::unique_ptr<ReportDocument> list = Reports::subjectList(rows);
    const QString path = dir.filePath(QStringLiteral("all.pdf"));
    QString error;
    const bool written = list->writePdf(path, &error);
    const double renderMs = timer.nsecsElapsed() / 1e6;

    // The preview records every page before showing the first.
    timer.restart();
    const long beforePreview = Bench::statusKiB("VmRSS:");
    double previewMs = 0;
    int previewPages = 0;
    long previewGrowth = 0;
    {
        QPrinter printer;
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setFullPage(true);
        QPrintPreviewWidget preview(&printer);
        // The preview asks for its pages through this signal, and print() draws the whole list on
        // the printer it hands over. The reference to list is sound because list outlives the
        // preview.
        QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, &preview,
                         [&list](QPrinter* target) { list->print(target); });
        // Emits paintRequested and returns when the pages are recorded, so the page count and the
        // time can be read straight after.
        preview.updatePreview();
        previewPages = preview.pageCount();
        previewMs = timer.nsecsElapsed() / 1e6;
        // Read while the preview still exists, so the recorded pages are counted; they are
        // released at the end of this block.
        previewGrowth = Bench::statusKiB("VmRSS:") - beforePreview;
    }

    std::printf("subjects            %d\n", int(rows.size()));
    std::printf("pages               %d\n", list->pageCount());
    std::printf("gather rows         %.1f ms\n", gatherMs);
    std::printf("lay out and PDF     %.1f ms  (%s)\n", renderMs, written ? "written" : qPrintable(error));
    // The preview is left out of the total: 1,200 ms of gathering and 2,300 ms of rendering print
    // 3.50 s.
    std::printf("total               %.2f s   (target under 5 s)\n", (gatherMs + renderMs) / 1000.0);
    std::printf("preview             %.1f ms  (%d pages, %.1f MB more resident)\n", previewMs, previewPages,
                previewGrowth / 1024.0);
    std::printf("PDF size            %.1f MB\n", QFileInfo(path).size() / 1048576.0);
    std::printf("resident before     %.1f MB\n", before / 1024.0);
    // The peak is not reset in this program, so it covers the fill, the PDF and the preview
    // together.
    std::printf("peak resident       %.1f MB  (VmHWM; target under 300 MB)\n",
                Bench::statusKiB("VmHWM:") / 1024.0);
    return written ? 0 : 1;
}
