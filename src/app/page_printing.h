// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

class QPrinter;
class QWidget;

namespace talvane {

// A window printed on more than one page: each page is a widget of its own (the window itself
// may be the first), printed as displayed, one to a sheet of paper.
class PagedWindow {
public:
    PagedWindow() = default;
    virtual ~PagedWindow() = default;
    PagedWindow(const PagedWindow&) = delete;
    PagedWindow& operator=(const PagedWindow&) = delete;
    PagedWindow(PagedWindow&&) = delete;
    PagedWindow& operator=(PagedWindow&&) = delete;
    virtual QList<QWidget*> printedPages() = 0;
};

// Paints a window's client area, as displayed, onto one page of `printer`, scaled to fit the
// printable area and centred. False when the printer cannot be painted on.
bool paintOnOnePage(QWidget* window, QPrinter& printer);

struct PrintOutcome {
    enum Status { Printed, NoPrinter, Failed } status;
    QString detail; // the printer's name, or why printing failed
};

// Paints a window on `printer`: a PagedWindow page by page (each as paintOnOnePage() paints a
// window, a new page of the printer for each), any other window on one page. False when the
// printer cannot be painted on.
bool paintPages(QWidget* window, QPrinter& printer);

// Sends the window (its pages, see paintPages()) to the system's default printer, without a dialog.
// The print system is asked for its printers only now, never earlier.
PrintOutcome printOnDefaultPrinter(QWidget* window, const QString& jobName);

// Writes the window (its pages, see paintPages()) to a PDF file. False with `error` set when it
// cannot.
bool saveAsPdf(QWidget* window, const QString& path, QString* error);
// Writes the window as it is displayed to a PNG file. False with `error` set when it cannot.
// Both files hold health data: they are made readable by their owner only.
bool saveAsPng(QWidget* window, const QString& path, QString* error);

// Prints `page` on the default printer; when there is none or printing fails, says so and
// offers to save the page as a PDF file instead (messages titled `title`). True when printed.
bool printWithPdfFallback(QWidget* parent, QWidget* page, const QString& jobName,
                          const QString& title);
// The PDF offer alone, after `problem` (one line saying why nothing was printed).
void offerPdfInstead(QWidget* parent, QWidget* page, const QString& problem, const QString& title);

} // namespace talvane
