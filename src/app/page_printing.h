// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QPrinter;
class QWidget;

namespace talvane {

// Paints a window's client area, as displayed, onto one page of `printer`, scaled to fit the
// printable area and centred. False when the printer cannot be painted on.
bool paintOnOnePage(QWidget* window, QPrinter& printer);

struct PrintOutcome {
    enum Status { Printed, NoPrinter, Failed } status;
    QString detail; // the printer's name, or why printing failed
};

// Sends the window as one page to the system's default printer, without a dialog. The print
// system is asked for its printers only now, never earlier.
PrintOutcome printOnDefaultPrinter(QWidget* window, const QString& jobName);

// Writes the window as one page to a PDF file. False with `error` set when it cannot.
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
