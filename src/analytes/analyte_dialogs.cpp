// SPDX-License-Identifier: GPL-3.0-or-later
#include "analyte_dialogs.h"

#include "app/message_box.h"
#include "store/analyte_catalogue.h"
#include "store/shipped_analytes.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace talvane {

namespace {

bool rangeIsBySex(const Analyte& analyte)
{
    if (const std::optional<OwnRange> own = analytes().ownRange(analyte.code))
        return own->bySex;
    const ShippedAnalyte* shipped = analyte.shipped();
    return shipped && (shipped->jccls.lowFemale || shipped->jccls.highFemale);
}

// "OK"/"キャンセル" or "追加"/"キャンセル": the accept button named by its caption.
QDialogButtonBox* addButtons(QDialog* dialog, QVBoxLayout* layout, const QString& acceptCaption)
{
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* accept = buttons->addButton(acceptCaption, QDialogButtonBox::AcceptRole);
    accept->setObjectName(QStringLiteral("AcceptButton"));
    accept->setAccessibleName(acceptCaption);
    accept->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setAccessibleName(cancel->text());
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

QLineEdit* formBox(QWidget* parent, QFormLayout* form, const QString& label, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(label);
    form->addRow(label, box);
    return box;
}

} // namespace

QString rangeDisplayText(const Analyte& analyte)
{
    const AnalyteCatalogue& catalogue = analytes();
    if (!rangeIsBySex(analyte))
        return catalogue.rangeFor(analyte, catalogue.sex()).text;
    return QStringLiteral("男 %1 / 女 %2")
        .arg(catalogue.rangeFor(analyte, Sex::Male).text,
             catalogue.rangeFor(analyte, Sex::Female).text);
}

AddAnalyteDialog::AddAnalyteDialog(QWidget* parent, const QString& renamedCode)
    : QDialog(parent), m_renamedCode(renamedCode)
{
    const bool adding = renamedCode.isEmpty();
    setObjectName(adding ? QStringLiteral("AddAnalyteDialog")
                         : QStringLiteral("RenameAnalyteDialog"));
    setWindowTitle(adding ? QStringLiteral("項目を追加") : QStringLiteral("名前を変更"));
    auto* layout = new QVBoxLayout(this);
    if (adding) {
        auto* hint =
            new QLabel(QStringLiteral("一覧から選ぶか、新しい項目の名前を入力して下さい。"), this);
        hint->setObjectName(QStringLiteral("ShippedHint"));
        layout->addWidget(hint);
        m_shipped = new QTreeWidget(this);
        m_shipped->setObjectName(QStringLiteral("ShippedList"));
        m_shipped->setAccessibleName(QStringLiteral("用意された項目"));
        m_shipped->setRootIsDecorated(false);
        m_shipped->setHeaderLabels({QStringLiteral("項目"), QStringLiteral("名前")});
        fillShippedList();
        connect(m_shipped, &QTreeWidget::itemSelectionChanged, this,
                &AddAnalyteDialog::takeShipped);
        layout->addWidget(m_shipped);
    }
    m_form = new QFormLayout;
    layout->addLayout(m_form);
    m_caption = addBox(QStringLiteral("項目名"), "CaptionBox");
    m_name = addBox(QStringLiteral("日本語名"), "NameBox");
    m_unit = addBox(QStringLiteral("単位"), "UnitBox");
    m_decimals = new QSpinBox(this);
    m_decimals->setObjectName(QStringLiteral("DecimalsBox"));
    m_decimals->setAccessibleName(QStringLiteral("小数点以下の桁数"));
    m_decimals->setRange(0, AnalyteCatalogue::kMaxDecimals);
    m_decimals->setValue(1);
    m_form->addRow(QStringLiteral("小数点以下の桁数"), m_decimals);
    if (const Analyte* analyte = analytes().byCode(renamedCode)) {
        m_caption->setText(analyte->caption);
        m_name->setText(analyte->name);
        m_unit->setText(analyte->unit);
        m_decimals->setValue(analyte->decimals);
    }
    addButtons(this, layout, adding ? QStringLiteral("追加") : QStringLiteral("変更"));
    m_caption->setFocus();
}

QLineEdit* AddAnalyteDialog::addBox(const QString& label, const char* name)
{
    return formBox(this, m_form, label, name);
}

void AddAnalyteDialog::fillShippedList()
{
    const AnalyteCatalogue& catalogue = analytes();
    for (const ShippedAnalyte& shipped : ShippedAnalytes::items()) {
        const QString code = QString::fromUtf8(shipped.code);
        if (catalogue.byCode(code))
            continue;
        auto* item = new QTreeWidgetItem(
            m_shipped, {QString::fromUtf8(shipped.caption), QString::fromUtf8(shipped.name)});
        item->setData(0, Qt::UserRole, code);
        item->setData(0, Qt::AccessibleTextRole, item->text(0));
        item->setToolTip(0, item->text(1));
    }
    m_shipped->resizeColumnToContents(0);
}

// A shipped analyte keeps its codes and common range; its caption and name fill the boxes, where
// the user may still change them. No item picked: a new analyte of the user's.
void AddAnalyteDialog::takeShipped()
{
    const QList<QTreeWidgetItem*> picked = m_shipped->selectedItems();
    m_shippedCode = picked.isEmpty() ? QString() : picked.first()->data(0, Qt::UserRole).toString();
    const ShippedAnalyte* shipped = ShippedAnalytes::byCode(m_shippedCode);
    if (!shipped)
        return;
    m_caption->setText(QString::fromUtf8(shipped->caption));
    m_name->setText(QString::fromUtf8(shipped->name));
    m_unit->setText(QString::fromUtf8(shipped->unit));
    m_decimals->setValue(shipped->decimals);
}

void AddAnalyteDialog::accept()
{
    QString error;
    bool done = false;
    if (m_renamedCode.isEmpty()) {
        done = analytes().add(NewAnalyte{m_shippedCode, m_caption->text(), m_name->text(),
                                         m_unit->text(), m_decimals->value()},
                              &error);
    } else {
        done = analytes().rename(m_renamedCode, m_caption->text(), m_name->text(), m_unit->text(),
                                 m_decimals->value(), &error);
    }
    if (!done) {
        showMessage(this, error, windowTitle());
        return;
    }
    QDialog::accept();
}

RangeDialog::RangeDialog(QWidget* parent, const QString& code) : QDialog(parent), m_code(code)
{
    setObjectName(QStringLiteral("RangeDialog"));
    const Analyte* analyte = analytes().byCode(code);
    const QString caption = analyte ? analyte->caption : code;
    setWindowTitle(QStringLiteral("基準範囲 - %1").arg(caption));
    auto* layout = new QVBoxLayout(this);
    auto* inUse = new QLabel(this);
    inUse->setObjectName(QStringLiteral("RangeInUse"));
    if (analyte) {
        const RangeInUse range = analytes().rangeFor(*analyte, analytes().sex());
        const QString text = rangeDisplayText(*analyte);
        inUse->setText(
            QStringLiteral("%1 の基準範囲: %2（%3）")
                .arg(caption, text.isEmpty() ? QStringLiteral("なし") : text, range.sourceText()));
    }
    inUse->setWordWrap(true);
    layout->addWidget(inUse);
    m_bySex = new QCheckBox(QStringLiteral("男女別に設定する"), this);
    m_bySex->setObjectName(QStringLiteral("BySexBox"));
    m_bySex->setAccessibleName(m_bySex->text());
    layout->addWidget(m_bySex);
    m_form = new QFormLayout;
    layout->addLayout(m_form);
    m_maleHint = new QLabel(QStringLiteral("男性"), this);
    m_maleHint->setObjectName(QStringLiteral("MaleHint"));
    m_form->addRow(m_maleHint);
    m_low = addBox(QStringLiteral("下限"), "LowBox");
    m_high = addBox(QStringLiteral("上限"), "HighBox");
    m_femaleHint = new QLabel(QStringLiteral("女性"), this);
    m_femaleHint->setObjectName(QStringLiteral("FemaleHint"));
    m_form->addRow(m_femaleHint);
    m_femaleLow = addBox(QStringLiteral("下限（女性）"), "FemaleLowBox");
    m_femaleHigh = addBox(QStringLiteral("上限（女性）"), "FemaleHighBox");
    addButtons(this, layout, QStringLiteral("OK"));
    if (const std::optional<OwnRange> own = analytes().ownRange(code)) {
        m_low->setText(own->limits.low);
        m_high->setText(own->limits.high);
        m_bySex->setChecked(own->bySex);
        m_femaleLow->setText(own->female.low);
        m_femaleHigh->setText(own->female.high);
    }
    connect(m_bySex, &QCheckBox::toggled, this, &RangeDialog::showBySex);
    showBySex(m_bySex->isChecked());
    m_low->setFocus();
}

QLineEdit* RangeDialog::addBox(const QString& label, const char* name)
{
    return formBox(this, m_form, label, name);
}

void RangeDialog::showBySex(bool bySex)
{
    m_form->setRowVisible(m_maleHint, bySex);
    m_form->setRowVisible(m_femaleHint, bySex);
    m_form->setRowVisible(m_femaleLow, bySex);
    m_form->setRowVisible(m_femaleHigh, bySex);
}

void RangeDialog::accept()
{
    const OwnRange range{{m_low->text(), m_high->text()},
                         m_bySex->isChecked(),
                         {m_femaleLow->text(), m_femaleHigh->text()}};
    QString error;
    if (!analytes().setOwnRange(m_code, range, &error)) {
        showMessage(this, error, QStringLiteral("基準範囲"));
        return;
    }
    QDialog::accept();
}

} // namespace talvane
