// SPDX-License-Identifier: GPL-3.0-or-later
#include "page_printing.h"

#include "logging.h"
#include "message_box.h"
#include "screen_fit.h"

#include "store/durable_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

#include <functional>

namespace talvane {

namespace {

// Paints `window` scaled to fit the printable area, centred across and from its top.
void paintScaled(QPainter& painter, QPrinter& printer, QWidget* window)
{
    // A window that scrolls on a small screen is printed whole, as designed.
    window = contentOf(window);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QSize size = window->size();
    const double scale = std::min(static_cast<double>(page.width()) / size.width(),
                                  static_cast<double>(page.height()) / size.height());
    const double left = (page.width() - size.width() * scale) / 2;
    painter.save();
    painter.translate(left, 0);
    painter.scale(scale, scale);
    window->render(&painter, QPoint(), QRegion(),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter.restore();
}

} // namespace

bool paintOnOnePage(QWidget* window, QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    paintScaled(painter, printer, window);
    return painter.end();
}

bool paintPages(QWidget* window, QPrinter& printer)
{
    auto* paged = dynamic_cast<PagedWindow*>(window);
    const QList<QWidget*> pages = paged ? paged->printedPages() : QList<QWidget*>{};
    if (pages.size() <= 1)
        return paintOnOnePage(window, printer);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0 && !printer.newPage())
            return false;
        paintScaled(painter, printer, pages.at(i));
    }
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
    if (!paintPages(window, printer) || printer.printerState() == QPrinter::Error) {
        qCInfo(lcApp) << "printing failed on" << info.printerName();
        return {PrintOutcome::Failed, info.printerName()};
    }
    return {PrintOutcome::Printed, info.printerName()};
}

// The sheet holds health data: the PDF is readable by its owner only. It is written under a
// temporary name made with mode 0600 (the printer keeps the mode of the file it truncates) and
// then renamed into place, so that no other user can read it at any moment and a failed write
// leaves no half-made file under the chosen name.
namespace {

// Writes a file holding health data through `write` into a private file (store/durable_files):
// no other user can read it at any moment, and a failed write leaves no half-made file under
// the chosen name.
bool writePrivately(const QString& path, const std::function<bool(const QString&)>& write,
                    QString* error)
{
    PrivateFile file(path);
    const bool painted =
        file.isOpen() && write(file.temporaryPath()) && QFileInfo(file.temporaryPath()).size() > 0;
    const bool written = painted && file.commit();
    if (!written)
        qCInfo(lcApp) << "cannot write" << path << (painted ? file.error() : QString());
    if (!written && error)
        *error = painted || !file.isOpen()
                     ? QStringLiteral("\"%1\" に書き込めません。\n詳細: %2").arg(path, file.error())
                     : QStringLiteral("\"%1\" に書き込めません").arg(path);
    return written;
}

} // namespace

bool saveAsPdf(QWidget* window, const QString& path, QString* error)
{
    // The printer keeps the mode of the file it truncates.
    return writePrivately(
        path,
        [window, &path](const QString& temporary) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(temporary);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setDocName(QFileInfo(path).completeBaseName());
            return paintPages(window, printer);
        },
        error);
}

bool saveAsPng(QWidget* window, const QString& path, QString* error)
{
    return writePrivately(
        path,
        [window](const QString& temporary) {
            return contentOf(window)->grab().save(temporary, "PNG");
        },
        error);
}

void offerPdfInstead(QWidget* parent, QWidget* page, const QString& problem, const QString& title)
{
    if (showMessage(parent, problem + QStringLiteral("\nPDF ファイルとして保存しますか？"), title,
                    MessageButtons::OkCancel) != MessageAnswer::Ok)
        return;
    const QString path =
        askSaveFileName(parent, QStringLiteral("PDF ファイルとして保存"),
                        QDir::current().absoluteFilePath(QStringLiteral("Talvane.pdf")),
                        QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    QString error;
    if (page && saveAsPdf(page, path, &error))
        showMessage(parent, QStringLiteral("\"%1\" に保存しました。").arg(path), title);
    else
        showMessage(parent, QStringLiteral("PDF ファイルを保存できませんでした。\n%1").arg(error),
                    title);
}

bool printWithPdfFallback(QWidget* parent, QWidget* page, const QString& jobName,
                          const QString& title)
{
    const PrintOutcome outcome = printOnDefaultPrinter(page, jobName);
    switch (outcome.status) {
    case PrintOutcome::Printed:
        return true;
    case PrintOutcome::NoPrinter:
        offerPdfInstead(
            parent, page,
            QStringLiteral("既定のプリンターが見つからないため、印刷できませんでした。"), title);
        break;
    case PrintOutcome::Failed:
        offerPdfInstead(
            parent, page,
            QStringLiteral("プリンター \"%1\" で印刷できませんでした。").arg(outcome.detail),
            title);
        break;
    }
    return false;
}

} // namespace talvane
