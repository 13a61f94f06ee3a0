// SPDX-License-Identifier: GPL-3.0-or-later
#include "shipped_analytes.h"

namespace talvane {

namespace {

// Where the codes come from (public sources only; a code nobody could show stays nullptr):
// - JLAC10 analyte codes: the "統一コード"/JLAC10 column of the public test directories of the
//   large Japanese laboratories (BML, LSI Medience, SRL, FALCO) and, for eGFR and ferritin, the
//   code table of the Ministry's standard health check programme.
// - LOINC codes: the serum/plasma term with the property of the Japanese unit (mass or
//   arbitrary units per volume), checked against public LOINC listings.
// - Ranges: JCCLS common reference intervals (日本における主要な臨床検査項目の共用基準範囲).
//   JCCLS gives none for most of these analytes; those carry none.
// LOINC content: see docs/LOINC-NOTICE.
constexpr ShippedRange kNoRange{nullptr, nullptr, nullptr, nullptr};

constexpr ShippedRange both(const char* low, const char* high)
{
    return {low, high, nullptr, nullptr};
}

constexpr ShippedRange bySex(const char* low, const char* high, const char* lowFemale,
                             const char* highFemale)
{
    return {low, high, lowFemale, highFemale};
}

// clang-format off
constexpr std::array<ShippedAnalyte, ShippedAnalytes::kCount> kItems{{
    {"hba1c", "HbA1c", "ヘモグロビンA1c", "%", "%", 1, "3D046", "4548-4", both("4.9", "6.0")},
    {"hdl-c", "HDL-C", "HDLコレステロール", "mg/dL", "mg/dL", 0, "3F070", "2085-9",
     bySex("38", "90", "48", "103")},
    {"ldl-c", "LDL-C", "LDLコレステロール", "mg/dL", "mg/dL", 0, "3F077", "2089-1",
     both("65", "163")},
    // No JLAC10 code found for the calculated value.
    {"non-hdl-c", "non-HDL-C", "non-HDLコレステロール", "mg/dL", "mg/dL", 0, nullptr, "43396-1",
     kNoRange},
    // LOINC has no term for the Japanese (JSN) equation that could be confirmed.
    {"egfr", "eGFR", "推算糸球体濾過量", "mL/min/1.73m²", "mL/min/{1.73_m2}", 1, "8A065", nullptr,
     kNoRange},
    {"fe", "Fe", "血清鉄", "µg/dL", "ug/dL", 0, "3I010", "2498-4", both("40", "188")},
    {"ferritin", "フェリチン", "フェリチン", "ng/mL", "ng/mL", 1, "5C095", "2276-4", kNoRange},
    {"tibc", "TIBC", "総鉄結合能", "µg/dL", "ug/dL", 0, "3I015", "2500-7", kNoRange},
    {"mg", "Mg", "マグネシウム", "mg/dL", "mg/dL", 1, "3H025", "19123-9", kNoRange},
    {"tsh", "TSH", "甲状腺刺激ホルモン", "µIU/mL", "u[IU]/mL", 2, "4A055", "3016-3", kNoRange},
    {"ft4", "FT4", "遊離サイロキシン", "ng/dL", "ng/dL", 2, "4B035", "3024-7", kNoRange},
    // No public source showed the JLAC10 code of free T3.
    {"ft3", "FT3", "遊離トリヨードサイロニン", "pg/mL", "pg/mL", 2, nullptr, "3051-0", kNoRange},
    {"psa", "PSA", "前立腺特異抗原", "ng/mL", "ng/mL", 2, "5D305", "2857-1", kNoRange},
    {"cea", "CEA", "癌胎児性抗原", "ng/mL", "ng/mL", 1, "5D010", "2039-6", kNoRange},
    {"ca19-9", "CA19-9", "糖鎖抗原19-9", "U/mL", "U/mL", 1, "5D130", "24108-3", kNoRange},
    {"bnp", "BNP", "脳性ナトリウム利尿ペプチド", "pg/mL", "pg/mL", 1, "4Z271", "30934-4",
     kNoRange},
    {"nt-probnp", "NT-proBNP", "NT-proBNP（脳性ナトリウム利尿ペプチド前駆体N端フラグメント）",
     "pg/mL", "pg/mL", 0, "4Z272", "33762-6", kNoRange},
    // LOINC splits D-dimer by FEU and DDU; Japanese reports do not say which.
    {"d-dimer", "D-ダイマー", "Dダイマー", "µg/mL", "ug/mL", 1, "2B140", nullptr, kNoRange},
    {"igg", "IgG", "免疫グロブリンG", "mg/dL", "mg/dL", 0, "5A010", "2465-3",
     both("861", "1747")},
    {"iga", "IgA", "免疫グロブリンA", "mg/dL", "mg/dL", 0, "5A015", "2458-8", both("93", "393")},
    {"igm", "IgM", "免疫グロブリンM", "mg/dL", "mg/dL", 0, "5A020", "2472-9",
     bySex("33", "183", "50", "269")},
    {"cystatin-c", "シスタチンC", "シスタチンC", "mg/L", "mg/L", 2, "3C016", "33863-2", kNoRange},
    // No LOINC term for glycated albumin in percent could be confirmed.
    {"ga", "グリコアルブミン", "グリコアルブミン", "%", "%", 1, "3D055", nullptr, kNoRange},
    {"insulin", "インスリン", "インスリン", "µU/mL", "u[IU]/mL", 1, "4G010", "20448-7", kNoRange},
    {"afp", "AFP", "αフェトプロテイン", "ng/mL", "ng/mL", 1, "5D015", "1834-1", kNoRange},
}};
// clang-format on

} // namespace

const std::array<ShippedAnalyte, ShippedAnalytes::kCount>& ShippedAnalytes::items()
{
    return kItems;
}

const ShippedAnalyte* ShippedAnalytes::byCode(const QString& code)
{
    for (const ShippedAnalyte& item : kItems) {
        if (code.compare(QLatin1String(item.code), Qt::CaseInsensitive) == 0)
            return &item;
    }
    return nullptr;
}

QString jcclsCitation()
{
    return QStringLiteral("JCCLS 共用基準範囲（2019年1月修正版）");
}

} // namespace talvane
