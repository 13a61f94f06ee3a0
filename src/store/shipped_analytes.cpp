// SPDX-License-Identifier: GPL-3.0-or-later
#include "shipped_analytes.h"

namespace talvane {

namespace {

// clang-format off
constexpr std::array<ShippedAnalyte, 2> kItems{{
    {"hba1c", "HbA1c", "ヘモグロビンA1c", "%", "%", 1, "3D046", "4548-4", {"4.9", "6.0", nullptr, nullptr}},
    {"hdl-c", "HDL-C", "HDLコレステロール", "mg/dL", "mg/dL", 0, "3F070", "2085-9", {"38", "90", "48", "103"}},
}};
// clang-format on

} // namespace

const std::array<ShippedAnalyte, 2>& ShippedAnalytes::items()
{
    return kItems;
}

const ShippedAnalyte* ShippedAnalytes::byCode(const QString& code)
{
    for (const ShippedAnalyte& item : kItems) {
        if (code == QLatin1String(item.code))
            return &item;
    }
    return nullptr;
}

QString jcclsCitation()
{
    return QStringLiteral("JCCLS 共用基準範囲");
}

} // namespace talvane
