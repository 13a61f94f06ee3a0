// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace talvane {

struct Analyte;

// The range of an analyte as the analytes window shows it: the one in use for the registered
// sex, or both when the range is given by sex ("男 38 - 90 / 女 48 - 103").
QString rangeDisplayText(const Analyte& analyte);

// "項目を追加": a shipped analyte picked from the list, or a new one by its caption, name, unit
// and decimals. Given an added analyte, the same boxes rename it ("名前を変更"). The dialog
// stays open when the catalogue refuses, with the catalogue's message shown.
class AddAnalyteDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddAnalyteDialog(QWidget* parent, const QString& renamedCode = {});

    void accept() override;

private:
    QLineEdit* addBox(const QString& label, const char* name);
    void fillShippedList();
    void takeShipped();

    QString m_renamedCode; // empty: adding
    QString m_shippedCode; // the shipped analyte picked from the list
    QTreeWidget* m_shipped = nullptr;
    QLineEdit* m_caption = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_unit = nullptr;
    QSpinBox* m_decimals = nullptr;
    QFormLayout* m_form = nullptr;
};

// "基準範囲": the user's own range of one analyte, for everybody or by sex.
class RangeDialog : public QDialog {
    Q_OBJECT
public:
    RangeDialog(QWidget* parent, const QString& code);

    void accept() override;

private:
    QLineEdit* addBox(const QString& label, const char* name);
    void showBySex(bool bySex);

    QString m_code;
    QLineEdit* m_low = nullptr;
    QLineEdit* m_high = nullptr;
    QCheckBox* m_bySex = nullptr;
    QLabel* m_maleHint = nullptr;
    QLabel* m_femaleHint = nullptr;
    QLineEdit* m_femaleLow = nullptr;
    QLineEdit* m_femaleHigh = nullptr;
    QFormLayout* m_form = nullptr;
};

} // namespace talvane
