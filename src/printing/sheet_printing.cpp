#include "sheet_printing.h"

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

namespace talvane {

bool paintOnOnePage(QWidget* window, QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QSize size = window->size();
    const double scale = std::min(double(page.width()) / size.width(),
                                  double(page.height()) / size.height());
    const double left = (page.width() - size.width() * scale) / 2;
    painter.translate(left, 0);
    painter.scale(scale, scale);
    window->render(&painter, QPoint(), QRegion(),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return painter.end();
}

PrintOutcome printOnDefaultPrinter(QWidget* window, const QString& jobName)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return {PrintOutcome::NoPrinter, {}};
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(jobName);
    printer.setFullPage(false);
    if (!printer.isValid())
        return {PrintOutcome::Failed, info.printerName()};
    if (!paintOnOnePage(window, printer) || printer.printerState() == QPrinter::Error)
        return {PrintOutcome::Failed, info.printerName()};
    return {PrintOutcome::Printed, info.printerName()};
}

bool saveAsPdf(QWidget* window, const QString& path, QString* error)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(QFileInfo(path).completeBaseName());
    if (paintOnOnePage(window, printer) && QFileInfo(path).size() > 0)
        return true;
    if (error)
        *error = QStringLiteral("\"%1\" に書き込めません").arg(path);
    return false;
}

} // namespace talvane
