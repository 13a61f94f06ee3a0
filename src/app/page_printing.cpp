#include "page_printing.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

#include <cstdlib>
#include <unistd.h>

namespace talvane {

bool paintOnOnePage(QWidget* window, QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QSize size = window->size();
    const double scale =
        std::min(double(page.width()) / size.width(), double(page.height()) / size.height());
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

// The sheet holds health data: the PDF is readable by its owner only. It is written under a
// temporary name made with mode 0600 (the printer keeps the mode of the file it truncates) and
// then renamed into place, so that no other user can read it at any moment and a failed write
// leaves no half-made file under the chosen name.
bool saveAsPdf(QWidget* window, const QString& path, QString* error)
{
    const QFileInfo target(path);
    QByteArray temporary = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") +
                                             target.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temporary.data());
    bool written = false;
    if (fd >= 0) {
        ::close(fd);
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QFile::decodeName(temporary));
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setDocName(target.completeBaseName());
            written = paintOnOnePage(window, printer);
        }
        written = written && QFileInfo(QFile::decodeName(temporary)).size() > 0 &&
                  ::rename(temporary.constData(), QFile::encodeName(path).constData()) == 0;
        if (!written)
            ::unlink(temporary.constData());
    }
    if (written)
        return true;
    if (error)
        *error = QStringLiteral("\"%1\" に書き込めません").arg(path);
    return false;
}

} // namespace talvane
