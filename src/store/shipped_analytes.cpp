// SPDX-License-Identifier: GPL-3.0-or-later
#include "shipped_analytes.h"

#include "test_catalogue.h"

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

// The fixed catalogue comes from an older panel: a code goes in only where the analyte and the
// catalogue's unit match the code's term without doubt. Hence no LOINC code for MCHC (given in
// %, the term is mass per volume), Ca (given in mEq/L, the common term is mass per volume) or P
// (its tooltip names progesterone, its range is that of phosphate), and none for the counts of
// the differential whose public terms differ by counting method.
// clang-format off
constexpr std::array<AnalyteCodes, TestCatalogue::kCount> kFixedCodes{{
    {nullptr, "6690-2", "10*2/uL"},  // 1 wbc
    {nullptr, "789-8", "10*4/uL"},   // 2 rbc
    {nullptr, "718-7", "g/dL"},      // 3 hb
    {nullptr, "4544-3", "%"},        // 4 ht
    {nullptr, "787-2", "fL"},        // 5 mcv
    {nullptr, "785-6", "pg"},        // 6 mch
    {nullptr, nullptr, "%"},         // 7 mchc
    {nullptr, nullptr, "%"},         // 8 bas
    {nullptr, nullptr, "%"},         // 9 eos
    {nullptr, "26446-5", "%"},       // 10 m-bl
    {nullptr, "26524-9", "%"},       // 11 prom
    {nullptr, "26498-6", "%"},       // 12 myel
    {nullptr, "28541-1", "%"},       // 13 meta
    {nullptr, nullptr, "%"},         // 14 st
    {nullptr, "26511-6", "%"},       // 15 seg
    {nullptr, nullptr, "%"},         // 16 ly
    {nullptr, nullptr, "%"},         // 17 mon
    {nullptr, "13046-8", "%"},       // 18 at-ly
    {nullptr, nullptr, "%"},         // 19 other
    {nullptr, nullptr, nullptr},     // 20 aniso
    {nullptr, nullptr, nullptr},     // 21 poly
    {nullptr, nullptr, nullptr},     // 22 poik
    {nullptr, nullptr, "%"},         // 23 e-bl
    {nullptr, nullptr, nullptr},     // 24 other2
    {nullptr, nullptr, "[ppth]"},    // 25 re
    {nullptr, "777-3", "10*4/uL"},   // 26 pl-c
    {nullptr, nullptr, "s"},         // 27 pt sec
    {nullptr, nullptr, "%"},         // 28 pt %
    {nullptr, nullptr, nullptr},     // 29 pt-inr
    {nullptr, nullptr, "s"},         // 30 aptt
    {nullptr, "3255-7", "mg/dL"},    // 31 fbg
    {nullptr, nullptr, "ug/mL"},     // 32 fdp
    {"5C070", "1988-5", "mg/dL"},    // 33 crp
    {nullptr, nullptr, nullptr},     // 34 atlv-1
    {"3A010", "2885-2", "g/dL"},     // 35 tp
    {"3A015", "1751-7", "g/dL"},     // 36 alb
    {"3C020", "3084-1", "mg/dL"},    // 37 ua
    {"3C025", "3094-0", "mg/dL"},    // 38 bun
    {"3C015", "2160-0", "mg/dL"},    // 39 cre
    {"3H010", "2951-2", "meq/L"},    // 40 na
    {"3H015", "2823-3", "meq/L"},    // 41 k
    {"3H020", "2075-0", "meq/L"},    // 42 cl
    {"3H030", nullptr, "meq/L"},     // 43 ca
    {nullptr, nullptr, "mg/dL"},     // 44 p
    {nullptr, nullptr, nullptr},     // 45 ttt (Kunkel units)
    {nullptr, nullptr, nullptr},     // 46 ztt (Kunkel units)
    {"3J010", "1975-2", "mg/dL"},    // 47 bil-t
    {nullptr, "1968-7", "mg/dL"},    // 48 bil-d
    {"3B035", "1920-8", "U/L"},      // 49 ast
    {nullptr, "1742-6", "U/L"},      // 50 alt
    {"3B070", "6768-6", "U/L"},      // 51 alp
    {"3B110", "2098-2", "U/L"},      // 52 che
    {nullptr, "2324-2", "U/L"},      // 53 g-gtp
    {nullptr, nullptr, "U/L"},       // 54 lap
    {nullptr, "1798-8", "U/L"},      // 55 amy-s
    {"3B010", "2157-6", "U/L"},      // 56 ck
    {nullptr, "2532-0", "U/L"},      // 57 ldh
    {"3F050", "2093-3", "mg/dL"},    // 58 cho
    {"3F015", "2571-8", "mg/dL"},    // 59 tg
    {nullptr, nullptr, "mg/dL"},     // 60 pl
    {nullptr, nullptr, "meq/L"},     // 61 ffa
    {"3D010", "2345-7", "mg/dL"},    // 62 bs
}};
// clang-format on
static_assert(kFixedCodes.size() == TestCatalogue::kCount, "one row of codes per fixed analyte");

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

const std::array<AnalyteCodes, TestCatalogue::kCount>& fixedAnalyteCodes()
{
    return kFixedCodes;
}

QString jcclsCitation()
{
    return QStringLiteral("JCCLS 共用基準範囲（2019年1月修正版）");
}

} // namespace talvane
